#pragma once
// The run-time description of tables that the maintenance browser works from: tables and their
// fields as a caller describes them, a table's keys read from its declaration, and tokens
// (named placeholders written between two delimiters and replaced by evaluated values).

#include "tablebrowser/browsequeues.h"

#include <QString>

namespace vsk {
class Evaluator;
class Table;
} // namespace vsk

#define TOKENQTYPE_FIELDS(F)                              \
    F(TOKEN, Str<64>, "Token", "@s64", "")                \
    F(REPLACEVALUE, Str<256>, "ReplaceValue", "@s255", "") \
    F(PICTURE, Str<40>, "Picture", "@s40", "")            \
    F(JUSTIFY, uint8_t, "Justify", "@n3", "")
VSK_QUEUE(TOKENQTYPE, "", TOKENQTYPE_FIELDS)
using TokenQ = vsk::Queue<TOKENQTYPE>;

class PRODICTIONARYCLASS {
public:
    PRODICTIONARYCLASS();
    virtual ~PRODICTIONARYCLASS();

    uint8_t DEBUGON = 0;
    QString BEGINDELIMITER = QStringLiteral("<");
    QString ENDDELIMITER = QStringLiteral(">");
    int32_t MAXBUFSIZE = 1048575;
    std::unique_ptr<TokenQ> TOKENREPLACEQ;
    FileDefQ *FILEDEFQ = nullptr;
    uint8_t ENABLETEXTHISTORY = 0;
    QString ROOTTAG;
    QString STARTTAG;

    virtual uint8_t ADDFIELD(const QString &fieldName, const QString &description, const QString &type,
                             const QString &picture, const QString &externalName = QString(), int32_t dim1 = 0,
                             int32_t dim2 = 0, int32_t dim3 = 0, int32_t dim4 = 0);
    virtual uint8_t ADDFILE(const QString &name, const QString &description, const QString &prefix, const QString &driver);
    virtual void ADDTOKEN(const QString &token, const QString &replaceValue, const QString &picture = QString(),
                          uint8_t justify = 0);
    virtual void APPLYTOKENS(QString &text);
    // The keys of an open table, in its key order.
    virtual void BUILDKEYQ(const vsk::Table &file, KeyQ &keyList, uint8_t removePrefix, uint8_t lowerCase);
    virtual void CLEARTOKENS();
    virtual void FREEFILEDEFQ(FileDefQ &tableList);
    virtual void FREEKEYQ(KeyQ &keyList);
    virtual void INIT();
    virtual void KILL() {}
    // Replaces every occurrence of `find` in `text` by `replacement`; the text holds at most
    // `size` characters (its declared size) and a piece that would not fit ends the replacing.
    virtual void REPLACETOKEN(QString &text, const QString &find, const QString &replacement, int size = 4096);
    virtual void SETFILEDEFQ(FileDefQ &tableList);
    virtual uint8_t SETTOFIELDQ(const QString &name);

    // The field list of the table the table list's buffer holds; nullptr when none.
    FieldDefQ *currentFields() const;
    // The names APPLYTOKENS evaluates against (the caller binds them).
    void setEvaluator(vsk::Evaluator *evaluator) { m_evaluator = evaluator; }

private:
    std::vector<std::unique_ptr<FieldDefQ>> m_fieldLists; // owned by the rows of the table list
    vsk::Evaluator *m_evaluator = nullptr;
};

#pragma once
// The run-time description of tables that the maintenance browser works from: tables and their
// fields as a caller describes them, a table's keys read from its declaration, and tokens
// (named placeholders written between two delimiters and replaced by evaluated values).

#include "tablebrowser/core/browsequeues.h"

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

// One entry of a text history ("Filter_" + title + ".xml").
#define TEXTHISTORYQTYPE_FIELDS(F)                  \
    F(TEXTNAME, Str<80>, "TextName", "@s80", "")    \
    F(TEXT, Str<4096>, "Text", "@s255", "")
VSK_QUEUE(TEXTHISTORYQTYPE, "", TEXTHISTORYQTYPE_FIELDS)
using TextHistoryQ = vsk::Queue<TEXTHISTORYQTYPE>;

class QWidget;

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
    // The text editor window: 1 when the user pressed OK (`text` then holds the edited text).
    virtual uint8_t EDITTEXT(const QString &title, QString &text, uint8_t flatten);
    virtual void FREEFILEDEFQ(FileDefQ &tableList);
    virtual void FREEKEYQ(KeyQ &keyList);
    virtual void INIT();
    // Writes the delimited token into `text` at `cursor` (0-based), with a blank on each side
    // where the neighbour is not already a blank or a line break; *newCursor is after the token.
    virtual void INSERTTOKENINTOTEXT(const QString &token, QString &text, int cursor, int *newCursor = nullptr);
    virtual void KILL() {}
    // Replaces every occurrence of `find` in `text` by `replacement`; the text holds at most
    // `size` characters (its declared size) and a piece that would not fit ends the replacing.
    virtual void REPLACETOKEN(QString &text, const QString &find, const QString &replacement, int size = 4096);
    // The table and field picker: the choice is written into `text`; closed any other way, the
    // text stays as it was.
    virtual void SELECTFIELD(FileDefQ &tableList, QString &text, uint8_t withPrefix);
    virtual void SETFILEDEFQ(FileDefQ &tableList);
    virtual uint8_t SETTOFIELDQ(const QString &name);

    // The history file of a title: "Filter_" + title + ".xml", legalised, in the current folder.
    static QString historyFile(const QString &title);
    // Stores `text` under `name` in the history (replacing one of that name, else in name
    // order) and writes the file; false when the write failed.
    bool storeHistory(TextHistoryQ &history, const QString &file, const QString &name, const QString &text) const;
    // The parent of the editor's windows.
    void setWindowParent(QWidget *parent) { m_parent = parent; }

    // The field list of the table the table list's buffer holds; nullptr when none.
    FieldDefQ *currentFields() const;
    // The names APPLYTOKENS evaluates against (the caller binds them).
    void setEvaluator(vsk::Evaluator *evaluator) { m_evaluator = evaluator; }

private:
    std::vector<std::unique_ptr<FieldDefQ>> m_fieldLists; // owned by the rows of the table list
    vsk::Evaluator *m_evaluator = nullptr;
    QWidget *m_parent = nullptr;
};

/*
 * Describes tables and their fields for the browser, reads a table's declared keys into a key
 * list, and replaces delimited tokens in text. SETFILEDEFQ must come first: ADDFILE appends a
 * table row whose field list this object allocates and keeps in m_fieldLists, and ADDFIELD appends
 * to the field list of whichever row the table list's buffer holds, set by ADDFILE or SETTOFIELDQ.
 * FREEFILEDEFQ releases those lists again. Tokens queued by ADDTOKEN are applied in the order
 * added by APPLYTOKENS, which evaluates and formats each value and hands it to REPLACETOKEN.
 */
#include "tablebrowser/runtime/prodictionaryclass.h"

#include "datalib/proqclass.h"
#include "expr/evaluator.h"
#include "expr/picture.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "storage/values.h"

PRODICTIONARYCLASS::PRODICTIONARYCLASS() : TOKENREPLACEQ(std::make_unique<TokenQ>())
{
    ROOTTAG = QStringLiteral("Filters");
    STARTTAG = QStringLiteral("Filter");
}

PRODICTIONARYCLASS::~PRODICTIONARYCLASS()
{
    if (TOKENREPLACEQ)
        TOKENREPLACEQ->free();
}

void PRODICTIONARYCLASS::INIT()
{
    // Blank or all-space delimiters fall back to the angle brackets, so a token such as NAME is
    // always looked for as "<NAME>" rather than bare.
    if (BEGINDELIMITER.trimmed().isEmpty())
        BEGINDELIMITER = QStringLiteral("<");
    if (ENDDELIMITER.trimmed().isEmpty())
        ENDDELIMITER = QStringLiteral(">");
}

void PRODICTIONARYCLASS::SETFILEDEFQ(FileDefQ &tableList)
{
    // The old list's field lists and rows are released before the new list is taken over.
    if (FILEDEFQ && !FILEDEFQ->isEmpty())
        FREEFILEDEFQ(*FILEDEFQ);
    FILEDEFQ = &tableList;
}

uint8_t PRODICTIONARYCLASS::ADDFILE(const QString &name, const QString &description, const QString &prefix,
                                    const QString &driver)
{
    if (!FILEDEFQ) {
        vsk::message(QStringLiteral("FileDefQ not defined|Do SetFileDefQ first"), QStringLiteral("Error"),
                     vsk::Icon::Exclamation);
        return 0;
    }
    FILEDEFQ->clearBuffer();
    FILEDEFQ->rec.FILENAME = name;
    FILEDEFQ->rec.FILEDESCRIPTION = description;
    FILEDEFQ->rec.FILEPREFIX = prefix;
    FILEDEFQ->rec.FILEDRIVER = driver;
    // The new field list is owned by m_fieldLists; the row only points at it, and FREEFILEDEFQ
    // deletes it through that pointer.
    m_fieldLists.push_back(std::make_unique<FieldDefQ>());
    FILEDEFQ->rec.FIELDQ.queue = m_fieldLists.back().get();
    FILEDEFQ->add();
    return 1;
}

FieldDefQ *PRODICTIONARYCLASS::currentFields() const
{
    // Reads the buffer, not a stored row, so the answer follows the last ADDFILE, SETTOFIELDQ or
    // buffer clear.
    return FILEDEFQ ? static_cast<FieldDefQ *>(FILEDEFQ->rec.FIELDQ.queue) : nullptr;
}

uint8_t PRODICTIONARYCLASS::ADDFIELD(const QString &fieldName, const QString &description, const QString &type,
                                     const QString &picture, const QString &externalName, int32_t dim1, int32_t dim2,
                                     int32_t dim3, int32_t dim4)
{
    if (!FILEDEFQ) {
        vsk::message(QStringLiteral("FileDefQ not defined|Do SetFileDefQ first"), QStringLiteral("Error"),
                     vsk::Icon::Exclamation);
        return 0;
    }
    FieldDefQ *fields = currentFields();
    if (!fields) {
        vsk::message(QStringLiteral("FieldDefQ not defined"), QStringLiteral("Error"), vsk::Icon::Exclamation);
        return 0;
    }
    FIELDDEFQTYPE row;
    row.FIELDNAME = fieldName;
    row.FIELDDESCRIPTION = description;
    row.FIELDTYPE = type;
    row.FIELDPICTURE = picture;
    row.EXTERNALNAME = externalName;
    row.DIM1 = dim1;
    row.DIM2 = dim2;
    row.DIM3 = dim3;
    row.DIM4 = dim4;
    fields->add(row);
    return 1;
}

// The first row whose name matches exactly and case-sensitively is loaded into the buffer, which
// points ADDFIELD and currentFields at its field list; on a miss the buffer is left cleared.
uint8_t PRODICTIONARYCLASS::SETTOFIELDQ(const QString &name)
{
    if (!FILEDEFQ)
        return 0;
    FILEDEFQ->clearBuffer();
    for (qsizetype i = 0; i < FILEDEFQ->count(); ++i)
        if ((*FILEDEFQ)[i].FILENAME.str() == vsk::clipped(name)) {
            FILEDEFQ->get(i);
            return 1;
        }
    FILEDEFQ->clearBuffer();
    return 0;
}

void PRODICTIONARYCLASS::FREEFILEDEFQ(FileDefQ &tableList)
{
    for (qsizetype i = 0; i < tableList.count(); ++i) {
        vsk::QueueRef &ref = tableList[i].FIELDQ;
        if (!ref.queue)
            continue;
        // A field list not made by ADDFILE is emptied but not deleted, since erase_if finds no
        // owner for it in m_fieldLists.
        ref.queue->free();
        std::erase_if(m_fieldLists, [&](const std::unique_ptr<FieldDefQ> &q) { return q.get() == ref.queue; });
        ref.queue = nullptr;
    }
    tableList.free();
    tableList.clearBuffer();
}

void PRODICTIONARYCLASS::BUILDKEYQ(const vsk::Table &file, KeyQ &keyList, uint8_t removePrefix, uint8_t lowerCase)
{
    FREEKEYQ(keyList);
    const vsk::TableDef &def = file.def();
    // KEY is the 0-based position of the key in the table's declaration; DUP is 1 for a key that
    // is not unique.
    for (int k = 0; k < int(def.keys.size()); ++k) {
        const vsk::KeyDef &key = def.keys[size_t(k)];
        KEYQTYPE row;
        row.KEY = k;
        QString label = key.text;
        row.KEYNAME = key.name;
        row.DUP = key.unique ? 0 : 1;
        row.OPT = 0;
        row.NOCASE = key.noCase ? 1 : 0;
        row.PRIMARY = key.primary ? 1 : 0;
        auto *components = new KeyComponentQ;
        row.KEYCOMPONENTQ.queue = components;
        qsizetype prefixLength = 0;
        // The colon is looked for from position 1, so a label starting with a colon keeps it. For
        // "PRE:ByName" the label becomes "ByName" and prefixLength is 4, which is then cut from
        // the front of every field label of the key.
        if (removePrefix) {
            const qsizetype colon = label.indexOf(QLatin1Char(':'), 1);
            if (colon > 0) {
                label = label.mid(colon + 1);
                prefixLength = colon + 1;
            }
        }
        if (lowerCase)
            label = label.toLower();
        row.KEYLABEL = label;
        // KEYORDER keeps the prefixed, unaltered labels and wraps text fields of a no-case key in
        // UPPER(); KEYCOMPONENTS gets the trimmed or lowered labels. For a no-case key on text
        // field Name with prefix PRE and both flags set: "+UPPER(PRE:Name)" and "+name".
        QStringList order, comps;
        for (int fieldNo : key.fields) {
            const vsk::FieldDef &f = def.fields[size_t(fieldNo)];
            KEYCOMPONENTQTYPE c;
            QString fieldLabel = def.prefix.isEmpty() ? f.label : def.prefix + QLatin1Char(':') + f.label;
            // FIELDNO is 1-based although key.fields holds 0-based field numbers.
            c.FIELDNO = fieldNo + 1;
            c.FIELDNAME = f.name;
            c.ASCENDING = 1;
            c.ISSTRING = f.isText() ? 1 : 0;
            const QString term = key.noCase && f.isText() ? QStringLiteral("UPPER(%1)").arg(fieldLabel) : fieldLabel;
            order << QStringLiteral("+") + term;
            if (lowerCase)
                fieldLabel = fieldLabel.toLower();
            if (removePrefix)
                fieldLabel = fieldLabel.mid(prefixLength);
            c.FIELDLABEL = fieldLabel;
            comps << QStringLiteral("+") + fieldLabel;
            components->add(c);
        }
        row.KEYORDER = order.join(QStringLiteral(", "));
        row.KEYCOMPONENTS = comps.join(QStringLiteral(", "));
        keyList.add(row);
    }
    if (DEBUGON) {
        PROQCLASS util;
        util.VIEW(keyList, QStringLiteral("KeyQ"));
    }
}

void PRODICTIONARYCLASS::FREEKEYQ(KeyQ &keyList)
{
    for (qsizetype i = 0; i < keyList.count(); ++i) {
        vsk::QueueRef &ref = keyList[i].KEYCOMPONENTQ;
        // Each row's component list was allocated by BUILDKEYQ and is owned by the row, so it is
        // deleted here before the rows go.
        delete static_cast<KeyComponentQ *>(ref.queue);
        ref.queue = nullptr;
    }
    keyList.free();
}

void PRODICTIONARYCLASS::ADDTOKEN(const QString &token, const QString &replaceValue, const QString &picture,
                                  uint8_t justify)
{
    if (!TOKENREPLACEQ) {
        vsk::message(QStringLiteral("Dictionary Object not initialized"), QStringLiteral("Error"));
        return;
    }
    TOKENQTYPE row;
    row.TOKEN = token;
    row.REPLACEVALUE = replaceValue;
    row.PICTURE = picture;
    row.JUSTIFY = justify;
    TOKENREPLACEQ->add(row);
}

void PRODICTIONARYCLASS::CLEARTOKENS()
{
    if (TOKENREPLACEQ)
        TOKENREPLACEQ->free();
}

void PRODICTIONARYCLASS::APPLYTOKENS(QString &text)
{
    if (!TOKENREPLACEQ)
        return;
    for (const TOKENQTYPE &t : TOKENREPLACEQ->rows()) {
        // The delimited token is cut to 64 characters and the evaluated value to 512; without an
        // evaluator the value stays empty, so the token is replaced by nothing.
        const QString delimited = (vsk::clipped(BEGINDELIMITER) + vsk::clipped(t.TOKEN) + vsk::clipped(ENDDELIMITER)).left(64);
        QString value;
        if (m_evaluator)
            value = m_evaluator->evaluate(vsk::clipped(t.REPLACEVALUE)).text().left(512);
        if (!t.PICTURE.str().trimmed().isEmpty())
            value = vsk::formatPicture(vsk::ExprValue::text(value), t.PICTURE.str());
        // JUSTIFY 1 strips leading blanks, which a picture format may have put in front.
        if (t.JUSTIFY == 1) {
            qsizetype lead = 0;
            while (lead < value.size() && value[lead] == QLatin1Char(' '))
                ++lead;
            value = value.mid(lead);
        }
        // The bound is never less than the text's current length, so a text of 100 characters may
        // grow up to 4096 and a longer one may keep its length.
        REPLACETOKEN(text, delimited, vsk::clipped(value), std::max<int>(4096, int(text.size())));
    }
}

void PRODICTIONARYCLASS::REPLACETOKEN(QString &text, const QString &find, const QString &replacement, int size)
{
    const QString source = vsk::clipped(text);
    const QString what = vsk::clipped(find);
    const QString with = vsk::clipped(replacement);
    // With empty text or an empty search string the text is returned untouched.
    if (source.isEmpty() || what.isEmpty())
        return;
    QString out;
    qsizetype at = 0;
    // A piece that would take the result past `size` is refused whole and ends the replacing, so
    // the text is cut off before that piece.
    auto fits = [&](const QString &piece) {
        if (out.size() + piece.size() > size)
            return false;
        out += piece;
        return true;
    };
    while (true) {
        const qsizetype hit = source.indexOf(what, at);
        // The tail after the last hit is kept only if it fits entirely. With size 10,
        // "ab<X>cdefghij", find "<X>" and "12345": "ab" (2) and "12345" (7) fit, the 8-character
        // tail would make 15, so the result is "ab12345".
        if (hit < 0) {
            fits(source.mid(at));
            break;
        }
        if (!fits(source.mid(at, hit - at)) || !fits(with))
            break;
        // Searching resumes after the found text, so a replacement that itself contains `find` is
        // not replaced again.
        at = hit + what.size();
    }
    text = vsk::clipped(out);
}

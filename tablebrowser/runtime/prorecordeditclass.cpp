/*
 * Edits one record, or a queue of name and value rows, as a list of fields. BUILDRECORDFIELDQ
 * expands a table definition into RECORDFIELDQ, one row per field and per array element, and into
 * FIELDREFQ, a label index that SETFIELD, HIDEFIELD and DISABLEFIELD use to adjust those rows
 * before editing. EDIT(record, ...) builds a RecordEditSession from the rows; the session keeps a
 * text copy of the record, converts values through their pictures, and either writes them back on
 * save or restores the copy on cancel, while runRecordEditWindow drives it. EDIT(recordInBuffer)
 * wraps this in fetching the record and writes it only when the stored record still matches what
 * was read.
 */
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "tablebrowser/runtime/recordeditwindow.h"

#include "classlib/filemanager.h"
#include "classlib/relationmanager.h"
#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "browsedata/browserow.h"
#include "expr/picture.h"
#include "messages/messages.h"
#include "storage/dictionary.h"
#include "storage/errors.h"
#include "storage/queue.h"
#include "storage/record.h"
#include "storage/table.h"
#include "storage/values.h"

#include <QFileInfo>
#include <cmath>

// The editor's list as a queue: the viewer shows it, the export writes it.
#define EDITEXPORTQTYPE_FIELDS(F)                  \
    F(NAME, Str<80>, "Name", "@s80", "")           \
    F(VALUE, Str<1024>, "Value", "@s255", "")
VSK_QUEUE(EDITEXPORTQTYPE, "", EDITEXPORTQTYPE_FIELDS)
using EDITEXPORTQ = vsk::Queue<EDITEXPORTQTYPE>;

// Rows that EDIT reports when buildFromRecord widened a numeric picture: the editor row, the field
// name, both pictures and the first 64 characters of the value.
#define PICTURECHANGEQTYPE_FIELDS(F)                      \
    F(ROWNO, int32_t, "RowNo", "@n6", "")                 \
    F(NAME, Str<64>, "Name", "@s64", "")                  \
    F(OLDPICTURE, Str<40>, "OldPicture", "@s40", "")      \
    F(NEWPICTURE, Str<40>, "NewPicture", "@s40", "")      \
    F(VALUE, Str<64>, "Value", "@s64", "")
VSK_QUEUE(PICTURECHANGEQTYPE, "", PICTURECHANGEQTYPE_FIELDS)
using PICTURECHANGEQ = vsk::Queue<PICTURECHANGEQTYPE>;

// The debug views: the editor's rows, its picture styles, the numeric pictures' values both
// ways, and the bytes of a cancelled record that differ from the copy.
#define EDITROWQTYPE_FIELDS(F)                           \
    F(FIELDNAME, Str<80>, "FieldName", "@s80", "")       \
    F(NAMESTYLE, int32_t, "NameStyle", "@n6", "")        \
    F(FIELDVALUE, Str<4096>, "FieldValue", "@s255", "")  \
    F(FIELDSTYLE, int32_t, "FieldStyle", "@n6", "")      \
    F(NUWE, uint8_t, "Nuwe", "@n3", "")                  \
    F(FIELDCOLNO, int32_t, "FieldColNo", "@n6", "")      \
    F(FIELDQNO, int32_t, "FieldQNo", "@n6", "")          \
    F(FIELDLEN, int32_t, "FieldLen", "@n6", "")          \
    F(ISTEXT, uint8_t, "IsText", "@n3", "")              \
    F(FIELDTYPE, Str<15>, "FieldType", "@s15", "")       \
    F(PICTURE, Str<40>, "Picture", "@s40", "")           \
    F(DISABLED, uint8_t, "Disabled", "@n3", "")
VSK_QUEUE(EDITROWQTYPE, "", EDITROWQTYPE_FIELDS)
using EDITROWQ = vsk::Queue<EDITROWQTYPE>;

#define PICTURESTYLEQTYPE_FIELDS(F)              \
    F(STYLE, int32_t, "Style", "@n6", "")        \
    F(PICTURE, Str<40>, "Picture", "@s40", "")
VSK_QUEUE(PICTURESTYLEQTYPE, "", PICTURESTYLEQTYPE_FIELDS)
using PICTURESTYLEQ = vsk::Queue<PICTURESTYLEQTYPE>;

#define NUMERICPICTUREQTYPE_FIELDS(F)                      \
    F(NAME, Str<80>, "Name", "@s80", "")                   \
    F(PICTURE, Str<40>, "Picture", "@s40", "")             \
    F(VALUE, Str<64>, "Value", "@s64", "")                 \
    F(FORMATTED, Str<64>, "Formatted", "@s64", "")         \
    F(DEFORMATTED, Str<64>, "Deformatted", "@s64", "")
VSK_QUEUE(NUMERICPICTUREQTYPE, "", NUMERICPICTUREQTYPE_FIELDS)
using NUMERICPICTUREQ = vsk::Queue<NUMERICPICTUREQTYPE>;

// One row per differing byte of an element's UTF-8 text; offsets count from 1, and a side that is
// too short shows "-".
#define BYTEDIFFQTYPE_FIELDS(F)                    \
    F(NAME, Str<80>, "Name", "@s80", "")           \
    F(OFFSET, int32_t, "Offset", "@n6", "")        \
    F(BEFORE, Str<12>, "Before", "@s12", "")       \
    F(AFTER, Str<12>, "After", "@s12", "")
VSK_QUEUE(BYTEDIFFQTYPE, "", BYTEDIFFQTYPE_FIELDS)
using BYTEDIFFQ = vsk::Queue<BYTEDIFFQTYPE>;

namespace {

void warn(const QString &text, const QString &caption)
{
    vsk::message(text, caption, vsk::Icon::Exclamation);
}

// The label without its prefix, lower-cased with a capital first letter: CUS:FIRSTNAME gives
// Firstname, and an empty label stays empty.
QString defaultName(const QString &label)
{
    const QString bare = PRORECORDEDITCLASS::PREFIXREMOVED(label).toLower();
    return bare.isEmpty() ? bare : bare.left(1).toUpper() + bare.mid(1);
}

// The comparison ignores case, so @D6 and @d6 both match @d.
bool startsWithAny(const QString &picture, std::initializer_list<const char *> starts)
{
    for (const char *s : starts)
        if (picture.startsWith(QLatin1String(s), Qt::CaseInsensitive))
            return true;
    return false;
}

// A text that is not a number gives an empty value and sets *numeric to false, so callers must
// check it before trusting the value.
vsk::ExprValue numberValue(const QString &text, bool *numeric)
{
    const auto d = vsk::ExactDecimal::parse(text.trimmed());
    *numeric = d.has_value();
    return d ? vsk::ExprValue::number(*d) : vsk::ExprValue();
}

// The names of a record's elements in the order recordTexts gives their values.
QStringList elementNames(const vsk::TableDef &def)
{
    QStringList out;
    for (const vsk::FieldDef &f : def.fields) {
        // Groups and queue references are skipped exactly as recordTexts skips them, so names and
        // values line up by index.
        if (f.isGroup || f.isQueueRef)
            continue;
        const QString name = def.prefix + QLatin1Char(':') + f.name;
        // An array of 3 gives PRE:NAME[1], PRE:NAME[2] and PRE:NAME[3]; dims of 0 or 1 give one
        // plain name.
        if (f.dims <= 1)
            out << name;
        else
            for (int e = 1; e <= f.dims; ++e)
                out << name + QStringLiteral("[%1]").arg(e);
    }
    return out;
}

// A byte as the view shows it: its hexadecimal value and, when printable, the character.
QString byteText(const QByteArray &bytes, qsizetype at)
{
    // Beyond the end of the shorter side the byte is absent and is shown as "-".
    if (at >= bytes.size())
        return QStringLiteral("-");
    const auto b = uchar(bytes.at(at));
    // Example: 0x41 shows as 41 'A', while 0x0A shows as 0A alone.
    QString text = QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    if (b >= 32 && b < 127)
        text += QStringLiteral(" '") + QChar(b) + QLatin1Char('\'');
    return text;
}

constexpr NamedTexts browserText{"KDL01", "RecordEdit"};

} // namespace

// One text per value element, in field order, with arrays expanded element by element. Any change
// to the skip rules must be mirrored in setRecordTexts and elementNames, or values land in the
// wrong fields.
QStringList recordTexts(const vsk::TableDef &def, const void *record)
{
    // Only reading calls are made through r; the cast exists because RecordRef takes a mutable
    // pointer.
    vsk::RecordRef r(def, const_cast<void *>(record));
    QStringList out;
    for (int i = 0; i < r.fieldCount(); ++i) {
        const vsk::FieldDef &f = def.fields[size_t(i)];
        if (f.isGroup || f.isQueueRef)
            continue;
        for (int e = 0; e < std::max(1, f.dims); ++e)
            out << r.text(i, e);
    }
    return out;
}

// Walks the same order as recordTexts, so a list taken from it restores the record; a shorter list
// leaves the remaining elements untouched.
void setRecordTexts(const vsk::TableDef &def, void *record, const QStringList &texts)
{
    vsk::RecordRef r(def, record);
    qsizetype k = 0;
    for (int i = 0; i < r.fieldCount(); ++i) {
        const vsk::FieldDef &f = def.fields[size_t(i)];
        if (f.isGroup || f.isQueueRef)
            continue;
        for (int e = 0; e < std::max(1, f.dims) && k < texts.size(); ++e)
            r.setText(i, texts[k++], e);
    }
}

// ---------------------------------------------------------------------------------------------

PRORECORDEDITCLASS::PRORECORDEDITCLASS()
    : RECORDFIELDQ(std::make_unique<RecordFieldQ>()), FIELDREFQ(std::make_unique<FieldRefQ>())
{
}

PRORECORDEDITCLASS::~PRORECORDEDITCLASS()
{
    RECORDFIELDQ->free();
    FIELDREFQ->free();
}

// Keeps the relation manager, the buffer and the definition by pointer, so they must outlive this
// object; the description is cut to 128 characters and the field list is built at once.
void PRORECORDEDITCLASS::INIT(vsk::RELATIONMANAGER *relationManager, int key, const vsk::TableDef &def, void *record,
                              const QString &description)
{
    EDITRELATIONMANAGER = relationManager;
    EDITFILEKEY = key;
    EDITFILEBUFFER = record;
    DEFINITION = &def;
    FILEDESCRIPTION = description.left(128);
    BUILDRECORDFIELDQ(def, *RECORDFIELDQ, *FIELDREFQ);
}

// Both queues are emptied and rebuilt from the definition, so earlier SETFIELD, HIDEFIELD and
// DISABLEFIELD changes are lost.
void PRORECORDEDITCLASS::BUILDRECORDFIELDQ(const vsk::TableDef &def, RecordFieldQ &q, FieldRefQ &refs)
{
    q.free();
    refs.free();
    std::vector<FIELDREFQTYPE> index;
    for (int i = 0; i < int(def.fields.size()); ++i) {
        const vsk::FieldDef &f = def.fields[size_t(i)];
        const QString name = f.label.isEmpty() ? f.name : f.label;
        // A label such as CUS:Name|extra keeps only the part before the first bar; a field without
        // a label uses its name.
        const QString label = (def.prefix.isEmpty() ? name : def.prefix + QLatin1Char(':') + name).section(QLatin1Char('|'), 0, 0);
        const int dims = std::max(1, f.dims);
        // A group starts where its first field starts.
        const bool overGroup = i > 0 && def.fields[size_t(i - 1)].isGroup;
        // When the previous field is a group, the group's last row gets ISOVER set to this field's
        // number, and this field's rows get SAMEAS set to the group's number. Example: field 3
        // following group field 2 marks the group row ISOVER 3 and its own rows SAMEAS 2.
        if (overGroup && q.count() > 0)
            q[q.count() - 1].ISOVER = i + 1;
        const QString plain = defaultName(label);
        // The element number is padded to the width of the element count, so an array of 12 names
        // its elements Name_01 to Name_12.
        const int digits = int(QString::number(dims).size());
        for (int e = 1; e <= dims; ++e) {
            RECORDFIELDQTYPE row;
            row.FIELDNO = i + 1;
            row.NOOFDIMS = dims;
            row.DIMNO = e;
            row.ISGROUP = f.isGroup ? 1 : 0;
            row.SAMEAS = overGroup ? i : 0;
            row.FIELDLABEL = label;
            row.FIELDNAME = dims > 1 ? plain + QLatin1Char('_') + QStringLiteral("%1").arg(e, digits, 10, QLatin1Char('0')) : plain;
            row.FIELDTYPE = QString::fromLatin1(vsk::typeName(f.type));
            row.FIELDPICTURE = f.picture;
            row.FIELDSIZE = f.size;
            row.ISSTRINGFIELD = f.isText() || f.isGroup ? 1 : 0;
            q.add(row);
            FIELDREFQTYPE ref;
            ref.FIELDLABEL = label.toLower();
            // SEQNO is the row's one-based position in RECORDFIELDQ; fieldRows turns it back into
            // an index.
            ref.SEQNO = int32_t(q.count());
            index.push_back(ref);
        }
    }
    // Sorted by label; the elements of an array keep their order, so the first is found first.
    std::stable_sort(index.begin(), index.end(),
                     [](const FIELDREFQTYPE &a, const FIELDREFQTYPE &b) { return a.FIELDLABEL.str() < b.FIELDLABEL.str(); });
    for (const FIELDREFQTYPE &r : index)
        refs.add(r);
    if (DEBUGON) {
        PROQCLASS util;
        util.VIEW(q, QStringLiteral("RecordFieldQ"));
        util.VIEW(refs, QStringLiteral("FieldRefQ"));
    }
}

// Returns every row whose label matches after trimming and ignoring case, so all elements of an
// array change together. When nothing matches, the whole index is shown under the caller's name,
// and the empty result makes the caller do nothing.
std::vector<int> PRORECORDEDITCLASS::fieldRows(const QString &label, const QString &what)
{
    const QString key = label.trimmed().toLower();
    std::vector<int> out;
    for (const FIELDREFQTYPE &r : FIELDREFQ->rows())
        if (r.FIELDLABEL.str() == key)
            out.push_back(r.SEQNO - 1);
    if (out.empty()) {
        PROQCLASS util;
        util.VIEW(*FIELDREFQ, what + QStringLiteral(" - Label not in buffer - FieldLabel: ") + label.trimmed());
    }
    return out;
}

void PRORECORDEDITCLASS::SETFIELD(const QString &label, const QString &type, const QString &picture,
                                  const QString &externalName, int dim1, int dim2, int dim3, int dim4)
{
    // An external name, when given, is looked up in place of the label, using only its part before
    // the first bar.
    const QString lookup = externalName.trimmed().isEmpty() ? label : externalName.section(QLatin1Char('|'), 0, 0);
    const std::vector<int> rows = fieldRows(lookup, QStringLiteral("SetField"));
    const QString t = type.trimmed().toUpper();
    for (int r : rows) {
        RECORDFIELDQTYPE &row = (*RECORDFIELDQ)[r];
        QString name = PREFIXREMOVED(label.trimmed());
        // Array elements get their subscripts appended; when dim1 is 0, the field's own element
        // count serves as the only dimension.
        if (row.NOOFDIMS > 1)
            name += DIMSFROMDIMNO(row.DIMNO, dim1 > 0 ? dim1 : row.NOOFDIMS, dim2, dim3, dim4);
        row.FIELDNAME = name;
        row.FIELDTYPE = t;
        row.FIELDPICTURE = picture.trimmed();
        // The type text decides string handling: STRING, CSTRING, PSTRING and GROUP count as text,
        // and every other type name does not.
        row.ISSTRINGFIELD = t == QLatin1String("STRING") || t == QLatin1String("CSTRING") || t == QLatin1String("PSTRING")
                                    || t == QLatin1String("GROUP")
                                ? 1
                                : 0;
        row.DIM1 = dim1;
        row.DIM2 = dim2;
        row.DIM3 = dim3;
        row.DIM4 = dim4;
    }
}

void PRORECORDEDITCLASS::HIDEFIELD(const QString &label, uint8_t hide)
{
    for (int r : fieldRows(label, QStringLiteral("HideField")))
        (*RECORDFIELDQ)[r].HIDDEN = hide ? 1 : 0;
}

// Sets every row, so HIDEALL(1) followed by HIDEFIELD(label, 0) leaves only the chosen fields
// visible.
void PRORECORDEDITCLASS::HIDEALL(uint8_t hide)
{
    for (qsizetype i = 0; i < RECORDFIELDQ->count(); ++i)
        (*RECORDFIELDQ)[i].HIDDEN = hide ? 1 : 0;
}

void PRORECORDEDITCLASS::DISABLEFIELD(const QString &label, uint8_t disable)
{
    for (int r : fieldRows(label, QStringLiteral("DisableField")))
        (*RECORDFIELDQ)[r].DISABLED = disable ? 1 : 0;
}

// Only dimensions above 0 count, so 2, 0, 3 is read as 2 by 3; when no dimension is left, or dimNo
// is below 1, the text is empty.
QString PRORECORDEDITCLASS::DIMSFROMDIMNO(int dimNo, int dim1, int dim2, int dim3, int dim4, std::vector<int> *subscripts)
{
    std::vector<int> dims;
    for (int d : {dim1, dim2, dim3, dim4})
        if (d > 0)
            dims.push_back(d);
    if (dims.empty() || dimNo < 1)
        return QString();
    // The last subscript runs fastest.
    std::vector<int> subs(dims.size());
    // Example: dimNo 5 over 2 by 3 gives rest 4, so the last subscript is 4 % 3 + 1 = 2, then 1 %
    // 2 + 1 = 2 for the first, which makes [2,2].
    int rest = dimNo - 1;
    for (size_t i = dims.size(); i-- > 0;) {
        subs[i] = rest % dims[i] + 1;
        rest /= dims[i];
    }
    if (subscripts)
        *subscripts = subs;
    QStringList parts;
    for (int s : subs)
        parts << QString::number(s);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The cut is made at the first colon only: A:B:C gives B:C, and a label without a colon is
// returned whole.
QString PRORECORDEDITCLASS::PREFIXREMOVED(const QString &label)
{
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    return colon < 0 ? label : label.mid(colon + 1);
}

void PRORECORDEDITCLASS::VIEW()
{
    PROQCLASS util;
    util.VIEW(*RECORDFIELDQ, QStringLiteral("RecordFieldQ"));
    util.VIEW(*FIELDREFQ, QStringLiteral("FieldRefQ"));
}

// rebuild re-expands the definition first, which discards earlier field settings. Widened pictures
// are reported before the window opens, and the session's result is returned, with 0 meaning not
// saved.
uint8_t PRORECORDEDITCLASS::EDIT(void *record, const QString &title, uint8_t rebuild, vsk::QueueBase *rows)
{
    if (rebuild && DEFINITION)
        BUILDRECORDFIELDQ(*DEFINITION, *RECORDFIELDQ, *FIELDREFQ);
    RecordEditSession session(*this, record, title, rows);
    if (!session.pictureChanges.empty()) {
        PICTURECHANGEQ changes;
        for (const PictureChange &c : session.pictureChanges) {
            PICTURECHANGEQTYPE row;
            row.ROWNO = c.row;
            row.NAME = c.name;
            row.OLDPICTURE = c.oldPicture;
            row.NEWPICTURE = c.newPicture;
            row.VALUE = c.value.left(64);
            changes.add(row);
        }
        PROQCLASS util;
        util.VIEW(changes, QStringLiteral("Pictures changed to fit field size or type"));
    }
    if (DEBUGON)
        session.showDebugBefore();
    runRecordEditWindow(session);
    if (DEBUGON)
        session.showDebugAfter();
    return uint8_t(session.result());
}

// Edits the record that INIT named, in the file's own buffer; the relation manager, the definition
// and the buffer must all have been given.
uint8_t PRORECORDEDITCLASS::EDIT(uint8_t recordInBuffer)
{
    if (!EDITRELATIONMANAGER || !DEFINITION || !EDITFILEBUFFER) {
        vsk::message(QStringLiteral("Object not initialized"), QStringLiteral("proRecordEditClass"), vsk::Icon::Exclamation);
        return 0;
    }
    vsk::FILEMANAGER *file = EDITRELATIONMANAGER->Me();
    vsk::Table *table = file->file();
    const QString caption = QStringLiteral("Error proRecordEditClass");
    // With cascading updates, the relation manager is opened for the whole edit, and link values
    // are kept both now and after the record is read.
    const bool opened = CASCADEUPDATES != 0;
    if (opened) {
        if (EDITRELATIONMANAGER->OPEN() != vsk::Level_Benign) {
            warn(QStringLiteral("EditRelationManager.Open"), caption);
            return 0;
        }
        EDITRELATIONMANAGER->keepLinkValues();
    }
    // Every exit made after a successful open goes through done, so the relation manager is closed
    // on each of those paths.
    auto done = [&](uint8_t result) {
        if (opened)
            EDITRELATIONMANAGER->CLOSE();
        return result;
    };
    if (!recordInBuffer) {
        // Fetching needs a unique key, since otherwise the key values could find a different
        // record.
        if (EDITFILEKEY < 0 || EDITFILEKEY >= int(DEFINITION->keys.size()) || !DEFINITION->keys[size_t(EDITFILEKEY)].unique) {
            warn(QStringLiteral("FileManager Fetch|The key is not unique"), caption);
            return done(0);
        }
        if (!table->get(EDITFILEKEY)) {
            warn(QStringLiteral("FileManager Fetch|Make sure to set the key values"), caption);
            return done(0);
        }
    }
    // The position of the record read is kept so that the stored version can be read again while
    // writing.
    const qint64 position = table->position();
    if (opened)
        EDITRELATIONMANAGER->keepLinkValues();
    // The texts as read, which form the baseline compared with what is stored when writing.
    QStringList original = recordTexts(*DEFINITION, EDITFILEBUFFER);
    // Repeats while a conflict leaves values in the editor, so the user can save again or cancel.
    while (true) {
        const uint8_t result = EDIT(EDITFILEBUFFER, FILEDESCRIPTION, 0, nullptr);
        if (result == 0)
            return done(0);
        // The stored record is compared with the one read, inside the writing transaction: a
        // record someone else changed meanwhile is not overwritten.
        bool conflict = false;
        bool unreadable = false;
        QStringList stored;
        // Reads the stored record into the buffer and then puts the edited values back, so the
        // buffer holds the user's values either way. A failed read with any error other than not
        // found marks the table unreadable.
        auto stillCurrent = [&] {
            const QStringList edited = recordTexts(*DEFINITION, EDITFILEBUFFER);
            const bool found = table->getPosition(position);
            unreadable = !found && table->connection().errorCode() != vsk::ERR_RECORD_NOT_FOUND;
            stored = found ? recordTexts(*DEFINITION, EDITFILEBUFFER) : QStringList();
            setRecordTexts(*DEFINITION, EDITFILEBUFFER, edited);
            conflict = stored != original;
            return !conflict;
        };
        int level = vsk::Level_Benign;
        // Result 2 asks for a cascading update through the relation manager, which is handed the
        // check; any other nonzero result is written through the file manager alone.
        if (result == 2) {
            level = EDITRELATIONMANAGER->UPDATE(stillCurrent);
        } else {
            vsk::Connection &conn = table->connection();
            // A transaction is opened here only when none is running, and only then is it
            // committed or rolled back here; an outer transaction stays with the caller.
            const bool framing = !conn.inTransaction();
            if (framing && !conn.logout(2, {table})) {
                level = file->throwFileError(vsk::Msg_LogoutFailed);
            } else if (!stillCurrent()) {
                if (framing)
                    conn.rollback();
                level = vsk::Level_Notify;
            } else {
                level = file->UPDATE();
                if (framing) {
                    // A failed commit counts as a failed write, and any failure leaves no
                    // transaction open.
                    if (level == vsk::Level_Benign && !conn.commit())
                        level = file->throwFileError(vsk::Msg_PutFailed);
                    if (level != vsk::Level_Benign && conn.inTransaction())
                        conn.rollback();
                }
            }
        }
        if (level == vsk::Level_Benign)
            return done(result);
        if (unreadable) {
            // A damaged table is said as such, not taken for a record deleted by another user.
            file->throwFileError(vsk::Msg_AbortReading);
            // The buffer returns to the record as read before the edit ends.
            setRecordTexts(*DEFINITION, EDITFILEBUFFER, original);
            return done(0);
        }
        const QString notSaved = browserText("NotSaved", "Changes to record not saved");
        const QString failed = browserText("ErrorCaption", "Error proRecordEditClass");
        // Without a conflict the write failed for another reason: the edit is dropped and the
        // buffer restored.
        if (!conflict) {
            warn((result == 2 ? QStringLiteral("RelationManager Update|") : QStringLiteral("FileManager Update|")) + notSaved,
                 failed);
            setRecordTexts(*DEFINITION, EDITFILEBUFFER, original);
            return done(0);
        }
        // An empty result of the read means the record was not found, so it counts as deleted
        // meanwhile; the buffer keeps the user's values.
        if (stored.isEmpty()) {
            warn(browserText("DeletedMeanwhile", "The record was deleted by another user after it was read.|") + notSaved,
                 failed);
            return done(0);
        }
        // Changed meanwhile: the user's values stay in the editor unless they take the stored ones.
        if (vsk::message(browserText("ChangedMeanwhile",
                                     "The record was changed by another user after it was read.|"
                                     "Your changes were not saved.||Reload the record as it is stored now?"),
                         browserText("ChangedCaption", "Record changed"), vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO)
            == vsk::BUTTON_YES) {
            // Taking the stored values makes them the new baseline for the next save. Declining
            // keeps the old baseline, so saving again meets the same conflict until the record is
            // reloaded.
            setRecordTexts(*DEFINITION, EDITFILEBUFFER, stored);
            original = stored;
            if (opened)
                EDITRELATIONMANAGER->keepLinkValues();
        }
    }
}

// ---------------------------------------------------------------------------------------------

RecordEditSession::RecordEditSession(PRORECORDEDITCLASS &editor, void *record, const QString &title,
                                     vsk::QueueBase *queue)
    : m_editor(editor), m_record(record), m_title(title.trimmed()), m_queue(queue)
{
    // A queue gives name and value rows; otherwise the rows come from RECORDFIELDQ.
    if (m_queue)
        buildFromQueue();
    else
        buildFromRecord();
    // The record's texts before any edit, used both to detect changes and to restore; the list is
    // empty for a queue.
    m_copy = recordTexts();
}

QStringList RecordEditSession::recordTexts() const
{
    if (m_queue || !m_editor.DEFINITION || !m_record)
        return {};
    return ::recordTexts(*m_editor.DEFINITION, m_record);
}

void RecordEditSession::restore()
{
    if (!m_queue && m_editor.DEFINITION && m_record)
        setRecordTexts(*m_editor.DEFINITION, m_record, m_copy);
}

// Replaces both the record and the copy, and refreshes each row's shown value from the record, so
// a reloaded record counts as unchanged.
void RecordEditSession::reload(const QStringList &texts)
{
    if (m_queue || !m_editor.DEFINITION)
        return;
    setRecordTexts(*m_editor.DEFINITION, m_record, texts);
    m_copy = texts;
    vsk::RecordRef rec(*m_editor.DEFINITION, m_record);
    for (EditorRow &r : rows)
        r.FIELDVALUE = rec.text(r.FIELDCOLNO - 1, r.DIMNO - 1);
}

void RecordEditSession::addRow(EditorRow row)
{
    // Long texts get a text box; longer ones than the box holds are not shown.
    if (row.FIELDLEN > 4096)
        return;
    // More than 255 characters means a multi-line text box.
    row.ISTEXT = row.FIELDLEN > 255;
    if (m_editor.READONLY)
        row.DISABLED = true;
    // Rows with @p, @t or @d pictures share one style per distinct picture, numbered from 4 in
    // order of first use: a first @d6 gets 4, a following @t1 gets 5, and a later @d6 gets 4
    // again.
    if (startsWithAny(row.PICTURE, {"@p", "@t", "@d"})) {
        qsizetype style = pictureStyles.indexOf(row.PICTURE);
        if (style < 0) {
            pictureStyles << row.PICTURE;
            style = pictureStyles.size() - 1;
        }
        row.FIELDSTYLE = int(style) + 4;
    }
    // Debug mode prefixes each name with its number in the list, counting from 1.
    if (m_editor.DEBUGON)
        row.FIELDNAME = QString::number(rows.size() + 1) + QLatin1Char(' ') + row.FIELDNAME;
    rows.push_back(row);
}

void RecordEditSession::buildFromRecord()
{
    if (!m_editor.DEFINITION || !m_record)
        return;
    vsk::RecordRef rec(*m_editor.DEFINITION, m_record);
    const RecordFieldQ &fields = *m_editor.RECORDFIELDQ;
    for (qsizetype i = 0; i < fields.count(); ++i) {
        const RECORDFIELDQTYPE &f = fields[i];
        // Hidden rows and group rows are left out; a queue reference has no text value to show.
        if (f.HIDDEN || f.ISGROUP || f.ISOVER)
            continue;
        const vsk::FieldDef &def = m_editor.DEFINITION->fields[size_t(f.FIELDNO - 1)];
        if (def.isQueueRef)
            continue;
        EditorRow row;
        row.FIELDNAME = f.FIELDNAME.str();
        row.FIELDVALUE = rec.text(f.FIELDNO - 1, f.DIMNO - 1);
        row.FIELDCOLNO = f.FIELDNO;
        row.FIELDQNO = int(i + 1);
        row.DISABLED = f.DISABLED != 0;
        row.FIELDTYPE = f.FIELDTYPE.str();
        row.PICTURE = f.FIELDPICTURE.str();
        row.FIELDLEN = f.FIELDSIZE;
        row.DIMNO = f.DIMNO;
        // A numeric picture too narrow for the value is widened (a text is shown as text).
        if (row.PICTURE.startsWith(QLatin1String("@n"), Qt::CaseInsensitive)) {
            bool numeric = false;
            const vsk::ExprValue v = numberValue(row.FIELDVALUE, &numeric);
            QString widened;
            // A value that is not a number gets a string picture, so it is shown as it is.
            if (!numeric) {
                widened = QStringLiteral("@s255");
            } else if (vsk::formatPicture(v, row.PICTURE).trimmed().startsWith(QLatin1Char('#'))) {
                const QString value = row.FIELDVALUE.trimmed();
                const int length = int(value.size());
                // Example: 12345.678 has length 9 and point 6, so decimals 3 and integer 6; the
                // width is 6 + 2 + 1 + 3 = 12, giving @n12.3. Without a point, 1234567 gives 7 + 3
                // + 1 + 2 = 13 and @n13.2.
                const int point = int(value.indexOf(QLatin1Char('.'))) + 1;
                int decimals = 2;
                int integer = length;
                if (point != 0) {
                    decimals = length - point;
                    integer = point;
                }
                // Room for the grouping commas; a part of one counts as one.
                const int width = integer + int(std::ceil(integer / 3.0)) + 1 + decimals;
                widened = QStringLiteral("@n%1.%2").arg(width).arg(decimals);
            }
            if (!widened.isEmpty()) {
                // The change is recorded with the row number the row is about to get, for the
                // report EDIT shows.
                pictureChanges.push_back({int(rows.size() + 1), row.FIELDNAME, row.PICTURE, widened, row.FIELDVALUE.left(64)});
                row.PICTURE = widened;
            }
        }
        addRow(row);
    }
}

// Reads the queue's columns by position: name, value, then an optional picture and length; a queue
// with fewer columns gives an empty value, no picture and a length of 255. writeRows writes the
// value back into column index 1.
void RecordEditSession::buildFromQueue()
{
    const vsk::TableDef &def = m_queue->def();
    for (qsizetype i = 0; i < m_queue->count(); ++i) {
        vsk::RecordRef r = m_queue->row(i);
        EditorRow row;
        row.FIELDNAME = r.text(0).trimmed();
        row.FIELDVALUE = def.fields.size() > 1 ? r.text(1) : QString();
        row.PICTURE = def.fields.size() > 2 ? r.text(2).trimmed() : QString();
        row.FIELDLEN = def.fields.size() > 3 ? r.text(3).toInt() : 255;
        row.FIELDTYPE = QStringLiteral("STRING");
        row.FIELDQNO = int(i + 1);
        row.FIELDCOLNO = 2;
        addRow(row);
    }
}

// String pictures and invalid ones show the raw value; any other picture formats the value, and a
// value that is not numeric is passed in as an empty value.
QString RecordEditSession::editText(int row) const
{
    const EditorRow &r = rows[size_t(row)];
    const vsk::Picture picture(r.PICTURE);
    if (!picture.isValid() || picture.kind() == vsk::Picture::Kind::String)
        return r.FIELDVALUE;
    bool numeric = false;
    const vsk::ExprValue v = numberValue(r.FIELDVALUE, &numeric);
    return picture.format(v).trimmed();
}

QString RecordEditSession::listText(int row) const
{
    const EditorRow &r = rows[size_t(row)];
    // Only rows styled by a @p, @t or @d picture are formatted for the list; the others show their
    // raw text.
    return r.FIELDSTYLE >= 4 ? editText(row) : r.FIELDVALUE;
}

// Stores a typed text in the row's raw form, returning false with a reason in *why when the
// picture cannot read it. A disabled row accepts any text and changes nothing.
bool RecordEditSession::store(int row, const QString &text, QString *why)
{
    EditorRow &r = rows[size_t(row)];
    if (r.DISABLED)
        return true;
    // A blank picture is treated as @s255.
    const vsk::Picture picture(r.PICTURE.trimmed().isEmpty() ? QStringLiteral("@s255") : r.PICTURE);
    if (!picture.isValid() || picture.kind() == vsk::Picture::Kind::String) {
        // A long text row keeps the whole text; any other row is cut to 4096 characters.
        r.FIELDVALUE = r.ISTEXT ? text : text.left(4096);
        return true;
    }
    const vsk::DeformatResult d = picture.deformat(text);
    if (!d.ok) {
        if (why)
            *why = d.error;
        return false;
    }
    // A decimal field keeps its own decimals: more are refused, never rounded away unseen.
    if (!m_queue && m_editor.DEFINITION && r.FIELDCOLNO >= 1) {
        const vsk::FieldDef &f = m_editor.DEFINITION->fields[size_t(r.FIELDCOLNO - 1)];
        // decimalsFit decides; the message names the field's scale as the limit.
        if (!vsk::decimalsFit(f, d.value)) {
            if (why)
                *why = browserText("TooManyDecimals", "%1 takes at most %2 decimals").arg(r.FIELDNAME.trimmed()).arg(f.scale);
            return false;
        }
    }
    // The row keeps the deformatted number's text, not what was typed through the picture.
    r.FIELDVALUE = d.value.toText();
    return true;
}

// Writes each row's raw value into the queue or the record and stops at the first value the target
// refuses, returning its index through badRow. The rows before it stay written; for a record, save
// undoes them by restoring the copy.
bool RecordEditSession::writeRows(int *badRow)
{
    if (m_queue) {
        for (size_t i = 0; i < rows.size(); ++i) {
            vsk::RecordRef q = m_queue->row(rows[i].FIELDQNO - 1);
            if (!q.setText(1, rows[i].FIELDVALUE)) {
                *badRow = int(i);
                return false;
            }
        }
        return true;
    }
    vsk::RecordRef rec(*m_editor.DEFINITION, m_record);
    for (size_t i = 0; i < rows.size(); ++i) {
        const EditorRow &r = rows[i];
        if (r.DISABLED)
            continue;
        const vsk::FieldDef &f = m_editor.DEFINITION->fields[size_t(r.FIELDCOLNO - 1)];
        // Text is kept without trailing blanks; a blank number is 0.
        QString value = r.FIELDVALUE;
        // Example: "abc  " is written as "abc", and a blank numeric field is written as 0.
        while (value.endsWith(QLatin1Char(' ')))
            value.chop(1);
        if (!f.isText() && value.trimmed().isEmpty())
            value = QStringLiteral("0");
        if (!rec.setText(r.FIELDCOLNO - 1, value, r.DIMNO - 1)) {
            *badRow = int(i);
            return false;
        }
    }
    return true;
}

// Returns -1 to keep the editor open, 0 for not saved, and otherwise the result that EDIT reports.
int RecordEditSession::save()
{
    int bad = -1;
    if (!writeRows(&bad)) {
        // A value the field cannot hold is refused by name; nothing is written.
        restore();
        const EditorRow &r = rows[size_t(bad)];
        vsk::message(browserText("DoesNotFit", "The value of %1 does not fit the field (%2).|%3")
                         .arg(r.FIELDNAME.trimmed(), r.FIELDTYPE.trimmed(), r.FIELDVALUE.trimmed()),
                     browserText("OutOfRangeCaption", "Value out of range"), vsk::Icon::Exclamation);
        return -1;
    }
    if (m_queue) {
        m_result = 1;
        return m_result;
    }
    const int cascade = m_editor.CASCADEUPDATES;
    int result = 0;
    // When nothing changed, or when no confirmation is needed, the result follows CASCADEUPDATES
    // directly: 0 gives 1 and 1 gives 2. With CASCADEUPDATES 2 and a changed record, the user must
    // choose.
    if (recordTexts() == m_copy || (!m_editor.CONFIRMSAVE && cascade != 2)) {
        result = cascade + 1;
    } else {
        const QString buttons = cascade == 0   ? browserText("SaveButtons", "Yes|No")
                                : cascade == 1 ? browserText("CascadeButtons", "Cascade|No")
                                               : browserText("SaveCascadeButtons", "Yes|Cascade|No");
        const int answer = vsk::messageChoice(browserText("SaveChanges", "Record changed - Save changes"),
                                              browserText("ConfirmCaption", "Confirm"), vsk::Icon::Question, buttons);
        // The last button is No; an answer of 0 or below counts as No too, and both restore the
        // copy.
        const int buttonCount = cascade == 2 ? 3 : 2;
        if (answer <= 0 || answer == buttonCount) {
            restore();
            m_result = 0;
            return 0;
        }
        // With three buttons the answer is used as it is: 1 for Yes, a plain save, and 2 for
        // Cascade.
        result = cascade == 0 ? 1 : cascade == 1 ? 2 : answer;
    }
    // A beforeClose hook can still keep the editor open; the record keeps the values written into
    // it.
    if (beforeClose && !beforeClose())
        return -1;
    m_result = result;
    return result;
}

// Writes the editor's values into the record only to find out whether anything changed, and
// restores the copy in every case. refusedText reports a typed text that store refused, which
// counts as a change. A false return means the user declined to discard, and the editor stays
// open.
bool RecordEditSession::cancel(bool refusedText)
{
    if (!m_queue && !m_editor.READONLY) {
        int bad = -1;
        const bool written = writeRows(&bad);
        const bool changed = refusedText || !written || recordTexts() != m_copy;
        if (changed && m_editor.CONFIRMSAVE
            && vsk::message(browserText("Discard", "Record changed - Discard changes"),
                            browserText("ConfirmCaption", "Confirm"), vsk::Icon::Question,
                            vsk::BUTTON_YES | vsk::BUTTON_NO)
                   != vsk::BUTTON_YES) {
            restore();
            return false;
        }
        if (changed && m_editor.DEBUGON
            && vsk::message(QStringLiteral("The record differs from its copy.|Show the bytes that differ?"),
                            QStringLiteral("Debug proRecordEditClass"), vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO)
                   == vsk::BUTTON_YES)
            showDifferences();
    }
    restore();
    m_result = 0;
    return true;
}

void RecordEditSession::showDebugBefore()
{
    PROQCLASS util;
    if (!m_queue && m_editor.DEFINITION && m_record)
        util.VIEWRECORD(vsk::RecordRef(*m_editor.DEFINITION, m_record), QStringLiteral("Record before edit"));
    EDITROWQ editRows;
    NUMERICPICTUREQ numeric;
    for (size_t i = 0; i < rows.size(); ++i) {
        const EditorRow &r = rows[i];
        EDITROWQTYPE row;
        row.FIELDNAME = r.FIELDNAME;
        row.NAMESTYLE = r.NAMESTYLE;
        row.FIELDVALUE = r.FIELDVALUE;
        row.FIELDSTYLE = r.FIELDSTYLE;
        row.NUWE = r.NUWE;
        row.FIELDCOLNO = r.FIELDCOLNO;
        row.FIELDQNO = r.FIELDQNO;
        row.FIELDLEN = r.FIELDLEN;
        row.ISTEXT = r.ISTEXT ? 1 : 0;
        row.FIELDTYPE = r.FIELDTYPE;
        row.PICTURE = r.PICTURE;
        row.DISABLED = r.DISABLED ? 1 : 0;
        editRows.add(row);
        if (r.PICTURE.startsWith(QLatin1String("@n"), Qt::CaseInsensitive)) {
            // The value through its picture and back: what the entry shows and what it stores.
            NUMERICPICTUREQTYPE n;
            n.NAME = r.FIELDNAME;
            n.PICTURE = r.PICTURE;
            n.VALUE = r.FIELDVALUE.left(64);
            const QString formatted = editText(int(i));
            n.FORMATTED = formatted.left(64);
            const vsk::DeformatResult d = vsk::Picture(r.PICTURE).deformat(formatted);
            n.DEFORMATTED = (d.ok ? d.value.toText() : d.error).left(64);
            numeric.add(n);
        }
    }
    util.VIEW(editRows, QStringLiteral("EditQ"));
    if (!pictureStyles.isEmpty()) {
        PICTURESTYLEQ styles;
        for (qsizetype i = 0; i < pictureStyles.size(); ++i) {
            PICTURESTYLEQTYPE row;
            row.STYLE = int32_t(i + 4);
            row.PICTURE = pictureStyles[i];
            styles.add(row);
        }
        util.VIEW(styles, QStringLiteral("Picture styles"));
    }
    if (numeric.count() > 0)
        util.VIEW(numeric, QStringLiteral("Numeric pictures: formatted and deformatted"));
}

void RecordEditSession::showDebugAfter()
{
    if (m_queue || !m_editor.DEFINITION || !m_record)
        return;
    PROQCLASS util;
    util.VIEWRECORD(vsk::RecordRef(*m_editor.DEFINITION, m_record), QStringLiteral("Record after edit"));
}

// Compares each changed element's text as UTF-8 bytes and lists every byte that differs, including
// bytes that one side lacks. Example: "abc" against "abd" gives one row at offset 3, 63 'c' before
// and 64 'd' after.
void RecordEditSession::showDifferences()
{
    if (m_queue || !m_editor.DEFINITION || !m_record)
        return;
    const QStringList names = elementNames(*m_editor.DEFINITION);
    const QStringList now = recordTexts();
    BYTEDIFFQ diff;
    for (qsizetype e = 0; e < now.size() && e < m_copy.size() && e < names.size(); ++e) {
        if (now[e] == m_copy[e])
            continue;
        const QByteArray before = m_copy[e].toUtf8();
        const QByteArray after = now[e].toUtf8();
        for (qsizetype b = 0; b < std::max(before.size(), after.size()); ++b) {
            if (b < before.size() && b < after.size() && before[b] == after[b])
                continue;
            BYTEDIFFQTYPE row;
            row.NAME = names[e];
            row.OFFSET = int32_t(b + 1);
            row.BEFORE = byteText(before, b);
            row.AFTER = byteText(after, b);
            diff.add(row);
        }
    }
    PROQCLASS util;
    util.VIEW(diff, QStringLiteral("Bytes that differ from the copy"));
}

// Restores the record and ends with result 0, asking nothing.
void RecordEditSession::abandon()
{
    restore();
    m_result = 0;
}

// Example: the title MyDb.Customers with a first value of 42 gives Customers_42, since the title's
// text up to its first dot is dropped.
QString RecordEditSession::exportProposal() const
{
    QString base = m_title;
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        base = base.mid(dot + 1);
    QString name = base + QLatin1Char('_') + (rows.empty() ? QString() : rows.front().FIELDVALUE.trimmed());
    // The name comes from a record's value: no folder, no characters a file name cannot hold.
    PROQCLASS::LEGALIZEFILENAME(name);
    // Dots left after legalizing become underscores, so the proposal carries no extension of its
    // own.
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

// A file name that contains .csv anywhere, in any case, is written as CSV and passed the title;
// any other name is written as XML with Record as the name given. Returns true only when the
// export reports 1.
bool RecordEditSession::exportTo(const QString &fileName)
{
    EDITEXPORTQ q;
    for (size_t i = 0; i < rows.size(); ++i) {
        EDITEXPORTQTYPE row;
        row.NAME = rows[i].FIELDNAME.trimmed();
        row.VALUE = listText(int(i)).left(1024);
        q.add(row);
    }
    PROQCLASS util;
    if (fileName.toLower().contains(QLatin1String(".csv")))
        return util.EXPORTTOCSV(q, m_title, fileName, 0) == 1;
    return util.EXPORTTOXML(q, QStringLiteral("Record"), fileName) == 1;
}

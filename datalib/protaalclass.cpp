/*
 * Translates window controls and single strings into a chosen language from a per-application
 * language file, or, in record mode, stores the designed texts in that file as language 1. One
 * process-wide Translator holds the mode, the current language, the open tables and their shared
 * record buffers; the public PROTAALCLASS methods that touch it take its recursive mutex first.
 * INIT opens the file (turning older pro101/pro102 layouts into current ones), sets the language
 * and loads the control-type rules from pro110. VERTAALSTRUKTUUR and VERTAALSTRING then look
 * structures up by application, procedure and structure name, and either apply or store their
 * definitions. KILL closes everything and clears the library's texts.
 */
#include "datalib/protaalclass.h"
#include "datalib/swapwording.h"
#include "storage/tablefile.h"

#include "classlib/errorclass.h"
#include "controls/controls.h"
#include "datalib/kiestaal.h"
#include "datalib/proqclass.h"
#include "datalib/proutilclass.h"
#include "datalib/stopprompt.h"
#include "messages/messages.h"
#include "storage/errors.h"
#include "storage/table.h"
#include "storage/values.h"

#include <QCoreApplication>
#include <QDir>
#include <memory>
#include <mutex>

namespace {

// Seconds passed to the connection's logout when the converted pro102 rows are written inside one
// transaction.
constexpr int kLockSeconds = 3;
// Most characters kept of a row's text or tooltip; a row's help is limited to kRowHelpSize
// instead.
constexpr int kRowTextSize = 1024;
constexpr int kRowHelpSize = 128;

// The translator's state, one per process.
struct Translator {
    // Recursive because locked methods call each other on the same thread: INIT calls STELTAAL,
    // whose installLibraryTexts calls VERTAALSTRING, and GETTAALLYS calls languages().
    std::recursive_mutex mutex;
    uint8_t mode = 0;
    // 1 is the designed language: record mode stores language-1 definitions, and VERTAALSTRING
    // returns the text as is for 1. KILL sets this back to 0.
    int16_t language = 0;
    // When nonzero, fetchDefinition shows a message for a structure missing from pro101;
    // warnNoTranslation does the same for a missing pro102 definition.
    uint8_t warnNoStructure = 0;
    uint8_t warnNoTranslation = 0;
    QString fileName;
    // Set only after pro100 opened; while false every lookup returns early and nothing is
    // translated or recorded.
    bool open = false;
    int depth = 0; // translating: windows the translator itself opens are left alone

    std::unique_ptr<vsk::Connection> conn;
    // The tables are bound to these buffers in openFile, so each get or next overwrites them; code
    // that needs an earlier value, such as the current language in F100, saves and restores it.
    Pro100Record F100;
    Pro101Record F101;
    Pro102Record F102;
    Pro103Record F103;
    Pro104Record F104;
    Pro110Record F110;
    std::unique_ptr<vsk::Table> pro100;
    std::unique_ptr<vsk::Table> pro101;
    std::unique_ptr<vsk::Table> pro102;
    std::unique_ptr<vsk::Table> pro103;
    std::unique_ptr<vsk::Table> pro104;
    std::unique_ptr<vsk::Table> pro110;
    // pro110's rows, read once in INIT and searched by CONTROLEQNO in controlType.
    std::vector<Pro110Record> controlTypes;

    // Both give empty or zero values when no connection exists.
    QString error() const { return conn ? conn->errorText() : QString(); }
    int errorCode() const { return conn ? conn->errorCode() : 0; }
};

// A function-local static, built on first use and shared by every caller.
Translator &state()
{
    static Translator t;
    return t;
}

// The language file's tables and their connection, closed.
void closeFiles(Translator &t)
{
    // The tables go before the connection because each was built over *t.conn.
    t.pro100.reset();
    t.pro101.reset();
    t.pro102.reset();
    t.pro103.reset();
    t.pro104.reset();
    t.pro110.reset();
    t.conn.reset();
}

// While one of these lives, VERTAALSTRUKTUUR returns at once, so message boxes and VIEW windows
// opened during translating are neither translated nor recorded.
class Depth {
public:
    explicit Depth(Translator &t) : m_t(t) { ++m_t.depth; }
    ~Depth() { --m_t.depth; }

private:
    Translator &m_t;
};

// Queues of the older layouts, for the conversion.
VSK_QUEUE(Pro101OldRow, "F101", PRO101OLD_FIELDS)
VSK_QUEUE(Pro101Row, "F101", PRO101_FIELDS)
VSK_QUEUE(Pro102OldRow, "F102", PRO102OLD_FIELDS)

// Copies the fields of one record into another by name.
void copyByName(vsk::RecordRef to, const vsk::RecordRef &from)
{
    // A target field with no same-named source field keeps its buffer value, and source fields
    // with no counterpart are dropped.
    for (int i = 0; i < to.fieldCount(); ++i) {
        const int j = from.def().fieldIndex(to.field(i).name);
        if (j >= 0)
            to.copyField(i, from, j);
    }
}

void tableMessage(const QString &text, const QString &caption)
{
    vsk::message(text, caption, vsk::Icon::Information);
}

// A file that still holds pro101 or pro102 in their older layouts gets the current ones.
void convertOlderLayouts(Translator &t)
{
    {
        // Its own block, so the old pro101 table is closed and destroyed before pro102 is handled.
        Pro101OldRecord old;
        vsk::Table table(*t.conn, PRO101OLD_DEF(), &old);
        table.setName(t.fileName);
        table.setCreate(false);
        // With setCreate(false), a failed open leaves the file's pro101 as it is and makes no
        // empty table in the old layout.
        if (table.open(vsk::OpenMode::Exclusive)) {
            vsk::Queue<Pro101OldRow> rows;
            PROQCLASS q;
            // Every row is held in memory before the drop, since the new table takes the same
            // name.
            q.COPYFROMFILE(table, rows, 0);
            table.close();
            // When the drop fails, nothing is rewritten and the table keeps its old layout.
            if (!table.drop()) {
                tableMessage(t.error() + QStringLiteral("||") + t.fileName, QStringLiteral("Remove"));
            } else {
                vsk::Queue<Pro101Row> current;
                // Each old row is copied by field name into a cleared current row, so fields new
                // to the layout keep cleared values.
                for (qsizetype i = 0; i < rows.count(); ++i) {
                    current.clearBuffer();
                    copyByName(current.current(), rows.row(i));
                    current.add();
                }
                Pro101Record rec;
                vsk::Table fresh(*t.conn, PRO101_DEF(), &rec);
                fresh.setName(t.fileName);
                q.COPYTOFILE(fresh, current, 0);
            }
        }
    }
    Pro102OldRecord old;
    vsk::Table table(*t.conn, PRO102OLD_DEF(), &old);
    table.setName(t.fileName);
    table.setCreate(false);
    if (!table.open(vsk::OpenMode::Exclusive))
        return;
    vsk::Queue<Pro102OldRow> rows;
    // Only the three fields the current layout shares are kept from each old row.
    table.setPhysical();
    while (table.next()) {
        rows.rec = Pro102OldRow{old.STRUKTUURNO, old.TAALNO, old.DEFINISIE.str()};
        rows.add();
    }
    table.close();
    if (!table.drop()) {
        tableMessage(t.error() + QStringLiteral("||") + t.fileName, QStringLiteral("Remove"));
        return;
    }
    Pro102Record rec;
    vsk::Table fresh(*t.conn, PRO102_DEF(), &rec);
    fresh.setName(t.fileName);
    if (!fresh.open(vsk::OpenMode::Exclusive)) {
        vsk::message(t.error(), QStringLiteral("Open PRO102"));
        return;
    }
    // The adds below run in one transaction, committed at the end; after a failed add the loop
    // stops and the rows added so far are still committed.
    if (!t.conn->logout(kLockSeconds, {&fresh})) {
        vsk::message(t.error(), QStringLiteral("Logout PRO102"));
        return;
    }
    for (const Pro102OldRow &r : rows) {
        rec = Pro102Record();
        rec.STRUKTUURNO = r.STRUKTUURNO;
        rec.TAALNO = r.TAALNO;
        rec.DEFINISIE = r.DEFINISIE.str(); // the rest of the larger block is spaces
        if (!fresh.add()) {
            vsk::message(t.error(), QStringLiteral("Add PRO102Q"));
            break;
        }
    }
    t.conn->commit();
}

void openFile(Translator &t)
{
    t.conn = std::make_unique<vsk::Connection>();
    convertOlderLayouts(t);
    // All six tables carry the same file name, because they live in the one language file.
    auto make = [&t](const vsk::TableDef &def, void *record) {
        auto table = std::make_unique<vsk::Table>(*t.conn, def, record);
        table->setName(t.fileName);
        return table;
    };
    t.pro100 = make(PRO100_DEF(), &t.F100);
    t.pro101 = make(PRO101_DEF(), &t.F101);
    t.pro102 = make(PRO102_DEF(), &t.F102);
    t.pro103 = make(PRO103_DEF(), &t.F103);
    t.pro104 = make(PRO104_DEF(), &t.F104);
    t.pro110 = make(PRO110_DEF(), &t.F110);
    // Only pro100 decides success; pro110's open state is checked again in INIT before its rows
    // are read.
    if (!t.pro100->open(vsk::OpenMode::Share)) {
        const QString text = QStringLiteral("Open ") + t.fileName + QLatin1Char('|') + t.error();
        closeFiles(t);
        stopPrompt(text);
        return; // going on without a language file: nothing is translated
    }
    t.pro101->open(vsk::OpenMode::Share);
    t.pro102->open(vsk::OpenMode::Share);
    t.pro103->open(vsk::OpenMode::Share);
    t.pro104->open(vsk::OpenMode::Share);
    t.pro110->open(vsk::OpenMode::Share);
    t.open = true;
}

// A linear search; callers skip a row whose type has no pro110 rule, since null comes back.
const Pro110Record *controlType(const Translator &t, int type)
{
    for (const Pro110Record &r : t.controlTypes)
        if (r.CONTROLEQNO == type)
            return &r;
    return nullptr;
}

QString languageName(Translator &t, int16_t language)
{
    // Stars stand for a closed file or a language number missing from pro100.
    if (!t.open)
        return QStringLiteral("**********");
    // F100 is restored so the current language's record stays in the buffer after this lookup.
    const Pro100Record saved = t.F100;
    t.F100.TAALNO = language;
    const QString name = t.pro100->get(F100_TAALNOKEY) ? vsk::clipped(t.F100.TAALBESKRYF) : QStringLiteral("**********");
    t.F100 = saved;
    return name;
}

// Looks a structure up by its three names; false when it is missing (or on an error, which
// was shown).
bool findStructure(Translator &t, const QString &app, const QString &proc, const QString &structure, bool *error)
{
    *error = false;
    // The buffer is cleared and the names clipped, so stray fields or trailing blanks cannot spoil
    // the key match.
    t.F101 = Pro101Record();
    t.F101.APPNAAM = vsk::clipped(app);
    t.F101.PROCNAAM = vsk::clipped(proc);
    t.F101.STRUKTUURNAAM = vsk::clipped(structure);
    if (t.pro101->get(F101_STRUKTUURIDKEY))
        return true;
    // Not-found is a normal answer; only other errors are shown and flagged, letting callers tell
    // an absent record from a failed read.
    if (t.errorCode() != vsk::ERR_RECORD_NOT_FOUND) {
        *error = true;
        stopPrompt(QStringLiteral("Get PRO101:") + t.error());
    }
    return false;
}

bool findDefinition(Translator &t, int32_t structureNo, int16_t language, bool *error)
{
    *error = false;
    t.F102 = Pro102Record();
    t.F102.STRUKTUURNO = structureNo;
    t.F102.TAALNO = language;
    if (t.pro102->get(F102_STRUKTUURNOKEY))
        return true;
    if (t.errorCode() != vsk::ERR_RECORD_NOT_FOUND) {
        *error = true;
        stopPrompt(QStringLiteral("Get PRO102:") + t.error());
    }
    return false;
}

// The definition of a structure in a language, with the warnings the switches ask for.
std::optional<QByteArray> fetchDefinition(Translator &t, const QString &app, const QString &proc,
                                          const QString &structure, int16_t language, int32_t *structureNo)
{
    if (!t.open)
        return std::nullopt;
    const QString names = QStringLiteral("App: ") + vsk::clipped(app) + QStringLiteral("|Proc: ") + vsk::clipped(proc)
                          + QStringLiteral("|Window: ") + vsk::clipped(structure);
    bool error = false;
    if (!findStructure(t, app, proc, structure, &error)) {
        if (!error && t.warnNoStructure)
            vsk::message(names, QStringLiteral("Not translated"), vsk::Icon::Information);
        return std::nullopt;
    }
    *structureNo = t.F101.STRUKTUURNO;
    if (!findDefinition(t, t.F101.STRUKTUURNO, language, &error)) {
        if (!error && t.warnNoTranslation)
            vsk::message(names, QStringLiteral("Not ") + languageName(t, t.language), vsk::Icon::Information);
        return std::nullopt;
    }
    return taal::fromField(t.F102.DEFINISIE.str());
}

// The match field of a row: the first of text, help and tooltip that its type translates and
// that is not empty. 0 none, 1 text, 2 help, 3 tooltip.
int matchField(const Translator &t, const taal::ControlRow &row)
{
    // Example: a type with TEXTTOELAATBAAR off and HLPTOELAATBAAR on, on a row whose help is
    // "Save", gives 2, so that row is matched by its help.
    const Pro110Record *type = controlType(t, row.type);
    if (!type)
        return 0;
    if (type->TEXTTOELAATBAAR && !row.text.isEmpty())
        return 1;
    if (type->HLPTOELAATBAAR && !row.help.isEmpty())
        return 2;
    if (type->TIPTOELAATBAAR && !row.tip.isEmpty())
        return 3;
    return 0;
}

QString fieldOf(const taal::ControlRow &row, int field)
{
    // Callers pass only 1, 2 or 3; any other value gives the tooltip.
    return field == 1 ? row.text : field == 2 ? row.help : row.tip;
}

// The designed texts of a structure changed: every other language's definition gets exactly
// the new rows, keeping the translations of the controls whose designed text is unchanged.
void carryOver(Translator &t, int32_t structureNo, const QByteArray &oldDesign, const QByteArray &newDesign)
{
    const std::vector<taal::ControlRow> oldRows = taal::parseDefinition(oldDesign);
    const std::vector<taal::ControlRow> newRows = taal::parseDefinition(newDesign);
    struct Other {
        int16_t language;
        QByteArray definition;
    };
    std::vector<Other> others;
    t.F102 = Pro102Record();
    t.F102.STRUKTUURNO = structureNo;
    // Starting at language 2 on the key leaves out language 1, the designed definition; the scan
    // ends when the structure number changes.
    t.F102.TAALNO = 2;
    t.pro102->setFrom(F102_STRUKTUURNOKEY);
    // The definitions are collected before any are written, because findDefinition and put below
    // move pro102's position and buffer.
    while (t.pro102->next() && t.F102.STRUKTUURNO == structureNo)
        others.push_back({t.F102.TAALNO, taal::fromField(t.F102.DEFINISIE.str())});

    for (const Other &o : others) {
        const std::vector<taal::ControlRow> translated = taal::parseDefinition(o.definition);
        // Each language starts from the new designed rows, so a row with no match keeps its new
        // language-1 texts.
        std::vector<taal::ControlRow> rows = newRows;
        for (taal::ControlRow &row : rows) {
            const int field = matchField(t, row);
            if (field == 0)
                continue;
            const QString wanted = fieldOf(row, field);
            // The first old row of the same type with the same match-field text links by number to
            // the translation. Example: new row 5, a button "OK", matches old row 3, a button
            // "OK", so the translation's row 3 texts go to row 5.
            for (const taal::ControlRow &old : oldRows) {
                if (old.type != row.type || fieldOf(old, field) != wanted)
                    continue;
                for (const taal::ControlRow &tr : translated) {
                    if (tr.number == old.number) {
                        row.text = tr.text;
                        row.help = tr.help;
                        row.tip = tr.tip;
                        break;
                    }
                }
                // Only the first matching old row counts, even when the translation has no row
                // with its number.
                break;
            }
        }
        bool error = false;
        // Re-reading puts pro102 on this language's row so put replaces it; a row gone meanwhile
        // is skipped.
        if (!findDefinition(t, structureNo, o.language, &error))
            continue;
        t.F102.DEFINISIE = taal::toField(taal::buildDefinition(rows));
        if (!t.pro102->put())
            stopPrompt(QStringLiteral("Put PRO102:") + t.error());
    }
}

// A structure's language-1 definition row.
void addFirstDefinition(Translator &t, int32_t number, const QByteArray &definition)
{
    t.F102 = Pro102Record();
    t.F102.STRUKTUURNO = number;
    t.F102.TAALNO = 1;
    t.F102.DEFINISIE = taal::toField(definition);
    if (!t.pro102->add())
        stopPrompt(QStringLiteral("Add PRO102:") + t.error());
}

// Record mode: the definition becomes the structure's language-1 definition.
void storeDefinition(Translator &t, const QString &app, const QString &proc, const QString &structure, int type,
                     const QByteArray &definition)
{
    if (!t.open)
        return;
    bool error = false;
    // A new structure: F101 still holds the three names set by findStructure, so only number, type
    // and changed flag are added before the add.
    if (!findStructure(t, app, proc, structure, &error)) {
        if (error)
            return;
        qint64 next = 0;
        if (!t.pro101->nextNumber(PRO101_DEF().fieldIndex(QStringLiteral("STRUKTUURNO")), &next)) {
            stopPrompt(QStringLiteral("Add PRO101:") + t.error());
            return;
        }
        // The next free STRUKTUURNO, taken from pro101 itself.
        const int32_t number = int32_t(next);
        t.F101.STRUKTUURNO = number;
        t.F101.TIPE = uint8_t(type);
        t.F101.GEWYSIG = 0;
        if (!t.pro101->add()) {
            stopPrompt(QStringLiteral("Add PRO101:") + t.error());
            return;
        }
        addFirstDefinition(t, number, definition);
        return;
    }
    const int32_t number = t.F101.STRUKTUURNO;
    // A structure that exists without a language-1 definition gets one.
    if (!findDefinition(t, number, 1, &error)) {
        if (error)
            return;
        addFirstDefinition(t, number, definition);
        return;
    }
    const QByteArray old = taal::fromField(t.F102.DEFINISIE.str());
    // A changed design sets GEWYSIG and, except for single strings, rebuilds the other languages'
    // definitions; language 1 is then re-read because carryOver left pro102 elsewhere.
    if (!taal::sameDefinition(old, definition)) {
        t.F101.GEWYSIG = 1;
        if (!t.pro101->put())
            vsk::message(QStringLiteral("Put PRO101:") + t.error(), QStringLiteral("Error"));
        if (t.F101.TIPE != vsk::CT_STRING)
            carryOver(t, number, old, definition);
        if (!findDefinition(t, number, 1, &error))
            return;
    }
    // The language-1 definition is written here whether or not it changed.
    t.F102.DEFINISIE = taal::toField(definition);
    if (!t.pro102->put())
        stopPrompt(QStringLiteral("Put PRO102:") + t.error());
}

// Rows go into VeldRow queues only for display in VIEW, with the same size limits as
// readControlRows.
void fillVeldQ(vsk::Queue<VeldRow> &q, const std::vector<taal::ControlRow> &rows)
{
    for (const taal::ControlRow &r : rows) {
        q.rec = VeldRow();
        q.rec.VELDNO = r.number;
        q.rec.TIPE = r.type;
        q.rec.TEKS = r.text.left(kRowTextSize);
        q.rec.HELP = r.help.left(kRowHelpSize);
        q.rec.TIP = r.tip.left(kRowTextSize);
        q.add();
    }
}

// Translate mode: the definition's texts onto the window's controls.
void applyDefinition(Translator &t, vsk::ControlList &controls, int lastField, int32_t structureNo,
                     int16_t language, const QByteArray &definition)
{
    const std::vector<taal::ControlRow> wanted = taal::parseDefinition(definition);
    const std::vector<taal::ControlRow> window = readControlRows(controls, lastField);
    // A differing row count means the window no longer matches the definition; both row sets are
    // shown and nothing is applied.
    if (wanted.size() != window.size()) {
        vsk::message(QStringLiteral("Definition in ") + languageName(t, language) + QStringLiteral(" outdated"),
                     QStringLiteral("Error %1").arg(structureNo), vsk::Icon::Information);
        vsk::Queue<VeldRow> veldQ;
        vsk::Queue<VeldRow> nuweVeldQ;
        fillVeldQ(veldQ, window);
        fillVeldQ(nuweVeldQ, wanted);
        PROQCLASS q;
        q.VIEW(veldQ, QStringLiteral("VeldQ"));
        q.VIEW(nuweVeldQ, QStringLiteral("NuweVeldQ"));
        return;
    }
    for (size_t k = 0; k < window.size(); ++k) {
        const taal::ControlRow &w = window[k];
        const taal::ControlRow &d = wanted[k];
        if (w.number != d.number || w.type != d.type) {
            // A menu on the window against type 0 in the definition is passed over; any other
            // mismatch stops, leaving earlier rows already applied.
            if (w.type == vsk::CT_MENU && d.type == 0)
                continue;
            vsk::message(QStringLiteral("Definisie verskil veld %1|Veldno: %2/%3|Tipe  : %4/%5")
                             .arg(k + 1)
                             .arg(d.number)
                             .arg(w.number)
                             .arg(d.type)
                             .arg(w.type),
                         QStringLiteral("Fout %1").arg(structureNo), vsk::Icon::Information);
            return;
        }
        // Numbers with no control on the window still hold a row but get nothing.
        if (!controls.contains(w.number))
            continue;
        const vsk::Control &c = controls.control(w.number);
        const bool listLike = vsk::isListLike(w.type);
        if (listLike) {
            // For list-like controls the text gives only column headers: empty header entries keep
            // the window's header, extra entries are ignored, and the text itself is never
            // applied.
            const taal::ListText parts = taal::splitListText(d.text);
            if (parts.hasHeaders) {
                QStringList headers = c.headerValues();
                for (qsizetype i = 0; i < headers.size() && i < parts.headers.size(); ++i)
                    if (!parts.headers[i].isEmpty())
                        headers[i] = parts.headers[i];
                c.applyHeaders(headers);
            }
        }
        const Pro110Record *type = controlType(t, d.type);
        if (!type)
            continue;
        // Each text is applied only when its type allows it and the translation is not empty, so
        // an empty translation leaves the designed text.
        if (type->TEXTTOELAATBAAR && !listLike && !d.text.isEmpty())
            c.applyText(d.text);
        if (type->HLPTOELAATBAAR && !d.help.isEmpty())
            c.applyHelp(d.help);
        if (type->TIPTOELAATBAAR && !d.tip.isEmpty())
            c.applyTip(d.tip);
    }
}

// The class library's own texts (message-box buttons, the stop prompt, the error manager's
// messages) are single texts of KDL01's "Platform" in the file; the library gets them in the
// current language. They are shipped, not recorded. A language file without them leaves them
// English, with no warning: a warning would itself be a message box showing these texts.
void installLibraryTexts(Translator &t)
{
    QHash<QString, QString> texts;
    // Outside translate mode, or for language 1, the list stays empty, which hands the library
    // back its own English texts.
    if (t.mode == PROTAALCLASS::ModeTranslate && t.language > 1) {
        std::vector<vsk::LibraryText> all = vsk::messageTexts();
        const std::vector<vsk::LibraryText> errors = vsk::ERRORCLASS::libraryTexts();
        all.insert(all.end(), errors.begin(), errors.end());
        all.insert(all.end(), vsk::storageTexts().begin(), vsk::storageTexts().end());
        all.insert(all.end(), swapWordingTexts().begin(), swapWordingTexts().end());
        // The switches are saved and cleared around the lookups, then restored, so missing texts
        // stay silent.
        const uint8_t warnNoStructure = t.warnNoStructure;
        const uint8_t warnNoTranslation = t.warnNoTranslation;
        t.warnNoStructure = 0;
        t.warnNoTranslation = 0;
        for (const vsk::LibraryText &lt : all) {
            const QString english = QString::fromUtf8(lt.english);
            const QString shown = PROTAALCLASS::VERTAALSTRING(QStringLiteral("KDL01"), QStringLiteral("Platform"),
                                                              QString::fromLatin1(lt.name), english);
            // Only non-empty texts that differ from the English are passed on.
            if (!shown.isEmpty() && shown != english)
                texts.insert(QString::fromLatin1(lt.name), shown);
        }
        t.warnNoStructure = warnNoStructure;
        t.warnNoTranslation = warnNoTranslation;
    }
    vsk::setLibraryTexts(texts);
    vsk::setStorageTexts(texts);
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString languageFileName(const QString &appCode, const QString &languagePath, const QString &programFile,
                         const QString &currentFolder)
{
    QString folder;
    // "Program Path", after clipping and in any case, means the program's own folder. Example:
    // program "C:\App\prog.exe" and appCode "ABC" give "C:\App\" followed by "ABClan.tps".
    if (vsk::clipped(languagePath).compare(QLatin1String("Program Path"), Qt::CaseInsensitive) == 0) {
        qsizetype cut = -1;
        // The search starts one before the end, so a separator in the last position is not used;
        // with no separator the current folder is taken.
        for (qsizetype i = programFile.size() - 2; i >= 0; --i) {
            if (programFile[i] == QLatin1Char('\\') || programFile[i] == QLatin1Char('/')) {
                cut = i;
                break;
            }
        }
        folder = cut >= 0 ? programFile.left(cut + 1) : currentFolder;
    } else {
        folder = languagePath;
    }
    PROUTILCLASS::ADDSLASHTOPATH(folder);
    return folder + vsk::clipped(appCode) + QStringLiteral("lan.tps");
}

std::vector<taal::ControlRow> readControlRows(const vsk::ControlList &controls, int lastField)
{
    std::vector<taal::ControlRow> rows;
    // A negative lastField counts down: lastField -3 gives rows 0, -1, -2 and -3. lastField 0
    // gives just row 0.
    const int step = lastField >= 0 ? 1 : -1;
    for (int k = 0;; k += step) {
        taal::ControlRow row;
        // Every number gets a row, with default type and empty texts when no control has it, so
        // positions line up with numbers.
        row.number = k;
        if (controls.contains(k)) {
            const vsk::Control &c = controls.control(k);
            row.type = c.type;
            row.text = c.textValue();
            if (vsk::isListLike(c.type))
                row.text += taal::headerText(c.headerValues());
            row.text = row.text.left(kRowTextSize);
            row.help = c.helpValue().left(kRowHelpSize);
            row.tip = c.tipValue().left(kRowTextSize);
            // An item with no text keeps no help or tooltip either.
            if (row.type == vsk::CT_ITEM && row.text.isEmpty()) {
                row.help.clear();
                row.tip.clear();
            }
        }
        rows.push_back(row);
        if (k == lastField)
            break;
    }
    return rows;
}

QString PROTAALCLASS::INIT(const QString &appCode, const QString &languagePath, uint8_t mode, int16_t language,
                           uint8_t warnNoStructure, uint8_t warnNoTranslation)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    // An empty application code changes nothing and only reports the current file name.
    if (vsk::clipped(appCode).isEmpty())
        return t.fileName;
    t.mode = mode;
    t.warnNoStructure = warnNoStructure;
    t.warnNoTranslation = warnNoTranslation;
    // The file is opened once; later calls change only the mode, switches and language.
    if (!t.open) {
        t.fileName = languageFileName(appCode, languagePath, QCoreApplication::applicationFilePath(), QDir::currentPath());
        openFile(t);
    }
    // Modes other than 0 use the given language; mode 0 falls back to language 1.
    STELTAAL(mode != 0 ? language : 1);
    // The control types are loaded once, after which pro110 is closed.
    if (t.open && t.controlTypes.empty() && t.pro110->isOpen()) {
        t.pro110->set(F110_CONTROLEQNOKEY);
        while (t.pro110->next())
            t.controlTypes.push_back(t.F110);
        t.pro110->close();
    }
    return t.fileName;
}

void PROTAALCLASS::KILL()
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    t.mode = 0;
    t.language = 0;
    t.open = false;
    closeFiles(t);
    t.controlTypes.clear();
    vsk::setLibraryTexts({});
    vsk::setStorageTexts({});
}

void PROTAALCLASS::VERTAALSTRUKTUUR(vsk::ControlList &controls, const QString &appName, const QString &procName,
                                    const QString &structureName, int lastField, int16_t language)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    // The file being closed or a translation already running leaves the window as it is.
    if (t.depth > 0 || !t.open)
        return;
    Depth depth(t);
    if (t.mode == ModeRecord) {
        const std::vector<taal::ControlRow> rows = readControlRows(controls, lastField);
        // readControlRows always returns row 0 at least, so front() exists; its type becomes the
        // structure's TIPE.
        storeDefinition(t, appName, procName, structureName, rows.front().type, taal::buildDefinition(rows));
    } else if (t.mode == ModeTranslate) {
        const int16_t target = language ? language : t.language;
        // Without a language nothing happens; language 1 is skipped only when it came from the
        // current setting, so an explicitly asked language 1 is still looked up.
        if (target == 0 || (target == 1 && language == 0))
            return;
        int32_t structureNo = 0;
        const std::optional<QByteArray> definition =
            fetchDefinition(t, appName, procName, structureName, target, &structureNo);
        if (definition)
            applyDefinition(t, controls, lastField, structureNo, target, *definition);
    }
}

QString PROTAALCLASS::VERTAALSTRING(const QString &appName, const QString &procName, const QString &structureName,
                                    const QString &text, int16_t language)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    if (t.mode == ModeTranslate) {
        const int16_t target = language ? language : t.language;
        // Unlike structures, a string asked for in language 1 is never looked up.
        if (target == 1)
            return text;
        int32_t structureNo = 0;
        const std::optional<QByteArray> definition =
            fetchDefinition(t, appName, procName, structureName, target, &structureNo);
        return definition ? taal::parseTextDefinition(*definition) : text;
    }
    // Recording stores the text as a CT_STRING structure and still returns it unchanged.
    if (t.mode == ModeRecord)
        storeDefinition(t, appName, procName, structureName, vsk::CT_STRING, taal::buildTextDefinition(text));
    return text;
}

void PROTAALCLASS::STELTAAL(int16_t language)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    if (!t.open)
        return;
    const Pro100Record saved = t.F100;
    t.F100.TAALNO = language;
    // An unknown language leaves t.language and the buffer as they were; the library texts are set
    // again in either case.
    if (t.pro100->get(F100_TAALNOKEY))
        t.language = language;
    else
        t.F100 = saved;
    installLibraryTexts(t);
}

void PROTAALCLASS::SETTAALMODE(uint8_t mode)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    t.mode = mode;
    // Library texts depend on the mode, so a change with an open file sets them again.
    if (t.open)
        installLibraryTexts(t);
}

uint8_t PROTAALCLASS::GETTAALMODE()
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    return t.mode;
}

int16_t PROTAALCLASS::GETTAALNO()
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    return t.language;
}

QString PROTAALCLASS::GETTAALNAAM()
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    return languageName(t, t.language);
}

void PROTAALCLASS::GETTAALLYS(vsk::QueueBase &list)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    list.free();
    // Each line is the number padded to two digits, a dash, then the description padded to 25
    // characters, as in "03-" followed by the description.
    for (const Pro100Record &r : languages()) {
        list.clearBuffer();
        list.current().setWholeText(QStringLiteral("%1-%2")
                                        .arg(r.TAALNO, 2, 10, QLatin1Char('0'))
                                        .arg(r.TAALBESKRYF.str().leftJustified(25)));
        list.add();
    }
}

void PROTAALCLASS::KIESTAAL()
{
    // Takes no lock; whatever the dialog calls locks for itself.
    KiesTaalDialog dialog;
    dialog.exec();
}

std::vector<Pro100Record> PROTAALCLASS::languages()
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    std::vector<Pro100Record> out;
    if (!t.open)
        return out;
    const Pro100Record saved = t.F100;
    // Reads every language in key order, then gets the current language again so F100 holds it as
    // before.
    t.pro100->set(F100_TAALNOKEY);
    while (t.pro100->next())
        out.push_back(t.F100);
    // The current language's record is current again.
    t.F100 = saved;
    t.F100.TAALNO = t.language;
    if (!t.pro100->get(F100_TAALNOKEY))
        t.F100 = saved;
    return out;
}

QByteArray PROTAALCLASS::storedDefinition(const QString &appName, const QString &procName,
                                          const QString &structureName, int16_t language)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    bool error = false;
    // An empty array stands for a closed file, a missing structure or definition, or a read error.
    if (!t.open || !findStructure(t, appName, procName, structureName, &error)
        || !findDefinition(t, t.F101.STRUKTUURNO, language, &error))
        return QByteArray();
    return taal::fromField(t.F102.DEFINISIE.str());
}

Pro101Record PROTAALCLASS::structure(const QString &appName, const QString &procName, const QString &structureName)
{
    Translator &t = state();
    std::lock_guard lock(t.mutex);
    bool error = false;
    if (!t.open || !findStructure(t, appName, procName, structureName, &error))
        return Pro101Record();
    return t.F101;
}

void translateWindow(vsk::ControlList &controls, const QString &appName, const QString &procName,
                     const QString &structureName)
{
    // The last control number is taken from the list, so every control up to it is read.
    PROTAALCLASS::VERTAALSTRUKTUUR(controls, appName, procName, structureName, controls.lastNumber());
    PROTAALCLASS::GETTAALNO();
}

QString NamedTexts::operator()(QAnyStringView name, QAnyStringView designed, int16_t language) const
{
    const QString english = designed.toString();
    QString shown = PROTAALCLASS::VERTAALSTRING(QString::fromLatin1(appName), QString::fromLatin1(procName),
                                                name.toString(), english, language);
    // A stored definition keeps no blanks at its end; a text that runs on into a number or a
    // name keeps the designed text's.
    const qsizetype wanted = english.size() - vsk::clipped(english).size();
    // Example: designed "Page " wants one blank and a stored "Bladsy" has none, so one blank is
    // added; an empty result stays empty.
    const qsizetype has = shown.size() - vsk::clipped(shown).size();
    if (!shown.isEmpty() && has < wanted)
        shown += QString(wanted - has, QLatin1Char(' '));
    return shown;
}

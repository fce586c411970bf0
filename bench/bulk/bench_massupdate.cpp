// Mass update of a million readings (KDL06) in committed batches of 2,500: the browse tool's
// run (the view's record positions taken first, then each record read, given its values and
// written) beside hand-written SQLite doing the same updates in the same batches and order.
// Basic sets a constant; Extended computes the reading from the record itself.

#include "datalib/dictionary.h"
#include "ratio.h"
#include "storage/dates.h"
#include "storage/table.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/tools/massupdate.h"
#include "tablebrowser/tools/workprogress.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// Builds a temporary KDL06 table of a million readings, then times the browse tool's MassUpdate
// against a hand-written SQLite loop that makes the same changes, and measures a Basic update's
// peak memory in a child process. writeReadings records the table's path in g_path, which both
// Ours and reference read, so it must run before either is built or run; the memory child takes
// the path from its --file argument instead. Ours sets up the update once in its constructor, and
// each run repeats it over every row. reference lists every rowid in TRANNO order, then updates
// them in transactions of kBatch rows.
constexpr int kRows = 1000000;
constexpr int kBatch = 2500;
QString g_path; // the table file

void writeReadings(const QString &folder)
{
    vsk::Connection c;
    Kdl06Record r;
    vsk::Table t(c, KDL06_DEF(), &r);
    t.setName(folder + QStringLiteral("/KDL06"));
    if (!t.open() || !c.logout(10, {&t}))
        qFatal("open failed: %s", qPrintable(c.errorText()));
    // Rows are grouped 100 to a day: for i = 1234, the place is 34 / 10 + 1 = 4, the point is 35
    // and the date is first + 12, so the million rows cover 10,000 days.
    const int32_t first = vsk::dayNumber(1998, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        r = Kdl06Record();
        r.TRANNO = i + 1;
        r.PLEKNO = uint16_t(i % 100 / 10 + 1);
        r.MEETPUNTNO = uint16_t(i % 100 + 1);
        r.VESKDATUM = first + i / 100;
        // The stored reading cycles through 997 values, from i % 997.
        r.VESKLESING = vsk::Decimal(i % 997, 1);
        if (!t.add())
            qFatal("add failed: %s", qPrintable(c.errorText()));
    }
    // All million adds go into this one commit; a failure ends the process.
    if (!c.commit())
        qFatal("commit failed");
    // The path is taken before close, because Ours and reference open the file again by this path.
    g_path = t.openPath();
    t.close();
}

class Ours {
public:
    // m_fields is declared before m_update, so it already exists when m_update is handed it here.
    Ours(int mode, const QString &field, const QString &value) : m_update(KDL06_DEF(), m_fields, mode)
    {
        FieldRefQ refs;
        PRORECORDEDITCLASS editor;
        editor.BUILDRECORDFIELDQ(KDL06_DEF(), m_fields, refs);
        ColumnNameQ columns;
        for (qsizetype i = 0; i < m_fields.count(); ++i) {
            COLUMNNAMEQTYPE c;
            c.COLFIELDNO = int32_t(i + 1);
            c.RECORDFIELDNAME = m_fields[i].FIELDNAME.str();
            // Any field whose label ends with `field`, ignoring case, is flagged for update; for
            // example "VeskTipeNo" matches a label ending in "vesktipeno".
            c.UPDATECOL = m_fields[i].FIELDLABEL.str().endsWith(field, Qt::CaseInsensitive) ? 1 : 0;
            columns.add(c);
        }
        m_update.chooseColumns(columns);
        // For Extended the value is an expression on the record, "R06:VESKLESING + 0.001", rather
        // than a constant.
        m_update.edits()[0].FIELDVALUE = value;
        m_setup.path = g_path;
        // The view is ordered on TRANNO, the same order the reference lists its rowids in, so both
        // sides update rows in one sequence.
        m_setup.view.order = {{KDL06_DEF().fieldIndex(QStringLiteral("TRANNO")), true, false}};
        m_setup.view.keyed = true;
        m_setup.view.total = kRows;
        m_setup.batchSize = kBatch;
    }
    void run()
    {
        DirectControl control;
        const MassUpdate::Result r = m_update.run(m_setup, control);
        // A run that stops early or updates fewer than all kRows rows ends the process.
        if (!r.completed || r.updated != kRows)
            qFatal("mass update: %lld of %d (%s)", r.updated, kRows, qPrintable(r.error));
    }

private:
    RecordFieldQ m_fields;
    MassUpdate m_update;
    MassUpdate::Setup m_setup;
};

// The reference: the positions in key order, then batches; Basic writes the constant by
// position, Extended reads the record, computes and writes.
void reference(bool extended)
{
    sqlite3 *db = bench::openReference(g_path);
    sqlite3_busy_timeout(db, 3000);
    std::vector<qint64> ids;
    ids.reserve(kRows);
    sqlite3_stmt *list = nullptr;
    // All rowids are collected before any update, so the writes never disturb this scan; rowid
    // breaks ties between equal TRANNO values.
    sqlite3_prepare_v2(db, "SELECT rowid FROM KDL06 ORDER BY TRANNO, rowid", -1, &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(list, 0));
    sqlite3_finalize(list);
    sqlite3_stmt *read = nullptr;
    sqlite3_stmt *write = nullptr;
    sqlite3_prepare_v2(db, "SELECT TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO FROM KDL06 WHERE rowid = ?",
                       -1, &read, nullptr);
    sqlite3_prepare_v2(db, extended ? "UPDATE KDL06 SET VESKLESING = ? WHERE rowid = ?" : "UPDATE KDL06 SET VESKTIPENO = ? WHERE rowid = ?",
                       -1, &write, nullptr);
    for (size_t i = 0; i < ids.size();) {
        // BEGIN IMMEDIATE takes the write lock at the start, and the busy timeout lets it wait up
        // to 3 s for another holder; 1,000,000 / 2,500 gives 400 full batches.
        bench::exec(db, "BEGIN IMMEDIATE");
        for (int n = 0; n < kBatch && i < ids.size(); ++n, ++i) {
            // Basic writes the constant 3 to VESKTIPENO for every row.
            qint64 value = 3;
            if (extended) {
                sqlite3_bind_int64(read, 1, ids[i]);
                if (sqlite3_step(read) != SQLITE_ROW)
                    qFatal("read failed");
                // Only column 5 (VESKLESING) is used. Every Extended run, ours or this one, raises
                // each stored value by one, so the values keep growing across repeated runs, and
                // the check below bounds them.
                value = sqlite3_column_int64(read, 5) + 1; // 0.001 more
                if (value > 9999999)
                    qFatal("out of range");
                // The reset lets the statement be bound again for the next rowid.
                sqlite3_reset(read);
            }
            sqlite3_bind_int64(write, 1, value);
            sqlite3_bind_int64(write, 2, ids[i]);
            if (sqlite3_step(write) != SQLITE_DONE)
                qFatal("write failed: %s", sqlite3_errmsg(db));
            sqlite3_reset(write);
        }
        bench::exec(db, "COMMIT");
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_close(db);
}

// What one mass update of the million readings adds to the peak resident set (in a process of
// its own, see bench/ratio.h).
std::vector<bench::MemoryCase> memoryCases()
{
    return {{"mass-update-basic",
             [](int argc, char **argv) -> std::function<void()> {
                 // The child process does no table building; it works on the file whose path main
                 // passes as --file.
                 g_path = bench::argument(argc, argv, "file");
                 auto basic = std::make_shared<Ours>(MassUpdate::Basic, QStringLiteral("VeskTipeNo"), QStringLiteral("3"));
                 return [basic] { basic->run(); };
             },
             40, "1,000,000 readings, batches of 2,500"}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // When this process is a memory child, its case has already run here and it exits before
    // building a table.
    if (bench::runMemoryChild(argc, argv, memoryCases()))
        return 0;
    // The QTemporaryDir removes its folder when main returns, so the table is still there for the
    // memory cases at the end.
    QTemporaryDir folder;
    writeReadings(folder.path());
    Ours basic(MassUpdate::Basic, QStringLiteral("VeskTipeNo"), QStringLiteral("3"));
    Ours extended(MassUpdate::Extended, QStringLiteral("VeskLesing"), QStringLiteral("R06:VESKLESING + 0.001"));
    const std::string detail = "1,000,000 readings, batches of 2,500";
    const int rc = bench::runPairs(argc, argv,
                                   {{"mass-update-basic", [&] { basic.run(); }, [] { reference(false); }, 2.0, bench::Pair::Ratio, detail},
                                    {"mass-update-extended", [&] { extended.run(); }, [] { reference(true); }, 2.0, bench::Pair::Ratio,
                                     detail}});
    // Each memory child is given the table's path through --file.
    bench::runMemoryCases(argc, argv, memoryCases(), {QStringLiteral("--file=") + g_path});
    return rc;
}

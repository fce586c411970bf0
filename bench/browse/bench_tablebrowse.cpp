// The table browser on the readings table at 100,000 to 2,000,000 rows: opening a browse at its
// start and at its end (whether the table is small, and the first page) and switching to another
// sort key around the current row, each beside hand-written SQLite statements doing the same
// reads. Each should cost about a page's read whatever the table's size. On the million readings
// also a column-header sort to its first page, and a filter to its count.

#include "datalib/threadcontext.h"
#include "ratio.h"
#include "storage/dates.h"
#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <tuple>

namespace {

const int kSizes[] = {100000, 500000, 1000000, 2000000};
std::map<int, QString> g_folders; // size -> data folder
QTemporaryDir *g_root = nullptr;

void writeReadings(const QString &folder, int n)
{
    QDir::setCurrent(folder);
    ThreadContext ctx;
    if (!ctx.KDL06.open() || !ctx.connection().logout(10, {&ctx.KDL06}))
        qFatal("open failed");
    const qint32 first = vsk::dayNumber(1990, 1, 1);
    for (int i = 1; i <= n; ++i) {
        ctx.R06 = {};
        ctx.R06.TRANNO = i;
        ctx.R06.PLEKNO = quint16(i % 10 + 1);
        ctx.R06.MEETPUNTNO = quint16(i % 100 + 1);
        ctx.R06.VESKDATUM = first + i / 100;
        ctx.R06.VESKLESING = vsk::Decimal(i % 997, 1);
        if (!ctx.KDL06.add())
            qFatal("add failed");
    }
    if (!ctx.connection().commit())
        qFatal("commit failed");
    ctx.KDL06.close();
}

// What the table list hands a browse of the readings.
struct Ours {
    explicit Ours(int size)
    {
        QDir::setCurrent(g_folders[size]);
        dictionary.SETFILEDEFQ(files);
        DescribeDictionary(dictionary);
        dictionary.SETTOFIELDQ(QStringLiteral("Kdl06"));
        browser.CONTEXT = &ctx;
        browser.INIT(QStringLiteral("Kdl06"), &ctx.RELATE_KDL06, &ctx.KDL06, R06_TRANNOKEY_NO, 0, dictionary.currentFields(),
                     QStringLiteral("R06"), nullptr, nullptr, nullptr, nullptr);
        browser.FILELOADEDMAX = 256;
    }
    ~Ours() { dictionary.FREEFILEDEFQ(files); }
    ThreadContext ctx;
    PRODICTIONARYCLASS dictionary;
    FileDefQ files;
    PROBROWSECLASS browser;
};

void open(TableBrowse &s, bool atEnd)
{
    if (!s.open())
        qFatal("browse open failed");
    s.browse().setOpenAtEnd(atEnd);
    s.browse().OPEN();
}

// A browse opened and closed again and again on one size's table. `fileOpen`: the table file is
// open on the context already (another window has it), so that only the browse's own work is timed.
struct OpenLoop {
    OpenLoop(int tableSize, bool fromEnd, bool fileOpen) : ours(tableSize), size(tableSize), atEnd(fromEnd)
    {
        if (fileOpen && ours.ctx.ACCESS_KDL06.OPEN() != vsk::Level_Benign)
            qFatal("open failed");
    }
    void open()
    {
        QDir::setCurrent(g_folders[size]); // the table is found in the working folder, as the program's are
        TableBrowse &s = browse.emplace(ours.browser, QString(), -1, -1);
        ::open(s, atEnd);
        vsk::BrowseModel &m = s.browse().model();
        const qint64 edge = m.row(atEnd ? m.rowCount() - 1 : 0).integer(0);
        if (edge != (atEnd ? size : 1) || s.countKnown())
            qFatal("wrong edge %lld (count known: %d, rows %d)", static_cast<long long>(edge), int(s.countKnown()), m.rowCount());
    }
    // Off the clock: the settings written at close are not the open's work.
    void close()
    {
        browse->close({}, QRect(), false);
        browse.reset();
    }
    Ours ours;
    int size;
    bool atEnd;
    std::optional<TableBrowse> browse;
};

// Switching between the date key and the transaction key around the middle row.
struct KeySwitchLoop {
    explicit KeySwitchLoop(int tableSize) : ours(tableSize), size(tableSize), browse(ours.browser, QString(), -1, -1)
    {
        open(browse, false);
        if (!browse.browse().model().locate({vsk::BrowseCell::number(size / 2)}))
            qFatal("locate failed");
        for (qsizetype k = 0; k < browse.view().keys().count(); ++k) {
            if (browse.view().keys()[k].KEYLABEL.str() == QLatin1String("datumkey"))
                dateKey = int(k);
            if (browse.view().keys()[k].KEYLABEL.str() == QLatin1String("trannokey"))
                tranKey = int(k);
        }
    }
    ~KeySwitchLoop() { browse.close({}, QRect(), false); }
    void step()
    {
        browse.view().chooseKey(toDate ? dateKey : tranKey);
        vsk::BrowseModel &m = browse.browse().model();
        if (m.row(m.currentRow()).integer(0) != size / 2)
            qFatal("lost the current row");
        toDate = !toDate;
    }
    Ours ours;
    int size;
    TableBrowse browse;
    int dateKey = -1, tranKey = -1;
    bool toDate = true;
};

// A column-header sort on the reading (no key serves it), timed from the request until its first
// page's rows are in the list to be drawn; the full order goes on being built on the worker, off
// the clock, and is stopped before the next request.
struct SortFirstPageLoop {
    explicit SortFirstPageLoop(int size) : ours(size), browse(ours.browser, QString(), -1, -1)
    {
        open(browse, false);
        reading = browse.table().def().fieldIndex(QStringLiteral("VESKLESING"));
        tranNo = browse.table().def().fieldIndex(QStringLiteral("TRANNO"));
    }
    ~SortFirstPageLoop()
    {
        finish();
        browse.close({}, QRect(), false);
    }
    int page() { return browse.browse().model().pageSize(); }
    void sort()
    {
        browse.view().setHeaderOrder({{reading, false, false}});
        vsk::BrowseModel &m = browse.browse().model();
        if (m.rowCount() < m.pageSize() || m.row(0).integer(tranNo) != firstNumber)
            qFatal("no sorted first page (%d rows)", m.rowCount());
    }
    void finish()
    {
        if (vsk::SnapshotBuilder *b = browse.view().builder()) {
            b->stop();
            b->wait();
        }
        QCoreApplication::processEvents(); // the build's signals, as the window's loop takes them
    }
    Ours ours;
    TableBrowse browse;
    int reading = -1, tranNo = -1;
    qint64 firstNumber = 0; // the reference's first row
};

// A filter on the reading (no key serves it; 1 % of the readings pass) in the browse's key order,
// timed from the request until the list's count is known.
struct FilterCountLoop {
    explicit FilterCountLoop(int size) : ours(size), browse(ours.browser, QString(), -1, -1) { open(browse, false); }
    ~FilterCountLoop()
    {
        finish();
        browse.close({}, QRect(), false);
    }
    // The rest of the build is not this figure's: stopped, off the clock.
    void finish()
    {
        if (vsk::SnapshotBuilder *b = browse.view().builder()) {
            b->stop();
            b->wait();
        }
        QCoreApplication::processEvents();
    }
    void count()
    {
        const QString error = browse.view().setFilterText(QString::fromLatin1(kFilter));
        if (!error.isEmpty())
            qFatal("filter refused: %s", qPrintable(error));
        vsk::SnapshotBuilder *b = browse.view().builder();
        if (!b || !b->waitMatches() || browse.view().filteredCount() != expected)
            qFatal("wrong filter count %lld", static_cast<long long>(browse.view().filteredCount()));
    }
    // The reading is kept in thousandths.
    static constexpr const char *kFilter = "R06:VESKLESING < 1";
    static constexpr const char *kFilterSql = "VESKLESING < 1000";
    Ours ours;
    TableBrowse browse;
    qint64 expected = -1; // the reference's count
};

// What a person waits for after a filter (the same as above): its first page in the list and its
// count known, both. The filter goes off again (back to key order) outside the clock.
struct FilterShownLoop {
    explicit FilterShownLoop(int size) : ours(size), browse(ours.browser, QString(), -1, -1)
    {
        open(browse, false);
        tranNo = browse.table().def().fieldIndex(QStringLiteral("TRANNO"));
    }
    ~FilterShownLoop()
    {
        off();
        browse.close({}, QRect(), false);
    }
    void off()
    {
        browse.view().resetFilter();
        QCoreApplication::processEvents();
    }
    int page() { return browse.browse().model().pageSize(); }
    void shown()
    {
        const QString error = browse.view().setFilterText(QString::fromLatin1(FilterCountLoop::kFilter));
        if (!error.isEmpty())
            qFatal("filter refused: %s", qPrintable(error));
        vsk::BrowseModel &m = browse.browse().model();
        if (m.rowCount() < m.pageSize() || m.row(0).integer(tranNo) != firstNumber)
            qFatal("no filtered first page (%d rows)", m.rowCount());
        vsk::SnapshotBuilder *b = browse.view().builder();
        if (!b || !b->waitMatches() || browse.view().filteredCount() != expected)
            qFatal("wrong filter count %lld", static_cast<long long>(browse.view().filteredCount()));
    }
    Ours ours;
    TableBrowse browse;
    int tranNo = -1;
    qint64 firstNumber = 0, expected = -1; // the reference's
};

// What a person waits for after a click on the reading's header over the list in key order: the
// first sorted page in the list. Ascending and descending by turns; the list goes back to key
// order outside the clock, once the order was built whole.
struct SortShownLoop {
    explicit SortShownLoop(int size) : ours(size), browse(ours.browser, QString(), -1, -1)
    {
        open(browse, false);
        reading = browse.table().def().fieldIndex(QStringLiteral("VESKLESING"));
        tranNo = browse.table().def().fieldIndex(QStringLiteral("TRANNO"));
    }
    int page() { return browse.browse().model().pageSize(); }
    ~SortShownLoop()
    {
        off();
        browse.close({}, QRect(), false);
    }
    void off()
    {
        if (vsk::SnapshotBuilder *b = browse.view().builder())
            b->wait();
        QCoreApplication::processEvents();
        browse.view().setHeaderOrder({});
        descending = !descending;
    }
    void sort()
    {
        browse.view().setHeaderOrder({{reading, false, descending}});
        vsk::BrowseModel &m = browse.browse().model();
        if (m.rowCount() < m.pageSize() || m.row(0).integer(tranNo) != firstNumber[descending])
            qFatal("no sorted first page (%d rows)", m.rowCount());
    }
    Ours ours;
    TableBrowse browse;
    int reading = -1, tranNo = -1;
    bool descending = false;
    qint64 firstNumber[2] = {0, 0}; // the reference's first rows, ascending and descending
};

// ---- Reference: the same reads as hand-written prepared statements.

struct Reference {
    explicit Reference(int size)
    {
        file = (g_folders[size] + QStringLiteral("/KDL06.tps")).toStdString();
    }
    void openDb()
    {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("open failed");
    }
    void closeDb()
    {
        sqlite3_close(db);
        db = nullptr;
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(db));
        return st;
    }
    // Steps the statement; the rows' first column (the transaction number) and count.
    int read(sqlite3_stmt *st, qint64 *firstValue = nullptr)
    {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (n == 0 && firstValue)
                *firstValue = sqlite3_column_int64(st, 1);
            for (int c = 0; c < 8; ++c)
                benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
            ++n;
        }
        sqlite3_reset(st);
        return n;
    }
    std::string file;
    sqlite3 *db = nullptr;
};

constexpr const char *kColumns = "SELECT rowid, TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO FROM KDL06";

// Whether the table is small enough to be read whole, then the first (or last) page.
struct ReferenceOpenLoop {
    ReferenceOpenLoop(int tableSize, bool fromEnd, int pageRows, bool tableOpen)
        : ref(tableSize), size(tableSize), atEnd(fromEnd), rows(pageRows), fileOpen(tableOpen)
    {
        if (fileOpen)
            ref.openDb();
    }
    ~ReferenceOpenLoop()
    {
        if (fileOpen)
            ref.closeDb();
    }
    void open()
    {
        if (!fileOpen)
            ref.openDb();
        sqlite3_stmt *count = ref.prepare("SELECT COUNT(*) FROM (SELECT 1 FROM KDL06 LIMIT 257)");
        sqlite3_step(count);
        const qint64 n = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        const std::string sql = std::string(kColumns) + (atEnd ? " ORDER BY TRANNO DESC, rowid DESC LIMIT ?1" : " ORDER BY TRANNO, rowid LIMIT ?1");
        sqlite3_stmt *page = ref.prepare(sql.c_str());
        sqlite3_bind_int(page, 1, rows);
        qint64 edge = 0;
        ref.read(page, &edge);
        sqlite3_finalize(page);
        if (!fileOpen)
            ref.closeDb();
        if (n != 257 || edge != (atEnd ? size : 1))
            qFatal("wrong reference edge");
    }
    Reference ref;
    int size;
    bool atEnd;
    int rows;
    bool fileOpen;
};

struct ReferenceKeySwitchLoop {
    ReferenceKeySwitchLoop(int tableSize, int pageRows) : ref(tableSize), size(tableSize), rows(pageRows)
    {
        ref.openDb();
        const std::string cols(kColumns);
        byPosition = ref.prepare((cols + " WHERE rowid = ?1").c_str());
        dateAfter = ref.prepare((cols + " WHERE (VESKDATUM, rowid) >= (?1, ?2) ORDER BY VESKDATUM, rowid LIMIT ?3").c_str());
        dateBefore = ref.prepare((cols + " WHERE (VESKDATUM, rowid) < (?1, ?2) ORDER BY VESKDATUM DESC, rowid DESC LIMIT ?3").c_str());
        tranAfter = ref.prepare((cols + " WHERE (TRANNO, rowid) >= (?1, ?2) ORDER BY TRANNO, rowid LIMIT ?3").c_str());
        tranBefore = ref.prepare((cols + " WHERE (TRANNO, rowid) < (?1, ?2) ORDER BY TRANNO DESC, rowid DESC LIMIT ?3").c_str());
    }
    ~ReferenceKeySwitchLoop()
    {
        for (sqlite3_stmt *st : {byPosition, dateAfter, dateBefore, tranAfter, tranBefore})
            sqlite3_finalize(st);
        ref.closeDb();
    }
    void step()
    {
        const qint64 position = size / 2; // written in order: the row id is the transaction number
        sqlite3_bind_int64(byPosition, 1, position);
        sqlite3_step(byPosition);
        const qint64 tran = sqlite3_column_int64(byPosition, 1);
        const qint64 day = sqlite3_column_int64(byPosition, 5);
        sqlite3_reset(byPosition);
        sqlite3_stmt *after = toDate ? dateAfter : tranAfter;
        sqlite3_stmt *before = toDate ? dateBefore : tranBefore;
        for (sqlite3_stmt *st : {after, before}) {
            sqlite3_bind_int64(st, 1, toDate ? day : tran);
            sqlite3_bind_int64(st, 2, position);
            sqlite3_bind_int(st, 3, rows / 2);
        }
        qint64 first = 0;
        ref.read(after, &first);
        ref.read(before);
        if (first != size / 2)
            qFatal("wrong reference row");
        toDate = !toDate;
    }
    Reference ref;
    int size;
    int rows;
    sqlite3_stmt *byPosition = nullptr, *dateAfter = nullptr, *dateBefore = nullptr, *tranAfter = nullptr, *tranBefore = nullptr;
    bool toDate = true;
};

struct ReferenceFilterCount {
    explicit ReferenceFilterCount(int size) : ref(size)
    {
        ref.db = bench::openReference(QString::fromStdString(ref.file));
        count = ref.prepare((std::string("SELECT COUNT(*) FROM KDL06 WHERE ") + FilterCountLoop::kFilterSql).c_str());
    }
    ~ReferenceFilterCount()
    {
        sqlite3_finalize(count);
        ref.closeDb();
    }
    qint64 run()
    {
        if (sqlite3_step(count) != SQLITE_ROW)
            qFatal("no reference count");
        const qint64 n = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        return n;
    }
    Reference ref;
    sqlite3_stmt *count = nullptr;
};

// The first page of the filter in key order on one connection and its count on another, the
// two started together.
struct ReferenceFilterShown {
    ReferenceFilterShown(int tableSize, int pageRows) : ref(tableSize), counter(tableSize), rows(pageRows)
    {
        ref.db = bench::openReference(QString::fromStdString(ref.file));
        counter.db = bench::openReference(QString::fromStdString(counter.file));
        page = ref.prepare((std::string(kColumns) + " WHERE " + FilterCountLoop::kFilterSql + " ORDER BY TRANNO, rowid LIMIT ?1").c_str());
        count = counter.prepare((std::string("SELECT COUNT(*) FROM KDL06 WHERE ") + FilterCountLoop::kFilterSql).c_str());
    }
    ~ReferenceFilterShown()
    {
        sqlite3_finalize(page);
        sqlite3_finalize(count);
        ref.closeDb();
        counter.closeDb();
    }
    // The first page's first transaction number and the count.
    std::pair<qint64, qint64> run()
    {
        qint64 n = -1;
        std::thread counting([&] {
            if (sqlite3_step(count) == SQLITE_ROW)
                n = sqlite3_column_int64(count, 0);
            sqlite3_reset(count);
        });
        sqlite3_bind_int(page, 1, rows);
        qint64 first = 0;
        const int got = ref.read(page, &first);
        counting.join();
        if (got != rows || n < 0)
            qFatal("no reference page or count");
        return {first, n};
    }
    Reference ref, counter;
    int rows;
    sqlite3_stmt *page = nullptr, *count = nullptr;
};

// The first page by the reading, every column, by SQLite's top-N sort: ascending each time, or
// ascending and descending by turns.
struct ReferenceSortPage {
    ReferenceSortPage(int tableSize, int pageRows, bool byTurns) : ref(tableSize), rows(pageRows), turns(byTurns)
    {
        ref.db = bench::openReference(QString::fromStdString(ref.file));
        pages[0] = ref.prepare((std::string(kColumns) + " ORDER BY VESKLESING, rowid LIMIT ?1").c_str());
        pages[1] = ref.prepare((std::string(kColumns) + " ORDER BY VESKLESING DESC, rowid LIMIT ?1").c_str());
    }
    ~ReferenceSortPage()
    {
        sqlite3_finalize(pages[0]);
        sqlite3_finalize(pages[1]);
        ref.closeDb();
    }
    qint64 sort()
    {
        sqlite3_stmt *page = pages[descending];
        descending = turns && !descending;
        sqlite3_bind_int(page, 1, rows);
        qint64 first = 0;
        if (ref.read(page, &first) != rows)
            qFatal("no reference page");
        return first;
    }
    Reference ref;
    int rows;
    bool turns;
    bool descending = false;
    sqlite3_stmt *pages[2] = {nullptr, nullptr};
};

// The rows our list holds after each operation, so that the reference reads as many.
int heldRows(int size, bool keySwitch, bool atEnd)
{
    Ours ours(size);
    TableBrowse s(ours.browser, QString(), -1, -1);
    open(s, atEnd);
    int rows = s.browse().model().rowCount();
    if (keySwitch) {
        s.browse().model().locate({vsk::BrowseCell::number(size / 2)});
        for (qsizetype k = 0; k < s.view().keys().count(); ++k)
            if (s.view().keys()[k].KEYLABEL.str() == QLatin1String("datumkey"))
                s.view().chooseKey(int(k));
        rows = s.browse().model().rowCount();
    }
    s.close({}, QRect(), false);
    return rows;
}

// ---- Memory: what one filter and one column-header sort of a browse on a million readings add
// to the peak resident set (each in a process of its own, see bench/ratio.h).

constexpr int kMemoryRows = 1000000;

// A browse open at the start of the readings in the folder given to the measuring run.
struct OpenBrowse {
    explicit OpenBrowse(int argc, char **argv)
    {
        g_folders[kMemoryRows] = bench::argument(argc, argv, "folder");
        ours = std::make_unique<Ours>(kMemoryRows);
        browse = std::make_unique<TableBrowse>(ours->browser, QString(), -1, -1);
        open(*browse, false);
    }
    ~OpenBrowse()
    {
        browse->close({}, QRect(), false);
        browse.reset();
    }
    // Waits for the list's snapshot and shows its first page, as the window does.
    void showBuilt(qint64 atLeast)
    {
        vsk::SnapshotBuilder *b = browse->view().builder();
        if (!b || !b->wait())
            qFatal("the snapshot was not built");
        vsk::BrowseModel &m = browse->browse().model();
        if (b->snapshot()->count() < atLeast || !m.toStart() || m.rowCount() == 0)
            qFatal("no rows shown (%lld found)", static_cast<long long>(b->snapshot()->count()));
    }
    std::unique_ptr<Ours> ours;
    std::unique_ptr<TableBrowse> browse;
};

std::vector<bench::MemoryCase> memoryCases()
{
    const std::string detail = "a browse of 1,000,000 readings";
    return {
        {"browse-first-filter",
         [](int argc, char **argv) -> std::function<void()> {
             auto b = std::make_shared<OpenBrowse>(argc, argv);
             return [b] {
                 // Most readings pass: the snapshot holds most of the table's positions.
                 const QString error = b->browse->view().setFilterText(QStringLiteral("YEAR(R06:VESKDATUM) >= 1993 AND R06:VESKLESING > 10"));
                 if (!error.isEmpty())
                     qFatal("filter refused: %s", qPrintable(error));
                 b->showBuilt(kMemoryRows / 2);
             };
         },
         40, detail + ", 80 % of them pass, in key order"},
        {"browse-header-sort",
         [](int argc, char **argv) -> std::function<void()> {
             auto b = std::make_shared<OpenBrowse>(argc, argv);
             return [b] {
                 const int reading = b->browse->table().def().fieldIndex(QStringLiteral("VESKLESING"));
                 b->browse->view().setHeaderOrder({{reading, false, true}});
                 b->showBuilt(kMemoryRows);
             };
         },
         40, detail + ", ordered by the reading, descending"},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (bench::runMemoryChild(argc, argv, memoryCases()))
        return 0;
    QTemporaryDir root;
    g_root = &root;
    std::vector<bench::Pair> pairs;
    // Each pair's objects live as long as the run; a table per size is written first.
    std::vector<std::unique_ptr<OpenLoop>> opens;
    std::vector<std::unique_ptr<ReferenceOpenLoop>> referenceOpens;
    std::vector<std::unique_ptr<KeySwitchLoop>> switches;
    std::vector<std::unique_ptr<ReferenceKeySwitchLoop>> referenceSwitches;
    for (int size : kSizes) {
        const QString folder = root.filePath(QString::number(size));
        QDir().mkpath(folder);
        g_folders[size] = folder;
        writeReadings(folder, size);
        const std::string n = std::to_string(size);
        const std::string detail = n + " readings";
        for (bool fileOpen : {false, true})
            for (bool atEnd : {false, true}) {
                OpenLoop *o = opens.emplace_back(std::make_unique<OpenLoop>(size, atEnd, fileOpen)).get();
                ReferenceOpenLoop *r =
                    referenceOpens.emplace_back(std::make_unique<ReferenceOpenLoop>(size, atEnd, heldRows(size, false, atEnd), fileOpen)).get();
                const std::string name = std::string("tablebrowse-") + (fileOpen ? "OpenFileOpen" : "Open") + (atEnd ? "End" : "Start") + "-" + n;
                pairs.push_back({name, [o] { o->open(); }, [r] { r->open(); }, 1.5, bench::Pair::Ratio, detail, [o] { o->close(); }});
            }
        KeySwitchLoop *k = switches.emplace_back(std::make_unique<KeySwitchLoop>(size)).get();
        ReferenceKeySwitchLoop *rk = referenceSwitches.emplace_back(std::make_unique<ReferenceKeySwitchLoop>(size, heldRows(size, true, false))).get();
        pairs.push_back({"tablebrowse-KeySwitch-" + n, [k] { k->step(); }, [rk] { rk->step(); }, 1.5, bench::Pair::Ratio, detail});
    }
    // What a person waits for after a header click and after a filter, on the million readings.
    auto sortLoop = std::make_unique<SortFirstPageLoop>(kMemoryRows);
    auto referenceSort = std::make_unique<ReferenceSortPage>(kMemoryRows, sortLoop->page(), false);
    sortLoop->firstNumber = referenceSort->sort();
    auto countLoop = std::make_unique<FilterCountLoop>(kMemoryRows);
    auto referenceCount = std::make_unique<ReferenceFilterCount>(kMemoryRows);
    countLoop->expected = referenceCount->run();
    auto filterShown = std::make_unique<FilterShownLoop>(kMemoryRows);
    auto referenceFilterShown = std::make_unique<ReferenceFilterShown>(kMemoryRows, filterShown->page());
    std::tie(filterShown->firstNumber, filterShown->expected) = referenceFilterShown->run();
    auto sortShown = std::make_unique<SortShownLoop>(kMemoryRows);
    auto referenceSortShown = std::make_unique<ReferenceSortPage>(kMemoryRows, sortShown->page(), true);
    sortShown->firstNumber[0] = referenceSortShown->sort();
    sortShown->firstNumber[1] = referenceSortShown->sort();
    {
        FilterShownLoop *o = filterShown.get();
        ReferenceFilterShown *r = referenceFilterShown.get();
        pairs.push_back({"tablebrowse-filter-shown", [o] { o->shown(); }, [r] { r->run(); }, 1.2, bench::Pair::Ratio,
                         "1000000 readings, " + std::to_string(o->expected) + " pass, in key order: the first " + std::to_string(o->page())
                             + " rows and the count",
                         [o] { o->off(); }});
        SortShownLoop *so = sortShown.get();
        ReferenceSortPage *sr = referenceSortShown.get();
        pairs.push_back({"tablebrowse-sort-shown", [so] { so->sort(); }, [sr] { sr->sort(); }, 1.2, bench::Pair::Ratio,
                         "1000000 readings, from key order to by the reading, the first " + std::to_string(so->page()) + " rows",
                         [so] { so->off(); }});
    }
    {
        SortFirstPageLoop *o = sortLoop.get();
        ReferenceSortPage *r = referenceSort.get();
        pairs.push_back({"tablebrowse-sort-first-page", [o] { o->sort(); }, [r] { r->sort(); }, 1.2, bench::Pair::Ratio,
                         "1000000 readings, by the reading, the first " + std::to_string(o->page()) + " rows",
                         [o] { o->finish(); }});
        FilterCountLoop *c = countLoop.get();
        ReferenceFilterCount *rc = referenceCount.get();
        pairs.push_back({"tablebrowse-filter-count", [c] { c->count(); }, [rc] { rc->run(); }, 1.2, bench::Pair::Ratio,
                         "1000000 readings, " + std::to_string(c->expected) + " pass, in key order",
                         [c] { c->finish(); }});
    }
    const int rc = bench::runPairs(argc, argv, pairs);
    bench::runMemoryCases(argc, argv, memoryCases(), {QStringLiteral("--folder=") + g_folders[kMemoryRows]});
    return rc;
}

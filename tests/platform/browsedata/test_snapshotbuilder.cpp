// The snapshot builder: a stop keeps what was found, a filter that does not compile and damaged
// pages are reported (never an empty list), and every way of reading selects what the evaluator
// selects.

#include "browsedata/snapshotreader.h"
#include "datalib/dictionary.h"
#include "datalib/threadcontext.h"
#include "storage/dates.h"
#include "storage/table.h"
#include "support/damage.h"
#include "support/datafolder.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A data folder of `readings` readings, closed before the builder reads it.
class FilledFolder : public fixture::DataFolder {
public:
    explicit FilledFolder(int readings)
    {
        addReadings(readings);
        done();
    }
};

} // namespace

TEST(SnapshotBuilder, StopKeepsWhatWasFoundAndABadFilterIsReported)
{
    FilledFolder data(5000);
    const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
    vsk::SnapshotRequest bad;
    bad.path = path;
    bad.def = &KDL06_DEF();
    bad.filter = QStringLiteral("R06:PLEKNO = ");
    vsk::SnapshotBuilder broken(bad);
    broken.start();
    EXPECT_FALSE(broken.wait());
    EXPECT_FALSE(broken.error().isEmpty());

    vsk::SnapshotRequest r = bad;
    r.filter = QStringLiteral("R06:PLEKNO = 3");
    r.chunk = 100;
    vsk::SnapshotBuilder stopped(r);
    int grown = 0;
    QObject::connect(&stopped, &vsk::SnapshotBuilder::grown, &stopped, [&] {
        if (++grown == 2)
            stopped.stop();
    }, Qt::DirectConnection);
    stopped.start();
    EXPECT_FALSE(stopped.wait());
    EXPECT_TRUE(stopped.snapshot()->stopped());
    EXPECT_EQ(stopped.snapshot()->count(), 20); // 10 of each 100 rows, two chunks
    EXPECT_TRUE(stopped.error().isEmpty());

    // Keyed: rows come in the key's order; other names held at their values.
    r.chunk = 333;
    r.filter = QStringLiteral("R06:PLEKNO = LOC:WANTED");
    r.constants = {{QStringLiteral("LOC:WANTED"), vsk::ExprValue::integer(4)}};
    r.order = {{KDL06_DEF().fieldIndex(QStringLiteral("TRANNO")), true, false}};
    r.keyed = true;
    vsk::SnapshotBuilder keyed(r);
    keyed.start();
    ASSERT_TRUE(keyed.wait());
    const std::vector<qint64> ids = keyed.snapshot()->ids(0, 10000);
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

// A list's builds share one worker connection: each sees what was written since, and a file put
// in the table's place is read, never the one it replaced.
TEST(SnapshotBuilder, AListsKeptConnectionReadsTheFileAsItIsNow)
{
    FilledFolder data(5000);
    const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
    const QString copy = path + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(path, copy));
    vsk::SnapshotRequest r;
    r.path = path;
    r.def = &KDL06_DEF();
    r.filter = QStringLiteral("R06:PLEKNO = 3");
    r.connections = std::make_shared<vsk::SnapshotConnections>();
    const auto count = [&](bool translate) {
        vsk::SnapshotRequest each = r;
        each.translate = translate;
        vsk::SnapshotBuilder b(each);
        b.start();
        EXPECT_TRUE(b.wait()) << b.error().toStdString();
        return b.snapshot()->count();
    };
    EXPECT_EQ(count(true), 500);
    EXPECT_EQ(count(false), 500); // the evaluator's function on the kept connection, then gone
    {
        ThreadContext w;
        ASSERT_TRUE(w.KDL06.open());
        ASSERT_TRUE(w.connection().logout(10, {&w.KDL06}));
        for (int i = 0; i < 10; ++i) {
            w.R06 = {};
            w.R06.TRANNO = 20000 + i;
            w.R06.PLEKNO = 3;
            w.R06.VESKDATUM = vsk::dayNumber(2020, 1, 1 + i);
            ASSERT_TRUE(w.KDL06.add());
        }
        ASSERT_TRUE(w.connection().commit());
    }
    EXPECT_EQ(count(true), 510);
    ASSERT_EQ(::rename(copy.toUtf8().constData(), path.toUtf8().constData()), 0);
    EXPECT_EQ(count(true), 500);
    EXPECT_EQ(count(false), 500);
}

// A browse's list of a damaged table is an error naming the file, never an empty or short
// list: also where the damage lies in the last rows, which the count and the highest record
// position read.
TEST(SnapshotBuilder, DamagedPagesAreReportedNeverAnEmptyList)
{
    const std::pair<const char *, damage::Where> cases[] = {
        {"KDL06", damage::Where::LastLeaf}, {"KDL06", damage::Where::Middle}, {"KDL06_VESKDATUMKEY", damage::Where::Middle}};
    for (const auto &[object, where] : cases) {
        SCOPED_TRACE(object);
        FilledFolder data(10000);
        const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
        damage::pages(path, QLatin1String(object), where);
        vsk::SnapshotRequest plain;
        plain.path = path;
        plain.def = &KDL06_DEF();
        vsk::SnapshotRequest filtered = plain;
        filtered.filter = QStringLiteral("R06:PLEKNO > 0");
        vsk::SnapshotRequest keyed = plain;
        keyed.order = {{KDL06_DEF().fieldIndex(QStringLiteral("PLEKNO")), true, false},
                       {KDL06_DEF().fieldIndex(QStringLiteral("MEETPUNTNO")), true, false},
                       {KDL06_DEF().fieldIndex(QStringLiteral("VESKDATUM")), true, false}};
        keyed.keyed = true;
        for (const vsk::SnapshotRequest &r : {plain, filtered, keyed}) {
            vsk::SnapshotBuilder b(r);
            b.start();
            if (b.wait()) {
                EXPECT_EQ(b.snapshot()->count(), 10000);
            } else {
                EXPECT_TRUE(b.error().contains(QLatin1String("malformed")) && b.error().contains(path)
                            && b.error().contains(QLatin1String("backup")))
                    << b.error().toStdString();
            }
        }
    }
}

TEST(SnapshotBuilder, TranslatedFiltersSelectWhatTheEvaluatorSelects)
{
    fixture::DataFolder data;
    data.addReadings(3000);
    const char *names[] = {"Demo", "demo", "Demo  ", "O'Neil", "", "Zulu", "\u00c4ngel", " Demo"};
    quint16 placeNo = 0;
    for (const char *n : names)
        data.addPlace(++placeNo, QString::fromUtf8(n));
    // Enough places for a keyed read to go on in the table's order, names repeated in two cases.
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("Name%1").arg(i % 37);
        data.addPlace(++placeNo, i % 2 ? name.toUpper() : name);
    }
    data.done();
    {
        // Days that are no date, and the edges of the valid days and of a year.
        ThreadContext w;
        ASSERT_TRUE(w.KDL06.open());
        ASSERT_TRUE(w.connection().logout(10, {&w.KDL06}));
        const qint32 last = vsk::dayNumber(9999, 12, 31);
        const qint32 odd[] = {0, 1, 3, 4, last, last + 1, -5, vsk::dayNumber(2001, 1, 1), vsk::dayNumber(2001, 12, 31),
                              vsk::dayNumber(2000, 12, 31)};
        qint32 no = 10000;
        for (qint32 d : odd) {
            w.R06 = {};
            w.R06.TRANNO = ++no;
            w.R06.PLEKNO = 3;
            w.R06.VESKDATUM = d;
            w.R06.VESKLESING = vsk::Decimal(505, 1);
            ASSERT_TRUE(w.KDL06.add());
        }
        ASSERT_TRUE(w.connection().commit());
    }
    struct Case {
        const char *table; // "KDL06" or "KDL03"
        const char *filter;
        bool translated;
    };
    const Case cases[] = {
        {"KDL06", "R06:PLEKNO = 3", true},
        {"KDL06", "R06:PLEKNO = 3 AND R06:MEETPUNTNO > 50", true},
        {"KDL06", "NOT (R06:PLEKNO = 3) OR R06:VESKLESING >= 50.5", true},
        {"KDL06", "R06:VESKLESING > 50.5555", false},
        {"KDL06", "-R06:VESKLESING < -50.5", false},
        {"KDL06", "R06:VESKLESING <= -(-50.5)", true},
        {"KDL06", "YEAR(R06:VESKDATUM) = 2001", true},
        {"KDL06", "YEAR(R06:VESKDATUM) < 2001", true},
        {"KDL06", "YEAR(R06:VESKDATUM) <> 2000", true},
        {"KDL06", "YEAR(R06:VESKDATUM) > 2000 AND YEAR(R06:VESKDATUM) <= 2001", true},
        {"KDL06", "YEAR(R06:VESKDATUM) >= 2002 OR R06:PLEKNO = 1", true},
        {"KDL06", "2001 > YEAR(VeskDatum)", true},
        // The constant on the left, each comparison: the year 2001 and the day 72705 are in the
        // data, so a flip that keeps or drops the equal case selects other rows.
        {"KDL06", "2001 <= YEAR(R06:VESKDATUM)", true},
        {"KDL06", "2001 < YEAR(R06:VESKDATUM)", true},
        {"KDL06", "72705 <= R06:VESKDATUM", true},
        {"KDL06", "72705 < R06:VESKDATUM", true},
        {"KDL06", "72705 > R06:VESKDATUM", true},
        {"KDL06", "YEAR(R06:VESKDATUM) = 9999", true},
        {"KDL06", "YEAR(R06:VESKDATUM) = 0", false},
        {"KDL06", "YEAR(R06:VESKDATUM) > 2000.5", false},
        {"KDL06", "MONTH(R06:VESKDATUM) = 2", false},
        {"KDL06", "-3 < R06:PLEKNO - 5", false},
        {"KDL06", "R06:PLEKNO", false},
        {"KDL06", "R06:PLEKNO = '3'", false},
        {"KDL06", "R06:PLEKNO = LOC:WANTED", true},
        {"KDL06", "R06:PLEKNO = 3 XOR R06:MEETPUNTNO = 4", false},
        {"KDL06", "R06:PLEKNO = R06:MEETPUNTNO", false},
        // Bounds on the date, by the date key read from there.
        {"KDL06", "R06:VESKDATUM >= 72700 AND R06:VESKDATUM < 72710 AND R06:PLEKNO = 3", true},
        {"KDL06", "R06:VESKDATUM > 72700 AND (R06:VESKDATUM <= 72705 OR R06:PLEKNO = 2)", true},
        {"KDL06", "72705 >= R06:VESKDATUM", true},
        // An upper bound past the highest day stored: the read leaves it to the filter's test.
        {"KDL06", "R06:VESKDATUM > 72700 AND R06:VESKDATUM <= 3000000", true},
        {"KDL06", "R06:VESKDATUM <= 3000000 AND R06:PLEKNO = 3", true},
        {"KDL06", "R06:VESKDATUM = 0", true},
        {"KDL06", "R06:VESKDATUM > 80000 AND R06:VESKDATUM < 70000", true},
        {"KDL06", "NOT (R06:VESKDATUM < 1) AND YEAR(R06:VESKDATUM) > 2000", true},
        {"KDL03", "R03:PLEKBESKRYWING = 'Demo'", true},
        {"KDL03", "R03:PLEKBESKRYWING = 'Demo   '", true},
        {"KDL03", "PlekBeskrywing <> 'O''Neil'", true},
        {"KDL03", "R03:PLEKBESKRYWING = ''", true},
        {"KDL03", "R03:PLEKBESKRYWING = LOC:NAME", true},
        {"KDL03", "R03:PLEKBESKRYWING < 'M'", false},
        {"KDL03", "UPPER(R03:PLEKBESKRYWING) = 'DEMO'", false},
        {"KDL03", "R03:PLEKBESKRYWING = 5", false},
        {"KDL03", "R03:PLEKBESKRYWING <> 'Name5' AND R03:PLEKNO > 20", true},
    };
    qint64 total = 0;
    // The window's own tables, for the first page read before the worker reads on.
    ThreadContext window;
    ASSERT_TRUE(window.KDL06.open());
    ASSERT_TRUE(window.KDL03.open());
    const int reading = KDL06_DEF().fieldIndex(QStringLiteral("VESKLESING"));
    for (const Case &c : cases) {
        const bool readings = QString::fromLatin1(c.table) == QStringLiteral("KDL06");
        vsk::SnapshotRequest r;
        r.path = QDir(data.path()).absoluteFilePath(QString::fromLatin1(c.table) + QStringLiteral(".tps"));
        r.def = readings ? &KDL06_DEF() : &KDL03_DEF();
        r.filter = QString::fromUtf8(c.filter);
        r.constants = {{QStringLiteral("LOC:WANTED"), vsk::ExprValue::integer(4)},
                       {QStringLiteral("LOC:NAME"), vsk::ExprValue::text(QStringLiteral("demo"))}};
        // Chunks that end inside runs of equal keys; places in name order, without regard to case.
        r.chunk = readings ? 700 : 3;
        std::vector<qint64> got[4];
        // Position order, the first key's order, (readings) the date key's, whose first column
        // the date filters bound, and the reading descending, which no index serves.
        const int datum = KDL06_DEF().fieldIndex(QStringLiteral("VESKDATUM"));
        const int orders[] = {-1, readings ? 0 : 1, readings ? datum : -2, readings ? reading : -2};
        for (const int order : orders) {
            if (order == -2)
                continue;
            const bool descending = readings && order == reading;
            r.keyed = order >= 0 && !descending;
            r.order = order >= 0 ? std::vector<vsk::SortColumn>{{order, true, descending}} : std::vector<vsk::SortColumn>{};
            r.firstRows = 7;
            // The evaluator alone, SQL on the worker, and SQL with the first page read on the
            // window's table (a keyed filter then scans and sorts once that page is out), there
            // too with an order no index serves read in parts.
            for (int way = 0; way < 4; ++way) {
                r.translate = way > 0;
                r.firstPageTable = way >= 2 ? (readings ? &window.KDL06 : &window.KDL03) : nullptr;
                r.partRows = way == 3 ? (readings ? 500 : 100) : vsk::SnapshotRequest().partRows;
                r.countAtOnce = way >= 2;
                vsk::SnapshotBuilder b(r);
                b.readFirst();
                if (way >= 2 && c.translated) {
                    // Before the worker: the first page, and the filter's count on a connection
                    // of its own.
                    got[way] = b.snapshot()->ids(0, 100000);
                    if (!r.order.empty()) {
                        EXPECT_EQ(got[way], std::vector<qint64>(got[0].begin(), got[0].begin() + std::min<qint64>(7, qint64(got[0].size()))))
                            << c.filter << " order " << order << " way " << way;
                    }
                    if (!r.filter.isEmpty()) {
                        EXPECT_TRUE(b.waitMatches()) << c.filter;
                        EXPECT_EQ(b.matches(), qint64(got[0].size())) << c.filter << " order " << order << " way " << way;
                    }
                }
                b.start();
                ASSERT_TRUE(b.wait()) << c.filter << " " << b.error().toStdString();
                EXPECT_EQ(b.translated(), way > 0 && c.translated) << c.filter;
                got[way] = b.snapshot()->ids(0, 100000);
                EXPECT_EQ(b.found(), qint64(got[way].size())) << c.filter << " order " << order << " way " << way;
            }
            EXPECT_EQ(got[1], got[0]) << c.filter << " order " << order;
            EXPECT_EQ(got[2], got[0]) << c.filter << " order " << order << " (first page on the window's table)";
            EXPECT_EQ(got[3], got[0]) << c.filter << " order " << order << " (first page in parts)";
            total += qint64(got[0].size());
        }
    }
    EXPECT_GT(total, 0);
}

// The month grid without its window: rows per day, new and inserted rows, the type and reading
// checks, the keys' moves, and the save of a month in one transaction.

#include "capture/monthgrid.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "storage/dates.h"
#include "support/damage.h"
#include "support/datafolder.h"
#include "support/files.h"
#include "support/shippedtexts.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

using fixture::DataFolder;

namespace {

struct Stored {
    qint32 tranNo;
    quint16 point;
    qint32 date;
    qint64 thousandths;
    quint16 type;
    quint16 weekNo;
    friend bool operator==(const Stored &, const Stored &) = default;
};

// A second window on the 2nd of June 2024, as another user has it open.
struct OtherWindow {
    explicit OtherWindow(const fixture::DataFolder &data) : ctx(data.context()), grid(*ctx)
    {
        grid.show(1, 1, 2024, 6);
        grid.setCurrent(2, 1);
    }
    // Types `reading` and presses OK; false when either is refused.
    bool store(const QString &reading) { return grid.setReadingText(reading) && grid.ok(); }

    std::unique_ptr<ThreadContext> ctx;
    MonthGrid grid;
};

class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.addPlace(1, QStringLiteral("Home"));
        data.addPoint(1, QStringLiteral("Gauge"), 1);
        data.addType(1, QStringLiteral("Rain"));
        data.addType(2, QStringLiteral("Hail"));
    }
    void TearDown() override { GLO_LANGUAGENO = 1; }
    void open(int year, int month)
    {
        grid.reset();
        ctx = data.context();
        grid = std::make_unique<MonthGrid>(*ctx);
        grid->show(1, 1, year, month);
    }
    std::vector<Stored> stored()
    {
        auto reader = data.context();
        reader->KDL06.open();
        std::vector<Stored> all;
        reader->KDL06.set(R06_TRANNOKEY);
        const Kdl06Record &r = reader->R06;
        while (reader->KDL06.next())
            all.push_back({r.TRANNO, r.MEETPUNTNO, r.VESKDATUM, r.VESKLESING.raw, r.VESKTIPENO, r.WEEKNO});
        return all;
    }
    // Types a reading (and a type) into a row.
    void type(int row, const QString &reading, const QString &rainType = QString())
    {
        grid->setCurrent(row, 0);
        if (!rainType.isEmpty()) {
            ASSERT_TRUE(grid->setTypeText(rainType));
        }
        grid->setCurrent(row, 1);
        ASSERT_TRUE(grid->setReadingText(reading));
    }

    DataFolder data;
    vsk::RecordingMessages ui;
    std::unique_ptr<ThreadContext> ctx;
    std::unique_ptr<MonthGrid> grid;
};

TEST_F(Grid, AMonthWithoutReadingsHasARowPerDayOfTheGregorianMonth)
{
    struct Case {
        int year, month, days;
    } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2023, 4, 30}, {2023, 12, 31}};
    for (const Case &c : cases) {
        open(c.year, c.month);
        ASSERT_EQ(grid->rows(), c.days) << c.year << "/" << c.month;
        for (int r = 1; r <= c.days; ++r) {
            EXPECT_EQ(grid->row(r).date, vsk::dayNumber(c.year, c.month, r));
            EXPECT_EQ(grid->row(r).reading, 0);
            EXPECT_EQ(grid->row(r).type, 0);
        }
        EXPECT_TRUE(grid->total().isZero());
    }
    open(2024, 1);
    EXPECT_EQ(grid->row(1).day, QStringLiteral("Monday"));
    fixture::ShippedLanguage afrikaans(2);
    open(2024, 1);
    EXPECT_EQ(grid->row(7).day, QStringLiteral("Sondag"));
    EXPECT_EQ(grid->row(6).day, QStringLiteral("Saterdag"));
}

TEST_F(Grid, TwoReadingsOnADayShowInStoredOrderAndBothCount)
{
    data.addReading(10, 1, 1, 2024, 3, 5, 1500, 1);
    data.addReading(3, 1, 1, 2024, 3, 5, 2250, 2);
    data.addReading(4, 1, 2, 2024, 3, 5, 9000); // another point
    data.addReading(5, 1, 1, 2024, 4, 1, 9000); // another month
    open(2024, 3);
    ASSERT_EQ(grid->rows(), 32);
    EXPECT_EQ(grid->row(5).tranNo, 10);
    EXPECT_EQ(grid->row(6).tranNo, 3);
    EXPECT_EQ(grid->row(6).date, vsk::dayNumber(2024, 3, 5));
    EXPECT_EQ(grid->row(6).reading, 225);
    EXPECT_EQ(grid->row(7).date, vsk::dayNumber(2024, 3, 6));
    EXPECT_EQ(grid->total(), vsk::Decimal(375, 2));
}

TEST_F(Grid, TabThroughTheLastRowAppendsAReadingNumberedHighestPlusOne)
{
    struct Case {
        bool otherReading;
        qint32 expected;
    } cases[] = {{false, 1}, {true, 42}};
    for (const Case &c : cases) {
        if (c.otherReading)
            data.addReading(41, 1, 2, 2020, 1, 1, 1000);
        open(2023, 12);
        grid->setCurrent(31, 1);
        EXPECT_EQ(grid->takeKey(GridKey::Tab, 10), MonthGrid::Outcome::Moved);
        ASSERT_EQ(grid->rows(), 32);
        EXPECT_EQ(grid->current(), 32);
        EXPECT_EQ(grid->row(32).date, vsk::dayNumber(2023, 12, 31));
        ASSERT_TRUE(grid->setReadingText(QStringLiteral("12.5")));
        EXPECT_TRUE(grid->ok());
        const std::vector<Stored> all = stored();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), (Stored{c.expected, 1, vsk::dayNumber(2023, 12, 31), 12500, 0, 73}));
        // Start the next case from an empty readings table.
        auto cleaner = data.context();
        cleaner->KDL06.open();
        cleaner->KDL06.empty();
    }
}

TEST_F(Grid, CtrlInsTakesTheDateOfTheRowAboveOrOnRowOneOfTheRowBelow)
{
    open(2024, 5);
    grid->setCurrent(6, 1);
    grid->takeKey(GridKey::CtrlInsert, 10);
    ASSERT_EQ(grid->rows(), 32);
    EXPECT_EQ(grid->current(), 6);
    EXPECT_EQ(grid->column(), 0);
    EXPECT_EQ(grid->row(6).date, vsk::dayNumber(2024, 5, 5));
    EXPECT_EQ(grid->row(7).date, vsk::dayNumber(2024, 5, 6));
    grid->setCurrent(1);
    grid->takeKey(GridKey::CtrlInsert, 10);
    EXPECT_EQ(grid->row(1).date, vsk::dayNumber(2024, 5, 1));
    EXPECT_EQ(grid->row(2).date, vsk::dayNumber(2024, 5, 1));
}

TEST_F(Grid, ZeroingAStoredReadingDeletesItWhileCtrlDelOnlyRemovesTheRow)
{
    data.addReading(1, 1, 1, 2024, 6, 2, 4000);
    data.addReading(2, 1, 1, 2024, 6, 3, 5000);
    open(2024, 6);
    type(2, QStringLiteral("0"));
    grid->setCurrent(3);
    grid->takeKey(GridKey::CtrlDelete, 10);
    EXPECT_EQ(grid->rows(), 29);
    EXPECT_TRUE(grid->total().isZero());
    ASSERT_TRUE(grid->monthRight());
    EXPECT_EQ(grid->month(), 7);
    const std::vector<Stored> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].tranNo, 2);
    ASSERT_TRUE(grid->monthLeft());
    EXPECT_EQ(grid->row(3).reading, 500);
}

TEST_F(Grid, AZeroedReadingAlreadyGoneCountsAsDeleted)
{
    data.addReading(7, 1, 1, 2024, 6, 2, 4000);
    open(2024, 6);
    type(2, QStringLiteral("0"));
    type(4, QStringLiteral("1"));
    auto other = data.context();
    other->KDL06.open();
    other->KDL06.empty();
    other.reset();
    EXPECT_TRUE(grid->ok());
    EXPECT_TRUE(ui.shown.empty());
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].date, vsk::dayNumber(2024, 6, 4));
}

TEST_F(Grid, AnUnknownTypeWarnsInTheLanguageAndOkStaysOnItsRow)
{
    struct Case {
        int language;
        QString text;
        QString caption;
    } cases[] = {{1, QStringLiteral("Type number 9 not in table"), QStringLiteral("Warning")},
                 {2, QStringLiteral("Tipenommer 9 bestaan nie"), QStringLiteral("Waarskuwing")}};
    for (const Case &c : cases) {
        fixture::ShippedLanguage shown(c.language);
        open(2024, 1);
        ui.shown.clear();
        grid->setCurrent(2, 0);
        ASSERT_TRUE(grid->setTypeText(QStringLiteral("2")));
        EXPECT_FALSE(grid->setTypeText(QStringLiteral("9")));
        EXPECT_EQ(grid->row(2).type, 2);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, c.text);
        EXPECT_EQ(ui.shown[0].caption, c.caption);
        // A refused type keeps the cursor for Tab, but Up goes on.
        EXPECT_EQ(grid->takeKey(GridKey::Tab, 10, false), MonthGrid::Outcome::Stayed);
        EXPECT_EQ(grid->takeKey(GridKey::Up, 10, false), MonthGrid::Outcome::Moved);
        EXPECT_EQ(grid->current(), 1);
    }

    // A stored reading whose type has gone: OK warns and stays on its row.
    GLO_LANGUAGENO = 1;
    data.addReading(1, 1, 1, 2024, 2, 3, 1000, 9);
    open(2024, 2);
    type(10, QStringLiteral("4"));
    grid->setCurrent(1);
    EXPECT_FALSE(grid->ok());
    EXPECT_EQ(grid->current(), 3);
    EXPECT_EQ(grid->column(), 0);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Grid, AReadingBeyondTheFieldIsRefusedOnEntry)
{
    open(2024, 1);
    grid->setCurrent(1, 1);
    EXPECT_TRUE(grid->setReadingText(QStringLiteral("9999.99")));
    EXPECT_FALSE(grid->setReadingText(QStringLiteral("10000")));
    EXPECT_FALSE(grid->setReadingText(QStringLiteral("-10000")));
    EXPECT_FALSE(grid->setReadingText(QStringLiteral("abc")));
    EXPECT_EQ(grid->row(1).reading, 999999);
    EXPECT_EQ(ui.shown.size(), 3u);
}

TEST_F(Grid, AFailingWriteKeepsTheMonthsEditsAndTheTableUnchanged)
{
    data.addReading(1, 1, 1, 2024, 8, 1, 1000);
    data.addReading(2, 1, 1, 2024, 8, 20, 2000);
    {
        // The table refuses a reading on the 10th, as a full disk would.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(data.path()).filePath(QStringLiteral("KDL06.tps")).toUtf8().constData(), &db), SQLITE_OK);
        const QString sql = QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"KDL06\" WHEN NEW.\"VESKDATUM\" = %1 "
                                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                                .arg(vsk::dayNumber(2024, 8, 10));
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const std::vector<Stored> before = stored();
    open(2024, 8);
    type(1, QStringLiteral("0"));
    type(5, QStringLiteral("3"));
    type(10, QStringLiteral("4"));
    type(20, QStringLiteral("7.5"));
    EXPECT_FALSE(grid->monthRight());
    EXPECT_EQ(grid->month(), 8);
    EXPECT_EQ(stored(), before);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Row 10 (10/08/2024)"))) << ui.shown[0].text.toStdString();
    EXPECT_EQ(grid->current(), 10);
    EXPECT_EQ(grid->row(1).reading, 0);
    EXPECT_EQ(grid->row(1).tranNo, 1);
    EXPECT_EQ(grid->row(5).reading, 300);
    EXPECT_EQ(grid->row(10).reading, 400);
    EXPECT_EQ(grid->row(20).reading, 750);
    EXPECT_EQ(grid->total(), vsk::Decimal(1450, 2));
    EXPECT_FALSE(grid->ok());
}

TEST_F(Grid, ANewReadingPastTheLastNumberIsRefusedNeverWrapped)
{
    data.addReading(std::numeric_limits<qint32>::max(), 1, 1, 2020, 1, 1, 1000);
    const std::vector<Stored> before = stored();
    open(2023, 12);
    type(5, QStringLiteral("3"));
    EXPECT_FALSE(grid->ok());
    EXPECT_EQ(stored(), before);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(grid->row(5).reading, 300);
}

TEST_F(Grid, ARowWithoutADateTakesTheFirstOfTheMonth)
{
    open(2024, 9);
    while (grid->rows() > 1 || grid->row(1).date != 0)
        grid->takeKey(GridKey::CtrlDelete, 10);
    ASSERT_EQ(grid->rows(), 1);
    ASSERT_TRUE(grid->setReadingText(QStringLiteral("2")));
    EXPECT_TRUE(grid->ok());
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].date, vsk::dayNumber(2024, 9, 1));
}

TEST_F(Grid, YearAndMonthMovesStayWithinTheCalendar)
{
    struct Case {
        int year, month;
        bool (MonthGrid::*move)();
        int toYear, toMonth;
    } cases[] = {
        {1801, 5, &MonthGrid::yearLeft, 1801, 5},   {9999, 5, &MonthGrid::yearRight, 9999, 5},
        {2024, 1, &MonthGrid::monthLeft, 2023, 12}, {2024, 12, &MonthGrid::monthRight, 2025, 1},
        {1801, 1, &MonthGrid::monthLeft, 1801, 1},  {2024, 6, &MonthGrid::yearRight, 2025, 6},
    };
    for (const Case &c : cases) {
        open(c.year, c.month);
        EXPECT_TRUE(((*grid).*c.move)());
        EXPECT_EQ(grid->year(), c.toYear);
        EXPECT_EQ(grid->month(), c.toMonth);
    }
}

// A stored third decimal is shown rounded and rewritten with two at the next save; it is not
// something the person typed.
TEST_F(Grid, AThirdDecimalIsRoundedAndRewrittenWithTwo)
{
    data.addReading(1, 1, 1, 2024, 10, 1, 1239);
    open(2024, 10);
    EXPECT_EQ(grid->row(1).reading, 124);
    EXPECT_FALSE(grid->hasChanges());
    type(1, QStringLiteral("1.24"));
    EXPECT_FALSE(grid->hasChanges());
    type(1, QStringLiteral("1.25"));
    EXPECT_TRUE(grid->hasChanges());
    type(1, QStringLiteral("1.24"));
    EXPECT_TRUE(grid->ok());
    EXPECT_EQ(stored()[0].thousandths, 1240);
    EXPECT_FALSE(grid->hasChanges());
}

// A reading is kept under a place and a point: typed with either missing, the save is refused
// with what to choose, in the language in force, and the reading stays in the grid; carried to
// the place and point chosen it is stored there. A point of no place belongs to every place.
TEST_F(Grid, AReadingWithoutAPlaceOrAPointIsRefusedAndStaysInTheGrid)
{
    data.addPoint(2, QStringLiteral("Everywhere"), 0);
    langsource::Source source;
    QTemporaryDir folder;
    const struct Case {
        const char *name;
        quint16 place, point;
        int language;
        const char *message; // nullptr: stored
    } cases[] = {
        {"no place", 0, 0, 1, "Choose a place / farm and its reading point first, with the buttons beside Place and Reading Point."},
        {"no point", 1, 0, 1, "Choose a reading point first, with the button beside Reading Point."},
        {"a point of no place", 1, 2, 1, nullptr},
        {"no place, Afrikaans", 0, 0, 2, "Kies eers 'n plek / plaas en sy meetpunt, met die knoppies langs Plek en Meetpunt."},
        {"no point, Afrikaans", 1, 0, 2, "Kies eers 'n meetpunt, met die knoppie langs Meetpunt."},
    };
    const auto stopTranslator = qScopeGuard([] { PROTAALCLASS::KILL(); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid.reset();
        {
            auto cleaner = data.context();
            cleaner->KDL06.open();
            cleaner->KDL06.set(R06_TRANNOKEY);
            while (cleaner->KDL06.next())
                cleaner->KDL06.remove();
        }
        if (c.language == 2 && GLO_LANGUAGENO != 2) {
            ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));
            ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
            GLO_LANGUAGENO = 2;
        }
        ui.shown.clear();
        open(2024, 6);
        grid->show(c.place, c.point, 2024, 6);
        type(3, QStringLiteral("4.5"));
        if (!c.message) {
            EXPECT_TRUE(grid->ok());
            EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(stored().size(), 1u);
            EXPECT_EQ(stored()[0].point, c.point);
            continue;
        }
        EXPECT_FALSE(grid->ok());
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.startsWith(QString::fromUtf8(c.message))) << ui.shown[0].text.toStdString();
        EXPECT_EQ(ui.shown[0].caption, c.language == 2 ? QStringLiteral("Lesings nie gestoor nie") : QStringLiteral("Readings not saved"));
        EXPECT_TRUE(stored().empty());
        // A move is refused alike, and keeps the month.
        EXPECT_FALSE(grid->monthRight());
        EXPECT_EQ(grid->month(), 6);
        EXPECT_EQ(grid->row(3).reading, 450);
        EXPECT_TRUE(grid->hasChanges());
        // Carried to a place and point: stored there, on its day.
        ASSERT_TRUE(grid->carryTo(1, 1));
        EXPECT_EQ(grid->row(3).reading, 450);
        EXPECT_TRUE(grid->ok());
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0].point, 1);
        EXPECT_EQ(vsk::dayOf(stored()[0].date), 3);
        EXPECT_EQ(stored()[0].thousandths, 4500);
    }
}

// Two windows (or two computers) on one month: each grid has its own context.
TEST_F(Grid, AReadingChangedOrDeletedElsewhereStopsTheSaveNamesTheDayAndReloads)
{
    struct Case {
        const char *name;
        const char *elsewhere; // what the other window saves on the 2nd: a reading, or "0" to delete it
        const char *typed;     // what this grid then saves on the 2nd
        qint64 storedAfter;    // thousandths stored on the 2nd afterwards; -1: none
    } cases[] = {
        {"changed elsewhere, changed here", "7", "9", 7000},
        {"deleted elsewhere, changed here", "0", "9", -1},
        {"changed elsewhere, deleted here", "7", "0", 7000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto cleaner = data.context();
            cleaner->KDL06.open();
            cleaner->KDL06.empty();
        }
        data.addReading(1, 1, 1, 2024, 6, 2, 4000);
        data.addReading(2, 1, 1, 2024, 6, 3, 5000);
        open(2024, 6);
        OtherWindow other(data);
        ASSERT_TRUE(other.store(QString::fromLatin1(c.elsewhere)));

        ui.shown.clear();
        type(2, QString::fromLatin1(c.typed));
        type(5, QStringLiteral("1.5")); // a new reading: not written either
        const MonthGrid::SaveResult result = grid->save();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.conflict);
        const std::vector<Stored> all = stored();
        ASSERT_EQ(all.size(), c.storedAfter < 0 ? 1u : 2u);
        EXPECT_EQ(all.back().tranNo, 2);
        if (c.storedAfter >= 0) {
            EXPECT_EQ(all.front().thousandths, c.storedAfter);
        }
        // The message names the day and what was typed; the grid shows the month as stored.
        ASSERT_EQ(ui.shown.size(), 1u);
        const QString text = ui.shown[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("elsewhere"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(": 02/06/2024."))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("02/06/2024 %1.00").arg(QString::fromLatin1(c.typed)))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("05/06/2024 1.50"))) << text.toStdString();
        EXPECT_EQ(grid->row(2).reading, c.storedAfter < 0 ? 0 : c.storedAfter / 10);
        EXPECT_EQ(grid->row(5).reading, 0);
        EXPECT_EQ(grid->current(), 2);
        // Typed again on what is stored now, the save goes through.
        type(2, QStringLiteral("3"));
        EXPECT_TRUE(grid->ok());
        qint64 second = -1;
        for (const Stored &r : stored())
            if (r.date == vsk::dayNumber(2024, 6, 2))
                second = r.thousandths;
        EXPECT_EQ(second, 3000);
    }
}

TEST_F(Grid, ASaveWritesOnlyTheRowsThatChangedSoTwoWindowsKeepEachOthersReadings)
{
    data.addReading(1, 1, 1, 2024, 6, 2, 4000);
    data.addReading(2, 1, 1, 2024, 6, 3, 5000);
    open(2024, 6);
    OtherWindow other(data);
    ASSERT_TRUE(other.store(QStringLiteral("7")));

    type(3, QStringLiteral("6"));
    type(10, QStringLiteral("2"));
    EXPECT_TRUE(grid->ok());
    EXPECT_TRUE(ui.shown.empty());
    std::vector<Stored> all = stored();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].thousandths, 7000); // the other window's reading stays
    EXPECT_EQ(all[1].thousandths, 6000);
    EXPECT_EQ(all[2].tranNo, 3);
    // The rows now hold what is stored: a second OK adds nothing and a further change is kept.
    EXPECT_EQ(grid->row(10).tranNo, 3);
    EXPECT_TRUE(grid->ok());
    EXPECT_EQ(stored().size(), 3u);
    type(10, QStringLiteral("2.25"));
    EXPECT_TRUE(grid->ok());
    all = stored();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].thousandths, 2250);
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Grid, TheConflictMessageComesFromTheShippedLanguageData)
{
    langsource::Source source;
    ASSERT_NO_FATAL_FAILURE(fixture::readShippedTexts(source));
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    GLO_LANGUAGENO = 2;

    data.addReading(1, 1, 1, 2024, 6, 2, 4000);
    open(2024, 6);
    {
        OtherWindow other(data);
        ASSERT_TRUE(other.store(QStringLiteral("7")));
    }
    ui.shown.clear();
    type(2, QStringLiteral("9"));
    EXPECT_FALSE(grid->ok());
    PROTAALCLASS::KILL();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text,
              QStringLiteral("Lesings van hierdie maand is elders verander (in 'n ander venster of op 'n ander rekenaar) "
                             "nadat hulle hier gewys is: 02/06/2024.|Niks is gestoor nie. Die maand word weer gewys "
                             "soos dit nou gestoor is.|Wat u getik het: 02/06/2024 9.00"));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Lesings nie gestoor nie"));
}

// A month whose readings lie on damaged pages: the read error is shown (SQLite's text, the file
// and the advice to restore a backup), never a month without readings in its place.
TEST_F(Grid, ADamagedTableIsReportedNeverShownAsAnEmptyMonth)
{
    int tranNo = 0;
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= vsk::daysInMonth(2024, month); ++day)
            data.addReading(++tranNo, 1, 1, 2024, month, day, 1000, 1);
    damage::pages(QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps")), QStringLiteral("KDL06"),
                  damage::Where::LastLeaf);
    open(2024, 12);
    const QString shown = ui.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QLatin1String("malformed")) && shown.contains(QLatin1String("KDL06.tps"))
                && shown.contains(QLatin1String("backup")))
        << shown.toStdString();
}

// The readings file deleted from a set that holds places and readings: the grid reports the
// loss, naming the file and the way out, and no empty readings table takes its place.
TEST_F(Grid, AMissingReadingsFileIsReportedNeverMadeEmpty)
{
    data.addReading(1, 1, 1, 2024, 6, 1, 1000, 1);
    data.done();
    ASSERT_TRUE(QFile::remove(QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"))));
    open(2024, 6);
    const QString shown = ui.texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QLatin1String("kdl06.tps is missing"), Qt::CaseInsensitive)
                && shown.contains(QLatin1String("restore a backup")))
        << shown.toStdString();
    EXPECT_TRUE(QDir(data.path()).entryList({QStringLiteral("kdl06*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// June 2024 of place 1, point 1 (a reading on each of its 30 days) lies amid other readings, on
// a page of its own that is damaged: the grid shows no day of it and writes nothing, neither
// what is typed after the error nor on a later move, OK or a month reached by a move.
TEST_F(Grid, AMonthOnADamagedPageShowsNoDayAndWritesNothing)
{
    const QString path = QDir(data.path()).absoluteFilePath(QStringLiteral("KDL06.tps"));
    damage::leafOfRow(path, QStringLiteral("KDL06"), data.addMonthAmid(2024, 6, 1500));
    const QByteArray before = fixture::readFile(path);

    struct Case {
        const char *how;
        int year, month;
        bool (MonthGrid::*move)();
    } cases[] = {{"opened on it", 2024, 6, nullptr}, {"moved to it", 2024, 5, &MonthGrid::monthRight}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        ui.shown.clear();
        open(c.year, c.month);
        if (c.move) {
            ASSERT_FALSE(grid->unreadable());
            EXPECT_FALSE((grid.get()->*c.move)());
        }
        EXPECT_TRUE(grid->unreadable());
        EXPECT_EQ(grid->rows(), 0);
        const QString shown = ui.texts().join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QLatin1String("malformed")) && shown.contains(QLatin1String("Returning to previous window")))
            << shown.toStdString();

        // A person who goes on all the same: a key, 5.5 on day 1, OK, another month.
        EXPECT_EQ(grid->takeKey(GridKey::Down, 10), MonthGrid::Outcome::Stayed);
        grid->setCurrent(1, 1);
        grid->setReadingText(QStringLiteral("5.5"));
        EXPECT_EQ(grid->rows(), 0);
        EXPECT_FALSE(grid->ok());
        EXPECT_FALSE(grid->monthLeft());
        EXPECT_EQ(grid->rows(), 0);
        EXPECT_TRUE(fixture::readFile(path) == before);
    }
}

TEST(GridKeys, EachKeyFromEachPlace)
{
    using K = GridKey;
    const int rows = 30, visible = 10;
    struct Case {
        K key;
        int row, column;
        GridMove to;
    } cases[] = {
        {K::Tab, 5, 0, {GridMove::Cell, 5, 1}},        {K::Tab, 5, 1, {GridMove::Cell, 6, 0}},
        {K::Enter, 30, 1, {GridMove::Cell, 31, 0}},    {K::BackTab, 5, 1, {GridMove::Cell, 5, 0}},
        {K::BackTab, 5, 0, {GridMove::Cell, 4, 0}},    {K::Escape, 1, 0, {GridMove::Cell, 0, 0}},
        {K::CtrlRight, 5, 0, {GridMove::Cell, 5, 1}},  {K::CtrlRight, 5, 1, {GridMove::Cell, 5, 0}},
        {K::CtrlLeft, 5, 1, {GridMove::Cell, 5, 0}},   {K::CtrlLeft, 5, 0, {GridMove::Cell, 5, 1}},
        {K::Up, 5, 1, {GridMove::Cell, 4, -1}},        {K::Down, 30, 0, {GridMove::Cell, 31, -1}},
        {K::PageUp, 15, 0, {GridMove::Cell, 5, -1}},   {K::PageUp, 9, 0, {GridMove::Cell, 1, -1}},
        {K::PageDown, 5, 0, {GridMove::Cell, 14, -1}}, {K::PageDown, 21, 0, {GridMove::Cell, 30, -1}},
        {K::Home, 12, 1, {GridMove::Cell, 1, 0}},      {K::CtrlHome, 12, 1, {GridMove::Cell, 1, -1}},
        {K::CtrlPageUp, 12, 1, {GridMove::Cell, 1, -1}}, {K::CtrlEnd, 2, 0, {GridMove::Cell, 30, -1}},
        {K::CtrlPageDown, 2, 0, {GridMove::Cell, 30, -1}}, {K::End, 7, 1, {GridMove::ToOk, 7, -1}},
        {K::CtrlInsert, 7, 1, {GridMove::Insert, 7, -1}}, {K::CtrlDelete, 7, 1, {GridMove::Remove, 7, -1}},
    };
    for (const Case &c : cases) {
        const GridMove m = gridMove(c.key, c.row, c.column, rows, visible);
        EXPECT_EQ(m, c.to) << "key " << int(c.key) << " at " << c.row << "," << c.column << ": " << m.row << ","
                           << m.column;
    }
}

} // namespace

// A stored reading whose type alone is changed is a change: it is saved, and until then the
// grid holds something to save.
TEST_F(Grid, ChangingOnlyTheTypeOfAStoredReadingSavesIt)
{
    data.addReading(1, 1, 1, 2024, 6, 2, 4000, 1);
    open(2024, 6);
    EXPECT_FALSE(grid->hasChanges());
    grid->setCurrent(2, 0);
    ASSERT_TRUE(grid->setTypeText(QStringLiteral("2")));
    EXPECT_TRUE(grid->hasChanges());
    ASSERT_TRUE(grid->ok());
    EXPECT_FALSE(grid->hasChanges());
    const std::vector<Stored> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, 2);
    EXPECT_EQ(all[0].thousandths, 4000);
    EXPECT_TRUE(ui.shown.empty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

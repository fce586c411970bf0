// VeskConv: the version comparison, the renumbering of readings, its frame on a data set in a
// temporary folder, and the real program run once.

#include "messages/messages.h"
#include "datalib/datafolder.h"
#include "datalib/settingsfiles.h"
#include "fileupgrade/upgradekit.h"
#include "ini/inifile.h"
#include "storage/errors.h"
#include "storage/tablefile.h"
#include "support/accesskeys.h"
#include "upgrade/main2.h"
#include "upgrade/renumbering.h"
#include "upgrade/upgradetables.h"
#include "support/damage.h"
#include "support/screen.h"
#include "window/windowplace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vsk;

namespace {

struct Reading {
    int tranNo;
    int place;
    int point;
    int date;
    bool operator==(const Reading &) const = default;
};

void PrintTo(const Reading &r, std::ostream *os)
{
    *os << "{" << r.tranNo << ", " << r.place << ", " << r.point << ", " << r.date << "}";
}

// Adds the readings in the order given (the file order), each in its own record.
void addReadings(Table &t, Kdl06Record &r, const std::vector<Reading> &rows)
{
    for (const Reading &in : rows) {
        r = Kdl06Record();
        r.TRANNO = in.tranNo;
        r.PLEKNO = uint16_t(in.place);
        r.MEETPUNTNO = uint16_t(in.point);
        r.VESKDATUM = in.date;
        r.VESKLESING = Decimal(25, 1);
        ASSERT_TRUE(t.add()) << t.connection().fileErrorText().toStdString();
    }
}

// The readings in place, point and date order.
std::vector<Reading> readingsInKeyOrder(Table &t, Kdl06Record &r)
{
    std::vector<Reading> out;
    t.set(t.def().keyIndex(QStringLiteral("VESKDATUMKEY")));
    while (t.next())
        out.push_back({r.TRANNO, r.PLEKNO, r.MEETPUNTNO, r.VESKDATUM});
    return out;
}

TEST(PaddedComparison, VersionsBelowTwo)
{
    const struct {
        const char *stored;
        bool below;
    } cases[] = {
        {"1", true},     {"", true},      {"1.9", true},  {"10", true},  {" 2", true},
        {"2", false},    {"2 ", false},   {"2.0a", false}, {"2.0A", false}, {"2.0", false},
        {"20", false},   {"3", false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.stored);
        EXPECT_EQ(comparePadded(QString::fromLatin1(tc.stored), QStringLiteral("2")) < 0, tc.below);
    }
    EXPECT_EQ(comparePadded(QStringLiteral("2.0a "), QStringLiteral("2.0a")), 0);
    EXPECT_GT(comparePadded(QStringLiteral("2.0a"), QStringLiteral("2.0A")), 0);
}

TEST(ReadingRenumbering, NumbersByPositionAndNeverLeavesZero)
{
    // The routine's own cases need several readings numbered 0 at once, which the readings'
    // unique reading number refuses; so they run on a private table without that key.
    TableDef withoutUniqueNumber = KDL06_DEF();
    withoutUniqueNumber.keys.erase(withoutUniqueNumber.keys.begin() + R06_TRANNOKEY.index);
    const struct {
        const char *what;
        std::vector<int> numbers; // in place/point/date order
        std::vector<int> expected;
    } cases[] = {
        {"none numbered", {0, 0, 0}, {1, 2, 3}},
        {"fourth after three numbered", {1, 2, 3, 0}, {1, 2, 3, 4}},
        {"position taken further on", {0, 1}, {2, 1}},
        {"position taken by a later reading", {0, 0, 2}, {1, 3, 2}},
        {"numbers given above the highest are taken too", {2, 0, 0, 0}, {2, 3, 4, 5}},
        {"numbered readings count", {0, 5, 0, 0, 0}, {1, 5, 3, 4, 6}},
        {"empty", {}, {}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        Connection c;
        Kdl06Record r;
        Table t(c, withoutUniqueNumber, &r);
        t.setDriver(Driver::Memory);
        ASSERT_TRUE(t.open());
        // Stored in reverse, so that file order and key order differ.
        std::vector<Reading> rows;
        for (size_t i = 0; i < tc.numbers.size(); ++i)
            rows.insert(rows.begin(), Reading{tc.numbers[i], 1 + int(i / 2), 1, 80000 + int(i)});
        addReadings(t, r, rows);

        ReadingRenumbering renumbering(c, t.sqlName());
        ASSERT_TRUE(renumbering.start());
        int steps = 0;
        while (!renumbering.atEnd()) {
            ASSERT_TRUE(renumbering.step(2));
            ASSERT_LT(++steps, 10);
        }
        std::vector<int> numbers;
        for (const Reading &read : readingsInKeyOrder(t, r))
            numbers.push_back(read.tranNo);
        EXPECT_EQ(numbers, tc.expected);
        EXPECT_EQ(renumbering.renumbered(), int(std::count(tc.numbers.begin(), tc.numbers.end(), 0)));
    }
}

// A program folder and a data folder as Vesk leaves them when it runs VeskConv: the data
// folder current, the program copy naming it, the data copy naming the program folder.
class VeskConvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        previous = QDir::currentPath();
        prog = root.filePath(QStringLiteral("prog"));
        data = root.filePath(QStringLiteral("prog/DATA001"));
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(writeProfileString(settings::programCopyFile(prog), settings::UserSection,
                                       settings::DatadriveKey, data));
        ASSERT_TRUE(writeProfileString(settings::dataCopyFile(data), settings::SpecsSection, settings::PathKey, prog));
        QDir::setCurrent(data);
    }
    void TearDown() override { QDir::setCurrent(previous); }

    void setVersion(const QString &version)
    {
        ASSERT_TRUE(settings::writeDataSetVersion(settings::dataCopyFile(data), version));
    }
    void writeReadings(const TableDef &def, const std::vector<Reading> &rows)
    {
        // The set's other tables, as the program that made the set made them with its readings.
        {
            Connection c;
            Kdl03Record r03;
            Kdl04Record r04;
            Kdl05Record r05;
            Table places(c, KDL03_DEF(), &r03), points(c, KDL04_DEF(), &r04), types(c, KDL05_DEF(), &r05);
            for (Table *t : {&places, &points, &types}) {
                t->setName(data + QStringLiteral("/") + t->def().label);
                if (!QFileInfo::exists(t->resolvedPath())) {
                    ASSERT_TRUE(t->open()) << c.fileErrorText().toStdString();
                }
                t->close();
            }
        }
        Connection c;
        Kdl06Record r;
        Table t(c, def, &r);
        t.setName(data + QStringLiteral("/KDL06"));
        ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
        // One commit for all: a commit each would sync the file for every reading.
        ASSERT_TRUE(c.logout(1, {&t})) << c.fileErrorText().toStdString();
        addReadings(t, r, rows);
        ASSERT_TRUE(c.commit()) << c.fileErrorText().toStdString();
    }
    std::vector<Reading> readings()
    {
        Connection c;
        Kdl06Record r;
        Table t(c, KDL06_DEF(), &r);
        t.setName(data + QStringLiteral("/KDL06"));
        if (!t.open()) {
            ADD_FAILURE() << c.fileErrorText().toStdString();
            return {};
        }
        return readingsInKeyOrder(t, r);
    }
    QStringList files(const QString &folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // Runs the frame until it closes by itself or, when it stays open, until its start is done.
    bool runMain2(Main2 &w)
    {
        QSignalSpy finished(&w, &Main2::renumberingFinished);
        if (!w.open())
            return false;
        if (w.work().needsRenumbering() && w.isVisible() && finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(30000));
        }
        QCoreApplication::processEvents();
        return true;
    }

    QTemporaryDir root;
    QString previous, prog, data;
    RecordingMessages shown;
    ERRORSTATUSCLASS status;
    ERRORCLASS errors;
    INICLASS convIni{settings::veskConvIni()};
};

// Three readings of a set from before reading numbers, stored in the layout without them and in
// an order other than place, point and date.
const std::vector<Reading> kUnnumbered = {{0, 2, 1, 80010}, {0, 1, 1, 80012}, {0, 1, 1, 80011}};
const std::vector<Reading> kNumbered = {{1, 1, 1, 80011}, {2, 1, 1, 80012}, {3, 2, 1, 80010}};

TEST_F(VeskConvTest, VersionOneNumbersTheReadingsAndCloses)
{
    setVersion(QStringLiteral("1"));
    writeReadings(readingsWithoutNumber(), kUnnumbered);
    {
        Main2 w(errors, convIni);
        ASSERT_TRUE(runMain2(w));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.exitCode(), 0);
    }
    EXPECT_TRUE(shown.shown.empty()) << shown.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readings(), kNumbered);
    // Every table of the set exists in its current layout; nothing else was made: no empty
    // copy of the older program's data file, no periods table or register in the program folder.
    EXPECT_EQ(files(data), (QStringList{QStringLiteral("KDL03.tps"), QStringLiteral("KDL04.tps"),
                                        QStringLiteral("KDL05.tps"), QStringLiteral("KDL06.tps"),
                                        QStringLiteral("KDLTW.tps"), QStringLiteral("KDW50.tps"),
                                        QStringLiteral("Tolma.Ini"), QStringLiteral("VESKCONV.INI"),
                                        QStringLiteral("fm3.ini")}));
    EXPECT_EQ(files(prog), QStringList{QStringLiteral("Tolma.Ini")});
    EXPECT_TRUE(profileSections(data + QStringLiteral("/VESKCONV.INI")).contains(QStringLiteral("Main2")));
    // VeskConv leaves the stored version to Vesk.
    EXPECT_EQ(settings::dataSetVersion(settings::dataCopyFile(data)), QStringLiteral("1"));
}

TEST_F(VeskConvTest, VersionOneNumbersReadingsOfTheCurrentLayout)
{
    const struct {
        const char *what;
        std::vector<Reading> stored;
        std::vector<Reading> expected;
    } cases[] = {
        {"fourth in key order gets 4",
         {{0, 3, 1, 80000}, {1, 1, 1, 80000}, {2, 1, 2, 80000}, {3, 2, 1, 80000}},
         {{1, 1, 1, 80000}, {2, 1, 2, 80000}, {3, 2, 1, 80000}, {4, 3, 1, 80000}}},
        {"first position taken: next above the highest",
         {{1, 2, 1, 80000}, {0, 1, 1, 80000}},
         {{2, 1, 1, 80000}, {1, 2, 1, 80000}}},
    };
    setVersion(QString());
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        QFile::remove(data + QStringLiteral("/KDL06.tps"));
        writeReadings(KDL06_DEF(), tc.stored);
        Main2 w(errors, convIni);
        ASSERT_TRUE(runMain2(w));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.exitCode(), 0);
        EXPECT_EQ(w.work().renumbered(), 1);
        w.work().closeTables();
        EXPECT_EQ(readings(), tc.expected);
    }
}

TEST_F(VeskConvTest, Version20aConvertsTablesButTouchesNoReading)
{
    setVersion(QStringLiteral("2.0a"));
    const std::vector<Reading> stored = {{0, 1, 1, 80000}, {5, 1, 1, 80001}};
    writeReadings(KDL06_DEF(), stored);
    // The register in the program folder still has the layout without the cell number.
    {
        Connection c;
        Qzs90Record s;
        Table old(c, registerWithoutCell(), &s);
        old.setName(prog + QStringLiteral("/QzS90"));
        ASSERT_TRUE(old.open());
        s.DATASETNUMBER = 1;
        s.DATASETNAME = "Demo";
        ASSERT_TRUE(old.add());
    }
    Main2 w(errors, convIni);
    ASSERT_TRUE(runMain2(w));
    EXPECT_TRUE(w.isVisible()); // the empty frame waits for the user
    EXPECT_EQ(w.work().renumbered(), 0);
    w.close();
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_EQ(readings(), stored);
    const TableFileSignature reg = readTableSignature(prog + QStringLiteral("/QzS90.tps"), QStringLiteral("QZS90"));
    EXPECT_EQ(reg.layout, QZS90_DEF().layoutSignature());
    EXPECT_TRUE(profileSections(data + QStringLiteral("/VESKCONV.INI")).contains(QStringLiteral("Main2")));
}

// With nothing to renumber the frame waits: it says why in the language Vesk last set, shows the
// line whole, and Esc or Ctrl+F4 close it as its close box does.
TEST_F(VeskConvTest, AnUpToDateSetSaysSoAndClosesByTheKeyboard)
{
    const struct {
        const char *what;
        int language;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *line;
    } cases[] = {
        {"English, Esc", 1, Qt::Key_Escape, Qt::NoModifier, "The data set is up to date: nothing needs converting."},
        {"Afrikaans, Ctrl+F4", 2, Qt::Key_F4, Qt::ControlModifier,
         "Die datastel is op datum: niks hoef omgeskakel te word nie."},
    };
    setVersion(QStringLiteral("2.0a"));
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        ASSERT_TRUE(settings::writeDefaultLanguage(settings::languageFile(prog), tc.language));
        Main2 w(errors, convIni);
        ASSERT_TRUE(runMain2(w));
        ASSERT_TRUE(w.isVisible());
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        auto *line = w.findChild<QLabel *>(QStringLiteral("?UpToDate"));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text().toStdString(), tc.line);
        EXPECT_TRUE(line->isVisible());
        EXPECT_GE(line->width(), line->sizeHint().width());
        EXPECT_GE(line->height(), line->sizeHint().height());
        QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(focused, Qt::Key(tc.key), tc.modifiers);
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.exitCode(), 0);
    }
}

// The window that waits, in both languages: no two of its controls answer to one access key.
TEST_F(VeskConvTest, TheWindowHasItsOwnAccessKeysInBothLanguages)
{
    setVersion(QStringLiteral("2.0a"));
    for (const int language : {1, 2}) {
        ASSERT_TRUE(settings::writeDefaultLanguage(settings::languageFile(prog), language));
        Main2 w(errors, convIni);
        ASSERT_TRUE(runMain2(w));
        ASSERT_TRUE(w.isVisible());
        fixture::expectOwnAccessKeys(&w, QStringLiteral("VeskConv"), language);
        w.close();
    }
}

// Kept narrow in the screen's bottom right corner (its line was shorter then), the frame opens
// as wide as its line and whole on the screen, title bar and all.
TEST_F(VeskConvTest, AFrameKeptNarrowInTheCornerOpensWholeOnTheScreen)
{
    setVersion(QStringLiteral("2.0a"));
    const QString kept = data + QStringLiteral("/VESKCONV.INI");
    for (const auto &[key, value] : {std::pair{"XPos", "1079"}, {"YPos", "919"}, {"Width", "200"}, {"Height", "40"}})
        ASSERT_TRUE(writeProfileString(kept, QStringLiteral("Main2"), QString::fromLatin1(key), QString::fromLatin1(value)));
    Main2 w(errors, convIni);
    ASSERT_TRUE(runMain2(w));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect room = w.screen()->availableGeometry();
    ASSERT_EQ(room.size(), QSize(1280, 1024));
    const QRect framed = w.geometry().marginsAdded(frameMargins(&w));
    EXPECT_TRUE(room.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    auto *line = w.findChild<QLabel *>(QStringLiteral("?UpToDate"));
    ASSERT_TRUE(line);
    EXPECT_GE(line->width(), line->sizeHint().width());
    EXPECT_TRUE(room.contains(QRect(line->mapToGlobal(QPoint(0, 0)), line->size())));
    w.close();
}

TEST_F(VeskConvTest, AFailureEndsWithNonZeroExitCodeAndLeavesTheReadings)
{
    setVersion(QStringLiteral("1"));
    writeReadings(readingsWithoutNumber(), kUnnumbered);
    {
        // The rain types' file is not a table file: the open fails before the readings are reached.
        QFile f(data + QStringLiteral("/KDL05.tps"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage");
    }
    Main2 w(errors, convIni);
    EXPECT_FALSE(runMain2(w));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.exitCode(), 1);
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].caption, QStringLiteral("File Access Error"));
    EXPECT_TRUE(shown.shown[0].text.contains(QStringLiteral("Kdl05"))) << shown.shown[0].text.toStdString();
    const TableFileSignature sig = readTableSignature(data + QStringLiteral("/KDL06.tps"), QStringLiteral("KDL06"));
    EXPECT_EQ(sig.layout, readingsWithoutNumber().layoutSignature());
}

// A table lost from a set that holds readings: the upgrade makes no empty table in its place,
// says which file is missing and the way out, and changes nothing.
TEST_F(VeskConvTest, ASetThatLostATableIsNotUpgraded)
{
    for (const char *lost : {"KDL03", "KDL04", "KDL05"}) {
        SCOPED_TRACE(lost);
        setVersion(QStringLiteral("1"));
        writeReadings(readingsWithoutNumber(), kUnnumbered);
        const QString file = data + QLatin1Char('/') + QString::fromLatin1(lost) + QStringLiteral(".tps");
        ASSERT_TRUE(QFile::remove(file));
        const QByteArray readingsBefore = [&] {
            QFile f(data + QStringLiteral("/KDL06.tps"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        shown.shown.clear();
        {
            Main2 w(errors, convIni);
            EXPECT_FALSE(runMain2(w));
            EXPECT_EQ(w.exitCode(), 1);
        }
        EXPECT_FALSE(QFileInfo::exists(file));
        const QString text = shown.texts().join(QLatin1Char('\n'));
        EXPECT_TRUE(text.contains(QString::fromLatin1(lost) + QStringLiteral(".tps is missing"))
                    && text.contains(QStringLiteral("restore a backup")))
            << text.toStdString();
        QFile f(data + QStringLiteral("/KDL06.tps"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == readingsBefore);
        f.close();
        for (const QString &name : QDir(data).entryList({QStringLiteral("*.tps")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(QDir(data).filePath(name)));
    }
}

TEST_F(VeskConvTest, RenumberingThatCannotStartFails)
{
    setVersion(QStringLiteral("1"));
    writeReadings(KDL06_DEF(), {{0, 1, 1, 80000}});
    // Another program writes the readings and holds their lock past the 1-second time-out.
    Connection other;
    Kdl06Record o;
    Table held(other, KDL06_DEF(), &o);
    held.setName(data + QStringLiteral("/KDL06"));
    ASSERT_TRUE(held.open());
    ASSERT_TRUE(other.logout(1, {&held}));

    {
        Main2 w(errors, convIni);
        ASSERT_TRUE(w.open());
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.exitCode(), 1);
        ASSERT_EQ(shown.shown.size(), 1u);
        EXPECT_EQ(shown.shown[0].caption, QStringLiteral("Transaction Error"));
    }
    ASSERT_TRUE(other.rollback());
    held.close();
    EXPECT_EQ(readings(), (std::vector<Reading>{{0, 1, 1, 80000}}));
}

// A damaged readings file is reported with its name and the way out, whether the damage lies on
// the pages the numbering reads or on the first page.
TEST_F(VeskConvTest, DamagedReadingsNameTheFileAndTheWayOut)
{
    const struct {
        const char *name;
        bool firstPage;
    } cases[] = {{"damaged pages of readings", false}, {"damaged first page", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(data + QStringLiteral("/KDL06.tps"));
        shown.shown.clear();
        setVersion(QStringLiteral("1"));
        std::vector<Reading> many{{0, 1, 1, 80000}};
        for (int i = 1; i <= 4000; ++i)
            many.push_back({i, 1 + i % 3, 1, 80000 + i});
        writeReadings(KDL06_DEF(), many);
        const QString file = data + QStringLiteral("/KDL06.tps");
        if (c.firstPage) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(100, 'x'));
        } else {
            damage::pages(file, QStringLiteral("KDL06"), damage::Where::Middle);
        }

        Main2 w(errors, convIni);
        runMain2(w);
        EXPECT_EQ(w.exitCode(), 1);
        ASSERT_EQ(shown.shown.size(), 1u);
        const QString text = shown.shown[0].text;
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("restore a backup of it"))) << text.toStdString();
    }
}

TEST_F(VeskConvTest, ARelativeDataFolderLiesInTheProgramFolderAsForVesk)
{
    // Vesk stores a data folder whose whole path is too long for the register below the
    // program folder, and writes it so into "Datadrive".
    const QString stored = QStringLiteral("DATA001");
    ASSERT_TRUE(writeProfileString(settings::programCopyFile(prog), settings::UserSection, settings::DatadriveKey, stored));
    setVersion(QStringLiteral("1"));
    writeReadings(readingsWithoutNumber(), kUnnumbered);
    {
        Main2 w(errors, convIni);
        ASSERT_TRUE(runMain2(w));
        EXPECT_EQ(w.exitCode(), 0);
        EXPECT_EQ(w.work().dataDir(), datafolder::resolve(stored, prog));
        EXPECT_EQ(w.work().dataDir(), data);
    }
    EXPECT_EQ(readings(), kNumbered);
    EXPECT_FALSE(QFileInfo::exists(data + QLatin1Char('/') + stored));
}

TEST_F(VeskConvTest, RealProgramRenumbersAndEndsWithZero)
{
    setVersion(QStringLiteral("1"));
    writeReadings(readingsWithoutNumber(), kUnnumbered);
    QProcess veskConv;
    veskConv.setWorkingDirectory(data);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    veskConv.setProcessEnvironment(env);
    veskConv.start(QStringLiteral(VESKCONV_PROGRAM), {});
    ASSERT_TRUE(veskConv.waitForStarted(30000));
    if (!veskConv.waitForFinished(60000)) {
        veskConv.kill();
        veskConv.waitForFinished();
        FAIL() << "VeskConv did not end by itself";
    }
    EXPECT_EQ(veskConv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(veskConv.exitCode(), 0) << veskConv.readAllStandardError().toStdString();
    EXPECT_EQ(readings(), kNumbered);
    EXPECT_FALSE(files(data).contains(QStringLiteral("KDLA11.DTA"), Qt::CaseInsensitive));
    EXPECT_EQ(files(prog), QStringList{QStringLiteral("Tolma.Ini")});
}

} // namespace

int main(int argc, char **argv)
{
    // A screen as the one the frame was seen on.
    QTemporaryDir screen;
    useScreenSized(screen, 1280, 1024);
    QApplication app(argc, argv);
    // The frames under test close themselves; that must not end a test's event loop.
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

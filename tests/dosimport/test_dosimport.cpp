// The import of the older DOS program's data file: decoding of its records, the import into an
// empty data set with its numbering, places, dates, values and periods, the refusals, the
// rollback of a failed write, and the window with its shipped Afrikaans texts.

#include "messages/messages.h"
#include "datalib/dictionary.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/threadcontext.h"
#include "mainprog/dosimport.h"
#include "mainprog/dosomskakeling.h"
#include "mainprog/kdlareader.h"
#include "mainprog/procedures.h"
#include "storage/dates.h"
#include "support/datafolder.h"
#include "support/files.h"
#include "support/shippedtexts.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <map>

// Set in main before the libraries load; TearDown and the window tests go back to it.
extern QString g_programFolder;

namespace {

// ---- Building a data file from a table of records ----

QByteArray padded(QByteArray r)
{
    // Every record of the data file has this one fixed size: shorter content is filled with zero
    // bytes and longer content is cut.
    r.resize(kdla::kRecordSize, '\0');
    return r;
}

// Writes v as a little-endian 16-bit word, low byte first, so 0x1203 gives the bytes 0x03 and
// 0x12; only the low 16 bits of v are kept.
QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

// A counted text; `length` overrides the length word (a text longer than its field).
QByteArray counted(const QByteArray &text, int length = -1)
{
    // The length word comes first and the text right behind it, so a text starts at byte 2; a
    // given length lets the word disagree with the bytes that follow, as the overlong and negative
    // cases need.
    return padded(le16(length < 0 ? int(text.size()) : length) + text);
}

QByteArray countsRecord(int headers, int points, int types)
{
    // The first three words are the header, point and rain-type counts; badCounts later raises the
    // point count to 40 so that the counts reach past the file's end.
    return padded(le16(headers) + le16(points) + le16(types) + le16(5) + le16(0) + le16(1));
}

// A month record: RA1:JAARPUNT and the words of the given days.
QByteArray monthRecord(int jaarPunt, const std::map<int, uint16_t> &days = {})
{
    // Word 0 holds JAARPUNT and day d sits at bytes 2d and 2d+1, so day 31 ends at byte 63, inside
    // the record; a day left out stays zero.
    QByteArray r = padded(le16(jaarPunt));
    for (const auto &[day, word] : days) {
        const QByteArray w = le16(word);
        r[2 * day] = w[0];
        r[2 * day + 1] = w[1];
    }
    return r;
}

// A block of 12 month records; `months` gives the days of months 1..12.
std::vector<QByteArray> year(int jaarPunt, const std::map<int, std::map<int, uint16_t>> &months)
{
    std::vector<QByteArray> block;
    for (int m = 1; m <= 12; ++m) {
        auto it = months.find(m);
        // Only the first month of a block carries JAARPUNT, and months 2 to 12 get 0 there; 9501
        // is 1995 at point 1 and 10003 is 2000 at point 3, as the fixture's description says.
        block.push_back(monthRecord(m == 1 ? jaarPunt : 0, it == months.end() ? std::map<int, uint16_t>{} : it->second));
    }
    return block;
}

const QByteArray kLongPoint = "Windpomp by die ou opstal nr 7"; // 30 characters, the field holds 25

// The fixture: 3 fixed records, 3 rain types (the second blank), 4 points (the second blank,
// the third too long), a year 1995 of point 1 and a year 2000 of point 3.
std::vector<QByteArray> fixtureRecords()
{
    // The order is fixed: indexes 0 to 2 are the fixed records, 3 to 5 the rain types, 6 to 9 the
    // points, and the month records start at index 10, which badPoint replaces in a later test.
    std::vector<QByteArray> r = {
        counted("Hyetrack Plaas"),
        padded(QByteArray(8, '\x1b')),
        countsRecord(3, 4, 3),
        counted("Storm"),
        counted(""),
        counted("Motre\x89n"), // code page 437: ë
        counted("Dam"),
        counted("   "),
        counted(kLongPoint),
        counted("Kraal"),
    };
    // 29 and 30 February and 31 April are days past their month's end, which the import carries
    // into the next month; 0x8123 on 15 July is the one day of type 8.
    for (const QByteArray &m : year(9501, {{1, {{1, 0x1203}}},
                                           {2, {{29, 0x0010}, {30, 0x2005}}},
                                           {4, {{31, 0x0100}}},
                                           {7, {{15, 0x8123}}}}))
        r.push_back(m);
    // 2000 is a leap year, so its 29 February stays in February; 0x0FFF on 31 December is the
    // largest amount the tenths can hold, 409.5 mm, with type 0.
    for (const QByteArray &m : year(10003, {{2, {{29, 0x0007}}}, {12, {{31, 0x0FFF}}}}))
        r.push_back(m);
    return r;
}

QString writeFile(const QString &path, const std::vector<QByteArray> &records, int cut = 0)
{
    QByteArray all;
    for (const QByteArray &r : records)
        all += r;
    // cut drops that many bytes from the end, to make files cut inside a record or by a whole
    // record.
    all.chop(cut);
    QFile f(path);
    // A failed write marks the test failed but still returns the path, so the case then runs on
    // whatever was written.
    if (!f.open(QIODevice::WriteOnly) || f.write(all) != all.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// ---- What the data set holds ----

struct Reading {
    // One KDL06 row as readDataSet gathers it: mm is VESKLESING as text, such as "51.500", and
    // period is WEEKNO.
    int tranNo;
    int point;
    int place;
    QDate date;
    QString mm;
    int type;
    int period;
    // The defaulted equality lets whole vectors of readings be compared, and the operator<< below
    // prints them in a failure message.
    bool operator==(const Reading &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Reading &r)
{
    return os << r.tranNo << " p" << r.point << " @" << r.place << ' ' << r.date.toString(Qt::ISODate).toStdString()
              << ' ' << r.mm.toStdString() << " t" << r.type << " w" << r.period;
}

// Table contents in key order, as readDataSet reads them back.
struct DataSet {
    std::vector<std::pair<int, QString>> types;
    std::vector<std::tuple<int, QString, int>> points; // number, name, place
    std::vector<std::pair<int, QString>> places;
    std::vector<Reading> readings;
};

// Opens the four relations, walks each table by its number key so the rows come in number order,
// and closes them again; a failed open is counted as a test failure, but the reading goes on.
DataSet readDataSet()
{
    ThreadContext c;
    DataSet d;
    EXPECT_EQ(c.RELATE_KDL03.OPEN(), vsk::Level_Benign);
    EXPECT_EQ(c.RELATE_KDL04.OPEN(), vsk::Level_Benign);
    EXPECT_EQ(c.RELATE_KDL05.OPEN(), vsk::Level_Benign);
    EXPECT_EQ(c.RELATE_KDL06.OPEN(), vsk::Level_Benign);
    c.KDL05.set(R05_VESKTIPEKEY);
    while (c.KDL05.next())
        d.types.emplace_back(c.R05.VESKTIPENO, c.R05.VESKTIPEBESKRYWING.str());
    c.KDL04.set(R04_MEETPUNTNOKEY);
    while (c.KDL04.next())
        d.points.emplace_back(c.R04.MEETPUNTNO, c.R04.MEETPUNTBESKRYWING.str(), c.R04.PLEKNO);
    c.KDL03.set(R03_PLEKNOKEY);
    while (c.KDL03.next())
        d.places.emplace_back(c.R03.PLEKNO, c.R03.PLEKBESKRYWING.str());
    c.KDL06.set(R06_TRANNOKEY);
    while (c.KDL06.next())
        d.readings.push_back({c.R06.TRANNO, c.R06.MEETPUNTNO, c.R06.PLEKNO, vsk::dateOf(c.R06.VESKDATUM),
                              c.R06.VESKLESING.toString(), c.R06.VESKTIPENO, c.R06.WEEKNO});
    for (vsk::RELATIONMANAGER *r : {static_cast<vsk::RELATIONMANAGER *>(&c.RELATE_KDL03), static_cast<vsk::RELATIONMANAGER *>(&c.RELATE_KDL04), &c.RELATE_KDL05, &c.RELATE_KDL06})
        r->CLOSE();
    return d;
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The import runs with the temporary data folder as both GLO_DATADIR and the current
        // folder.
        QDir::setCurrent(data.path());
        GLO_DATADIR = data.path();
        GLO_LANGUAGENO = 1;
        // The chosen file lies in a folder of its own under a lowercase name, so a copy in the
        // data folder can be told apart from the original.
        chosen = writeFile(source.filePath(QStringLiteral("boer.dta")), fixtureRecords());
    }
    void TearDown() override
    {
        GLO_DATADIR.clear();
        GLO_LANGUAGENO = 1;
        // The temporary folders are removed with the fixture, so the current folder goes back to
        // the program folder the tests started in.
        QDir::setCurrent(g_programFolder);
    }
    DosImport::Outcome runImport(const QString &file)
    {
        // A fresh ThreadContext for each run, so each import opens its tables anew; the
        // failed-write test passes its own context instead, because that context carries its
        // trigger.
        ThreadContext c;
        return DosImport(c).run(file);
    }
    QString dataFile(const char *name) const { return data.filePath(QString::fromLatin1(name)); }

    QTemporaryDir data;
    QTemporaryDir source;
    QString chosen;
    // The tests read the message texts and file requests back from ui, and give the file dialog
    // its answer through it.
    vsk::RecordingMessages ui;
};

} // namespace

TEST(KdlaRecords, DayWordsGiveTenthsOfMillimetresAndTheRainType)
{
    const struct {
        uint16_t word;
        int tenths;
        int type;
    } cases[] = {{0x1203, 515, 1}, {0x8123, 0x123, 8}, {0xF001, 1, 15}, {0x0FFF, 4095, 0}, {0x0001, 1, 0}};
    for (const auto &c : cases) {
        const kdla::DayWord d = kdla::decodeDay(c.word);
        EXPECT_EQ(d.tenths, c.tenths) << std::hex << c.word;
        EXPECT_EQ(d.type, c.type) << std::hex << c.word;
    }
    // Day 31's word is the last word of the record, read back from bytes 62 and 63.
    const QByteArray m = monthRecord(9512, {{1, 0x1203}, {31, 0xF001}});
    EXPECT_EQ(kdla::jaarPunt(m), 9512);
    EXPECT_EQ(kdla::dayWord(m, 1), 0x1203);
    EXPECT_EQ(kdla::dayWord(m, 31), 0xF001);
}

TEST(KdlaRecords, CountedTextsWidenToTheirFieldAndNeverReadPastTheRecord)
{
    const struct {
        QByteArray record;
        int width;
        QString text;
        int length;
        bool tooLong;
    } cases[] = {
        {counted("Dam"), 25, QStringLiteral("Dam"), 3, false},
        {counted("Motre\x89n"), 17, QStringLiteral("Motreën"), 7, false},
        {counted(kLongPoint), 25, QStringLiteral("Windpomp by die ou opstal"), 30, true},
        // a length far past the record, and a negative one: cut to the field, within 64 bytes
        {counted(QByteArray(62, 'x'), 200), 25, QString(25, QLatin1Char('x')), 200, true},
        {counted("abc", 0xFFFE), 17, QStringLiteral("abc"), 0xFFFE, true}, // -2 as a signed word
        {counted(""), 17, QString(), 0, false},
    };
    // expandText gets a copy because it rewrites the record in place; every case checks that the
    // record keeps its size.
    for (const auto &c : cases) {
        QByteArray r = c.record;
        // length is the raw word even when the text is cut, so 200 and 0xFFFE come back unchanged,
        // while the text never takes more bytes than the field or the record hold.
        const kdla::CountedText t = kdla::expandText(r, c.width);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.length, c.length);
        EXPECT_EQ(t.tooLong, c.tooLong);
        EXPECT_EQ(r.size(), kdla::kRecordSize);
    }
    // The fields behind a short text move right behind the widened field.
    QByteArray r = padded(le16(2) + "ab" + "\x07\x09");
    kdla::expandText(r, 17);
    EXPECT_EQ(r.mid(2, 17), QByteArray("ab") + QByteArray(15, ' '));
    EXPECT_EQ(r.mid(19, 2), QByteArray("\x07\x09"));
}

TEST_F(ImportTest, ImportsRainTypesPointsAndReadingsOfTheChosenFile)
{
    // A stale file of the default name and a file of the chosen name are already in the data
    // folder: neither is read nor overwritten.
    std::vector<QByteArray> other = {counted("x"), padded({}), countsRecord(3, 1, 1), counted("Hael"), counted("Ander")};
    // Both files hold a different, shorter data file, so reading either of them instead of the
    // chosen one would show in the results.
    writeFile(dataFile("KDLA11.DTA"), other);
    writeFile(dataFile("BOER.DTA"), other);
    // The stale BOER.DTA bytes are kept to prove afterwards that the copy never overwrote that
    // file.
    QFile stale(dataFile("BOER.DTA"));
    ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
    const QByteArray staleBytes = stale.readAll();
    stale.close();

    ASSERT_EQ(runImport(chosen), DosImport::Outcome::Done);
    const DataSet d = readDataSet();
    using TP = std::pair<int, QString>;
    // The blank second type is skipped, yet the third keeps number 3, its position in the file.
    EXPECT_EQ(d.types, (std::vector<TP>{{1, QStringLiteral("Storm")}, {3, QStringLiteral("Motreën")}}));
    using P = std::tuple<int, QString, int>;
    // The point after the blank one is numbered out of turn and put under place 1.
    EXPECT_EQ(d.points, (std::vector<P>{{1, QStringLiteral("Dam"), 0},
                                        {3, QStringLiteral("Windpomp by die ou opstal"), 1},
                                        {4, QStringLiteral("Kraal"), 0}}));
    // The import makes the one place itself, named P1, and puts every reading under it.
    EXPECT_EQ(d.places, (std::vector<TP>{{1, QStringLiteral("P1")}}));
    // Readings are numbered 1 to 7 in file order, and mm is the tenths divided by ten, so 0x0100
    // gives 256 tenths and "25.600"; each day past its month's end lands in the next month.
    const std::vector<Reading> expected = {
        {1, 1, 1, QDate(1995, 1, 1), QStringLiteral("51.500"), 1, 1},
        {2, 1, 1, QDate(1995, 3, 1), QStringLiteral("1.600"), 0, 12},  // 29 February 1995
        {3, 1, 1, QDate(1995, 3, 2), QStringLiteral("0.500"), 2, 13},  // 30 February 1995
        {4, 1, 1, QDate(1995, 5, 1), QStringLiteral("25.600"), 0, 25}, // 31 April
        {5, 1, 1, QDate(1995, 7, 15), QStringLiteral("29.100"), 8, 40},
        {6, 3, 1, QDate(2000, 2, 29), QStringLiteral("0.700"), 0, 12},
        {7, 3, 1, QDate(2000, 12, 31), QStringLiteral("409.500"), 0, 73},
    };
    EXPECT_EQ(d.readings, expected);

    const QStringList texts = ui.texts();
    // Record 9, counting from 1, is the long point: its length word says 30 while the field holds
    // 25, and the import goes on with the text cut.
    EXPECT_TRUE(texts.contains(chosen + QStringLiteral(" [9] String lengte :1:30 - 25"))) << texts.join(u'\n').toStdString();
    // The success message comes last, after any warning such as the one above.
    EXPECT_EQ(texts.last(), QStringLiteral("Successfull"));
    // The copy of the chosen file never replaced the file of that name already there.
    QFile kept(dataFile("BOER.DTA"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), staleBytes);
    // No copy was put beside it under the chosen file's lowercase name either.
    EXPECT_FALSE(QDir(data.path()).entryList(QDir::Files).contains(QStringLiteral("boer.dta")));
}

TEST_F(ImportTest, CopiesTheChosenFileIntoTheDataFolderAndRefusesASecondImport)
{
    // A private file chosen for a data folder that others may read: the copy is readable too.
    ASSERT_TRUE(QFile::setPermissions(chosen, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(data.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                       | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                       | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_EQ(runImport(chosen), DosImport::Outcome::Done);
    // The copy is readable by group and others, as the folder allows, although the source gave
    // rights to its owner only.
    EXPECT_EQ(QFile::permissions(dataFile("boer.dta")) & 0x7077, // without the "user" bits
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile copy(dataFile("boer.dta")), original(chosen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    // No .part file, hidden or not, is left behind after a finished copy.
    EXPECT_EQ(QDir(data.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).size(), 0);

    ui.shown.clear();
    // With readings already in the set, a second import of the same file is refused with one
    // message, and the seven readings stay as they were.
    EXPECT_EQ(runImport(chosen), DosImport::Outcome::DataExists);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Data exsist")});
    EXPECT_EQ(readDataSet().readings.size(), 7u);
}

// A table lost from a set that holds a place: the import says which file is missing and to
// restore a backup, makes no empty table in its place and writes nothing.
TEST_F(ImportTest, RefusesASetThatLostATable)
{
    // Each round makes all the tables again and puts place 1 and one reading in, then removes only
    // the file of the table named.
    for (const char *lost : {"KDL04", "KDL05", "KDL06", "KDL03"}) {
        SCOPED_TRACE(lost);
        fixture::makeSetTables();
        {
            ThreadContext c;
            ASSERT_TRUE(c.KDL03.open());
            c.R03.PLEKNO = 1;
            c.R03.PLEKBESKRYWING = QStringLiteral("Tuisplaas");
            ASSERT_TRUE(c.KDL03.add());
            ASSERT_TRUE(c.KDL06.open());
            c.R06.TRANNO = 1;
            c.R06.PLEKNO = 1;
            ASSERT_TRUE(c.KDL06.add());
        }
        const QString file = QString::fromLatin1(lost) + QStringLiteral(".tps");
        ASSERT_TRUE(QFile::remove(dataFile(lost) + QStringLiteral(".tps")));
        // A snapshot of the folder, compared after the refused import to show that it wrote
        // nothing and made no file.
        const auto before = fixture::contentsOf(data.path());
        ui.shown.clear();

        EXPECT_EQ(runImport(chosen), DosImport::Outcome::NotDone);

        const QString shown = ui.texts().join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(file) && shown.contains(QStringLiteral("restore a backup"))) << shown.toStdString();
        EXPECT_TRUE(fixture::contentsOf(data.path()) == before)
            << QStringList(QDir(data.path()).entryList(QDir::Files | QDir::Hidden)).join(u' ').toStdString();
        // Every table file goes, so the next round's makeSetTables starts from none.
        for (const QString &name : QDir(data.path()).entryList({QStringLiteral("*.tps")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(data.filePath(name)));
    }
}

TEST_F(ImportTest, KeepsAPlace1ThatIsThere)
{
    {
        fixture::makeSetTables();
        ThreadContext c;
        ASSERT_EQ(c.RELATE_KDL03.OPEN(), vsk::Level_Benign);
        c.R03.PLEKNO = 1;
        c.R03.PLEKBESKRYWING = QStringLiteral("Tuisplaas");
        ASSERT_TRUE(c.KDL03.add());
        c.RELATE_KDL03.CLOSE();
    }
    ASSERT_EQ(runImport(chosen), DosImport::Outcome::Done);
    using TP = std::pair<int, QString>;
    // The place 1 already in the set keeps its own name and is not renamed P1.
    EXPECT_EQ(readDataSet().places, (std::vector<TP>{{1, QStringLiteral("Tuisplaas")}}));
}

// Rain types or points of the data set's own are never mixed with imported ones, as readings are not.
TEST_F(ImportTest, RefusesWhenRainTypesOrPointsAreThere)
{
    fixture::makeSetTables();
    // Types first, then points; each round adds one row to one table of an otherwise empty set.
    for (const bool types : {true, false}) {
        {
            ThreadContext c;
            vsk::Table &t = types ? c.KDL05 : c.KDL04;
            ASSERT_TRUE(t.open());
            if (types) {
                c.R05.VESKTIPENO = 1;
                c.R05.VESKTIPEBESKRYWING = QStringLiteral("Reën");
            } else {
                c.R04.MEETPUNTNO = 1;
                c.R04.MEETPUNTBESKRYWING = QStringLiteral("Dam");
            }
            ASSERT_TRUE(t.add());
        }
        ui.shown.clear();
        // One row of either kind is enough for the refusal, with the same message the import gives
        // when readings exist.
        EXPECT_EQ(runImport(chosen), DosImport::Outcome::DataExists) << (types ? "types" : "points");
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Data exsist")});
        const DataSet d = readDataSet();
        EXPECT_TRUE(d.readings.empty());
        EXPECT_EQ(d.types.size() + d.points.size(), 1u);
        ThreadContext c;
        vsk::Table &t = types ? c.KDL05 : c.KDL04;
        ASSERT_TRUE(t.open());
        // The next round expects its own row alone, so the row added in this round must be gone by
        // then.
        ASSERT_TRUE(t.empty());
    }
}

// The copy keeps the chosen file beside the data set, but never lands on or among its own files.
TEST_F(ImportTest, TheCopyNeverTakesTheNameOfTheDataSetsFiles)
{
    const struct {
        const char *name;
        bool copied;
    } cases[] = {{"KDL07.tps", false}, {"vesk.INI", false}, {"Hyetrack.dat", true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each name gets its own empty folder as data folder and current folder, so no earlier
        // copy can affect the next case.
        const QString file = writeFile(source.filePath(QString::fromLatin1(k.name)), fixtureRecords());
        QTemporaryDir folder;
        GLO_DATADIR = folder.path();
        QDir::setCurrent(folder.path());
        EXPECT_EQ(runImport(file), DosImport::Outcome::Done);
        // A name of the set's own files is not copied, yet the import still finishes; a free name
        // is copied beside the set.
        EXPECT_EQ(QFile::exists(folder.filePath(QString::fromLatin1(k.name))), k.copied);
        // Back to the fixture's data folder before folder is removed at the end of the iteration.
        QDir::setCurrent(data.path());
    }
}

TEST_F(ImportTest, SpeaksAfrikaansForLanguage2)
{
    // Under language 2 both the success message and the refusal come in Afrikaans.
    fixture::ShippedLanguage afrikaans(2);
    ASSERT_EQ(runImport(chosen), DosImport::Outcome::Done);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Suksesvol"));
    EXPECT_EQ(runImport(chosen), DosImport::Outcome::DataExists);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Data bestaan reeds"));
}

// A write that fails anywhere leaves nothing behind: not the rain types, points or readings
// written before it, and not the place.
TEST_F(ImportTest, AFailedWriteRollsEverythingBackAndSaysNotDone)
{
    const struct {
        const char *table;
        const char *trigger; // when the failure strikes
        const char *text;
        const char *caption;
        int language;
    } cases[] = {
        {"KDL05", "BEFORE INSERT ON %1 WHEN NEW.VESKTIPEBESKRYWING = 'Storm'", "Vesktipe.Insert", "1", 1},
        {"KDL05", "BEFORE UPDATE ON %1", "Vesktipe.Update", "3", 1},
        {"KDL04", "BEFORE INSERT ON %1 WHEN NEW.MEETPUNTBESKRYWING = 'Kraal'", "Meetpunt.Insert", "4", 1},
        {"KDL04", "BEFORE UPDATE ON %1", "Meetpunt.Update", "3", 1},
        {"KDL06", "BEFORE INSERT ON %1 WHEN NEW.TRANNO = 5", "Veskval.Insert", "17", 1},
        {"KDL03", "BEFORE INSERT ON %1", "Plek.Insert", "1", 2},
    };
    // Each case installs a temporary trigger that aborts one insert or update at a chosen row;
    // text is how the failure message must begin, and caption is the caption it must carry.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        fixture::ShippedLanguage shown(k.language);
        ui.shown.clear();
        ThreadContext c;
        // The relation is opened on this context so the trigger can use its table's SQL name.
        vsk::RELATIONMANAGER *rel = c.relationManager(QString::fromLatin1(k.table));
        ASSERT_EQ(rel->OPEN(), vsk::Level_Benign);
        // A TEMP trigger exists only on this context's connection, which is why the import below
        // runs on c itself and not through runImport.
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER injected ") +
                            QString::fromLatin1(k.trigger).arg(rel->Me()->file()->sqlName()) +
                            QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        ASSERT_TRUE(c.connection().exec(sql)) << sql.toStdString();
        // NEW.TRANNO = 5 aborts after four readings are written, and 'Kraal' aborts after two
        // points are written, because the blank point is skipped; the set must still end empty.
        EXPECT_EQ(DosImport(c).run(chosen), DosImport::Outcome::NotDone);
        // Dropped so that the next case and the final import run without it.
        ASSERT_TRUE(c.connection().exec(QStringLiteral("DROP TRIGGER temp.injected")));
        rel->CLOSE();

        ASSERT_GE(ui.shown.size(), 2u);
        // The failure message is second to last and the "not done" message is last.
        const vsk::MessageRequest &failure = ui.shown[ui.shown.size() - 2];
        EXPECT_TRUE(failure.text.startsWith(QString::fromLatin1(k.text))) << failure.text.toStdString();
        EXPECT_EQ(failure.caption, QString::fromLatin1(k.caption));
        // The last case runs in language 2, so the closing message is in Afrikaans.
        EXPECT_EQ(ui.shown.back().text, k.language == 2 ? QStringLiteral("Nie gedoen nie") : QStringLiteral("Not done"));
        const DataSet d = readDataSet();
        EXPECT_TRUE(d.types.empty());
        EXPECT_TRUE(d.points.empty());
        EXPECT_TRUE(d.places.empty());
        EXPECT_TRUE(d.readings.empty());
    }
    // The data set is still empty, so the import runs after the failures.
    EXPECT_EQ(runImport(chosen), DosImport::Outcome::Done);
}

TEST_F(ImportTest, RefusesWithoutAFileADataSetOrADataFileOfTheLayout)
{
    std::vector<QByteArray> badCounts = fixtureRecords();
    // 40 points make the counts reach past the end of the file.
    badCounts[2] = countsRecord(3, 40, 3);
    std::vector<QByteArray> badPoint = fixtureRecords();
    // Index 10 is the first month record of 1995; 9509 names point 9 in a file of only 4 points.
    badPoint[10] = monthRecord(9509); // point 9 of a file of 4 points
    QByteArray foreignText;
    // 20 copies of a 32-byte sentence make 640 bytes.
    for (int i = 0; i < 20; ++i)
        foreignText += "This is a letter, not rainfall. ";
    const QString foreign = source.filePath(QStringLiteral("letter.dta"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(foreignText); // 640 bytes: whole records of text
    f.close();

    // Cutting 10 bytes leaves a partial record; cutting 64 removes the last month record, leaving
    // 23 where two years need 24.
    const struct {
        const char *name;
        QString file;
        bool dataSet;
        const char *text;
    } cases[] = {
        {"no file", QString(), true, "No file was chosen."},
        {"blank name", QStringLiteral("   "), true, "No file was chosen."},
        {"no data set", chosen, false, "No data set is active."},
        {"missing file", source.filePath(QStringLiteral("nothing.dta")), true, "The file cannot be read:"},
        {"cut in a record", writeFile(source.filePath(QStringLiteral("cut.dta")), fixtureRecords(), 10), true,
         "Its size is not a whole number"},
        {"cut by a record", writeFile(source.filePath(QStringLiteral("short.dta")), fixtureRecords(), 64), true,
         "Its month records are not whole years"},
        {"only two records", writeFile(source.filePath(QStringLiteral("two.dta")), {counted("a"), counted("b")}), true,
         "Its size is not a whole number"},
        {"counts past the end", writeFile(source.filePath(QStringLiteral("counts.dta")), badCounts), true,
         "Its counts point past its end."},
        {"unknown point", writeFile(source.filePath(QStringLiteral("point.dta")), badPoint), true,
         "Its month records are not whole years"},
        {"foreign file", foreign, true, "Its counts point past its end."},
    };
    // Each case must be refused with a single message, before anything is copied or any table is
    // made.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ui.shown.clear();
        // With GLO_DATADIR empty, the import finds no active data set.
        GLO_DATADIR = k.dataSet ? data.path() : QString();
        EXPECT_EQ(runImport(k.file), DosImport::Outcome::Refused);
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_TRUE(ui.shown[0].text.contains(QString::fromLatin1(k.text))) << ui.shown[0].text.toStdString();
    }
    // Nothing was copied and no table was made.
    EXPECT_TRUE(QDir(data.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// ---- The window ----

namespace {

langsource::Source shippedSource()
{
    // check fills source.errors, which WindowTest requires to be empty.
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    source.check();
    return source;
}

class WindowTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // The language class is torn down and started again on a language file built from the
        // shipped texts in a temporary folder, so the window shows those texts.
        PROTAALCLASS::KILL();
        langsource::Source texts = shippedSource();
        ASSERT_TRUE(texts.errors.isEmpty()) << texts.errors.join(QLatin1Char('\n')).toStdString();
        QString error;
        ASSERT_TRUE(langsource::buildLanguageFile(texts, lang.filePath(QStringLiteral("VSKlan.tps")), &error))
            << error.toStdString();
        PROTAALCLASS::INIT(QStringLiteral("VSK"), lang.path(), 1, 1, 1, 1);
        GLO_PROGRAMDIR = g_programFolder;
        GLO_INIFILE = vsk::settings::languageFile(g_programFolder);
        GLO_LANGUAGEMODE = 1;
    }
    void TearDown() override
    {
        // Language 1 again, so later tests start in English.
        PROTAALCLASS::STELTAAL(1);
        ImportTest::TearDown();
    }
    QTemporaryDir lang;
};

} // namespace

TEST_F(WindowTest, ShippedTextsMatchTheWindowAndShowInAfrikaans)
{
    ThreadContext c;
    DOSOmskakeling english(c);
    const langsource::Source texts = shippedSource();
    const langsource::Structure *s =
        texts.find(QStringLiteral("VESK"), QStringLiteral("DOSOmskakeling"), QStringLiteral("QuickWindow"));
    ASSERT_NE(s, nullptr);
    // Row by row, each control's type and text in the window must match the rows of the shipped
    // structure.
    const auto live = readControlRows(english.controls(), english.controls().lastNumber());
    const auto shipped = langsource::structureRows(*s, 0);
    ASSERT_EQ(live.size(), shipped.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(live[i].type, shipped[i].type) << "control " << i;
        EXPECT_EQ(live[i].text, shipped[i].text) << "control " << i;
    }
    EXPECT_EQ(english.windowTitle(), QStringLiteral("Select Hyetrack data file"));

    // Both the global number and the language class switch to 2, and a second window is built
    // after the switch.
    GLO_LANGUAGENO = 2;
    PROTAALCLASS::STELTAAL(2);
    DOSOmskakeling afrikaans(c);
    EXPECT_EQ(afrikaans.windowTitle(), QStringLiteral("Kies die Hyetrack-datalêer"));
    EXPECT_EQ(afrikaans.findChild<QPushButton *>(QStringLiteral("?CancelButton"))->text(), QStringLiteral("Kanselleer"));
    EXPECT_EQ(afrikaans.findChild<QPushButton *>(QStringLiteral("?OkButton"))->toolTip(),
              QStringLiteral("Begin die invoer en bywerk van die transaksies"));
}

TEST_F(WindowTest, TheLookupChoosesTheFileAndStartImportsIt)
{
    registerImportProcedures();
    ASSERT_EQ(frameProcedures().count(QStringLiteral("DOSOmskakeling")), 1u);
    ThreadContext c;
    // The window comes from the procedure registered under its name, as the program would open it.
    std::unique_ptr<QWidget> w(frameProcedures()[QStringLiteral("DOSOmskakeling")](c));
    auto *window = qobject_cast<DOSOmskakeling *>(w.get());
    ASSERT_NE(window, nullptr);
    auto *name = window->findChild<QLineEdit *>(QStringLiteral("?FileName"));
    auto *lookup = window->findChild<QPushButton *>(QStringLiteral("?LookupFile"));
    auto *start = window->findChild<QPushButton *>(QStringLiteral("?OkButton"));

    // A file whose path is longer than the window once kept (128 characters) is taken whole.
    const QString folder = source.filePath(QString(80, u'f') + QLatin1Char('/') + QString(80, u'g'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString far = folder + QStringLiteral("/boer.dta");
    ASSERT_TRUE(QFile::copy(chosen, far));
    // The next file dialog answers with this path.
    ui.answerFile(far);
    QTest::mouseClick(lookup, Qt::LeftButton);
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].caption, QStringLiteral("Select file"));
    EXPECT_TRUE(ui.fileRequests[0].filter.contains(QStringLiteral("*.dta")));
    // The entry may show native separators, so it is compared after conversion.
    EXPECT_EQ(QDir::fromNativeSeparators(name->text()), far);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Successfull"));
    EXPECT_EQ(readDataSet().readings.size(), 7u);

    // A cancelled dialog clears the name; starting then says no file was chosen.
    QTest::mouseClick(lookup, Qt::LeftButton);
    EXPECT_TRUE(name->text().isEmpty());
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("No file was chosen."));
}

// Alt+A, pressed in the file entry with a file typed, starts the import as the Start button does:
// the button gives way to the prompt's designed Alt+S.
TEST_F(WindowTest, AltAInTheFileEntryStartsTheImport)
{
    ThreadContext c;
    DOSOmskakeling window(c);
    // The window must be shown and active for the key presses to reach the entry.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("?FileName"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, chosen);
    QTest::keyClick(name, Qt::Key_A, Qt::AltModifier);
    // An access key presses its button as a click that shows (a moment later).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.texts().isEmpty(); }, 2000));
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Successfull"));
    EXPECT_EQ(readDataSet().readings.size(), 7u);
}

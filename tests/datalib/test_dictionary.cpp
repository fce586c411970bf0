// The data dictionary and its managers, per thread context.

#include "messages/messages.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/threadcontext.h"
#include "storage/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vsk;

namespace {

// Runs every test in a fresh temporary folder made current, with the register path GLO_SYS90 and
// the periods path GLO_KDL01 pointed inside it. TearDown restores the previous folder and empties
// both globals, so no paths carry into the next test.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        GLO_SYS90 = dir.filePath(QStringLiteral("QzS90"));
        GLO_KDL01 = dir.filePath(QStringLiteral("Kdl01e"));
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        GLO_SYS90.clear();
        GLO_KDL01.clear();
    }

    // Resets the KDL03 buffer to a blank record before filling it, so no field from an earlier
    // insert is carried over. A number of 0 is auto-numbered, as the deleted-maximum case shows,
    // and the level INSERT returns is passed back.
    int addPlace(ThreadContext &ctx, uint16_t number, const QString &name)
    {
        ctx.R03 = Kdl03Record();
        ctx.R03.PLEKNO = number;
        ctx.R03.PLEKBESKRYWING = name;
        return ctx.ACCESS_KDL03.INSERT();
    }

    QTemporaryDir dir;
    QString previous;
    RecordingMessages ui;
};

} // namespace

TEST_F(DictionaryTest, TablesAreDeclaredAsTabled)
{
    const auto tables = kdlDictionary();
    QStringList labels;
    for (const TableDef *t : tables)
        labels << t->label;
    // The dictionary lists its nine tables in this fixed label order, and the joined string checks
    // that order exactly.
    EXPECT_EQ(labels.join(QLatin1Char(',')), QStringLiteral("KDL01,KDL03,KDL04,KDL05,KDL06,KDLA,KDLTW,KDW50,QZS90"));
    EXPECT_EQ(KDL06_DEF().description, QStringLiteral("Vesk metings"));
    EXPECT_EQ(KDL06_DEF().fields.size(), 7u);
    // Fields are indexed from 0, so index 5 is the sixth of KDL06's seven: a reading with 7
    // digits, 3 of them after the point, stored in 4 bytes.
    const FieldDef &lesing = KDL06_DEF().fields[5];
    EXPECT_EQ(lesing.name, QStringLiteral("VESKLESING"));
    EXPECT_EQ(lesing.digits, 7);
    EXPECT_EQ(lesing.scale, 3);
    EXPECT_EQ(lesing.size, 4);
    EXPECT_EQ(lesing.description, QStringLiteral("Mm gevesk"));
    EXPECT_TRUE(KDL06_DEF().fields[4].isDate());
    EXPECT_EQ(KDLTW_DEF().fields.size(), 25u);
    EXPECT_EQ(KDW50_DEF().fields.size(), 22u);
    EXPECT_EQ(QZS90_DEF().fields.size(), 14u);
    const KeyDef &vd = KDL06_DEF().keys[R06_VESKDATUMKEY.index];
    EXPECT_EQ(vd.text, QStringLiteral("R06:VeskDatumKey"));
    // A key's fields are listed as field indices into its table, here 1, 2 and 4; index 4 is the
    // date field checked above.
    EXPECT_EQ(vd.fields, (std::vector<int>{1, 2, 4}));
    const KeyDef &name = QZS90_DEF().keys[S90_DATASETNAMEKEY.index];
    EXPECT_TRUE(name.unique);
    EXPECT_FALSE(name.primary);
    EXPECT_TRUE(name.noCase);
    EXPECT_TRUE(KDL03_DEF().keys[R03_PLEKNOKEY.index].autoNumber);
    EXPECT_FALSE(KDW50_DEF().keys[W50_PLEKNOKEY.index].noCase);
    // Lookup by name ignores case: "KdW50" finds the table labelled KDW50.
    EXPECT_EQ(kdlTable(QStringLiteral("KdW50")), &KDW50_DEF());
}

TEST_F(DictionaryTest, AContextBuildsItsManagersWithoutOpeningAnything)
{
    {
        ThreadContext ctx;
        // Constructing a context builds nine managers, each compared against kdl01CurrentErrors().
        // The folder check after the scope shows that neither construction nor destruction creates
        // a file.
        EXPECT_EQ(ctx.fileManagers().size(), 9u);
        for (FILEMANAGER *m : ctx.fileManagers())
            EXPECT_EQ(m->errors(), kdl01CurrentErrors());
        EXPECT_EQ(ctx.ACCESS_KDL03.GETNAME(), QStringLiteral("Kdl03"));
        EXPECT_EQ(ctx.ACCESS_KDW50.GETNAME(), QStringLiteral("KdW50"));
        // The relation manager's Me() gives back the access manager of the same table.
        EXPECT_EQ(ctx.RELATE_KDL04.Me(), &ctx.ACCESS_KDL04);
        EXPECT_EQ(ctx.GLOBALREQUEST, 0);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(DictionaryTest, AutoNumberingTakesTheHighestPlusOne)
{
    // Each case lists the numbers already present and the number PRIMERECORD must hand out. {1, 2,
    // 7} gives 8, so a gap is not reused.
    struct Case {
        std::vector<uint16_t> existing;
        uint16_t expected;
    } cases[] = {{{}, 1}, {{1}, 2}, {{1, 2}, 3}, {{1, 2, 7}, 8}};
    {
        // The set's other tables, as its activation makes them: the delete below reads the points.
        ThreadContext ctx;
        for (Table *t : {&ctx.KDL04, &ctx.KDL05, &ctx.KDL06}) {
            ASSERT_TRUE(t->open());
            t->close();
        }
    }
    for (const Case &c : cases) {
        // Removing the file makes every case start from an empty places table.
        QFile::remove(dir.filePath(QStringLiteral("KDL03.tps")));
        ThreadContext ctx;
        ASSERT_EQ(ctx.RELATE_KDL03.OPEN(), Level_Benign);
        for (uint16_t n : c.existing)
            ASSERT_EQ(addPlace(ctx, n, QStringLiteral("P%1").arg(n)), Level_Benign);
        ASSERT_EQ(ctx.ACCESS_KDL03.PRIMERECORD(), Level_Benign);
        EXPECT_EQ(ctx.R03.PLEKNO, c.expected);
        ctx.R03.PLEKBESKRYWING = QStringLiteral("new");
        ASSERT_EQ(ctx.ACCESS_KDL03.INSERT(), Level_Benign);
        // PRIMERECORD followed by INSERT adds one record, not two: the count is the existing
        // records plus one.
        EXPECT_EQ(ctx.KDL03.records(), qint64(c.existing.size() + 1));
        ctx.RELATE_KDL03.CLOSE();
    }

    // A deleted maximum is given out again; an insert with number 0 is numbered too.
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDL03.OPEN(), Level_Benign);
    // The last case left 1, 2, 7 and 8. Deleting 8 makes 7 the highest, so the next insert is
    // given 8 again.
    ctx.R03.PLEKNO = 8;
    ASSERT_EQ(ctx.ACCESS_KDL03.FETCH(R03_PLEKNOKEY), Level_Benign);
    ASSERT_EQ(ctx.RELATE_KDL03.DELETE(), Level_Benign);
    EXPECT_EQ(addPlace(ctx, 0, QStringLiteral("again")), Level_Benign);
    EXPECT_EQ(ctx.R03.PLEKNO, 8);
    // None of these steps showed a message.
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(DictionaryTest, CancelledPrimeRemovesTheReservedRecord)
{
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDL05.OPEN(), Level_Benign);
    // Priming an empty table reserves number 1 as a real record, so the count is 1 before any
    // insert. CANCELAUTOINC takes that record away again.
    ASSERT_EQ(ctx.ACCESS_KDL05.PRIMERECORD(), Level_Benign);
    EXPECT_EQ(ctx.R05.VESKTIPENO, 1);
    EXPECT_EQ(ctx.KDL05.records(), 1);
    ASSERT_EQ(ctx.ACCESS_KDL05.CANCELAUTOINC(), Level_Benign);
    EXPECT_EQ(ctx.KDL05.records(), 0);
}

TEST_F(DictionaryTest, AutoNumberPastTheFieldsRangeIsRefused)
{
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDL03.OPEN(), Level_Benign);
    // 65535 is the largest uint16_t, the type addPlace takes, so the next number, 65536, cannot be
    // given. Priming fails with ERR_AUTO_NUMBER_RANGE, adds no record, and shows one message
    // naming the field and the file.
    ASSERT_EQ(addPlace(ctx, 65535, QStringLiteral("last")), Level_Benign);
    EXPECT_NE(ctx.ACCESS_KDL03.PRIMERECORD(), Level_Benign);
    EXPECT_EQ(ctx.connection().errorCode(), ERR_AUTO_NUMBER_RANGE);
    EXPECT_EQ(ctx.KDL03.records(), 1);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Auto-Number Error"));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("R03:PLEKNO")));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("Kdl03")));
}

TEST_F(DictionaryTest, APlaceWithMeasuringPointsCannotBeDeleted)
{
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDL03.OPEN(), Level_Benign);
    ASSERT_EQ(ctx.RELATE_KDL04.OPEN(), Level_Benign);
    ASSERT_EQ(addPlace(ctx, 3, QStringLiteral("Three")), Level_Benign);
    ctx.R04 = Kdl04Record();
    ctx.R04.MEETPUNTBESKRYWING = QStringLiteral("Gauge");
    ctx.R04.PLEKNO = 3;
    ASSERT_EQ(ctx.ACCESS_KDL04.INSERT(), Level_Benign);
    const uint16_t point = ctx.R04.MEETPUNTNO;

    ctx.R03.PLEKNO = 3;
    ASSERT_EQ(ctx.ACCESS_KDL03.FETCH(R03_PLEKNOKEY), Level_Benign);
    // The point's PLEKNO still names place 3, so the delete is refused with
    // ERR_REFERENTIAL_INTEGRITY. The record stays, and one message says why.
    EXPECT_NE(ctx.RELATE_KDL03.DELETE(), Level_Benign);
    EXPECT_EQ(ctx.connection().errorCode(), ERR_REFERENTIAL_INTEGRITY);
    EXPECT_EQ(ctx.KDL03.records(), 1);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Referential Integrity Delete Error"));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("This record is referenced from the file Kdl04. This record cannot be "
                                               "deleted while these references exist."));
    // The point's buffer is as it was.
    EXPECT_EQ(ctx.R04.MEETPUNTNO, point);

    // Once the point belongs to place 0, the place goes.
    ctx.R04.MEETPUNTNO = point;
    ASSERT_EQ(ctx.ACCESS_KDL04.FETCH(R04_MEETPUNTNOKEY), Level_Benign);
    // Moving the point to place 0 removes the last reference to place 3. The delete then goes
    // through, and the point itself survives.
    ctx.R04.PLEKNO = 0;
    ASSERT_EQ(ctx.ACCESS_KDL04.UPDATE(), Level_Benign);
    ctx.R03.PLEKNO = 3;
    ASSERT_EQ(ctx.ACCESS_KDL03.FETCH(R03_PLEKNOKEY), Level_Benign);
    EXPECT_EQ(ctx.RELATE_KDL03.DELETE(), Level_Benign);
    EXPECT_EQ(ctx.KDL03.records(), 0);
    EXPECT_EQ(ctx.KDL04.records(), 1);
}

TEST_F(DictionaryTest, DataSetNamesAreUniqueWithoutRegardToCase)
{
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_QZS90.OPEN(), Level_Benign);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("QzS90.tps"))));
    ctx.S90 = Qzs90Record();
    ctx.S90.DATASETNAME = QStringLiteral("Demo");
    ASSERT_EQ(ctx.ACCESS_QZS90.INSERT(), Level_Benign);
    // The first insert gets data set number 1. "DEMO" then clashes with "Demo" on the noCase
    // unique key, so it is refused and the table keeps one record.
    EXPECT_EQ(ctx.S90.DATASETNUMBER, 1);
    ctx.S90 = Qzs90Record();
    ctx.S90.DATASETNAME = QStringLiteral("DEMO");
    EXPECT_NE(ctx.ACCESS_QZS90.INSERT(), Level_Benign);
    EXPECT_EQ(ctx.QZS90.records(), 1);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Duplicate Key Error"));
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Adding this record creates a duplicate entry for the key: S90:DataSetNameKey"));
}

TEST_F(DictionaryTest, RegisterAndPeriodsFollowTheirGlobalsAtTheMomentOfUse)
{
    ThreadContext ctx;
    // GLO_KDL01 changes after the context is built, yet the file opened is Kdl01a. The name is
    // taken from the global when the table opens, not when the context is made.
    GLO_KDL01 = dir.filePath(QStringLiteral("Kdl01a"));
    ASSERT_EQ(ctx.RELATE_KDL01.OPEN(), Level_Benign);
    // The periods table allows two records with one period number.
    for (int i = 0; i < 2; ++i) {
        ctx.R01 = Kdl01Record();
        ctx.R01.PERIODNO = 12;
        ctx.R01.DESCRIPTION = QStringLiteral("25/02 - 01/03");
        ASSERT_EQ(ctx.ACCESS_KDL01.INSERT(), Level_Benign);
    }
    EXPECT_EQ(ctx.KDL01.records(), 2);
    ctx.RELATE_KDL01.CLOSE();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Kdl01a.tps"))));
    EXPECT_EQ(ctx.ACCESS_KDL01.GETNAME(), dir.filePath(QStringLiteral("Kdl01a")));

    // With no register path there is no file at the root and a clear error.
    GLO_SYS90.clear();
    // With GLO_SYS90 empty, opening the register fails as fatal and a single File Access Error is
    // shown.
    EXPECT_EQ(ctx.RELATE_QZS90.OPEN(), Level_Fatal);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("File Access Error"));
}

TEST_F(DictionaryTest, TwoContextsNeverTakeOneNumber)
{
    ThreadContext a, b;
    // Both contexts open the same KDL06 file and take turns priming and inserting. Ten distinct
    // TRANNO values, and ten records seen from a, show that neither hands out a number the other
    // already holds.
    ASSERT_EQ(a.RELATE_KDL06.OPEN(), Level_Benign);
    ASSERT_EQ(b.RELATE_KDL06.OPEN(), Level_Benign);
    QSet<int> numbers;
    for (int i = 0; i < 10; ++i) {
        ThreadContext &ctx = i % 2 ? a : b;
        ASSERT_EQ(ctx.ACCESS_KDL06.PRIMERECORD(), Level_Benign);
        ctx.R06.VESKLESING = 1;
        ASSERT_EQ(ctx.ACCESS_KDL06.INSERT(), Level_Benign);
        numbers.insert(ctx.R06.TRANNO);
    }
    EXPECT_EQ(numbers.size(), 10);
    EXPECT_EQ(a.KDL06.records(), 10);
}

TEST_F(DictionaryTest, OlderProgramsFileIsReadAsFixedRecords)
{
    // Three 64-byte records, with a marker at the start of the second and at the end of the third.
    QByteArray bytes(64 * 3, '\0');
    bytes[0] = 'A';
    bytes[64] = 'B';
    bytes[128 + 63] = 'Z';
    QFile f(dir.filePath(QStringLiteral("kdla11.dta")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ThreadContext ctx;
    ASSERT_EQ(ctx.RELATE_KDLA.OPEN(), Level_Benign);
    EXPECT_EQ(ctx.KDLA.records(), 3);
    // Records are numbered from 1: record 2 starts at byte 64 with 'B', record 3 ends with 'Z',
    // and asking for record 4, past the file's end, fails.
    ASSERT_TRUE(ctx.KDLA.read(2, ctx.RA1.data));
    EXPECT_EQ(ctx.RA1.data.at(0), 'B');
    ASSERT_TRUE(ctx.KDLA.read(3, ctx.RA1.data));
    EXPECT_EQ(ctx.RA1.data.at(63), 'Z');
    EXPECT_FALSE(ctx.KDLA.read(4, ctx.RA1.data));
    ctx.RELATE_KDLA.CLOSE();
    // Closing the relation also closes the table.
    EXPECT_FALSE(ctx.KDLA.isOpen());
}

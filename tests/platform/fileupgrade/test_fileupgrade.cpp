// The file-upgrade kit: create, open, convert in place, refuse newer and foreign files, and
// leave a file whose conversion fails exactly as it was.

#include "datalib/dictionary.h"
#include "fileupgrade/upgradekit.h"
#include "ini/inifile.h"
#include "storage/errors.h"
#include "storage/scratch.h"
#include "storage/tablefile.h"
#include "support/crashvfs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

using namespace vsk;

namespace {

// A small table for the field conversions: a name that was narrower, an amount that had fewer
// digits after the point.
using Amount = Dec<9, 3>;
// ITEM_FIELDS is an X-macro with one F row per field: the member name, its C++ type, the field
// label, a format text and a last empty argument. VSK_MEMBER expands the rows into record members
// and VSK_FIELDDEF expands them into field definitions, so the struct and the table layout come
// from the same list.
#define ITEM_FIELDS(F)                           \
    F(ID, int32_t, "Id", "@n-14", "")            \
    F(NAME, Str<12>, "Name", "@s12", "")         \
    F(AMOUNT, Amount, "Amount", "@n-12.3", "")

// The buffer that a Table over the items reads into and writes from, with members generated by
// ITEM_FIELDS.
struct ItemRecord {
    ITEM_FIELDS(VSK_MEMBER)
};

// Builds the current items layout (version 3) once, on the first call, and returns the same object
// on every later call, so the kit and the tests hold one definition.
const TableDef &itemDef()
{
    static const TableDef table = [] {
        using RecordType = ItemRecord;
        TableDef def;
        def.label = QStringLiteral("ITEMS");
        def.prefix = QStringLiteral("ITM");
        def.version = 3;
        ITEM_FIELDS(VSK_FIELDDEF)
        addKey(def, "IDKEY", "ITM:IdKey", KEY_PRIMARY, "ID");
        addKey(def, "NAMEKEY", "ITM:NameKey", KEY_UNIQUE | KEY_NOCASE, "NAME");
        return def;
    }();
    return table;
}

// Version 2 of the items: the name held 6 characters, the amount 2 digits after the point.
TableDef itemsVersion2()
{
    // Starts from the version 3 layout relabelled as version 2, then narrows NAME to 6 characters
    // and AMOUNT to 7 digits with 2 after the point, so converting to version 3 widens both. Each
    // fieldIndex call must find its name, because the result indexes the vector directly.
    TableDef d = earlierLayout(itemDef(), 2);
    d.fields[size_t(d.fieldIndex(QStringLiteral("NAME")))].size = 6;
    FieldDef &amount = d.fields[size_t(d.fieldIndex(QStringLiteral("AMOUNT")))];
    amount.digits = 7;
    amount.scale = 2;
    return d;
}

// The readings before they had a reading number, and the register before it had a cell number.
const TableDef &readingsVersion5()
{
    // The current readings layout without TRANNO, labelled version 5.
    static const TableDef d = earlierLayout(KDL06_DEF(), 5, {QStringLiteral("TRANNO")});
    return d;
}
const TableDef &registerVersion0()
{
    // The current register layout without CELL, labelled version 0.
    static const TableDef d = earlierLayout(QZS90_DEF(), 0, {QStringLiteral("CELL")});
    return d;
}

// Returns an empty array when the file cannot be opened. A test that compares hashes from before
// and after must therefore check that the first hash is not empty, or a missing file would compare
// equal to itself.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class FileUpgradeTest : public ::testing::Test {
protected:
    // Each test runs with the temporary folder as its working directory, which is where the kit
    // creates unnamed table files and its settings file. The kit then learns the Tps driver and,
    // for each of the three tables, the version it expects now and the one earlier layout it may
    // convert from.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        kit.addDriver(QStringLiteral("Tps"));
        kit.usingFile(KDL06_DEF(), 6);
        kit.addEarlierLayout(readingsVersion5());
        kit.usingFile(QZS90_DEF(), 1);
        kit.addEarlierLayout(registerVersion0());
        kit.usingFile(itemDef(), 3);
        kit.addEarlierLayout(itemsVersion2());
    }
    // Restores the working directory before QTemporaryDir removes the folder the test ran in.
    void TearDown() override { QDir::setCurrent(previous); }

    // A table's file is its label plus .tps inside the temporary folder.
    QString path(const QString &label) const { return dir.filePath(label + QStringLiteral(".tps")); }

    // Writes readings in the layout `def` (no reading number in version 5).
    void writeReadings(const TableDef &def, const std::vector<std::array<int, 4>> &rows)
    {
        // Writes through a plain Table and not through the kit, so the file is created in layout
        // def with no conversion. This is how older and newer files are made. Each row holds
        // tranNo, place, point and date.
        Connection c;
        Kdl06Record r;
        Table t(c, def, &r);
        ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
        for (const auto &[tranNo, place, point, date] : rows) {
            // Clears the buffer so that no field of the previous row carries over.
            r = Kdl06Record();
            r.TRANNO = tranNo;
            r.PLEKNO = uint16_t(place);
            r.MEETPUNTNO = uint16_t(point);
            r.VESKDATUM = date;
            // The reading's raw value is 12500 + date at 3 digits after the point, so date 80000
            // gives raw 92500, which is the mm that the expected rows check.
            r.VESKLESING = Decimal(12500 + date, 3);
            ASSERT_TRUE(t.add()) << c.fileErrorText().toStdString();
        }
    }

    // A reading reduced to plain values, with mm as the raw decimal of VESKLESING, so that whole
    // lists compare with == inside EXPECT_EQ.
    struct Reading {
        int tranNo, place, point, date;
        qint64 mm;
        bool operator==(const Reading &) const = default;
    };
    // Walks the whole table in date-key order. The expected vectors follow that order, not the
    // order in which the rows were added.
    std::vector<Reading> readReadings(Table &t, Kdl06Record &r)
    {
        std::vector<Reading> out;
        t.set(R06_VESKDATUMKEY);
        while (t.next())
            out.push_back({r.TRANNO, r.PLEKNO, r.MEETPUNTNO, r.VESKDATUM, r.VESKLESING.raw});
        return out;
    }

    // The folder exists for the fixture's lifetime; previous is the working directory from before
    // SetUp.
    QTemporaryDir dir;
    QString previous;
    UpgradeKit kit;
};

TEST_F(FileUpgradeTest, MissingFileIsCreatedCurrentOrRefusedWithoutCreate)
{
    Connection c;
    Kdl06Record r;
    Table t(c, KDL06_DEF(), &r);
    // Before any file exists the state is Missing, and fileOpen then creates the file in the
    // current layout.
    EXPECT_EQ(kit.state(t), FileState::Missing);
    ASSERT_TRUE(kit.fileOpen(t)) << c.fileErrorText().toStdString();
    t.close();
    EXPECT_EQ(kit.state(t), FileState::Current);
    // The new file carries the current definition's layout signature and version, so the kit will
    // later see it as Current.
    const TableFileSignature sig = readTableSignature(path(QStringLiteral("KDL06")), QStringLiteral("KDL06"));
    EXPECT_EQ(sig.layout, KDL06_DEF().layoutSignature());
    EXPECT_EQ(sig.version, KDL06_DEF().version);
    // The kit keeps what it made in its settings file in the current folder.
    EXPECT_EQ(profileString(QStringLiteral(".\\fm3.ini"), QStringLiteral("Versions"), QStringLiteral("KDL06")),
              QStringLiteral("6"));

    // With SPCreate set to 0 the kit stops creating missing files: opening the register fails with
    // file-not-found and leaves no file behind.
    ASSERT_TRUE(kit.setOption(QStringLiteral("SPCreate"), QStringLiteral("0")));
    Qzs90Record s;
    Table reg(c, QZS90_DEF(), &s);
    EXPECT_FALSE(kit.fileOpen(reg));
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("QZS90"))));
}

TEST_F(FileUpgradeTest, CurrentFileOpensUntouched)
{
    // Written directly in the current layout, so the kit has nothing to convert.
    writeReadings(KDL06_DEF(), {{{7, 1, 1, 80000}, {8, 1, 2, 80001}}});
    const QByteArray before = fileHash(path(QStringLiteral("KDL06")));
    Connection c;
    Kdl06Record r;
    Table t(c, KDL06_DEF(), &r);
    ASSERT_TRUE(kit.fileOpen(t));
    // Dates 80000 and 80001 give raw readings 92500 and 92501.
    EXPECT_EQ(readReadings(t, r), (std::vector<Reading>{{7, 1, 1, 80000, 92500}, {8, 1, 2, 80001, 92501}}));
    t.close();
    // An unchanged hash shows that opening a current file does not rewrite it.
    EXPECT_EQ(fileHash(path(QStringLiteral("KDL06"))), before);
}

TEST_F(FileUpgradeTest, ReadingsWithoutReadingNumberAreConverted)
{
    // The new reading number is zero in every record, so the kit lets the program fill it
    // before the unique key is rebuilt.
    kit.setAfterCopy(QStringLiteral("KDL06"), [](Connection &conn, const QString &table, int fromVersion, QString *) {
        EXPECT_EQ(fromVersion, 5);
        // Numbers each record from its rowid and touches only rows still at 0, so rows written
        // first, second and third get 10, 20 and 30.
        return conn.exec(QStringLiteral("UPDATE %1 SET TRANNO = rowid * 10 WHERE TRANNO = 0").arg(table));
    });
    // Written in version 5, which stores no TRANNO. The row with place 2 is rowid 1, place 1 point
    // 1 is rowid 2, and place 1 point 2 is rowid 3.
    writeReadings(readingsVersion5(), {{{0, 2, 1, 80005}, {0, 1, 1, 80000}, {0, 1, 2, 80001}}});
    Connection c;
    Kdl06Record r;
    Table t(c, KDL06_DEF(), &r);
    EXPECT_EQ(kit.state(t), FileState::Older);
    ASSERT_TRUE(kit.fileOpen(t)) << c.fileErrorText().toStdString();
    // In date order, 80000 was rowid 2 (TRANNO 20), 80001 was rowid 3 (30) and 80005 was rowid 1
    // (10).
    EXPECT_EQ(readReadings(t, r), (std::vector<Reading>{{20, 1, 1, 80000, 92500},
                                                        {30, 1, 2, 80001, 92501},
                                                        {10, 2, 1, 80005, 92505}}));
    // The keys are rebuilt: the reading number is unique again.
    r = Kdl06Record();
    // A new record with TRANNO 20 clashes with a converted one. The numbers were therefore in
    // place before the unique key was built.
    r.TRANNO = 20;
    EXPECT_FALSE(t.add());
    EXPECT_EQ(c.errorCode(), ERR_DUPLICATE_KEY);
    t.close();
    // Once converted, the file reports Current on later checks.
    EXPECT_EQ(kit.state(t), FileState::Current);
    // Nothing but the table file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("KDL06*")}, QDir::Files), QStringList{QStringLiteral("KDL06.tps")});
}

TEST_F(FileUpgradeTest, SingleReadingGetsZeroNumberWithoutHelp)
{
    // A single reading with TRANNO 0 breaks no unique key, so the conversion succeeds with no
    // after-copy step and the number stays 0.
    writeReadings(readingsVersion5(), {{{0, 1, 1, 80000}}});
    Connection c;
    Kdl06Record r;
    Table t(c, KDL06_DEF(), &r);
    ASSERT_TRUE(kit.fileOpen(t)) << c.fileErrorText().toStdString();
    EXPECT_EQ(readReadings(t, r), (std::vector<Reading>{{0, 1, 1, 80000, 92500}}));
}

TEST_F(FileUpgradeTest, RegisterWithoutCellIsConverted)
{
    {
        Connection c;
        Qzs90Record s;
        // Writes two register records in the version 0 layout, which has no CELL. The enclosing
        // block ends this connection before the kit opens the file.
        Table old(c, registerVersion0(), &s);
        ASSERT_TRUE(old.open());
        s.DATASETNUMBER = 1;
        s.DATASETNAME = "Demo";
        s.DATASETDIRECTORY = "/data/DATA001";
        s.TELEPHONE = "021 555";
        s.DOCIMAGERIGHT = "right.bmp";
        ASSERT_TRUE(old.add());
        s = Qzs90Record();
        s.DATASETNUMBER = 2;
        s.DATASETNAME = "Farm";
        s.POSTCODE = "DELE";
        ASSERT_TRUE(old.add());
    }
    Connection c;
    Qzs90Record s;
    Table t(c, QZS90_DEF(), &s);
    ASSERT_TRUE(kit.fileOpen(t)) << c.fileErrorText().toStdString();
    // The records come back in data set number order. Every value from the old layout is kept and
    // the added CELL is empty.
    t.set(S90_DATASETNUMBERKEY);
    ASSERT_TRUE(t.next());
    EXPECT_EQ(s.DATASETNAME.str(), QStringLiteral("Demo"));
    EXPECT_EQ(s.DATASETDIRECTORY.str(), QStringLiteral("/data/DATA001"));
    EXPECT_EQ(s.TELEPHONE.str(), QStringLiteral("021 555"));
    EXPECT_EQ(s.DOCIMAGERIGHT.str(), QStringLiteral("right.bmp"));
    EXPECT_TRUE(s.CELL.isEmpty());
    ASSERT_TRUE(t.next());
    EXPECT_EQ(s.POSTCODE.str(), QStringLiteral("DELE"));
    // The name key is rebuilt without regard to case.
    s = Qzs90Record();
    s.DATASETNUMBER = 3;
    s.DATASETNAME = "DEMO";
    EXPECT_FALSE(t.add());
    EXPECT_EQ(c.errorCode(), ERR_DUPLICATE_KEY);
}

TEST_F(FileUpgradeTest, WidenedFieldsKeepTheirValues)
{
    {
        const TableDef version2 = itemsVersion2();
        Connection c;
        ItemRecord r;
        Table old(c, version2, &r);
        ASSERT_TRUE(old.open());
        r.ID = 1;
        r.NAME = "Abcdef";
        r.AMOUNT.raw = -1234; // -12.34 with two digits after the point
        ASSERT_TRUE(old.add());
    }
    Connection c;
    ItemRecord r;
    Table t(c, itemDef(), &r);
    // Converting to version 3 changes the amount from two to three digits after the point, so raw
    // -1234 must become raw -12340, still -12.34.
    ASSERT_TRUE(kit.fileOpen(t)) << c.fileErrorText().toStdString();
    t.set(0);
    ASSERT_TRUE(t.next());
    EXPECT_EQ(r.NAME.str(), QStringLiteral("Abcdef"));
    EXPECT_EQ(r.AMOUNT.value(), Decimal(-12340, 3));
    r.NAME = "Abcdefghijkl"; // the wider field takes its full width now
    EXPECT_TRUE(t.put());
}

TEST_F(FileUpgradeTest, NewerAndForeignFilesAreRefusedUntouched)
{
    // Version 7 of the readings, with a field this program does not know.
    TableDef newer = KDL06_DEF();
    newer.version = 7;
    // SEASON is a copy of the WEEKNO field definition under a new name, giving version 7 one field
    // that the program's layout lacks.
    newer.fields.push_back(newer.fields[size_t(newer.fieldIndex(QStringLiteral("WEEKNO")))]);
    newer.fields.back().name = QStringLiteral("SEASON");
    {
        Connection c;
        Kdl06Record r;
        Table t(c, newer, &r);
        // A plain Table writes the version 7 file that the kit must then leave alone.
        ASSERT_TRUE(t.open());
    }
    // A register of an unknown earlier layout, and a file that is no table file at all.
    {
        // Without FAX at version 0, the signature matches neither the current register nor its
        // known version 0 layout (which lacks CELL), so the kit treats it as Foreign.
        const TableDef withoutFax = earlierLayout(QZS90_DEF(), 0, {QStringLiteral("FAX")});
        Connection c;
        Qzs90Record s;
        Table t(c, withoutFax, &s);
        ASSERT_TRUE(t.open());
    }
    {
        QFile f(path(QStringLiteral("ITEMS")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text in place of ITEMS, from which no table signature can be read.
        f.write("not a table file\n");
    }
    Kdl06Record reading;
    Qzs90Record set;
    ItemRecord item;
    // For each file: the layout the program opens it with, its record buffer, and the state the
    // kit must report for it.
    const struct {
        const TableDef &def;
        void *record;
        FileState state;
    } cases[] = {
        {KDL06_DEF(), &reading, FileState::Newer},
        {QZS90_DEF(), &set, FileState::Foreign},
        {itemDef(), &item, FileState::Foreign},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.def.label.toStdString());
        const QByteArray before = fileHash(path(tc.def.label));
        ASSERT_FALSE(before.isEmpty());
        Connection c;
        Table t(c, tc.def, tc.record);
        EXPECT_EQ(kit.state(t), tc.state);
        EXPECT_FALSE(kit.fileOpen(t));
        // Newer and foreign files are refused with the same error. The table stays closed and the
        // file keeps its bytes.
        EXPECT_EQ(c.errorCode(), ERR_INVALID_RECORD_DECLARATION);
        EXPECT_FALSE(t.isOpen());
        EXPECT_EQ(fileHash(path(tc.def.label)), before);
    }
}

TEST_F(FileUpgradeTest, FailedConversionLeavesTheFileAsItWas)
{
    // Each case builds a version 5 file and one way for its conversion to fail. The fields are the
    // rows, the after-copy step, whether another connection holds the file open, and the error
    // fileOpen must leave on the connection.
    struct Case {
        const char *what;
        std::vector<std::array<int, 4>> rows;
        UpgradeKit::AfterCopy afterCopy;
        bool holdOpen;
        int error;
    };
    const Case cases[] = {
        // Three readings all numbered 0 violate the unique reading number.
        {"duplicate key", {{0, 1, 1, 80000}, {0, 1, 2, 80000}, {0, 1, 3, 80000}}, nullptr, false, ERR_DUPLICATE_KEY},
        {"program's step fails", {{0, 1, 1, 80000}},
         [](Connection &, const QString &, int, QString *why) {
             *why = QStringLiteral("no");
             // The step reports failure with a reason in why, and the kit turns this into a
             // file-system error.
             return false;
         },
         false, ERR_FILE_SYSTEM},
        {"step breaks off half way", {{0, 1, 1, 80000}, {0, 2, 1, 80000}},
         [](Connection &conn, const QString &table, int, QString *) {
             // The first update succeeds and the second names a field that does not exist. The
             // step therefore fails after it has already changed a record, and the hash check
             // shows that this change never reaches the file.
             conn.exec(QStringLiteral("UPDATE %1 SET TRANNO = 5 WHERE rowid = 1").arg(table));
             return conn.exec(QStringLiteral("UPDATE %1 SET NOSUCHFIELD = 1").arg(table));
         },
         false, ERR_FILE_SYSTEM},
        // Another program has the file open: it cannot be replaced under it.
        {"file open elsewhere", {{0, 1, 1, 80000}}, nullptr, true, ERR_FILE_LOCKED},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        // Every case starts from a fresh file, so it does not depend on what the previous case
        // left behind.
        QFile::remove(path(QStringLiteral("KDL06")));
        writeReadings(readingsVersion5(), tc.rows);
        // Installs this case's step, which is nullptr for the cases that need none.
        kit.setAfterCopy(QStringLiteral("KDL06"), tc.afterCopy);
        const QByteArray before = fileHash(path(QStringLiteral("KDL06")));

        // The holder opens the file in the old layout with a plain Table, and only when holdOpen
        // asks for it.
        Connection other;
        Kdl06Record o;
        Table holder(other, readingsVersion5(), &o);
        if (tc.holdOpen) {
            ASSERT_TRUE(holder.open());
        }

        Connection c;
        Kdl06Record r;
        Table t(c, KDL06_DEF(), &r);
        EXPECT_FALSE(kit.fileOpen(t));
        EXPECT_EQ(c.errorCode(), tc.error) << c.fileErrorText().toStdString();
        EXPECT_FALSE(t.isOpen());
        holder.close();
        // After the failure the file has its old bytes, is still Older, and no other file whose
        // name starts with KDL06 is left beside it.
        EXPECT_EQ(fileHash(path(QStringLiteral("KDL06"))), before);
        EXPECT_EQ(kit.state(t), FileState::Older);
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("KDL06*")}, QDir::Files),
                  QStringList{QStringLiteral("KDL06.tps")});
    }
}

TEST_F(FileUpgradeTest, NarrowedFieldsConvertOnlyWhenEveryValueFits)
{
    // Version 1 of the items held names of 20 characters and amounts with 4 digits after the
    // point: values that fit the narrower fields are kept, others stop the conversion.
    TableDef version1 = itemsVersion2();
    version1.version = 1;
    version1.fields[size_t(version1.fieldIndex(QStringLiteral("NAME")))].size = 20;
    FieldDef &amount = version1.fields[size_t(version1.fieldIndex(QStringLiteral("AMOUNT")))];
    amount.digits = 9;
    amount.scale = 4;
    // The kit now knows two earlier item layouts, versions 1 and 2.
    ASSERT_TRUE(kit.addEarlierLayout(version1));
    // Raw 12340 at 4 digits is 1.2340, which is exactly 1.234 at 3 digits and converts. Raw 12345
    // is 1.2345 and would lose its last digit. A 20-character name is longer than the 12 that
    // version 3 holds.
    const struct {
        const char *name;
        qint64 amountRaw; // with 4 digits after the point
        bool converts;
    } cases[] = {
        {"Twelve chars", 12340, true},
        {"Twenty characters!!!", 0, false},
        {"Short", 12345, false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        QFile::remove(path(QStringLiteral("ITEMS")));
        {
            Connection c;
            ItemRecord r;
            Table old(c, version1, &r);
            ASSERT_TRUE(old.open());
            r.ID = 1;
            r.NAME.text = QString::fromLatin1(tc.name);
            r.AMOUNT.raw = tc.amountRaw;
            ASSERT_TRUE(old.add());
        }
        const QByteArray before = fileHash(path(QStringLiteral("ITEMS")));
        Connection c;
        ItemRecord r;
        Table t(c, itemDef(), &r);
        // fileOpen succeeds exactly for the case whose values all fit.
        EXPECT_EQ(kit.fileOpen(t), tc.converts) << c.fileErrorText().toStdString();
        if (tc.converts) {
            t.set(0);
            ASSERT_TRUE(t.next());
            EXPECT_EQ(r.NAME.str(), QString::fromLatin1(tc.name));
            EXPECT_EQ(r.AMOUNT.value(), Decimal(1234, 3));
        } else {
            // Otherwise the error is out-of-range and the file keeps its bytes.
            EXPECT_EQ(c.errorCode(), ERR_VALUE_OUT_OF_RANGE);
            EXPECT_EQ(fileHash(path(QStringLiteral("ITEMS"))), before);
        }
    }
}

TEST_F(FileUpgradeTest, RelativeNamesResolveAgainstTheUpgradePath)
{
    // A table with no name set resolves against the upgrade path, so its file is created in data
    // and not in the working directory.
    QDir(dir.path()).mkdir(QStringLiteral("data"));
    kit.setUpgradePath(dir.filePath(QStringLiteral("data")));
    Connection c;
    Kdl06Record r;
    Table t(c, KDL06_DEF(), &r);
    ASSERT_TRUE(kit.fileOpen(t));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/KDL06.tps"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("KDL06"))));
}

// The program opens a data set's tables through the kit. A data folder copied (its visible
// files only) while a save over the measuring points and the readings was cut short, opened
// after the original was rolled back: the kit's own look at the file must not let SQLite take
// the save as done. The readings whose journal names the lost super-journal are refused and
// left byte for byte; nothing opens half new.
TEST_F(FileUpgradeTest, ACopyOfAFolderInMidSaveIsRefusedNotRolledForward)
{
    // The points table joins the kit at version 8, so it too can be opened through the kit.
    kit.usingFile(KDL04_DEF(), 8);
    constexpr int kPoints = 100;
    constexpr int kReadings = 3000;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(copy));
    // Makes the points and readings tables on one connection and names them by folder, so the same
    // helper serves the data folder and the copy. The tables are returned in a pair of unique_ptrs
    // and unpacked at each use.
    auto tables = [](Connection &c, const QString &folder, Kdl04Record &r4, Kdl06Record &r6) {
        auto points = std::make_unique<Table>(c, KDL04_DEF(), &r4);
        auto readings = std::make_unique<Table>(c, KDL06_DEF(), &r6);
        points->setName(folder + QStringLiteral("/KDL04"));
        readings->setName(folder + QStringLiteral("/KDL06"));
        return std::make_pair(std::move(points), std::move(readings));
    };
    {
        Connection c;
        Kdl04Record r4;
        Kdl06Record r6;
        auto [points, readings] = tables(c, data, r4, r6);
        ASSERT_TRUE(points->open() && readings->open());
        // Both tables are written inside one logout that the commit below ends, so the first
        // contents are saved together.
        ASSERT_TRUE(c.logout(1, {points.get(), readings.get()}));
        for (int i = 1; i <= kPoints; ++i) {
            r4 = Kdl04Record();
            r4.MEETPUNTNO = uint16_t(i);
            r4.MEETPUNTBESKRYWING = QStringLiteral("old point %1").arg(i);
            ASSERT_TRUE(points->add());
        }
        for (int i = 1; i <= kReadings; ++i) {
            r6 = Kdl06Record();
            r6.TRANNO = i;
            r6.PLEKNO = 1;
            // Reading i belongs to point i % 100 + 1, and every reading holds 1.000 (raw 1000).
            r6.MEETPUNTNO = uint16_t(i % kPoints + 1);
            r6.VESKDATUM = 80000 + i;
            r6.VESKLESING = Decimal(1000, 3);
            ASSERT_TRUE(readings->add());
        }
        ASSERT_TRUE(c.commit());
    }
    // In a child process the whole save is repeated with every point and every reading rewritten,
    // and the process is killed during the commit.
    ASSERT_TRUE(crash::killedInChild([&] {
        Connection c;
        Kdl04Record r4;
        Kdl06Record r6;
        auto [points, readings] = tables(c, data, r4, r6);
        if (!points->open() || !readings->open() || !c.logout(1, {points.get(), readings.get()}))
            return;
        for (points->set(R04_MEETPUNTNOKEY); points->next();) {
            r4.MEETPUNTBESKRYWING = QStringLiteral("new point %1").arg(r4.MEETPUNTNO);
            if (!points->put())
                return;
        }
        for (readings->set(R06_TRANNOKEY); readings->next();) {
            r6.VESKLESING = Decimal(2000, 3);
            if (!readings->put())
                return;
        }
        crash::tableWritesLeft = 40; // past the points, in the middle of the readings
        c.commit();
    }));
    const QString journal = QStringLiteral("/KDL06.tps-journal");
    // The readings' journal still names a super-journal, which is what a commit across several
    // files leaves when it is cut short.
    ASSERT_FALSE(superJournalNamedBy(data + journal).isEmpty());
    // QDir::Files without QDir::Hidden leaves hidden files out of the list.
    for (const QString &name : QDir(data).entryList(QDir::Files)) // the visible files only
        ASSERT_TRUE(QFile::copy(data + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
    {
        // The original rolls back, and its super-journal goes.
        Connection c;
        Kdl04Record r4;
        Kdl06Record r6;
        auto [points, readings] = tables(c, data, r4, r6);
        // Opening the original through the kit rolls it back, so every reading keeps its first
        // value: 3000 readings of raw 1000 total 3000000.
        ASSERT_TRUE(kit.fileOpen(*points) && kit.fileOpen(*readings)) << c.fileErrorText().toStdString();
        qint64 total = 0;
        for (readings->set(R06_TRANNOKEY); readings->next();)
            total += r6.VESKLESING.raw;
        EXPECT_EQ(total, qint64(kReadings) * 1000);
    }
    // The copy still holds the readings' journal, while the super-journal it names is now in
    // neither folder.
    ASSERT_TRUE(QFileInfo::exists(copy + journal));

    // Hashes of the copied readings file and its journal, to show that the refused open changes
    // neither.
    const QByteArray file = fileHash(copy + QStringLiteral("/KDL06.tps"));
    const QByteArray kept = fileHash(copy + journal);
    Connection c;
    Kdl04Record r4;
    Kdl06Record r6;
    auto [points, readings] = tables(c, copy, r4, r6);
    // SQLite takes a journal whose super-journal is gone as a finished commit. The kit refuses the
    // file instead, with access denied, a message that mentions copying, and the state Foreign.
    EXPECT_FALSE(kit.fileOpen(*readings));
    EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED);
    EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("copied"))) << c.fileErrorText().toStdString();
    EXPECT_EQ(kit.state(*readings), FileState::Foreign);
    EXPECT_EQ(fileHash(copy + QStringLiteral("/KDL06.tps")), file);
    EXPECT_EQ(fileHash(copy + journal), kept);
    // The points were written whole before the readings: refused too, or all old, never new.
    if (kit.fileOpen(*points)) {
        for (points->set(R04_MEETPUNTNOKEY); points->next();)
            EXPECT_TRUE(r4.MEETPUNTBESKRYWING.str().startsWith(QLatin1String("old"))) << r4.MEETPUNTBESKRYWING.str().toStdString();
    } else {
        EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("copied"))) << c.fileErrorText().toStdString();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before any test runs and lives until all of them end.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The table layer: values, files, keys, reading in order, locks and transactions.

#include "storage/connection.h"
#include "storage/dates.h"
#include "storage/errors.h"
#include "storage/folderswap.h"
#include "storage/openlock.h"
#include "storage/positionwalk.h"
#include "storage/queue.h"
#include "storage/record.h"
#include "storage/scratch.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "support/crashvfs.h"
#include "support/currentfolder.h"
#include "support/damage.h"
#include "support/deadprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vsk;

namespace {

using Amount = Dec<7, 3>;

#define ITEM_FIELDS(F)                               \
    F(ID, int32_t, "Id", "@n-14", "")                \
    F(NAME, Str<10>, "Name", "@s10", "The name")     \
    F(GROUPNO, uint16_t, "GroupNo", "@n6", "")       \
    F(AMOUNT, Amount, "Amount", "@n-10.3", "")

struct ItemRecord {
    ITEM_FIELDS(VSK_MEMBER)
};

enum { ID_KEY, NAME_KEY, GROUP_KEY };

TableDef makeItemDef(bool extraKey = false)
{
    using RecordType = ItemRecord;
    TableDef def;
    def.id = 77;
    def.label = QStringLiteral("ITEMS");
    def.prefix = QStringLiteral("ITM");
    def.mixedLabel = QStringLiteral("Items");
    ITEM_FIELDS(VSK_FIELDDEF)
    addKey(def, "IDKEY", "ITM:IdKey", KEY_PRIMARY, "ID");
    addKey(def, "NAMEKEY", "ITM:NameKey", KEY_UNIQUE | KEY_NOCASE, "NAME");
    addKey(def, "GROUPKEY", "ITM:GroupKey", KEY_DUP | KEY_NOCASE, "GROUPNO,NAME");
    if (extraKey)
        addKey(def, "AMOUNTKEY", "ITM:AmountKey", KEY_DUP, "AMOUNT");
    return def;
}

const TableDef &itemDef()
{
    static const TableDef def = makeItemDef();
    return def;
}

// The item table, or another of its record's layout, on a connection of its own; not yet open.
// A test takes its parts by name: auto &[c, r, t] = itemTable.
struct ItemTable {
    explicit ItemTable(const TableDef &def = itemDef()) : t(c, def, &r) {}
    Connection c;
    ItemRecord r;
    Table t;
};

// The item table in two contexts of their own, as two programs have it.
struct TwoContexts {
    bool open() { return ta.open() && tb.open(); }
    Connection a, b;
    ItemRecord ra, rb;
    Table ta{a, itemDef(), &ra};
    Table tb{b, itemDef(), &rb};
};

// Item tables FIRST and SECOND in `folder` (the current one when empty), on one connection.
struct TablePair {
    explicit TablePair(const QString &folder = {})
    {
        const QString in = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
        first.setName(in + QStringLiteral("FIRST"));
        second.setName(in + QStringLiteral("SECOND"));
    }
    Connection c;
    ItemRecord r1, r2;
    Table first{c, itemDef(), &r1};
    Table second{c, itemDef(), &r2};
};

// An item table on one connection for each name, in `folder`.
struct ItemTables {
    ItemTables(const QString &folder, const QStringList &names) : records(size_t(names.size()))
    {
        for (int i = 0; i < names.size(); ++i) {
            tables.push_back(std::make_unique<Table>(c, itemDef(), &records[size_t(i)]));
            tables.back()->setName(folder + QLatin1Char('/') + names[i]);
        }
    }
    // Opens them in turn; false at the first that does not open. `all` lists the open ones.
    bool open()
    {
        for (const auto &t : tables) {
            if (!t->open())
                return false;
            all.push_back(t.get());
        }
        return true;
    }
    Connection c;
    std::vector<ItemRecord> records;
    std::vector<std::unique_ptr<Table>> tables;
    std::vector<Table *> all;
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    bool addItem(Table &t, ItemRecord &r, int id, const QString &name, int group = 0, Decimal amount = 0)
    {
        r = ItemRecord();
        r.ID = id;
        r.NAME = name;
        r.GROUPNO = uint16_t(group);
        r.AMOUNT = amount;
        return t.add();
    }

    fixture::CurrentFolder dir;
};

} // namespace

TEST(Decimal, AddingThousandthsStaysExact)
{
    Decimal sum;
    const Decimal step = *Decimal::parse(u"0.001");
    for (int i = 0; i < 10000; ++i)
        sum += step;
    EXPECT_EQ(sum, Decimal(10));
    EXPECT_EQ(sum.toString(3), QStringLiteral("10.000"));

    Amount field;
    field = sum;
    EXPECT_EQ(field.raw, 10000);
}

TEST(Decimal, ParseFormatRoundAndRange)
{
    struct Case {
        const char16_t *text;
        int decimals;
        const char *shown;
    } cases[] = {
        {u"12.5", 3, "12.500"}, {u"-0.0005", 3, "-0.001"}, {u" 7 ", 0, "7"}, {u"0.0004", 3, "0.000"}, {u"409.5", 1, "409.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Decimal::parse(c.text)->toString(c.decimals), QString::fromLatin1(c.shown)) << c.shown;
    for (const char16_t *bad : {u"", u"x", u"1.2.3", u"-", u"1e5"})
        EXPECT_FALSE(Decimal::parse(bad).has_value());
    EXPECT_TRUE(Decimal::parse(u"9999.999")->fits(7, 3));
    EXPECT_FALSE(Decimal::parse(u"10000")->fits(7, 3));
    EXPECT_FALSE(Decimal::parse(u"-10000.000")->fits(7, 3));
}

TEST(Dates, DayNumbersFollowTheGregorianCalendar)
{
    EXPECT_EQ(dayNumber(1801, 1, 1), 4);
    EXPECT_EQ(dayNumber(1900, 1, 1), 36163);
    EXPECT_EQ(dateOf(4), QDate(1801, 1, 1));
    EXPECT_FALSE(dateOf(0).isValid());
    EXPECT_EQ(dayNumber(1900, 2, 29), 0);
    EXPECT_EQ(dayNumber(2100, 2, 29), 0);
    EXPECT_NE(dayNumber(2000, 2, 29), 0);
    EXPECT_EQ(dayNumber(2024, 3, 1) - dayNumber(2024, 2, 28), 2);
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2024, 2), 29);
}

TEST(Dates, YearMonthAndDayOfEveryValidDayAgreeWithQDate)
{
    const qint32 last = dayNumber(9999, 12, 31);
    for (qint32 n = kFirstDay - 2; n <= last + 2; ++n) {
        const QDate d = dateOf(n);
        ASSERT_EQ(yearOf(n), d.isValid() ? d.year() : 0) << n;
        ASSERT_EQ(monthOf(n), d.isValid() ? d.month() : 0) << n;
        ASSERT_EQ(dayOf(n), d.isValid() ? d.day() : 0) << n;
    }
}

TEST(Reflection, FieldsByPositionAndTextWithRangeChecks)
{
    ItemRecord r;
    RecordRef ref(itemDef(), &r);
    ASSERT_EQ(ref.fieldCount(), 4);
    EXPECT_EQ(ref.field(1).label, QStringLiteral("Name"));
    EXPECT_EQ(QString::fromLatin1(typeName(ref.field(1).type)), QStringLiteral("STRING"));
    EXPECT_EQ(ref.field(1).size, 10);
    EXPECT_EQ(ref.field(3).digits, 7);
    EXPECT_EQ(ref.field(3).picture, QStringLiteral("@n-10.3"));

    EXPECT_TRUE(ref.setText(3, QStringLiteral("12.25")));
    EXPECT_EQ(ref.text(3), QStringLiteral("12.250"));
    EXPECT_FALSE(ref.setText(3, QStringLiteral("10000")));
    EXPECT_EQ(ref.text(3), QStringLiteral("12.250"));
    EXPECT_FALSE(ref.setText(2, QStringLiteral("65536")));
    EXPECT_FALSE(ref.setText(2, QStringLiteral("-1")));
    EXPECT_TRUE(ref.setText(2, QStringLiteral("65535")));
    EXPECT_FALSE(ref.setText(1, QStringLiteral("eleven chars")));
    EXPECT_TRUE(ref.setText(1, QStringLiteral("Farm      ")));
    EXPECT_EQ(r.NAME.str(), QStringLiteral("Farm"));
    EXPECT_FALSE(ref.setText(0, QStringLiteral("x")));
}

TEST_F(StorageTest, MissingFileIsCreatedAndFoundAgainWithoutRegardToCase)
{
    Connection c;
    ItemRecord r;
    {
        Table t(c, itemDef(), &r);
        t.setName(QStringLiteral("Items"));
        ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Items.tps"))));
        ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("one")));
    }
    Table again(c, itemDef(), &r);
    again.setName(QStringLiteral("ITEMS"));
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.records(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Items.tps")});
}

TEST_F(StorageTest, ForeignOrOtherLayoutFilesAreRefusedAndKept)
{
    Connection c;
    ItemRecord r;
    // Another layout of the same table.
    const TableDef other = makeItemDef(true);
    {
        Table t(c, other, &r);
        ASSERT_TRUE(t.open());
    }
    const QString path = dir.filePath(QStringLiteral("ITEMS.tps"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    Table t(c, itemDef(), &r);
    EXPECT_FALSE(t.open());
    EXPECT_EQ(c.errorCode(), ERR_INVALID_RECORD_DECLARATION);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A file found right at earlier opens whose layout another program changed since.
    {
        Table later(c, itemDef(), &r);
        later.setName(QStringLiteral("LATER"));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(later.open()) << i;
            later.close();
        }
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("LATER.tps"))).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE _vesk_tables SET layout = layout || 'X'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        EXPECT_FALSE(later.open());
        EXPECT_EQ(c.errorCode(), ERR_INVALID_RECORD_DECLARATION);
    }

    // Files that are not ours at all: text, an empty file, and a SQLite database of another program.
    struct Foreign {
        const char *name;
        QByteArray bytes;
    } foreign[] = {{"TEXT", QByteArray("not a table file at all, just some text\n").repeated(200)}, {"EMPTY", QByteArray()}};
    for (const Foreign &x : foreign) {
        const QString p = dir.filePath(QString::fromLatin1(x.name) + QStringLiteral(".tps"));
        QFile out(p);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(x.bytes);
        out.close();
        Table ft(c, itemDef(), &r);
        ft.setName(QString::fromLatin1(x.name));
        EXPECT_FALSE(ft.open()) << x.name;
        EXPECT_EQ(c.errorCode(), ERR_INVALID_RECORD_DECLARATION) << x.name;
        QFile in(p);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), x.bytes) << x.name;
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.filePath(QStringLiteral("OTHER.tps")).toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE x(a); INSERT INTO x VALUES (1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Table ot(c, itemDef(), &r);
    ot.setName(QStringLiteral("other"));
    EXPECT_FALSE(ot.open());
    EXPECT_EQ(c.errorCode(), ERR_INVALID_RECORD_DECLARATION);
}

// A covering index beside the group key, holding the amount too.
const TableDef &coveredItemDef()
{
    static const TableDef def = [] {
        TableDef d = makeItemDef();
        addCoveringIndex(d, "GROUPKEY", "AMOUNT");
        return d;
    }();
    return def;
}

// Whether the file at `path` holds the index `name`, asked of SQLite directly.
bool holdsIndex(const QString &path, const QString &name)
{
    Database db;
    db.open(path, Database::Mode::ReadOnly);
    qint64 found = 0;
    Statement(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1").bind(1, name).scalar(&found);
    return found > 0;
}

// A range read gives the range's records with the key's fields and the fields asked, leaving the
// rest of the buffer alone. A file made before its covering index was declared is still the same
// layout: it gets the index at an open, unless another program writes the file just then, when
// it opens at once and reads without it.
TEST_F(StorageTest, ARangeReadGivesItsRecordsAndOlderFilesGetTheirCoveringIndex)
{
    const QString path = dir.filePath(QStringLiteral("ITEMS.tps"));
    {
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        ASSERT_TRUE(t.open());
        const struct {
            int id;
            const char *name;
            int group;
            int thousandths;
        } items[] = {{1, "b", 1, 1500}, {2, "A", 1, 2000}, {3, "c", 2, 3000}, {4, "a2", 1, 4000}, {5, "d", 3, 5000}, {6, "z", 1, 6000}};
        for (const auto &i : items)
            ASSERT_TRUE(addItem(t, r, i.id, QString::fromLatin1(i.name), i.group, Decimal(i.thousandths, 3)));
    }
    const QString index = coveringIndexName(coveredItemDef(), 0);
    EXPECT_EQ(index, QStringLiteral("ITEMS_GROUPKEY_COVER"));
    ASSERT_FALSE(holdsIndex(path, index));

    const int amount = coveredItemDef().fieldIndex(QStringLiteral("AMOUNT"));
    const int id = coveredItemDef().fieldIndex(QStringLiteral("ID"));
    auto readRange = [&](Table &t, ItemRecord &r, int fromGroup, const char *fromName, int toGroup, const char *toName,
                         const std::vector<int> &fields = {}) {
        QStringList seen;
        r = ItemRecord();
        r.GROUPNO = uint16_t(fromGroup);
        r.NAME = QString::fromLatin1(fromName);
        t.setFrom(GROUP_KEY);
        r.GROUPNO = uint16_t(toGroup);
        r.NAME = QString::fromLatin1(toName);
        t.setLimit();
        r.ID = 99; // not asked for: left as it is
        const bool ok = t.readRange(fields.empty() ? std::vector<int>{amount} : fields, [&] {
            seen << QStringLiteral("%1 %2 %3 %4").arg(r.GROUPNO).arg(r.NAME.str()).arg(r.AMOUNT.toString()).arg(r.ID);
        });
        EXPECT_TRUE(ok) << t.connection().fileErrorText().toStdString();
        return seen;
    };
    // First while another program writes the file: the open does not wait to add the index.
    for (const bool writtenElsewhere : {true, false}) {
        sqlite3 *other = nullptr;
        if (writtenElsewhere) {
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ItemTable itemTable(coveredItemDef());
        auto &[c, r, t] = itemTable;
        ASSERT_TRUE(t.open());
        EXPECT_EQ(holdsIndex(path, index), !writtenElsewhere);
        // Ends that agree on the group, and ends in two groups (no case in the names).
        EXPECT_EQ(readRange(t, r, 1, "a", 1, "b"), QStringList({"1 A 2.000 99", "1 a2 4.000 99", "1 b 1.500 99"}));
        EXPECT_EQ(readRange(t, r, 1, "B", 2, "C"), QStringList({"1 b 1.500 99", "1 z 6.000 99", "2 c 3.000 99"}));
        EXPECT_TRUE(readRange(t, r, 4, "", 9, "").isEmpty());
        // Fields asked for in either order, and the number not asked for before, read alike.
        const QStringList withIds{"1 A 2.000 2", "1 a2 4.000 4", "1 b 1.500 1"};
        EXPECT_EQ(readRange(t, r, 1, "a", 1, "b", {amount, id}), withIds);
        EXPECT_EQ(readRange(t, r, 1, "a", 1, "b", {id, amount}), withIds);
        EXPECT_EQ(readRange(t, r, 1, "a", 1, "b"), QStringList({"1 A 2.000 99", "1 a2 4.000 99", "1 b 1.500 99"}));
        // The range is used up; a read needs setFrom and setLimit first.
        EXPECT_FALSE(t.next());
        t.set(GROUP_KEY);
        EXPECT_FALSE(t.readRange({amount}, [] {}));
        EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_AVAILABLE);
        if (other) {
            t.close();
            ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        }
    }
}

TEST_F(StorageTest, MissingFolderIsAnErrorAndCreatesNothing)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    t.setName(QStringLiteral("nowhere/ITEMS"));
    EXPECT_FALSE(t.open());
    EXPECT_EQ(c.errorCode(), ERR_PATH_NOT_FOUND);
    Table unnamed(c, itemDef(), &r);
    unnamed.setName(QString());
    EXPECT_FALSE(unnamed.open());
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(StorageTest, TextKeysIgnoreCaseAndTrailingBlanks)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("Demo")));
    ASSERT_TRUE(addItem(t, r, 2, QStringLiteral("Ête")));
    for (const QString &dup : {QStringLiteral("DEMO"), QStringLiteral("demo   "), QStringLiteral("ête")}) {
        EXPECT_FALSE(addItem(t, r, 9, dup)) << dup.toStdString();
        EXPECT_EQ(c.errorCode(), ERR_DUPLICATE_KEY);
        EXPECT_EQ(t.duplicateKey(), NAME_KEY);
        EXPECT_EQ(c.fileErrorText(), QStringLiteral("ITM:NameKey"));
    }
    r.NAME = QStringLiteral("ÊTE  ");
    ASSERT_TRUE(t.get(NAME_KEY));
    EXPECT_EQ(r.ID, 2);
    EXPECT_EQ(t.records(), 2);
    // A duplicate primary key names that key.
    EXPECT_FALSE(addItem(t, r, 1, QStringLiteral("fresh")));
    EXPECT_EQ(t.duplicateKey(), ID_KEY);
}

TEST_F(StorageTest, KeyOrderIsByKeyThenPositionAndSurvivesWritesDuringTheLoop)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    // Enough rows to span several read-ahead batches.
    for (int i = 1; i <= 300; ++i)
        ASSERT_TRUE(addItem(t, r, i, QStringLiteral("n%1").arg(i), i % 3));

    // Delete every record of group 1 and double the amount of the others while reading.
    t.set(GROUP_KEY);
    int seen = 0;
    int lastGroup = -1;
    QString lastName;
    while (t.next()) {
        ++seen;
        const int group = r.GROUPNO;
        EXPECT_TRUE(group > lastGroup || (group == lastGroup && r.NAME.str().compare(lastName, Qt::CaseInsensitive) > 0));
        lastGroup = group;
        lastName = r.NAME;
        if (group == 1) {
            ASSERT_TRUE(t.remove());
        } else {
            r.AMOUNT = Decimal(r.ID);
            ASSERT_TRUE(t.put());
        }
    }
    EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_AVAILABLE);
    EXPECT_EQ(seen, 300);
    EXPECT_EQ(t.records(), 200);
    t.set(ID_KEY);
    while (t.next())
        EXPECT_EQ(Decimal(r.AMOUNT), Decimal(r.ID));
}

TEST_F(StorageTest, SetFromBufferPreviousAndPhysicalOrder)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    const char *names[] = {"delta", "Alpha", "charlie", "bravo", "echo"};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(addItem(t, r, i + 1, QString::fromLatin1(names[i])));

    r.NAME = QStringLiteral("C");
    t.setFrom(NAME_KEY);
    ASSERT_TRUE(t.next());
    EXPECT_EQ(r.NAME.str(), QStringLiteral("charlie"));
    ASSERT_TRUE(t.next());
    EXPECT_EQ(r.NAME.str(), QStringLiteral("delta"));
    ASSERT_TRUE(t.previous());
    EXPECT_EQ(r.NAME.str(), QStringLiteral("charlie"));
    ASSERT_TRUE(t.previous());
    EXPECT_EQ(r.NAME.str(), QStringLiteral("bravo"));

    t.set(NAME_KEY);
    ASSERT_TRUE(t.previous()); // from the end
    EXPECT_EQ(r.NAME.str(), QStringLiteral("echo"));

    t.setPhysical(3);
    QStringList physical;
    while (t.next())
        physical << r.NAME;
    EXPECT_EQ(physical, (QStringList{QStringLiteral("charlie"), QStringLiteral("bravo"), QStringLiteral("echo")}));
    EXPECT_TRUE(t.getPosition(2));
    EXPECT_EQ(r.NAME.str(), QStringLiteral("Alpha"));
    EXPECT_FALSE(t.getPosition(99));
    EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_FOUND);
}

TEST_F(StorageTest, BoundedRangeReadsExactlyItsKeys)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    int id = 0;
    for (int group = 1; group <= 3; ++group)
        for (const char *name : {"ant", "Bee", "cat", "Dog", "eel"})
            ASSERT_TRUE(addItem(t, r, ++id, QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(group), group));

    struct Case {
        int fromGroup;
        const char *fromName;
        int toGroup;
        const char *toName;
        const char *expected;
    } cases[] = {
        {2, "", 2, "zzz", "ant2,Bee2,cat2,Dog2,eel2"},   // one group: an equal prefix
        {2, "BEE2", 2, "dog2", "Bee2,cat2,Dog2"},         // bounds compared without regard to case
        {1, "eel1", 2, "bee2", "eel1,ant2,Bee2"},         // across groups
        {3, "x", 3, "y", ""},                             // empty range
        {2, "cat2", 2, "cat2", "cat2"},                   // one key exactly
    };
    for (const Case &k : cases) {
        r.GROUPNO = uint16_t(k.fromGroup);
        r.NAME = QString::fromLatin1(k.fromName);
        t.setFrom(GROUP_KEY);
        r.GROUPNO = uint16_t(k.toGroup);
        r.NAME = QString::fromLatin1(k.toName);
        t.setLimit();
        QStringList got;
        while (t.next())
            got << r.NAME;
        EXPECT_EQ(got.join(QLatin1Char(',')), QString::fromLatin1(k.expected)) << k.expected;
        EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_AVAILABLE);
    }

    // Backwards from the end of a range, deleting as it goes.
    r.GROUPNO = 2;
    r.NAME = QString();
    t.setFrom(GROUP_KEY);
    r.NAME = QStringLiteral("zzz");
    t.setLimit();
    QStringList back;
    while (t.previous()) {
        back << r.NAME;
        ASSERT_TRUE(t.remove());
    }
    EXPECT_EQ(back.join(QLatin1Char(',')), QStringLiteral("eel2,Dog2,cat2,Bee2,ant2"));
    EXPECT_EQ(t.records(), 10);
}

// Counts the statements run on a connection.
int traceStatement(unsigned, void *count, void *, void *)
{
    ++*static_cast<int *>(count);
    return 0;
}

TEST_F(StorageTest, AReadEndsWithTheShortBatchThatShowsItsEnd)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    for (int id = 1; id <= 20; ++id)
        ASSERT_TRUE(addItem(t, r, id, QStringLiteral("n%1").arg(id, 2, 10, QLatin1Char('0')), id <= 10 ? 1 : 2));
    int statements = 0;
    sqlite3_trace_v2(c.db(), SQLITE_TRACE_STMT, traceStatement, &statements);

    struct Case {
        const char *name;
        bool bounded;
        int rows;
        int statements; // one per batch; none after the short one
    } cases[] = {{"a bounded range", true, 10, 1}, {"the whole order", false, 20, 2}};
    for (const Case &k : cases) {
        statements = 0;
        r = ItemRecord();
        r.GROUPNO = 1;
        t.setFrom(GROUP_KEY);
        if (k.bounded) {
            r.NAME = QStringLiteral("zz");
            t.setLimit();
        } else {
            t.set(GROUP_KEY);
        }
        int rows = 0;
        while (t.next())
            ++rows;
        EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_AVAILABLE) << k.name;
        EXPECT_FALSE(t.next()) << k.name;
        EXPECT_EQ(rows, k.rows) << k.name;
        EXPECT_EQ(statements, k.statements) << k.name;
    }

    // A write restarts reading where it was: a row added after the end is read next.
    ASSERT_TRUE(addItem(t, r, 21, QStringLiteral("n21"), 2));
    ASSERT_TRUE(t.next());
    EXPECT_EQ(r.ID, 21);
    // So does a turn: backwards from the last row read.
    ASSERT_TRUE(t.previous());
    EXPECT_EQ(r.ID, 20);
    sqlite3_trace_v2(c.db(), 0, nullptr, nullptr);
}

TEST_F(StorageTest, OutOfRangeDecimalIsRefused)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    EXPECT_FALSE(addItem(t, r, 1, QStringLiteral("big"), 0, *Decimal::parse(u"10000")));
    EXPECT_EQ(c.errorCode(), ERR_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(t.records(), 0);
    EXPECT_TRUE(addItem(t, r, 1, QStringLiteral("max"), 0, *Decimal::parse(u"-9999.999")));
    ASSERT_TRUE(t.get(ID_KEY));
    EXPECT_EQ(Decimal(r.AMOUNT).toString(3), QStringLiteral("-9999.999"));
}

TEST_F(StorageTest, ExclusiveOpenIsSeenByOtherContexts)
{
    TwoContexts two;
    auto &[a, b, ra, rb, ta, tb] = two;
    ASSERT_TRUE(ta.open(OpenMode::Share));
    EXPECT_FALSE(tb.open(OpenMode::Exclusive));
    EXPECT_EQ(b.errorCode(), ERR_ALREADY_OPEN);
    EXPECT_TRUE(tb.open(OpenMode::Share));
    tb.close();
    ta.close();
    ASSERT_TRUE(ta.open(OpenMode::Exclusive));
    EXPECT_FALSE(tb.open(OpenMode::Share));
    EXPECT_EQ(b.errorCode(), ERR_ALREADY_OPEN);
    EXPECT_FALSE(ta.open());
    EXPECT_EQ(a.errorCode(), ERR_ALREADY_OPEN);
    ta.close();
    EXPECT_TRUE(tb.open(OpenMode::Exclusive));
}

TEST_F(StorageTest, TransactionOverTwoFilesIsAtomic)
{
    TablePair pair;
    auto &[c, r1, r2, first, second] = pair;
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(addItem(first, r1, 1, QStringLiteral("kept")));

    ASSERT_TRUE(c.logout(1, {&first, &second}));
    ASSERT_TRUE(addItem(first, r1, 2, QStringLiteral("gone")));
    ASSERT_TRUE(addItem(second, r2, 1, QStringLiteral("gone")));
    r1.ID = 1;
    ASSERT_TRUE(first.get(ID_KEY));
    ASSERT_TRUE(first.remove());
    ASSERT_TRUE(c.rollback());
    EXPECT_EQ(first.records(), 1);
    EXPECT_EQ(second.records(), 0);
    r1.ID = 1;
    EXPECT_TRUE(first.get(ID_KEY));

    ASSERT_TRUE(c.logout(1, {&first, &second}));
    ASSERT_TRUE(addItem(first, r1, 2, QStringLiteral("new")));
    ASSERT_TRUE(addItem(second, r2, 1, QStringLiteral("new")));
    ASSERT_TRUE(c.commit());
    EXPECT_EQ(first.records(), 2);
    EXPECT_EQ(second.records(), 1);
    // Only the table files remain in the folder between operations.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("FIRST.tps"), QStringLiteral("SECOND.tps")}));

    // A table that is not open cannot take part.
    Table closed(c, itemDef(), &r1);
    EXPECT_FALSE(c.logout(1, {&first, &closed}));
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_OPEN);
}

TEST_F(StorageTest, TransactionTimesOutOnAFileLockedElsewhere)
{
    TwoContexts two;
    ASSERT_TRUE(two.open());
    auto &[a, b, ra, rb, ta, tb] = two;
    ASSERT_TRUE(a.logout(1, {&ta}));
    EXPECT_FALSE(b.logout(0, {&tb}));
    EXPECT_EQ(b.errorCode(), ERR_FILE_LOCKED);
    ASSERT_TRUE(a.commit());
    EXPECT_TRUE(b.logout(0, {&tb}));
    EXPECT_TRUE(b.commit());
}

TEST_F(StorageTest, MemoryDriverWorksThroughTheSameInterface)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    t.setDriver(Driver::Memory);
    ASSERT_TRUE(t.open());
    ASSERT_TRUE(addItem(t, r, 2, QStringLiteral("b")));
    ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("a")));
    EXPECT_FALSE(addItem(t, r, 3, QStringLiteral("A")));
    t.set(ID_KEY);
    ASSERT_TRUE(t.next());
    EXPECT_EQ(r.NAME.str(), QStringLiteral("a"));
    ASSERT_TRUE(t.empty());
    EXPECT_EQ(t.records(), 0);
    t.close();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Another context's memory table is its own.
    Connection other;
    Table t2(other, itemDef(), &r);
    t2.setDriver(Driver::Memory);
    ASSERT_TRUE(t.open());
    ASSERT_TRUE(t2.open());
    ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("mine")));
    EXPECT_EQ(t2.records(), 0);
}

TEST_F(StorageTest, PutAndDeleteNeedACurrentRecord)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    EXPECT_FALSE(t.put());
    EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_AVAILABLE);
    ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("a")));
    ASSERT_TRUE(addItem(t, r, 2, QStringLiteral("b")));
    r.NAME = QStringLiteral("A");
    EXPECT_FALSE(t.put()); // record 2 renamed to a name record 1 holds
    EXPECT_EQ(c.errorCode(), ERR_DUPLICATE_KEY);
    ASSERT_TRUE(t.remove());
    EXPECT_FALSE(t.remove());
    EXPECT_EQ(t.records(), 1);
    t.close();
    EXPECT_FALSE(t.next());
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_OPEN);
}

// A queue row with an array field and a reference to another queue.
using Scores = int16_t[3];
#define SCORE_FIELDS(F)                               \
    F(NAME, Str<6>, "Name", "@s6", "")                \
    F(SCORES, Scores, "Scores", "@n6", "")            \
    F(AMOUNT, Amount, "Amount", "@n-10.3", "")        \
    F(CHILDREN, QueueRef, "Children", "@n6", "")
VSK_QUEUE(ScoreRow, "SC", SCORE_FIELDS)

TEST(Queue, ArraysWholeTextAndReferences)
{
    Queue<ScoreRow> children;
    children.rec.NAME = QStringLiteral("kid");
    children.add();
    children.add();

    Queue<ScoreRow> q;
    RecordRef rec = q.current();
    ASSERT_EQ(rec.fieldCount(), 4);
    EXPECT_EQ(rec.name(1), QStringLiteral("SC:Scores"));
    EXPECT_EQ(rec.field(1).dims, 3);
    EXPECT_TRUE(rec.setText(1, QStringLiteral("-7"), 2));
    EXPECT_FALSE(rec.setText(1, QStringLiteral("1"), 3)); // no fourth element
    EXPECT_EQ(q.rec.SCORES[2], -7);
    q.rec.NAME = QStringLiteral("ann");
    q.rec.AMOUNT = Decimal(1250, 3);
    q.rec.CHILDREN.queue = &children;
    EXPECT_EQ(rec.text(3), QStringLiteral("2"));
    EXPECT_EQ(rec.queueRef(3), &children);
    EXPECT_FALSE(rec.setText(3, QStringLiteral("5")));

    // The whole text: strings padded, numbers right-aligned in their type's width; a queue
    // reference is no part of it. It reads back into the same values.
    const QString whole = rec.wholeText();
    EXPECT_EQ(whole, QStringLiteral("ann        0     0    -7    1.250"));
    q.add();
    q.clearBuffer();
    EXPECT_EQ(q.rec.SCORES[2], 0);
    EXPECT_EQ(q.rec.CHILDREN.queue, nullptr);
    q.current().setWholeText(whole);
    EXPECT_EQ(q.rec.NAME.str(), QStringLiteral("ann"));
    EXPECT_EQ(q.rec.SCORES[2], -7);
    EXPECT_EQ(q.rec.AMOUNT.toString(), QStringLiteral("1.250"));

    q.get(0);
    EXPECT_EQ(q.rec.CHILDREN.queue, &children);
    q.rec.NAME = QStringLiteral("bob");
    q.insert(0);
    EXPECT_EQ(q[0].NAME.str(), QStringLiteral("bob"));
    q.remove(0);
    EXPECT_EQ(q.count(), 1);
    q.free();
    EXPECT_TRUE(q.isEmpty());
}

// A table file of no bytes is named as damaged, with the way out, never as another program's
// file; it is left as it is.
TEST_F(StorageTest, AnEmptyTableFileIsNamedDamaged)
{
    Connection c;
    ItemRecord r;
    QFile empty(QStringLiteral("ITEMS.tps"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    Table t(c, itemDef(), &r);
    t.setName(QStringLiteral("ITEMS"));
    EXPECT_FALSE(t.open());
    const QString text = c.fileErrorText();
    EXPECT_TRUE(text.contains(QStringLiteral("empty (0 bytes)")) && text.contains(QStringLiteral("restore a backup")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Not a table file of this program"))) << text.toStdString();
    EXPECT_EQ(QFileInfo(QStringLiteral("ITEMS.tps")).size(), 0);
}

// The tables of a data set are made at their first open while the set is new; one lost from a
// set whose other files hold records is a loss to tell, never an empty table in its place.
TEST_F(StorageTest, AMissingTableOfADataSetHoldingRecordsIsNotMadeAnew)
{
    Connection c;
    ItemRecord r;
    auto setTable = [](const char *label) {
        TableDef d = makeItemDef();
        d.label = QString::fromLatin1(label);
        d.mixedLabel = d.label;
        d.setMates = QStringList{QStringLiteral("PLACES"), QStringLiteral("READINGS")};
        return d;
    };
    const TableDef placesDef = setTable("PLACES");
    const TableDef readingsDef = setTable("READINGS");
    Table places(c, placesDef, &r);
    places.setName(QStringLiteral("PLACES"));
    Table readings(c, readingsDef, &r);
    readings.setName(QStringLiteral("READINGS"));

    // A new set, in any order; an empty file of the set does not make it an old one.
    ASSERT_TRUE(readings.open()) << c.fileErrorText().toStdString();
    readings.close();
    ASSERT_TRUE(QFile::remove(QStringLiteral("READINGS.tps")));
    ASSERT_TRUE(places.open()) << c.fileErrorText().toStdString();
    places.close();
    ASSERT_TRUE(readings.open()) << c.fileErrorText().toStdString();
    ASSERT_TRUE(addItem(readings, r, 1, QStringLiteral("12 mm")));
    readings.close();

    // Places lost while the readings hold a record: refused, naming both files and the way out.
    ASSERT_TRUE(QFile::remove(QStringLiteral("PLACES.tps")));
    EXPECT_FALSE(places.open());
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_FOUND);
    const QString text = c.fileErrorText();
    EXPECT_TRUE(text.contains(QStringLiteral("PLACES.tps is missing"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("READINGS.tps holds records"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("restore a backup"))) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("PLACES.tps")));

    // A file of the set that cannot be shown to hold nothing (another table in it) counts too.
    ASSERT_TRUE(QFile::copy(QStringLiteral("READINGS.tps"), QStringLiteral("kept.tps")));
    ASSERT_TRUE(QFile::remove(QStringLiteral("READINGS.tps")));
    {
        Table other(c, itemDef(), &r);
        other.setName(QStringLiteral("READINGS"));
        ASSERT_TRUE(other.open());
        other.close();
    }
    EXPECT_FALSE(places.open());
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_FOUND);

    // The next step: the readings put back and emptied, the set holds nothing and is new again.
    ASSERT_TRUE(QFile::remove(QStringLiteral("READINGS.tps")));
    ASSERT_TRUE(QFile::rename(QStringLiteral("kept.tps"), QStringLiteral("READINGS.tps")));
    ASSERT_TRUE(readings.open()) << c.fileErrorText().toStdString();
    EXPECT_EQ(readings.records(), 1);
    ASSERT_TRUE(readings.empty());
    readings.close();
    EXPECT_TRUE(places.open()) << c.fileErrorText().toStdString();
    places.close();
}

TEST_F(StorageTest, SeveralTablesShareOneFileAndDropRemovesOne)
{
    Connection c;
    ItemRecord r;
    TableDef second = makeItemDef();
    second.label = QStringLiteral("SECOND");
    second.fileMates = QStringList{QStringLiteral("ITEMS")};
    Table first(c, itemDef(), &r);
    first.setName(QStringLiteral("both"));
    Table other(c, second, &r);
    other.setName(QStringLiteral("both"));
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(addItem(first, r, 1, QStringLiteral("in first")));
    ASSERT_TRUE(addItem(other, r, 1, QStringLiteral("in second")));
    EXPECT_EQ(first.records(), 1);
    EXPECT_FALSE(first.drop()); // open tables are not removed
    first.close();
    other.close();

    // Without creating, a table the file does not hold and a missing file are error 2.
    TableDef thirdDef = makeItemDef();
    thirdDef.label = QStringLiteral("THIRD");
    Table third(c, thirdDef, &r);
    third.setName(QStringLiteral("both"));
    third.setCreate(false);
    EXPECT_FALSE(third.open());
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_FOUND);
    third.setName(QStringLiteral("nothere"));
    EXPECT_FALSE(third.open());
    EXPECT_EQ(c.errorCode(), ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nothere.tps"))));

    ASSERT_TRUE(first.drop()) << c.fileErrorText().toStdString();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("both.tps"))));
    first.setCreate(false);
    EXPECT_FALSE(first.open());
    ASSERT_TRUE(other.open());
    EXPECT_EQ(other.records(), 1);
    other.close();
    ASSERT_TRUE(other.drop());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("both.tps")))); // nothing left in it

    // A file that is not ours is never removed.
    QFile foreign(dir.filePath(QStringLiteral("foreign.tps")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a table file");
    foreign.close();
    first.setName(QStringLiteral("foreign"));
    EXPECT_FALSE(first.drop());
    EXPECT_TRUE(QFile::exists(foreign.fileName()));
}

TEST_F(StorageTest, OneFileTransactionLeavesOtherFilesFreeAndWritesNoSuperJournal)
{
    Connection a, b;
    ItemRecord ra1, ra2, rb;
    Table firstA(a, itemDef(), &ra1);
    Table secondA(a, itemDef(), &ra2);
    Table secondB(b, itemDef(), &rb);
    firstA.setName(QStringLiteral("FIRST"));
    secondA.setName(QStringLiteral("SECOND"));
    secondB.setName(QStringLiteral("SECOND"));
    ASSERT_TRUE(firstA.open());
    ASSERT_TRUE(secondA.open());
    ASSERT_TRUE(secondB.open());
    ASSERT_TRUE(a.logout(0, {&firstA}));
    // The other file is free for another writer while this transaction runs.
    ASSERT_TRUE(b.logout(0, {&secondB}));
    ASSERT_TRUE(addItem(secondB, rb, 1, QStringLiteral("other")));
    ASSERT_TRUE(b.commit());
    ASSERT_TRUE(addItem(firstA, ra1, 1, QStringLiteral("one")));
    ASSERT_TRUE(a.commit());
    // The named file is locked for the transaction's length.
    ASSERT_TRUE(a.logout(0, {&secondA}));
    EXPECT_FALSE(b.logout(0, {&secondB}));
    EXPECT_EQ(b.errorCode(), ERR_FILE_LOCKED);
    ASSERT_TRUE(a.rollback());
    EXPECT_EQ(firstA.records(), 1);
    EXPECT_EQ(secondA.records(), 1);
    EXPECT_FALSE(QFileInfo(a.mainPath()).absolutePath() == QDir(dir.path()).absolutePath());
}

TEST_F(StorageTest, WriteAheadLoggingIsSetBackOrRefused)
{
    {
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        ASSERT_TRUE(t.open());
        ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("kept")));
    }
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("ITEMS.tps")));
    auto journalMode = [](sqlite3 *db) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        QString mode;
        if (sqlite3_step(st) == SQLITE_ROW)
            mode = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return mode;
    };
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &other), SQLITE_OK);
    ASSERT_EQ(journalMode(other), QStringLiteral("delete"));
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(journalMode(other), QStringLiteral("wal"));
    // While another program reads it in write-ahead mode, the file is refused.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM ITEMS", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        EXPECT_FALSE(t.open());
        EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Alone, it is set back to the rollback journal and used.
    {
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        ASSERT_TRUE(t.open());
        EXPECT_EQ(t.records(), 1);
    }
    ASSERT_EQ(sqlite3_open(path.constData(), &other), SQLITE_OK);
    EXPECT_EQ(journalMode(other), QStringLiteral("delete"));
    sqlite3_close(other);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ITEMS.tps")});
}

TEST_F(StorageTest, ExclusiveOpenFollowsTheFileWhicheverPathLeadsToIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
    TwoContexts two;
    auto &[a, b, ra, rb, ta, tb] = two;
    ta.setName(dir.filePath(QStringLiteral("real/ITEMS")));
    tb.setName(dir.filePath(QStringLiteral("link/ITEMS")));
    ASSERT_TRUE(ta.open(OpenMode::Exclusive));
    EXPECT_FALSE(tb.open(OpenMode::Share));
    EXPECT_EQ(b.errorCode(), ERR_ALREADY_OPEN);
    ta.close();
    ASSERT_TRUE(tb.open(OpenMode::Share));
    EXPECT_FALSE(ta.open(OpenMode::Exclusive));
    EXPECT_EQ(a.errorCode(), ERR_ALREADY_OPEN);
    tb.close();
    // The lock lies on the table file: nothing else is made beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ITEMS.tps")});
}

// A table file with a second name in another folder: a save cut short under one name leaves
// its journal under that name only, so the file is read half written under the other. Refused
// under every name until one name is left.
TEST_F(StorageTest, ATableFileWithASecondNameIsRefusedUnderEither)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    Connection c;
    ItemRecord r;
    {
        Table t(c, itemDef(), &r);
        ASSERT_TRUE(t.open());
        ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("one")));
    }
    const QString original = dir.filePath(QStringLiteral("ITEMS.tps"));
    const QString second = dir.filePath(QStringLiteral("other/ITEMS.tps"));
    ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(second).constData()), 0);
    for (const QString &path : {original, second}) {
        Table t(c, itemDef(), &r);
        t.setName(path);
        EXPECT_FALSE(t.open()) << path.toStdString();
        EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED);
        EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("hard link"))) << c.fileErrorText().toStdString();
        EXPECT_EQ(readTableSignature(path, itemDef().label).errorCode, ERR_ACCESS_DENIED);
        EXPECT_FALSE(t.drop());
        EXPECT_TRUE(QFile::exists(path));
    }
    ASSERT_TRUE(QFile::remove(second));
    Table t(c, itemDef(), &r);
    ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
    EXPECT_EQ(t.records(), 1);
}

// A symbolic link planted under a table's name is never followed: not by the open, not by its
// lock (which would otherwise create the file it points to), not by a signature read.
TEST_F(StorageTest, APlantedSymbolicLinkIsNeverFollowed)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString name = dir.filePath(QStringLiteral("ITEMS.tps"));
    const QString absent = dir.filePath(QStringLiteral("elsewhere/absent.tps"));
    const QString present = dir.filePath(QStringLiteral("elsewhere/present.tps"));
    Connection c;
    ItemRecord r;
    {
        Table t(c, itemDef(), &r);
        t.setName(present);
        ASSERT_TRUE(t.open());
        ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("one")));
    }
    QFile f(present);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    for (const QString &target : {absent, present}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(target, name));
        FileOpenLock lock;
        EXPECT_FALSE(lock.acquire(name, false));
        EXPECT_FALSE(lock.acquire(name, true));
        Table t(c, itemDef(), &r);
        EXPECT_FALSE(t.open());
        EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED);
        EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("symbolic link"))) << c.fileErrorText().toStdString();
        EXPECT_EQ(readTableSignature(name, itemDef().label).errorCode, ERR_ACCESS_DENIED);
        EXPECT_TRUE(QFileInfo(name).isSymLink());
    }
    EXPECT_FALSE(QFile::exists(absent));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(StorageTest, ReleasingAnOpenLockKeepsTheFileLocksOfOtherContexts)
{
    TwoContexts two;
    ASSERT_TRUE(two.open());
    auto &[a, b, ra, rb, ta, tb] = two;
    ASSERT_TRUE(b.logout(0, {&tb}));
    ASSERT_TRUE(addItem(tb, rb, 1, QStringLiteral("pending")));
    ta.close();
    // Another program still finds the file locked by the open transaction. (A fresh program: a
    // forked copy would share this one's knowledge of SQLite's locks.)
    const QByteArray path = QFile::encodeName(tb.openPath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/proc/self/exe", "test_storage", "--is-write-locked", path.constData(), static_cast<char *>(nullptr));
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    EXPECT_TRUE(b.commit());
}

TEST_F(StorageTest, NextNumberIsHighestPlusOneAndNeverWraps)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    const int id = itemDef().fieldIndex(QStringLiteral("ID"));
    const int group = itemDef().fieldIndex(QStringLiteral("GROUPNO"));
    qint64 n = 0;
    ASSERT_TRUE(t.nextNumber(id, &n));
    EXPECT_EQ(n, 1);
    ASSERT_TRUE(addItem(t, r, 41, QStringLiteral("a"), 65534));
    ASSERT_TRUE(t.nextNumber(id, &n));
    EXPECT_EQ(n, 42);
    ASSERT_TRUE(t.nextNumber(group, &n));
    EXPECT_EQ(n, 65535);
    ASSERT_TRUE(addItem(t, r, std::numeric_limits<int32_t>::max(), QStringLiteral("b"), 65535));
    for (const int field : {id, group}) {
        n = 7;
        EXPECT_FALSE(t.nextNumber(field, &n));
        EXPECT_EQ(c.errorCode(), ERR_AUTO_NUMBER_RANGE);
        EXPECT_EQ(n, 7);
    }
}

// Work over a whole table in steps: the rows by group and then by position, whatever the chunk
// size (a chunk may end inside a run of equal groups), each once; and a column written by
// position between the chunks.
TEST_F(StorageTest, AWalkGoesByOrderThenPositionChunkByChunkAndWritesByPosition)
{
    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    // Ids by position: groups 2, 1, 2, 1, 2, 0 (the first gone again, so positions have a gap).
    const int groups[] = {0, 2, 1, 2, 1, 2, 0};
    for (int i = 0; i < int(std::size(groups)); ++i)
        ASSERT_TRUE(addItem(t, r, i + 1, QStringLiteral("n%1").arg(i + 1), groups[i]));
    ASSERT_TRUE(t.getPosition(1));
    ASSERT_TRUE(t.remove());
    const std::vector<int> wanted = {7, 3, 5, 2, 4, 6}; // ids: group, then position
    const QString group = inQuotes(QStringLiteral("GROUPNO"));
    const QString id = inQuotes(QStringLiteral("ID"));
    for (const int limit : {1, 2, 4, 6, 100}) {
        SCOPED_TRACE(limit);
        PositionWalk walk(c, t.sqlName(), {group}, {id});
        std::vector<int> ids;
        std::vector<PositionWalk::Row> rows;
        int chunks = 0;
        do {
            ASSERT_TRUE(walk.next(limit, &rows)) << walk.result();
            ++chunks;
            for (const PositionWalk::Row &row : rows) {
                ASSERT_EQ(row.values.size(), 2u);
                ids.push_back(int(row.values[0]));
                ASSERT_TRUE(t.getPosition(row.position));
                EXPECT_EQ(r.ID, row.values[0]);
                EXPECT_EQ(r.GROUPNO, row.values[1]);
            }
        } while (int(rows.size()) == limit);
        EXPECT_EQ(ids, wanted);
        EXPECT_EQ(chunks, int(wanted.size()) / limit + 1);
        // Once more from the start.
        walk.restart();
        ASSERT_TRUE(walk.next(1, &rows));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].values[0], 7);
    }

    // Each row's amount set by its position as the walk goes, a chunk at a time.
    PositionWalk walk(c, t.sqlName(), {group}, {id});
    std::vector<PositionWalk::Row> rows;
    qint64 n = 0;
    do {
        ASSERT_TRUE(walk.next(2, &rows));
        PositionWrite put(c, t.sqlName(), inQuotes(QStringLiteral("AMOUNT")));
        ASSERT_TRUE(put.ok()) << put.result();
        for (const PositionWalk::Row &row : rows)
            ASSERT_TRUE(put.put(row.position, ++n * 1000)) << put.result(); // stored in thousandths
    } while (rows.size() == 2u);
    EXPECT_EQ(n, 6);
    for (size_t i = 0; i < wanted.size(); ++i) {
        r.ID = wanted[i];
        ASSERT_TRUE(t.get(ID_KEY));
        EXPECT_EQ(r.AMOUNT.raw, (qint64(i) + 1) * 1000) << wanted[i];
    }

    // A table or a column that is not there: SQLite's reason.
    PositionWalk missing(c, QStringLiteral("\"nowhere\""), {group}, {id});
    EXPECT_FALSE(missing.next(10, &rows));
    EXPECT_EQ(sqlResult(missing.result()), SqlResult::Error);
    EXPECT_TRUE(rows.empty());
    PositionWrite wrong(c, t.sqlName(), inQuotes(QStringLiteral("NOSUCH")));
    EXPECT_FALSE(wrong.ok());
    EXPECT_FALSE(wrong.put(2, 1));
    EXPECT_EQ(sqlResult(wrong.result()), SqlResult::Error);
}

// More rows with equal key values than one batch of reading holds: the reading goes on after
// the last row handed out by its position, so each row comes exactly once, both ways and within
// a bounded range.
TEST_F(StorageTest, RowsWithEqualKeyValuesComeEachExactlyOnce)
{
    static const TableDef def = makeItemDef(true);
    const int amountKey = def.keyIndex(QStringLiteral("AMOUNTKEY"));
    ItemTable itemTable(def);
    auto &[c, r, t] = itemTable;
    ASSERT_TRUE(t.open());
    constexpr int kRows = 600;
    ASSERT_TRUE(c.logout(1, {&t}));
    for (int i = 1; i <= kRows; ++i)
        ASSERT_TRUE(addItem(t, r, i, QStringLiteral("n%1").arg(i), 0, Decimal(i <= 20 ? 1 : (i <= 580 ? 5 : 9))));
    ASSERT_TRUE(c.commit());
    auto readAll = [&](bool forward, int expected) {
        std::vector<int> seen;
        while (forward ? t.next() : t.previous())
            seen.push_back(r.ID);
        std::vector<int> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a row came twice";
        EXPECT_EQ(int(seen.size()), expected);
    };
    for (const bool forward : {true, false}) {
        t.set(amountKey);
        readAll(forward, kRows);
        // Only the rows of amount 5, from their first to their last.
        r = ItemRecord();
        r.AMOUNT = Decimal(5);
        t.setFrom(amountKey);
        r.AMOUNT = Decimal(5);
        t.setLimit();
        readAll(forward, 560);
    }
}

TEST_F(StorageTest, AFileOfAnotherTableIsRefusedAndNeverExtended)
{
    Connection c;
    ItemRecord r;
    {
        Table items(c, itemDef(), &r);
        ASSERT_TRUE(items.open());
        ASSERT_TRUE(addItem(items, r, 1, QStringLiteral("kept")));
    }
    // The file of one table under the name of another.
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("ITEMS.tps")), dir.filePath(QStringLiteral("OTHER.tps"))));
    TableDef otherDef = makeItemDef();
    otherDef.label = QStringLiteral("OTHER");
    Table other(c, otherDef, &r);
    EXPECT_FALSE(other.open());
    EXPECT_EQ(c.errorCode(), ERR_INVALID_RECORD_DECLARATION);
    EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("ITEMS"))) << c.fileErrorText().toStdString();
    EXPECT_EQ(readTableSignature(dir.filePath(QStringLiteral("OTHER.tps")), QStringLiteral("OTHER")).labels,
              QStringList{QStringLiteral("ITEMS")});
}

// A restore killed halfway through its renames: the next program to open a table there puts
// the live files back first, and removes the work folder and the journal.
TEST_F(StorageTest, ASwapCutShortIsUndoneBeforeATableOpens)
{
    // Made in another folder: a program looks at a folder's leftovers once, at its first open there.
    const QDir data(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(QDir().mkpath(data.path()));
    {
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        ASSERT_TRUE(t.open());
        ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("live")));
    }
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("ITEMS.tps")), data.filePath(QStringLiteral("ITEMS.tps"))));
    const pid_t dead = endedProcess();
    const QString work = data.filePath(workPrefixOf(dead, QStringLiteral("VeskBack")) + QStringLiteral("aside"));
    const QString staging = data.filePath(workPrefixOf(dead, QStringLiteral("VeskBack")) + QStringLiteral("staged"));
    ASSERT_TRUE(QDir().mkpath(work));
    ASSERT_TRUE(QDir().mkpath(staging));
    const QString live = data.filePath(QStringLiteral("ITEMS.tps"));
    ASSERT_TRUE(QFile::copy(live, staging + QStringLiteral("/ITEMS.tps")));
    QFile journal(data.filePath(workPrefixOf(dead, QStringLiteral("VeskSwap")) + QStringLiteral("journal")));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(QFile::encodeName(live + QLatin1Char('\t') + work + QStringLiteral("/ITEMS.tps\n")));
    journal.write(QFile::encodeName(staging + QStringLiteral("/ITEMS.tps\t") + live + QLatin1Char('\n')));
    journal.close();
    ASSERT_TRUE(QFile::rename(live, work + QStringLiteral("/ITEMS.tps"))); // the first rename was done

    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    t.setCreate(false);
    t.setName(live);
    ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
    EXPECT_EQ(t.records(), 1);
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("ITEMS.tps")});
}

// What killed programs leave beside the tables goes at the next open in the folder: a journal
// SQLite would no longer roll back (empty, or its header cleared) and the copy a killed import was
// making; a running import's copy stays, and the table keeps its rows.
TEST_F(StorageTest, TheNextOpenRemovesColdJournalsAndAKilledImportsCopy)
{
    // Made in another folder: a program looks at a folder's leftovers once, at its first open there.
    const QDir made(dir.filePath(QStringLiteral("made")));
    const QDir data(dir.filePath(QStringLiteral("left behind")));
    ASSERT_TRUE(QDir().mkpath(made.path()));
    ASSERT_TRUE(QDir().mkpath(data.path()));
    const QString live = data.filePath(QStringLiteral("ITEMS.tps"));
    for (const QString &label : {QStringLiteral("ITEMS"), QStringLiteral("OTHER")}) {
        {
            Connection c;
            ItemRecord r;
            TableDef def = makeItemDef();
            def.label = label;
            Table t(c, def, &r);
            t.setName(made.filePath(label));
            ASSERT_TRUE(t.open());
            ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("kept")));
        }
        ASSERT_TRUE(QFile::rename(made.filePath(label + QStringLiteral(".tps")), data.filePath(label + QStringLiteral(".tps"))));
    }
    QFile(live + QStringLiteral("-journal")).open(QIODevice::WriteOnly);
    {
        QFile cleared(data.filePath(QStringLiteral("OTHER.tps-journal")));
        ASSERT_TRUE(cleared.open(QIODevice::WriteOnly));
        cleared.write(QByteArray(4096, '\0'));
    }
    const QString killed = data.filePath(workPrefixOf(endedProcess(), QStringLiteral("VeskImport")) + QStringLiteral("a1B2c3.part"));
    const QString running = data.filePath(workPrefix(QStringLiteral("VeskImport")) + QStringLiteral("d4E5f6.part"));
    for (const QString &part : {killed, running})
        QFile(part).open(QIODevice::WriteOnly);

    ItemTable itemTable;
    auto &[c, r, t] = itemTable;
    t.setName(live);
    ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
    EXPECT_EQ(t.records(), 1);
    t.close();
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QFileInfo(running).fileName(), QStringLiteral("ITEMS.tps"), QStringLiteral("OTHER.tps")}));
}

// A swap of a dead process that cannot be undone (a file made in the place of one that is aside,
// a rename that fails) keeps its journal and its work folder, and refuses every open in the
// folder with the reason, creating no table in the place of one that is aside.
TEST_F(StorageTest, ASwapThatCannotBeUndoneKeepsItsJournalAndRefusesToOpen)
{
    struct Case {
        const char *name;
        bool fileInTheWay; // else the folder the file came from is gone, so its rename back fails
        const char *reason;
    } cases[] = {{"file in the way", true, "not as it left them"}, {"rename fails", false, "Cannot rename"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QDir data(dir.filePath(QString::fromLatin1(k.name)));
        ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("sub"))));
        const pid_t dead = endedProcess();
        const QString work = data.filePath(workPrefixOf(dead, QStringLiteral("VeskBack")) + QStringLiteral("aside"));
        ASSERT_TRUE(QDir().mkpath(work));
        // ITEMS was put aside, and "sub/Tolma.Ini" (its folder is removed below).
        const QString live = data.filePath(QStringLiteral("ITEMS.tps"));
        const QString settings = data.filePath(QStringLiteral("sub/Tolma.Ini"));
        {
            ItemTable itemTable;
            auto &[c, r, t] = itemTable;
            t.setName(work + QStringLiteral("/ITEMS.tps"));
            ASSERT_TRUE(t.open());
            ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("aside")));
        }
        QFile(work + QStringLiteral("/Tolma.Ini")).open(QIODevice::WriteOnly);
        const QString journal = data.filePath(workPrefixOf(dead, QStringLiteral("VeskSwap")) + QStringLiteral("journal"));
        QFile j(journal);
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(QFile::encodeName(live + QLatin1Char('\t') + work + QStringLiteral("/ITEMS.tps\n")));
        j.write(QFile::encodeName(settings + QLatin1Char('\t') + work + QStringLiteral("/Tolma.Ini\n")));
        j.close();
        if (k.fileInTheWay)
            QFile(live).open(QIODevice::WriteOnly);
        else
            ASSERT_TRUE(QDir(data.filePath(QStringLiteral("sub"))).removeRecursively());
        const QStringList before = data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);

        for (const char *label : {"ITEMS", "OTHER"}) {
            Connection c;
            ItemRecord r;
            TableDef def = makeItemDef();
            def.label = QString::fromLatin1(label);
            Table t(c, def, &r);
            t.setName(data.filePath(def.label));
            EXPECT_FALSE(t.open()) << label;
            EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED) << label;
            EXPECT_TRUE(c.fileErrorText().contains(QLatin1String(k.reason))) << c.fileErrorText().toStdString();
        }
        EXPECT_FALSE(recoverInterruptedWork(data.path()));
        EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), before);
        EXPECT_TRUE(QFileInfo::exists(journal));
        EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/ITEMS.tps")));

        // Once the way is clear, the next open puts the file back and goes on.
        if (k.fileInTheWay)
            ASSERT_TRUE(QFile::remove(live));
        else
            ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("sub"))));
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        t.setName(live);
        ASSERT_TRUE(t.open()) << c.fileErrorText().toStdString();
        EXPECT_EQ(t.records(), 1);
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_FALSE(QFileInfo::exists(work));
    }
}

namespace fulldisk {

bool full = false;
sqlite3_syscall_ptr realWrite = nullptr, realPwrite = nullptr, realPwrite64 = nullptr;

ssize_t write(int fd, const void *b, size_t n)
{
    if (full) {
        errno = ENOSPC;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(realWrite)(fd, b, n);
}
ssize_t pwrite(int fd, const void *b, size_t n, off_t o)
{
    if (full) {
        errno = ENOSPC;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, const void *, size_t, off_t)>(realPwrite)(fd, b, n, o);
}
ssize_t pwrite64(int fd, const void *b, size_t n, off64_t o)
{
    if (full) {
        errno = ENOSPC;
        return -1;
    }
    return reinterpret_cast<ssize_t (*)(int, const void *, size_t, off64_t)>(realPwrite64)(fd, b, n, o);
}

} // namespace fulldisk

// A write on a full disk names the system's reason in the error text that messages show.
TEST_F(StorageTest, AFullDiskNamesItsReason)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    fulldisk::realWrite = vfs->xGetSystemCall(vfs, "write");
    fulldisk::realPwrite = vfs->xGetSystemCall(vfs, "pwrite");
    fulldisk::realPwrite64 = vfs->xGetSystemCall(vfs, "pwrite64");
    ASSERT_NE(fulldisk::realWrite, nullptr);
    vfs->xSetSystemCall(vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(fulldisk::write));
    if (fulldisk::realPwrite)
        vfs->xSetSystemCall(vfs, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(fulldisk::pwrite));
    if (fulldisk::realPwrite64)
        vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(fulldisk::pwrite64));
    {
        ItemTable itemTable;
        auto &[c, r, t] = itemTable;
        ASSERT_TRUE(t.open());
        ASSERT_TRUE(addItem(t, r, 1, QStringLiteral("before")));
        fulldisk::full = true;
        EXPECT_FALSE(addItem(t, r, 2, QStringLiteral("after")));
        fulldisk::full = false;
        EXPECT_EQ(c.errorCode(), ERR_FILE_SYSTEM);
        EXPECT_EQ(c.errorText(), QStringLiteral("File System Error (No space left on device)"));
        // The next error says only its own reason.
        c.setError(ERR_FILE_SYSTEM);
        EXPECT_EQ(c.errorText(), QStringLiteral("File System Error"));
        EXPECT_EQ(t.records(), 1);
    }
    vfs->xSetSystemCall(vfs, nullptr, nullptr); // all back to the system's
}

TEST_F(StorageTest, CommitOverTwoFilesCutShortIsAllOldOrAllNewForTheNextUser)
{
    constexpr int kRows = 120;
    const QString pristine = dir.filePath(QStringLiteral("pristine"));
    ASSERT_TRUE(QDir().mkpath(pristine));
    {
        TablePair pair(pristine);
        auto &[c, r1, r2, first, second] = pair;
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(second.open());
        ASSERT_TRUE(c.logout(1, {&first, &second}));
        for (int i = 1; i <= kRows; ++i) {
            ASSERT_TRUE(addItem(first, r1, i, QStringLiteral("old%1").arg(i)));
            ASSERT_TRUE(addItem(second, r2, i, QStringLiteral("old%1").arg(i)));
        }
        ASSERT_TRUE(c.commit());
    }
    // Each user has a private folder of their own; the next user cannot see the first one's.
    const QByteArray ownHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("next-user"))));

    int crashes = 0;
    int refused = 0;
    bool finished = false;
    for (int n = 1; n < 2000 && !finished; ++n) {
        const QString data = dir.filePath(QStringLiteral("data%1").arg(n));
        const QString firstUser = dir.filePath(QStringLiteral("first-user%1").arg(n));
        ASSERT_TRUE(QDir().mkpath(data));
        for (const QString &f : {QStringLiteral("FIRST.tps"), QStringLiteral("SECOND.tps")})
            ASSERT_TRUE(QFile::copy(pristine + QLatin1Char('/') + f, data + QLatin1Char('/') + f));

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(firstUser));
            int code = 2;
            crash::install();
            {
                TablePair pair(data);
                auto &[c, r1, r2, first, second] = pair;
                if (first.open() && second.open()) {
                    crash::left = n;
                    bool ok = c.logout(1, {&first, &second});
                    for (Table *t : {&first, &second}) {
                        ItemRecord &r = t == &first ? r1 : r2;
                        t->set(ID_KEY);
                        while (ok && t->next()) {
                            r.NAME = QStringLiteral("new%1").arg(r.ID);
                            ok = t->put();
                        }
                    }
                    if (ok && c.commit())
                        code = 0;
                }
            }
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "at change " << n;
            finished = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            ++crashes;
        }
        QDir(firstUser).removeRecursively();

        // The data folder copied as it is, hidden files too, and opened where the super-journal
        // its journals name cannot be found: refused, or all old or all new.
        {
            const QString copy = dir.filePath(QStringLiteral("copy%1").arg(n));
            const QString away = data + QStringLiteral("-away");
            ASSERT_TRUE(QDir().mkpath(copy));
            for (const QString &f : QDir(data).entryList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QFile::copy(data + QLatin1Char('/') + f, copy + QLatin1Char('/') + f));
            ASSERT_TRUE(QDir().rename(data, away));
            {
                TablePair pair(copy);
                auto &[c, r1, r2, first, second] = pair;
                const bool firstOpen = first.open();
                const bool secondOpen = firstOpen && second.open();
                if (!secondOpen) {
                    ++refused;
                    EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED) << "at change " << n;
                    EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("copied"))) << c.fileErrorText().toStdString();
                } else {
                    int fresh[2] = {0, 0};
                    for (Table *t : {&first, &second}) {
                        ItemRecord &r = t == &first ? r1 : r2;
                        t->set(ID_KEY);
                        while (t->next())
                            if (r.NAME.str().startsWith(QLatin1String("new")))
                                ++fresh[t == &first ? 0 : 1];
                    }
                    EXPECT_TRUE((fresh[0] == 0 && fresh[1] == 0) || (fresh[0] == kRows && fresh[1] == kRows))
                        << "the copy after a crash at change " << n << ": " << fresh[0] << " and " << fresh[1]
                        << " rows new";
                }
            }
            ASSERT_TRUE(QDir().rename(away, data));
            QDir(copy).removeRecursively();
        }

        TablePair pair(data);
        auto &[c, r1, r2, first, second] = pair;
        ASSERT_TRUE(first.open()) << c.fileErrorText().toStdString() << " at change " << n;
        ASSERT_TRUE(second.open()) << c.fileErrorText().toStdString() << " at change " << n;
        int fresh[2] = {0, 0};
        for (Table *t : {&first, &second}) {
            ItemRecord &r = t == &first ? r1 : r2;
            int rows = 0;
            t->set(ID_KEY);
            while (t->next()) {
                ++rows;
                if (r.NAME.str().startsWith(QLatin1String("new")))
                    ++fresh[t == &first ? 0 : 1];
            }
            ASSERT_EQ(rows, kRows);
        }
        const bool allOld = fresh[0] == 0 && fresh[1] == 0;
        const bool allNew = fresh[0] == kRows && fresh[1] == kRows;
        ASSERT_TRUE(allOld || allNew) << "after a crash at change " << n << ": " << fresh[0] << " and " << fresh[1]
                                      << " rows new";
        EXPECT_TRUE(allNew || !finished);
        first.close();
        second.close();
        // No scratch file of the dead process is left in the data folder, nor a super-journal
        // that no journal names any more.
        const QDir folder(data);
        EXPECT_TRUE(folder.entryList({QStringLiteral(".vesk-*.tmp")}, QDir::Files | QDir::Hidden).isEmpty()) << "at change " << n;
        for (const QString &super : folder.entryList({QStringLiteral(".vesk-*-mj*")}, QDir::Files | QDir::Hidden)) {
            const QStringList journals = folder.entryList({QStringLiteral("*-journal")}, QDir::Files);
            EXPECT_TRUE(std::any_of(journals.begin(), journals.end(), [&](const QString &j) {
                return superJournalNamedBy(folder.filePath(j)) == folder.filePath(super);
            })) << "at change " << n;
        }
        QDir(data).removeRecursively();
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(crashes, 20);
    EXPECT_GT(refused, 0); // the copy was taken in mid-commit at some of them
    if (ownHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", ownHome);
}

namespace {

// Tables of `rows` items, each named "old<n>", in `folder`.
void makeItemTables(const QString &folder, const QStringList &names, int rows)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ItemTables items(folder, names);
    ASSERT_TRUE(items.open());
    auto &[c, records, tables, all] = items;
    ASSERT_TRUE(c.logout(1, all));
    for (size_t t = 0; t < tables.size(); ++t)
        for (int i = 1; i <= rows; ++i) {
            ItemRecord &r = records[t];
            r = ItemRecord();
            r.ID = i;
            r.NAME = QStringLiteral("old%1").arg(i);
            ASSERT_TRUE(tables[t]->add());
        }
    ASSERT_TRUE(c.commit());
}

// A save renaming every row of the tables, killed while the tables' own pages are written: the
// folder keeps the journals, and for several tables the super-journal beside them.
bool cutShortRename(const QString &folder, const QStringList &names)
{
    return crash::killedInChild([&] {
        ItemTables items(folder, names);
        if (!items.open())
            return;
        auto &[c, records, tables, all] = items;
        bool ok = c.logout(1, all);
        for (size_t t = 0; ok && t < tables.size(); ++t) {
            tables[t]->set(ID_KEY);
            while (ok && tables[t]->next()) {
                records[t].NAME = QStringLiteral("new%1").arg(records[t].ID);
                ok = tables[t]->put();
            }
        }
        crash::tableWritesLeft = 8; // about half of the first table's pages
        if (ok)
            c.commit();
    });
}

// Every file of a folder, hidden ones too, with its content.
QMap<QString, QByteArray> folderContent(const QString &folder)
{
    QMap<QString, QByteArray> content;
    const QDir d(folder);
    for (const QString &name : d.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(d.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            content.insert(name, f.readAll());
    }
    return content;
}

// SQLite's own check of a table file's pages and keys: "ok" when sound.
std::string integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        registerCollations(db);
        sqlite3_stmt *st = nullptr;
        result.clear();
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                result += reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// Opens the table and counts its rows renamed "new"; -1 when the open is refused.
int renamedRows(const QString &path, int *rows = nullptr, Connection *refusal = nullptr)
{
    Connection own;
    Connection &c = refusal ? *refusal : own;
    ItemRecord r;
    Table t(c, itemDef(), &r);
    t.setName(path);
    t.setCreate(false);
    if (!t.open())
        return -1;
    int fresh = 0, all = 0;
    t.set(ID_KEY);
    while (t.next()) {
        ++all;
        if (r.NAME.str().startsWith(QLatin1String("new")))
            ++fresh;
    }
    EXPECT_EQ(c.errorCode(), ERR_RECORD_NOT_AVAILABLE) << c.fileErrorText().toStdString();
    if (rows)
        *rows = all;
    return fresh;
}

} // namespace

// A data folder copied or moved while a save over several of its files was cut short cannot be
// rolled back where it is now: its journals name the super-journal of the old place. Every
// open (the signature read included) refuses it and leaves every byte as it was, instead of
// letting SQLite take the save as done and keep half of it. A save of one file has no
// super-journal: its copy rolls back as before.
TEST_F(StorageTest, AFolderCopiedOrMovedInMidSaveIsRefusedAndLeftAsItWas)
{
    enum class Taken { WithHiddenFiles, VisibleFilesOnly, Moved };
    struct Case {
        const char *what;
        QStringList tables;
        Taken taken;
        bool originalOpenedFirst; // the original rolled back (its super-journal gone) before the copy is opened
        bool refused;
    };
    const QStringList two{QStringLiteral("FIRST"), QStringLiteral("SECOND")};
    const Case cases[] = {
        {"every file copied", two, Taken::WithHiddenFiles, false, true},
        {"every file copied, the original opened since", two, Taken::WithHiddenFiles, true, true},
        {"the visible files copied", two, Taken::VisibleFilesOnly, false, true},
        {"the visible files copied, the original opened since", two, Taken::VisibleFilesOnly, true, true},
        {"the folder moved", two, Taken::Moved, false, true},
        {"a save of one file, its visible files copied", {QStringLiteral("ONLY")}, Taken::VisibleFilesOnly, true, false},
    };
    constexpr int kRows = 600;
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString data = dir.filePath(QStringLiteral("data%1").arg(++n));
        const QString copy = dir.filePath(QStringLiteral("copy%1").arg(n));
        makeItemTables(data, k.tables, kRows);
        ASSERT_TRUE(cutShortRename(data, k.tables));
        const QMap<QString, QByteArray> left = folderContent(data);
        ASSERT_TRUE(left.contains(k.tables[0] + QStringLiteral(".tps-journal")));
        ASSERT_EQ(std::count_if(left.keyBegin(), left.keyEnd(), [](const QString &f) { return f.contains(QLatin1String("-mj")); }),
                  k.tables.size() > 1 ? 1 : 0);

        if (k.taken == Taken::Moved) {
            ASSERT_TRUE(QDir().rename(data, copy));
        } else {
            ASSERT_TRUE(QDir().mkpath(copy));
            for (auto it = left.cbegin(); it != left.cend(); ++it) {
                if (k.taken == Taken::VisibleFilesOnly && it.key().startsWith(QLatin1Char('.')))
                    continue;
                QFile f(copy + QLatin1Char('/') + it.key());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_EQ(f.write(it.value()), it.value().size());
            }
            if (k.originalOpenedFirst) {
                for (const QString &t : k.tables)
                    ASSERT_EQ(renamedRows(data + QLatin1Char('/') + t), 0);
            }
        }
        // A table whose journal does not name the super-journal yet was not written: it rolls
        // back on its own, as a save of one file does. The others are refused, untouched.
        const QMap<QString, QByteArray> copied = folderContent(copy);
        int refused = 0;
        for (const QString &t : k.tables) {
            const QString path = copy + QLatin1Char('/') + t + QStringLiteral(".tps");
            const bool namesSuper = !superJournalNamedBy(path + QStringLiteral("-journal")).isEmpty();
            Connection c;
            int rows = 0;
            const int fresh = renamedRows(path, &rows, &c);
            if (fresh < 0) {
                ++refused;
                EXPECT_TRUE(namesSuper) << t.toStdString();
                EXPECT_EQ(c.errorCode(), ERR_ACCESS_DENIED);
                EXPECT_TRUE(c.fileErrorText().contains(QLatin1String("copied"))) << c.fileErrorText().toStdString();
                const TableFileSignature sig = readTableSignature(path, itemDef().label);
                EXPECT_EQ(sig.errorCode, ERR_ACCESS_DENIED);
                EXPECT_TRUE(sig.errorText.contains(QLatin1String("copied"))) << sig.errorText.toStdString();
                for (const QString &f : {t + QStringLiteral(".tps"), t + QStringLiteral(".tps-journal")})
                    EXPECT_EQ(folderContent(copy).value(f), copied.value(f)) << f.toStdString() << " was changed";
            } else {
                EXPECT_FALSE(namesSuper && k.refused) << t.toStdString() << " opened with " << fresh << " rows new";
                EXPECT_EQ(fresh, 0) << t.toStdString();
                EXPECT_EQ(rows, kRows);
                EXPECT_EQ(integrity(path), "ok") << t.toStdString();
            }
        }
        EXPECT_EQ(refused > 0, k.refused);

        // Where it was made (moved back), the save rolls back whole.
        if (k.taken == Taken::Moved) {
            ASSERT_TRUE(QDir().rename(copy, data));
        }
        for (const QString &t : k.tables) {
            int rows = 0;
            EXPECT_EQ(renamedRows(data + QLatin1Char('/') + t, &rows), 0) << t.toStdString();
            EXPECT_EQ(rows, kRows);
        }
    }
}

// Damaged pages never read as an empty or short table: a count and a read in any order either
// give every row or fail with SQLite's "database disk image is malformed", the file's name and
// the advice to restore a backup; the end of the table is never reported in its place.
TEST_F(StorageTest, DamagedPagesAreAnErrorNeverAnEmptyTable)
{
    constexpr int kRows = 10000;
    const std::pair<const char *, damage::Where> cases[] = {
        {"ITEMS", damage::Where::Middle}, {"ITEMS", damage::Where::LastLeaf}, {"ITEMS_NAMEKEY", damage::Where::Middle}};
    int n = 0;
    for (const auto &[object, where] : cases) {
        SCOPED_TRACE(object);
        const QString path = dir.filePath(QStringLiteral("damaged%1.tps").arg(++n));
        Connection c;
        ItemRecord r;
        {
            Table t(c, itemDef(), &r);
            t.setName(path);
            ASSERT_TRUE(t.open());
            ASSERT_TRUE(c.logout(1, {&t}));
            for (int i = 1; i <= kRows; ++i)
                ASSERT_TRUE(addItem(t, r, i, QStringLiteral("name%1").arg(i, 5, 10, QLatin1Char('0')), i % 50));
            ASSERT_TRUE(c.commit());
        }
        damage::pages(path, QLatin1String(object), where);

        auto malformed = [&] {
            return c.errorCode() == ERR_INVALID_RECORD_DECLARATION
                   && c.fileErrorText().contains(QLatin1String("database disk image is malformed"))
                   && c.fileErrorText().contains(QLatin1String("backup")) && c.errorFile() == path;
        };
        Table t(c, itemDef(), &r);
        t.setName(path);
        if (!t.open()) {
            EXPECT_TRUE(malformed()) << c.fileErrorText().toStdString();
            continue;
        }
        const qint64 counted = t.records();
        EXPECT_TRUE(counted == kRows || (counted == 0 && malformed()))
            << counted << " records; " << c.fileErrorText().toStdString();
        int failures = 0;
        for (int key : {int(ID_KEY), int(NAME_KEY), int(GROUP_KEY), -1}) {
            SCOPED_TRACE(key);
            int rows = 0;
            if (key < 0)
                t.setPhysical();
            else
                t.set(key);
            while (t.next())
                ++rows;
            if (c.errorCode() == ERR_RECORD_NOT_AVAILABLE) {
                EXPECT_EQ(rows, kRows) << "the end of the table reported after " << rows << " rows";
            } else {
                ++failures;
                EXPECT_TRUE(malformed()) << c.errorCode() << " " << c.fileErrorText().toStdString();
            }
        }
        EXPECT_GT(failures, 0);
    }
}

int main(int argc, char **argv)
{
    // As another program: exits 0 when the file's write lock is held elsewhere.
    if (argc == 3 && strcmp(argv[1], "--is-write-locked") == 0) {
        sqlite3 *db = nullptr;
        int rc = sqlite3_open(argv[2], &db);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_close(db); // a leak report at exit would change the answer under the sanitizers
        return (rc & 0xff) == SQLITE_BUSY ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

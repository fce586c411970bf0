/*
 * Defines the item table once and builds what the browse tests need from it: a per-thread context
 * that opens a named item file through its managers, a writer of item files, and a check of a
 * shown row. writeItems fills a file with values derived from the item number alone, and itemName
 * and expectItem derive the same values again. A test can therefore check any row against its
 * number without reading the file back. itemDef is the single definition that both the writer and
 * the context use.
 */
#include "fixture.h"

#include "storage/dates.h"

#include <gtest/gtest.h>

namespace fixture {

const vsk::TableDef &itemDef()
{
    // Built on the first call only. Every Table and context then gets the same definition object
    // by reference.
    static const vsk::TableDef table = [] {
        using RecordType = ItemRecord;
        vsk::TableDef def;
        def.id = 901;
        def.label = QStringLiteral("ITEMS");
        def.prefix = QStringLiteral("ITM");
        def.mixedLabel = QStringLiteral("Items");
        ITEM_FIELDS(VSK_FIELDDEF)
        vsk::addKey(def, "NOKEY", "ITM:NoKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "NO");
        // Unique and case-blind, so a name such as "N000002" clashes with item 2's "n000002".
        vsk::addKey(def, "NAMEKEY", "ITM:NameKey", vsk::KEY_UNIQUE | vsk::KEY_NOCASE, "NAME");
        vsk::addKey(def, "GROUPKEY", "ITM:GroupKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "GROUPNO,NAME");
        vsk::addKey(def, "AMOUNTKEY", "ITM:AmountKey", vsk::KEY_DUP, "AMOUNT");
        def.structSize = sizeof(ItemRecord);
        def.clear = [](void *r) { *static_cast<ItemRecord *>(r) = ItemRecord(); };
        return def;
    }();
    return table;
}

ItemContext::ItemContext(const QString &file) : ITEMS(connection(), itemDef(), &ITM)
{
    ITEMS.setName(file);
    // The order matters: the file manager takes the table and the error class, and the relation
    // manager takes the file manager.
    errors.INIT(&errorStatus);
    ACCESS_ITEMS.INIT(&ITEMS, &errors);
    RELATE_ITEMS.INIT(&ACCESS_ITEMS);
}

ItemContext::~ItemContext()
{
    RELATE_ITEMS.KILL();
}

QString itemName(int i)
{
    switch (i) {
    case 50000: return QStringLiteral("ABCD");
    case 50001: return QStringLiteral("Abacus");
    case 50002: return QStringLiteral("abcz");
    case 50003: return QStringLiteral("Abd");
    // Padded to six digits: 123 gives "n000123". The four special cases sort among the "A"/"a"
    // names when the file is large enough to reach them.
    default: return QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0'));
    }
}

void writeItems(const QString &file, int n)
{
    vsk::Connection c;
    ItemRecord r;
    vsk::Table t(c, itemDef(), &r);
    t.setName(file);
    ASSERT_TRUE(t.open()) << qPrintable(c.errorText());
    // Together with commit at the end, this makes all n adds one transaction.
    ASSERT_TRUE(c.logout(10, {&t}));
    for (int i = 1; i <= n; ++i) {
        r.NO = i;
        r.NAME = itemName(i);
        r.GROUPNO = uint16_t(i % 100);
        r.AMOUNT = vsk::Decimal(i % 10);
        r.DAY = vsk::dayNumber(2000, 1, 1) + i;
        ASSERT_TRUE(t.add()) << qPrintable(c.errorText());
    }
    ASSERT_TRUE(c.commit());
}

void expectItem(const vsk::BrowseRow &row, int i)
{
    EXPECT_EQ(row.integer(F_NO), i);
    EXPECT_EQ(row.text(F_NAME), itemName(i));
    EXPECT_EQ(row.integer(F_GROUPNO), i % 100);
    // Amounts are compared in hundredths. For item 17, 17 % 10 is 7, written as 7 and read back as
    // 700.
    EXPECT_EQ(row.integer(F_AMOUNT), (i % 10) * 100);
}

} // namespace fixture

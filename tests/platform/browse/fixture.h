#pragma once
// A table of items declared here (number, name, group, amount, day), a context holding its
// record buffer, file structure and managers, and builders of item files.

#include "browse/browseclass.h"
#include "messages/messages.h"
#include "classlib/relationmanager.h"
#include "classlib/threadcontext.h"
#include "storage/table.h"
#include "support/printers.h"

#include <QString>

namespace fixture {

using Amount = vsk::Dec<7, 2>;

#define ITEM_FIELDS(F)                                  \
    F(NO, int32_t, "No", "@n-14", "Item number")        \
    F(NAME, vsk::Str<20>, "Name", "@s20", "Item name")  \
    F(GROUPNO, uint16_t, "GroupNo", "@n6", "Group")     \
    F(AMOUNT, Amount, "Amount", "@n-10.2", "Amount")    \
    F(DAY, int32_t, "Day", "@d6", "Day")

struct ItemRecord {
    ITEM_FIELDS(VSK_MEMBER)
};

enum ItemField { F_NO, F_NAME, F_GROUPNO, F_AMOUNT, F_DAY };
enum ItemKey { NOKEY, NAMEKEY, GROUPKEY, AMOUNTKEY };

const vsk::TableDef &itemDef();

// What a procedure's thread has for the item table.
class ItemContext : public vsk::ThreadContextBase {
public:
    explicit ItemContext(const QString &file);
    ~ItemContext() override;

    ItemRecord ITM;
    vsk::Table ITEMS;
    vsk::ERRORCLASS errors;
    vsk::FILEMANAGER ACCESS_ITEMS;
    vsk::RELATIONMANAGER RELATE_ITEMS;
};

// The name of item i: "n000123", except four around "abc" at 50000..50003 of a large file.
QString itemName(int i);
// A file of items 1..n in one transaction: group i % 100, amount i % 10, day 1 Jan 2000 + i.
void writeItems(const QString &file, int n);
// The item as it was written.
void expectItem(const vsk::BrowseRow &row, int i);

} // namespace fixture

// Editing in place: what each key does where (one table), and the manager carrying it out on
// a list: saves and cancels, new rows primed and removed again, refused values and failed saves
// that keep the edits.

#include "fixture.h"
#include "storage/dates.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vsk;
using namespace fixture;

namespace {

// A key, the place the edit is at, the options, and the move the rules should give.
struct KeyCase {
    const char *name;
    EipKey key;
    EipPlace place;
    EipOptions options;
    EipMove move;
};

// place: {column, columns, rowAbove, rowBelow, newRow}; move: {action, editing, rowDelta, column, insertNew}
constexpr EipOptions kPlain{};
constexpr EipOptions kReadings{EipRemain, EipSaveDefault, EipRemain | EipRetainColumn, EipSaveDefault, true}; // Tab goes on to the next row; inserts follow inserts
// The settings a user may choose: never save, ask, remain editing, the arrows without retaining
// the column or without remaining.
constexpr EipOptions kNeverRemain{EipSaveNever | EipRemain, EipSaveNever | EipRemain, EipSaveNever | EipRemain, EipSaveNever, false};
// Asks before saving for every key. Only the Enter, Up and Down settings also remain in editing.
constexpr EipOptions kPrompted{EipSavePrompted, EipSavePrompted | EipRemain, EipSavePrompted | EipRemain, EipSavePrompted, false};
// The arrows save but end editing, moving the highlight instead.
constexpr EipOptions kArrowsEnd{EipSaveDefault, EipSaveDefault, EipSaveAlways, EipSaveAlways, false};
// The middle of three columns, with rows above and below.
constexpr EipPlace kMiddle{1, 3, true, true, false};
constexpr EipPlace kFirstCol{0, 3, true, true, false};
constexpr EipPlace kLastCol{2, 3, true, true, false};
constexpr EipPlace kTop{1, 3, false, true, false};
constexpr EipPlace kBottom{1, 3, true, false, false};
constexpr EipPlace kLastColLastRow{2, 3, true, false, false};
// The last column of a new row that is also the last row.
constexpr EipPlace kNewLastCol{2, 3, true, false, true};
// A row with one column.
constexpr EipPlace kSingle{0, 1, true, true, false};

// A row delta is relative to the edited row. The column is the next one edited and only has
// meaning while editing goes on.
const KeyCase kKeyCases[] = {
    {"Tab moves on in the row", EipKey::Tab, kMiddle, kPlain, {EipAction::Stay, true, 0, 2, false}},
    {"Tab after the last column saves", EipKey::Tab, kLastCol, kPlain, {EipAction::Save, false, 0, 0, false}},
    {"Tab in the only column saves", EipKey::Tab, kSingle, kPlain, {EipAction::Save, false, 0, 0, false}},
    {"Tab after the last column goes to the next row", EipKey::Tab, kLastCol, kReadings, {EipAction::Save, true, 1, 0, false}},
    {"Tab after the last column of the last row saves", EipKey::Tab, kLastColLastRow, kReadings, {EipAction::Save, false, 0, 0, false}},
    {"Tab after a new row starts another", EipKey::Tab, kNewLastCol, kReadings, {EipAction::Save, false, 0, 0, true}},
    {"Shift+Tab moves back in the row", EipKey::BackTab, kMiddle, kPlain, {EipAction::Stay, true, 0, 0, false}},
    {"Shift+Tab before the first column saves", EipKey::BackTab, kFirstCol, kPlain, {EipAction::Save, false, 0, 0, false}},
    {"Shift+Tab before the first column goes to the row above", EipKey::BackTab, kFirstCol, kReadings, {EipAction::Save, true, -1, 2, false}},
    {"Enter saves", EipKey::Enter, kMiddle, kPlain, {EipAction::Save, false, 0, 0, false}},
    {"Enter saves also with the readings options", EipKey::Enter, kMiddle, kReadings, {EipAction::Save, false, 0, 0, false}},
    {"Enter on a new row starts another", EipKey::Enter, kNewLastCol, kReadings, {EipAction::Save, false, 0, 0, true}},
    {"Enter on a new row without the option saves", EipKey::Enter, kNewLastCol, kPlain, {EipAction::Save, false, 0, 0, false}},
    {"Escape drops the edits", EipKey::Escape, kMiddle, kPlain, {EipAction::Cancel, false, 0, 0, false}},
    {"Escape drops a new row", EipKey::Escape, kNewLastCol, kReadings, {EipAction::Cancel, false, 0, 0, false}},
    {"Up saves and edits the same column above", EipKey::Up, kMiddle, kPlain, {EipAction::Save, true, -1, 1, false}},
    {"Down saves and edits the same column below", EipKey::Down, kMiddle, kPlain, {EipAction::Save, true, 1, 1, false}},
    {"Up on the first row saves and stays", EipKey::Up, kTop, kPlain, {EipAction::Save, true, 0, 1, false}},
    {"Down on the last row saves and stays", EipKey::Down, kBottom, kPlain, {EipAction::Save, true, 0, 1, false}},
    {"Leaving the row saves", EipKey::LeaveRow, kMiddle, kPlain, {EipAction::Save, false, 0, 0, false}},
    {"Never: Tab after the last column drops and goes on below", EipKey::Tab, kLastCol, kNeverRemain, {EipAction::Cancel, true, 1, 0, false}},
    {"Never: Enter drops and goes on below", EipKey::Enter, kMiddle, kNeverRemain, {EipAction::Cancel, true, 1, 0, false}},
    {"Never: Enter on the last row drops and ends", EipKey::Enter, kBottom, kNeverRemain, {EipAction::Cancel, false, 0, 0, false}},
    {"Never: Up drops and goes to the first column above", EipKey::Up, kMiddle, kNeverRemain, {EipAction::Cancel, true, -1, 0, false}},
    {"Never: leaving the row drops it", EipKey::LeaveRow, kMiddle, kNeverRemain, {EipAction::Cancel, false, 0, 0, false}},
    {"Prompted: Tab after the last column asks and ends", EipKey::Tab, kLastCol, kPrompted, {EipAction::Ask, false, 0, 0, false}},
    {"Prompted: Enter asks and goes on below", EipKey::Enter, kMiddle, kPrompted, {EipAction::Ask, true, 1, 0, false}},
    {"Prompted: Down asks and goes on in the first column", EipKey::Down, kMiddle, kPrompted, {EipAction::Ask, true, 1, 0, false}},
    {"Prompted: leaving the row asks", EipKey::LeaveRow, kMiddle, kPrompted, {EipAction::Ask, false, 0, 0, false}},
    {"Prompted: Tab within the row does not ask", EipKey::Tab, kMiddle, kPrompted, {EipAction::Stay, true, 0, 2, false}},
    {"Arrows without remaining save and move the highlight", EipKey::Down, kMiddle, kArrowsEnd, {EipAction::Save, false, 1, 0, false}},
    {"Up without remaining on the first row stays put", EipKey::Up, kTop, kArrowsEnd, {EipAction::Save, false, 0, 0, false}},
};

TEST(EipKeys, EachKeyGoesWhereTheRulesSay)
{
    for (const KeyCase &c : kKeyCases) {
        // eipMove depends only on the key, the place and the options, so no list is needed.
        const EipMove m = eipMove(c.key, c.place, c.options);
        EXPECT_EQ(int(m.action), int(c.move.action)) << c.name;
        EXPECT_EQ(m.editing, c.move.editing) << c.name;
        EXPECT_EQ(m.rowDelta, c.move.rowDelta) << c.name;
        // When editing ends, the move's column is not compared.
        if (c.move.editing) {
            EXPECT_EQ(m.column, c.move.column) << c.name;
        }
        EXPECT_EQ(m.insertNew, c.move.insertNew) << c.name;
    }
}

TEST(EipEditors, TurnTypedTextIntoTheFieldsValue)
{
    const vsk::TableDef &def = itemDef();
    EDITENTRYCLASS entry;
    // Each item has a shown text and a stored value. Only the listed values, here 1 and 2, are
    // taken.
    EDITDROPLISTCLASS kinds;
    kinds.addItem(QStringLiteral("One"), QStringLiteral("1"));
    kinds.addItem(QStringLiteral("Two"), QStringLiteral("2"));
    const struct {
        const char *name;
        const EDITCLASS *edit;
        int field;
        const char *typed;
        bool ok;
        qint64 value;
    } cases[] = {
        {"a date", &entry, F_DAY, "29/02/2024", true, dayNumber(2024, 2, 29)},
        {"no such day", &entry, F_DAY, "29/02/2023", false, 0},
        {"a blank date", &entry, F_DAY, "", true, 0},
        {"a number", &entry, F_GROUPNO, " 17 ", true, 17},
        {"a number beyond the field", &entry, F_GROUPNO, "65536", false, 0},
        {"a fraction for a whole number", &entry, F_GROUPNO, "1.5", false, 0},
        {"a decimal", &entry, F_AMOUNT, "-3.1", true, -310},
        {"a decimal beyond its digits", &entry, F_AMOUNT, "100000", false, 0},
        {"a listed choice", &kinds, F_GROUPNO, "2", true, 2},
        {"a choice not listed", &kinds, F_GROUPNO, "3", false, 0},
    };
    for (const auto &c : cases) {
        BrowseCell cell;
        QString why;
        // A refused text must come with a reason in why.
        EXPECT_EQ(c.edit->valueOf(def.fields[size_t(c.field)], QString::fromLatin1(c.typed), &cell, &why), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(cell.i, c.value) << c.name;
        } else {
            EXPECT_FALSE(why.isEmpty()) << c.name;
        }
    }
    BrowseCell day;
    day.i = dayNumber(2024, 3, 5);
    // Dates are shown with the day unpadded and the month padded.
    EXPECT_EQ(entry.textOf(def.fields[F_DAY], day), QStringLiteral("5/03/2024"));
    BrowseCell amount;
    amount.i = -310;
    EXPECT_EQ(entry.textOf(def.fields[F_AMOUNT], amount), QStringLiteral("-3.10"));
}

// ---------------------------------------------------------------------------------------------

class EditInPlace : public ::testing::Test {
protected:
    // Ten items are listed by number in three columns. Only name and amount are editable, and
    // amount is limited to 0…100.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeItems(dir.filePath(QStringLiteral("items")), 10);
        ctx = std::make_unique<ItemContext>(dir.filePath(QStringLiteral("items")));
        ASSERT_EQ(ctx->RELATE_ITEMS.OPEN(), Level_Benign);
        browse = std::make_unique<BROWSECLASS>(*ctx, ctx->ACCESS_ITEMS, &ctx->RELATE_ITEMS);
        browse->ADDSORTORDER(NOKEY);
        browse->ADDFIELD(F_NO, QStringLiteral("No"));
        nameColumn = browse->ADDFIELD(F_NAME, QStringLiteral("Name"));
        amountColumn = browse->ADDFIELD(F_AMOUNT, QStringLiteral("Amount"));
        browse->setEditInPlace(nameColumn, std::make_shared<EDITENTRYCLASS>());
        auto amount = std::make_shared<EDITENTRYCLASS>();
        amount->setRange(Decimal(0), Decimal(100));
        browse->setEditInPlace(amountColumn, amount);
        browse->INIT();
        browse->OPEN();
        // The manager is taken after OPEN.
        eip = browse->eip();
    }
    // The item as the file holds it; the record buffer is left as it was.
    ItemRecord storedItem(int no)
    {
        // getPosition loads into the shared buffer ITM, which may hold an edit in progress, so the
        // buffer is kept and put back.
        const ItemRecord keep = ctx->ITM;
        ItemRecord stored;
        // The tests pass the item number as the position, which matches writeItems adding items
        // 1..n in order.
        if (ctx->ITEMS.getPosition(no))
            stored = ctx->ITM;
        ctx->ITM = keep;
        return stored;
    }
    QString stored(int no) { return storedItem(no).NAME.str(); }
    QString shown(int row, int column) { return browse->model().displayText(row, column); }

    QTemporaryDir dir;
    RecordingMessages ui;
    std::unique_ptr<ItemContext> ctx;
    std::unique_ptr<BROWSECLASS> browse;
    BROWSEEIPMANAGER *eip = nullptr;
    int nameColumn = 0;
    int amountColumn = 0;
};

TEST_F(EditInPlace, EnterSavesTheRowWithoutAsking)
{
    // Rows count from 0, so row 3 is item 4.
    browse->model().setCurrentRow(3);
    // Editing starts in the name column, the first one with an editor, since the No column has
    // none.
    ASSERT_TRUE(browse->changeRecord());
    EXPECT_TRUE(eip->isEditing());
    EXPECT_EQ(eip->column(), nameColumn);
    EXPECT_EQ(eip->text(nameColumn), QStringLiteral("n000004"));
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("fourth")));
    // The typed text shows in the list at once but reaches the file only on a save.
    EXPECT_EQ(shown(3, nameColumn), QStringLiteral("fourth"));
    EXPECT_EQ(stored(4), QStringLiteral("n000004"));
    ASSERT_TRUE(eip->takeKey(EipKey::Enter));
    EXPECT_FALSE(eip->isEditing());
    EXPECT_EQ(stored(4), QStringLiteral("fourth"));
    EXPECT_EQ(shown(browse->model().currentRow(), nameColumn), QStringLiteral("fourth"));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(EditInPlace, TabMovesAlongTheRowAndDownGoesOnInTheSameColumn)
{
    // Row 2 is item 3.
    ASSERT_TRUE(eip->beginChange(2, nameColumn));
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("third")));
    ASSERT_TRUE(eip->takeKey(EipKey::Tab));
    EXPECT_EQ(eip->column(), amountColumn);
    EXPECT_EQ(stored(3), QStringLiteral("n000003")); // not saved within the row
    ASSERT_TRUE(eip->setText(amountColumn, QStringLiteral("12.5")));
    ASSERT_TRUE(eip->takeKey(EipKey::Down));
    EXPECT_EQ(stored(3), QStringLiteral("third"));
    // "12.5" is kept as 1250 hundredths.
    EXPECT_EQ(storedItem(3).AMOUNT.raw, 1250);
    EXPECT_TRUE(eip->isEditing());
    EXPECT_EQ(eip->row(), 3);
    EXPECT_EQ(eip->column(), amountColumn);
    // Down keeps the amount column. Item 4's amount is 4 % 10, shown as "4.00".
    EXPECT_EQ(eip->text(amountColumn), QStringLiteral("4.00"));

    ASSERT_TRUE(eip->takeKey(EipKey::Up));
    EXPECT_EQ(eip->row(), 2);
    // Tab after the last column saves and ends (without the option).
    ASSERT_TRUE(eip->takeKey(EipKey::Tab));
    EXPECT_FALSE(eip->isEditing());

    // With the option it goes on in the first column of the next row.
    eip->options.tabAction = EipRemain;
    ASSERT_TRUE(eip->beginChange(5, amountColumn));
    ASSERT_TRUE(eip->takeKey(EipKey::Tab));
    EXPECT_TRUE(eip->isEditing());
    EXPECT_EQ(eip->row(), 6);
    EXPECT_EQ(eip->column(), nameColumn);
}

TEST_F(EditInPlace, EscapeDropsTheRowsEdits)
{
    ASSERT_TRUE(eip->beginChange(0, nameColumn));
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("not wanted")));
    ASSERT_TRUE(eip->takeKey(EipKey::Escape));
    EXPECT_FALSE(eip->isEditing());
    EXPECT_EQ(stored(1), QStringLiteral("n000001"));
    EXPECT_EQ(shown(0, nameColumn), QStringLiteral("n000001"));
}

TEST_F(EditInPlace, ANewRowIsPrimedWithItsNumberAndRemovedWhenCancelled)
{
    bool primed = false;
    // Called for each new row, before it is shown.
    eip->primeRecord = [&] {
        primed = true;
        ctx->ITM.GROUPNO = 5; // a point list's new rows get the place
    };
    ASSERT_TRUE(browse->insertRecord());
    EXPECT_TRUE(primed);
    EXPECT_TRUE(eip->isNewRow());
    EXPECT_EQ(ctx->ITM.NO, 11);
    // The number is reserved by adding the record to the file before any save.
    EXPECT_EQ(ctx->ITEMS.records(), 11); // the number is reserved at once
    EXPECT_EQ(eip->row(), browse->model().rowCount() - 1);
    EXPECT_EQ(shown(eip->row(), 0), QStringLiteral("11"));

    // Escape removes the reserved record and its row again.
    ASSERT_TRUE(eip->takeKey(EipKey::Escape));
    EXPECT_EQ(ctx->ITEMS.records(), 10);
    EXPECT_EQ(browse->model().rowCount(), 10);

    ASSERT_TRUE(browse->insertRecord());
    // Number 11 is given again because the cancelled record was removed.
    EXPECT_EQ(ctx->ITM.NO, 11);
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("eleventh")));
    ASSERT_TRUE(eip->takeKey(EipKey::Enter));
    EXPECT_FALSE(eip->isEditing());
    EXPECT_EQ(stored(11), QStringLiteral("eleventh"));
    EXPECT_EQ(storedItem(11).GROUPNO, 5);
    EXPECT_EQ(browse->model().row(browse->model().currentRow()).integer(F_NO), 11);

    // After a completed insert the next one starts at once, when asked for.
    eip->options.insertAfterInsert = true;
    ASSERT_TRUE(browse->insertRecord());
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("twelfth")));
    ASSERT_TRUE(eip->takeKey(EipKey::Enter));
    EXPECT_TRUE(eip->isNewRow());
    EXPECT_EQ(ctx->ITM.NO, 13);
    eip->cancel();
    // Cancelling the started row removes its reserved record, leaving items 1…12.
    EXPECT_EQ(ctx->ITEMS.records(), 12);
}

TEST_F(EditInPlace, AFailedSaveKeepsTheEditsAndTheRowInEditing)
{
    ASSERT_TRUE(eip->beginChange(4, nameColumn));
    // NAMEKEY ignores case, so this name clashes with item 2 and the save fails.
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("N000002"))); // item 2's name, another case
    EXPECT_FALSE(eip->takeKey(EipKey::Down));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Duplicate Key Error"));
    EXPECT_TRUE(ui.shown[0].text.contains(QStringLiteral("ITM:NameKey")));
    EXPECT_TRUE(eip->isEditing());
    EXPECT_EQ(eip->row(), 4);
    EXPECT_EQ(eip->column(), nameColumn);
    EXPECT_EQ(eip->text(nameColumn), QStringLiteral("N000002"));
    EXPECT_EQ(shown(4, nameColumn), QStringLiteral("N000002"));
    // Row 4 is item 5. The file keeps the old name while the list shows the edit.
    EXPECT_EQ(stored(5), QStringLiteral("n000005"));

    // Leaving the row fails the same way; a good value then saves.
    EXPECT_FALSE(eip->takeKey(EipKey::LeaveRow));
    EXPECT_TRUE(eip->isEditing());
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("fifth")));
    ASSERT_TRUE(eip->takeKey(EipKey::LeaveRow));
    EXPECT_EQ(stored(5), QStringLiteral("fifth"));

    // A new row whose save fails stays, with its reserved number; Escape removes it.
    ASSERT_TRUE(browse->insertRecord());
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("fifth")));
    // "fifth" now belongs to item 5, so the new row's save fails on the name key.
    EXPECT_FALSE(eip->takeKey(EipKey::Enter));
    EXPECT_TRUE(eip->isNewRow());
    EXPECT_EQ(ctx->ITEMS.records(), 11);
    eip->takeKey(EipKey::Escape);
    EXPECT_EQ(ctx->ITEMS.records(), 10);
}

TEST_F(EditInPlace, AValueOutsideTheColumnsRangeIsRefusedOnEntry)
{
    ASSERT_TRUE(eip->beginChange(0, amountColumn));
    // "99.999" has more decimals than the field keeps: refused, never rounded where nobody sees it.
    const struct {
        const char *typed;
        bool taken;
        qint64 raw;
    } cases[] = {{"150", false, 100}, {"-1", false, 100}, {"abc", false, 100}, {"99.999", false, 100},
                 {"", true, 0},       {"1,5", false, 0},  {"42.25", true, 4225}};
    for (const auto &c : cases) {
        ui.shown.clear();
        // Each refusal shows exactly one message. Each accepted value shows none.
        EXPECT_EQ(eip->setText(amountColumn, QString::fromLatin1(c.typed)), c.taken) << c.typed;
        EXPECT_EQ(ctx->ITM.AMOUNT.raw, c.raw) << c.typed;
        EXPECT_EQ(ui.shown.size(), c.taken ? 0u : 1u) << c.typed;
        if (!c.taken && !ui.shown.empty()) {
            EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Value Out Of Range"));
        }
    }
    // A name longer than the field.
    EXPECT_FALSE(eip->setText(nameColumn, QStringLiteral("a name of more than twenty")));
    EXPECT_TRUE(ui.shown.back().text.contains(QStringLiteral("ITM:NAME")));
}

TEST_F(EditInPlace, AnAcceptedColumnCanFillOtherFieldsOrKeepTheFocus)
{
    // As a lookup would: the name decides the group, and "?" is not accepted.
    eip->acceptColumn = [&](int column) {
        if (column != nameColumn)
            return true;
        if (ctx->ITM.NAME.str() == QStringLiteral("?"))
            return false;
        // "seven" has five characters, so the group becomes 5 and is saved with the row on Enter.
        ctx->ITM.GROUPNO = uint16_t(ctx->ITM.NAME.str().size());
        return true;
    };
    ASSERT_TRUE(eip->beginChange(1, nameColumn));
    EXPECT_FALSE(eip->setText(nameColumn, QStringLiteral("?")));
    EXPECT_TRUE(eip->isEditing());
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("seven")));
    ASSERT_TRUE(eip->takeKey(EipKey::Enter));
    // Row 1 is item 2, read back from the file.
    ASSERT_TRUE(ctx->ITEMS.getPosition(2));
    EXPECT_EQ(ctx->ITM.GROUPNO, 5);
}

TEST_F(EditInPlace, ClosingOrChoosingSavesTheEditedRowFirst)
{
    QSignalSpy closing(browse.get(), &BROWSECLASS::closeRequested);
    ASSERT_TRUE(eip->beginChange(6, nameColumn));
    // Clashes with item 1's name. Closing saves the row first, fails, and emits nothing.
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("N000001")));
    EXPECT_FALSE(browse->close()); // the save fails: the window stays, the row in editing
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(eip->isEditing());
    // A delete is refused while the edited row cannot be saved.
    EXPECT_FALSE(browse->deleteRecord());
    EXPECT_EQ(ctx->ITEMS.records(), 10);

    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("seventh")));
    EXPECT_TRUE(browse->close());
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(stored(7), QStringLiteral("seventh"));

    // Closed while a row is edited: KILL saves it.
    ASSERT_TRUE(eip->beginChange(7, nameColumn));
    ASSERT_TRUE(eip->setText(nameColumn, QStringLiteral("eighth")));
    // KILL saves the edited row before the browse goes.
    browse->KILL();
    EXPECT_FALSE(eip->isEditing());
    EXPECT_EQ(stored(8), QStringLiteral("eighth"));
}

} // namespace

#pragma once
// Editing a list's rows in place. The rules of the keys live in eipMove, a plain function of
// the key and the position; BROWSEEIPMANAGER carries them out on a list without any widget:
// it edits the table's record buffer, saves through the table's file manager (so a failed
// save is reported by the error manager and the edits stay) and keeps the list in step. The
// column editors (EDITCLASS and its kinds) make the widgets and turn typed text into values.
//
// The rules by default: Tab, Enter and leaving the row save the row without asking; Up and Down
// save it and go on editing the same column in the row above or below; Escape drops the row's
// edits (a new row is removed again). Each of the tab (after the last column, or Shift+Tab before
// the first), Enter, arrow and focus-loss actions can instead never save (the edits are dropped)
// or ask first; with "remain editing" the editing goes on in the next row (the previous one for
// Shift+Tab and Up), for the arrows in the same column with "retain column", else in the first.
// With insertAfterInsert, a new row completed by Tab or Enter starts another.

#include "browse/browsemodel.h"
#include "classlib/filemanager.h"
#include "storage/values.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vsk {

enum class EipKey { Tab, BackTab, Enter, Escape, Up, Down, LeaveRow };

struct EipPlace {
    int column = 0;        // among the edited columns
    int columns = 1;       // how many columns are edited
    bool rowAbove = false; // the list has a row above this one
    bool rowBelow = false; // and one below
    bool newRow = false;   // the row is being inserted
};

// An action as the settings keep it: a save mode in the low bits, and flags.
enum EipActionBits : uint8_t {
    EipSaveDefault = 0,
    EipSaveAlways = 1,
    EipSaveNever = 2,
    EipSavePrompted = 4,
    EipSaveMask = 7,
    EipRemain = 8,        // editing goes on in the next (or previous) row
    EipRetainColumn = 16, // arrows: in the same column
};

struct EipOptions {
    uint8_t tabAction = EipSaveDefault;
    uint8_t enterAction = EipSaveDefault;
    uint8_t arrowAction = EipRemain | EipRetainColumn;
    uint8_t focusLossAction = EipSaveDefault;
    bool insertAfterInsert = false;
};

// Ask: the user chooses between saving, dropping the edits and going on editing the row.
enum class EipAction { Stay, Save, Cancel, Ask };

// What a key does: the row is kept, saved or dropped; then editing goes on (at a row counted
// from the one just left, and a column among the edited ones), a new row starts, or it ends (and
// the highlight moves by rowDelta).
struct EipMove {
    EipAction action = EipAction::Stay;
    bool editing = false;
    int rowDelta = 0;
    int column = 0;
    bool insertNew = false;
    friend bool operator==(const EipMove &, const EipMove &) = default;
};

EipMove eipMove(EipKey key, const EipPlace &place, const EipOptions &options);

// One column edited in place: its control, and the conversion between the field's value and
// the control's text.
class EDITCLASS {
public:
    virtual ~EDITCLASS();
    virtual QWidget *CREATECONTROL(QWidget *parent, const FieldDef &field) const = 0;
    virtual void setControlText(QWidget *control, const QString &text) const = 0;
    virtual QString controlText(QWidget *control) const = 0;

    // The field's value as the control shows it: dates through the picture, numbers plain.
    virtual QString textOf(const FieldDef &field, const BrowseCell &cell) const;
    // The typed text as the field's value; false (with the reason) when it is none.
    virtual bool valueOf(const FieldDef &field, const QString &text, BrowseCell *cell, QString *why) const;

    // The picture for dates (the field's own when empty).
    QString picture;
};

// An entry field: text up to the field's size, or a number (or date) within the field's range
// and, when set, within [minimum, maximum].
class EDITENTRYCLASS : public EDITCLASS {
public:
    QWidget *CREATECONTROL(QWidget *parent, const FieldDef &field) const override;
    void setControlText(QWidget *control, const QString &text) const override;
    QString controlText(QWidget *control) const override;
    bool valueOf(const FieldDef &field, const QString &text, BrowseCell *cell, QString *why) const override;

    void setRange(const Decimal &minimum, const Decimal &maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }

private:
    std::optional<Decimal> m_minimum;
    std::optional<Decimal> m_maximum;
};

// A drop list of fixed choices, each a text shown and the value stored (as text).
class EDITDROPLISTCLASS : public EDITCLASS {
public:
    void addItem(const QString &text, const QString &value) { m_items.push_back({text, value}); }
    QWidget *CREATECONTROL(QWidget *parent, const FieldDef &field) const override;
    void setControlText(QWidget *control, const QString &text) const override;
    QString controlText(QWidget *control) const override;
    bool valueOf(const FieldDef &field, const QString &text, BrowseCell *cell, QString *why) const override;

private:
    struct Item {
        QString text;
        QString value;
    };
    std::vector<Item> m_items;
};

class BROWSEEIPMANAGER : public QObject {
    Q_OBJECT
public:
    enum class InsertAt { End, AfterCurrent, BeforeCurrent };

    BROWSEEIPMANAGER(BrowseModel &model, FILEMANAGER &file, QObject *parent = nullptr);
    ~BROWSEEIPMANAGER() override;

    // The edited columns, by the model's column, kept in the model's order.
    void addColumn(int modelColumn, std::shared_ptr<EDITCLASS> edit);
    // The column is no longer edited in place.
    void removeColumn(int modelColumn);
    bool hasColumns() const { return !m_columns.empty(); }
    bool isEdited(int modelColumn) const { return editIndex(modelColumn) >= 0; }
    EDITCLASS *edit(int modelColumn) const;

    EipOptions options;
    InsertAt insertAt = InsertAt::End;
    // A new row's record was primed (cleared, its number reserved): set its other fields in the
    // record buffer here.
    std::function<void()> primeRecord;
    // A column's typed value is in the record buffer; may change it or other fields (a lookup).
    // False keeps the editing in that column.
    std::function<bool(int modelColumn)> acceptColumn;
    // Just before the row is written; false keeps the editing.
    std::function<bool()> beforeSave;
    // The name a refusal gives a field (0-based), as the record form shows it; empty or unset
    // gives the table's prefix and label.
    std::function<QString(int field)> fieldName;

    bool isEditing() const { return m_editing; }
    bool isNewRow() const { return m_editing && m_new; }
    bool isBusy() const { return m_busy > 0; }
    int row() const { return m_row; }
    int column() const { return m_column; }

    // Starts editing the row in a column (the first edited one when -1); false when the record
    // cannot be read (reported) or editing is on.
    bool beginChange(int row, int modelColumn = -1);
    // Primes a new record through the file manager and edits it as a new row.
    bool beginInsert();
    // The record buffer's value of a column as its control shows it.
    QString text(int modelColumn) const;
    // Takes a column's typed text into the record buffer; false, with a message through the
    // error manager and the buffer unchanged, when it is no value of the field.
    bool setText(int modelColumn, const QString &text);
    // Carries out a key; false when a save failed or the user chose to go on editing (the row
    // stays in editing with its edits).
    bool takeKey(EipKey key);
    // The row differs from what it was when its editing started (a new row always does).
    bool isChanged() const;
    // The record buffer differs from the row as its editing started (a new row: as primed).
    bool rowDiffers() const;
    bool save();
    void cancel();
    // After a read error nothing is written: no editing starts and no row is saved.
    void setReadOnly() { m_readOnly = true; }
    bool readOnly() const { return m_readOnly; }

Q_SIGNALS:
    // Edit this cell now (the control is opened there).
    void editCell(int row, int modelColumn);
    void editingEnded();
    // A row was written (inserted or changed) at this record position.
    void saved(qint64 position);

private:
    struct Column {
        int modelColumn;
        std::shared_ptr<EDITCLASS> edit;
    };
    int editIndex(int modelColumn) const;
    int fieldOf(int modelColumn) const { return m_model.columnField(modelColumn); }
    bool positionRecord();
    void showRow();
    void end();
    void refuse(int field, const QString &why);

    BrowseModel &m_model;
    FILEMANAGER &m_file;
    std::vector<Column> m_columns;
    bool m_editing = false;
    bool m_new = false;
    int m_row = -1;
    int m_column = -1;
    qint64 m_position = 0; // the record edited (a new one's reserved record, or 0)
    qint64 m_saved = 0;    // the record the last save wrote
    BrowseRow m_original;
    int m_busy = 0;
    bool m_readOnly = false;
};

} // namespace vsk

/*
 * Runs edit in place for a browse with three parts: a decision table for keys, column editors that
 * turn field values into control text and back, and a manager that runs one edit session on the
 * table's record buffer. eipMove maps a key and the edited cell's place to a move: save, cancel or
 * stay, whether editing goes on, a row step, a column, and whether to start a new insert. takeKey
 * then acts on that move. beginChange or beginInsert sets up the buffer, freezes the model and
 * emits editCell; setText checks each column's text and stores it in the buffer; save or cancel
 * ends the session, unfreezes the model and emits editingEnded. m_busy counts the steps in
 * progress.
 */
#include "browse/editinplace.h"

#include "expr/exprvalue.h"
#include "expr/picture.h"
#include "messages/messages.h"
#include "storage/errors.h"

#include <QComboBox>
#include <QLineEdit>

namespace vsk {

namespace {

EipAction saveAction(uint8_t action)
{
    // A save rule of never gives a cancel and prompted gives a question; any other value of the
    // save bits gives a save.
    switch (action & EipSaveMask) {
    case EipSaveNever: return EipAction::Cancel;
    case EipSavePrompted: return EipAction::Ask;
    default: return EipAction::Save;
    }
}

} // namespace

EipMove eipMove(EipKey key, const EipPlace &place, const EipOptions &options)
{
    // Columns here are indexes into the edited columns, not model columns. With 3 edited columns,
    // Tab at index 0 or 1 only moves right. At index 2 the tab save rule applies, then either a
    // new insert (a new row with insertAfterInsert set), or the first column of the next row
    // (EipRemain with a row below), or the end of editing.
    const int last = std::max(0, place.columns - 1);
    const bool tabRemains = options.tabAction & EipRemain;
    switch (key) {
    case EipKey::Tab: {
        if (place.column < last)
            return {EipAction::Stay, true, 0, place.column + 1, false};
        const EipAction save = saveAction(options.tabAction);
        if (place.newRow && options.insertAfterInsert)
            return {save, false, 0, 0, true};
        if (tabRemains && place.rowBelow)
            return {save, true, 1, 0, false};
        return {save, false, 0, 0, false};
    }
    case EipKey::BackTab: {
        if (place.column > 0)
            return {EipAction::Stay, true, 0, place.column - 1, false};
        const EipAction save = saveAction(options.tabAction);
        if (tabRemains && place.rowAbove)
            return {save, true, -1, last, false};
        return {save, false, 0, 0, false};
    }
    case EipKey::Enter: {
        const EipAction save = saveAction(options.enterAction);
        if (place.newRow && options.insertAfterInsert)
            return {save, false, 0, 0, true};
        if ((options.enterAction & EipRemain) && place.rowBelow)
            return {save, true, 1, 0, false};
        return {save, false, 0, 0, false};
    }
    case EipKey::Escape: return {EipAction::Cancel, false, 0, 0, false};
    case EipKey::Up:
    case EipKey::Down: {
        const bool up = key == EipKey::Up;
        // At the list's edge the row step is 0, so a remaining arrow move stays on the same row.
        const int delta = up ? (place.rowAbove ? -1 : 0) : (place.rowBelow ? 1 : 0);
        const EipAction save = saveAction(options.arrowAction);
        // At the top or bottom of the list the row stays in editing.
        if (options.arrowAction & EipRemain)
            return {save, true, delta, (options.arrowAction & EipRetainColumn) ? place.column : 0, false};
        return {save, false, delta, 0, false};
    }
    // Leaving the row always ends editing and uses the focus-loss save rule.
    case EipKey::LeaveRow: return {saveAction(options.focusLossAction), false, 0, 0, false};
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

EDITCLASS::~EDITCLASS() = default;

QString EDITCLASS::textOf(const FieldDef &field, const BrowseCell &cell) const
{
    if (field.isText())
        return cell.s;
    if (field.isDate())
        return formatPicture(ExprValue::integer(cell.i), picture.isEmpty() ? field.picture : picture);
    switch (field.type) {
    case FieldType::Decimal: return Decimal(cell.i, field.scale).toString(field.scale);
    // Reals are shown with 15 significant digits.
    case FieldType::Real: return QString::number(cell.d, 'g', 15);
    default: return QString::number(cell.i);
    }
}

bool EDITCLASS::valueOf(const FieldDef &field, const QString &text, BrowseCell *cell, QString *why) const
{
    // Text is stored as typed, without trimming; the only failure is cellFromValue refusing it,
    // which is reported as too long. why is set only when false is returned.
    if (field.isText()) {
        if (!cellFromValue(field, ExprValue::text(text), cell)) {
            *why = QStringLiteral("More than %1 characters").arg(field.size);
            return false;
        }
        return true;
    }
    const QString t = text.trimmed();
    ExprValue value = ExprValue::integer(0);
    // Empty text for a date or a number stores zero.
    if (field.isDate()) {
        if (!t.isEmpty()) {
            const DeformatResult r = deformatPicture(t, picture.isEmpty() ? field.picture : picture);
            if (!r.ok) {
                *why = r.error.isEmpty() ? QStringLiteral("Not a date") : r.error;
                return false;
            }
            value = r.value;
        }
    } else if (!t.isEmpty()) {
        // Plain digits only: a comma could be a decimal comma or a thousands separator.
        const auto n = ExactDecimal::parse(t);
        if (!n) {
            *why = QStringLiteral("Not a number");
            return false;
        }
        value = ExprValue::number(*n);
        if (!decimalsFit(field, value)) {
            *why = QStringLiteral("More than %1 decimals").arg(field.scale);
            return false;
        }
    }
    if (!cellFromValue(field, value, cell)) {
        *why = QStringLiteral("Out of range");
        return false;
    }
    return true;
}

QWidget *EDITENTRYCLASS::CREATECONTROL(QWidget *parent, const FieldDef &field) const
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    // Text fields cap the control's length at the field size.
    if (field.isText())
        edit->setMaxLength(field.size);
    return edit;
}

void EDITENTRYCLASS::setControlText(QWidget *control, const QString &text) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
        // Selecting all makes the first keystroke replace the value.
        edit->selectAll();
    }
}

QString EDITENTRYCLASS::controlText(QWidget *control) const
{
    auto *edit = qobject_cast<QLineEdit *>(control);
    return edit ? edit->text() : QString();
}

bool EDITENTRYCLASS::valueOf(const FieldDef &field, const QString &text, BrowseCell *cell, QString *why) const
{
    if (!EDITCLASS::valueOf(field, text, cell, why))
        return false;
    // Text fields skip the bounds. Dates and numbers are compared with the optional minimum and
    // maximum as exact decimals, so no rounding through floating point can let a value slip past.
    if (field.isText() || (!m_minimum && !m_maximum))
        return true;
    const ExactDecimal v = cellValue(field, *cell).toNumber();
    auto exact = [](const Decimal &d) { return ExactDecimal::fromScaled(d.units(), d.scale()); };
    if ((m_minimum && v < exact(*m_minimum)) || (m_maximum && v > exact(*m_maximum))) {
        *why = QStringLiteral("Out of range");
        return false;
    }
    return true;
}

QWidget *EDITDROPLISTCLASS::CREATECONTROL(QWidget *parent, const FieldDef &) const
{
    auto *box = new QComboBox(parent);
    box->setFrame(false);
    // Each item shows its text and carries its value as item data; controlText returns that data,
    // not the shown text.
    for (const Item &i : m_items)
        box->addItem(i.text, i.value);
    return box;
}

void EDITDROPLISTCLASS::setControlText(QWidget *control, const QString &text) const
{
    if (auto *box = qobject_cast<QComboBox *>(control)) {
        const int i = box->findData(text);
        // A value not in the list selects the first item.
        box->setCurrentIndex(i >= 0 ? i : 0);
    }
}

QString EDITDROPLISTCLASS::controlText(QWidget *control) const
{
    auto *box = qobject_cast<QComboBox *>(control);
    return box ? box->currentData().toString() : QString();
}

bool EDITDROPLISTCLASS::valueOf(const FieldDef &field, const QString &text, BrowseCell *cell, QString *why) const
{
    bool listed = false;
    // The text must equal one item's value exactly before the field's own conversion is tried.
    for (const Item &i : m_items)
        listed = listed || i.value == text;
    if (!listed) {
        *why = QStringLiteral("Not one of the choices");
        return false;
    }
    return EDITCLASS::valueOf(field, text, cell, why);
}

// ---------------------------------------------------------------------------------------------

namespace {

struct Busy {
    // Raises m_busy for a scope; nested steps add up.
    explicit Busy(int &n) : count(n) { ++count; }
    ~Busy() { --count; }
    int &count;
};

} // namespace

BROWSEEIPMANAGER::BROWSEEIPMANAGER(BrowseModel &model, FILEMANAGER &file, QObject *parent)
    : QObject(parent), m_model(model), m_file(file)
{
}

BROWSEEIPMANAGER::~BROWSEEIPMANAGER() = default;

void BROWSEEIPMANAGER::addColumn(int modelColumn, std::shared_ptr<EDITCLASS> edit)
{
    // Adding a column that is already listed replaces its editor. Otherwise m_columns is kept
    // sorted by model column, so Tab and BackTab walk the edited columns in model column order.
    for (Column &c : m_columns) {
        if (c.modelColumn == modelColumn) {
            c.edit = std::move(edit);
            return;
        }
    }
    auto at = std::find_if(m_columns.begin(), m_columns.end(), [&](const Column &c) { return c.modelColumn > modelColumn; });
    m_columns.insert(at, Column{modelColumn, std::move(edit)});
}

void BROWSEEIPMANAGER::removeColumn(int modelColumn)
{
    std::erase_if(m_columns, [&](const Column &c) { return c.modelColumn == modelColumn; });
}

int BROWSEEIPMANAGER::editIndex(int modelColumn) const
{
    // Gives the position in m_columns, the index eipMove works with; -1 when the column is not
    // edited.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].modelColumn == modelColumn)
            return int(i);
    return -1;
}

EDITCLASS *BROWSEEIPMANAGER::edit(int modelColumn) const
{
    const int i = editIndex(modelColumn);
    return i >= 0 ? m_columns[size_t(i)].edit.get() : nullptr;
}

void BROWSEEIPMANAGER::showRow()
{
    const Table &t = m_model.table();
    // Copies the record buffer into the model's row, so the list shows the edits as they are
    // stored.
    m_model.setRowValues(m_row, captureRecord(t.def(), t.record(), m_position));
}

// Makes the edited record the table's current one (for the write) without losing the edits.
bool BROWSEEIPMANAGER::positionRecord()
{
    Table &t = m_model.table();
    // A position of 0 means a new record that is not in the table yet, so there is nothing to
    // read.
    if (m_position == 0 || t.position() == m_position)
        return true;
    // Reading the record back would overwrite the buffer, so the edits are captured first and put
    // back after the read. The read's result is still returned.
    const BrowseRow edits = captureRecord(t.def(), t.record(), m_position);
    const bool ok = t.getPosition(m_position);
    storeRecord(t.def(), edits, t.record());
    return ok;
}

void BROWSEEIPMANAGER::refuse(int field, const QString &why)
{
    ERRORCLASS *errors = m_file.errors();
    // Without an error manager the refusal is only a beep. The field's name comes from the
    // fieldName hook, or else from the prefix and the field name.
    if (!errors) {
        messages().beep();
        return;
    }
    const TableDef &def = m_model.def();
    QString name = fieldName ? fieldName(field) : QString();
    if (name.isEmpty())
        name = def.prefix + QLatin1Char(':') + def.fields[size_t(field)].name;
    errors->SETERRORS(ERR_VALUE_OUT_OF_RANGE, why);
    errors->throwFileMessage(Msg_FieldOutOfRange, m_file.GETNAME(), name);
}

bool BROWSEEIPMANAGER::beginChange(int row, int modelColumn)
{
    // Fails when the browse is read only, a session is already open, no column is edited, or the
    // row lies outside the rows held.
    if (m_readOnly || m_editing || m_columns.empty() || row < 0 || row >= m_model.rowCount())
        return false;
    Busy busy(m_busy);
    if (editIndex(modelColumn) < 0)
        modelColumn = m_columns.front().modelColumn;
    const BrowseRow original = m_model.row(row);
    Table &t = m_model.table();
    // The record is read again by its position. A record that is gone gives a message and a
    // refresh; any other read error is passed to the model.
    if (!t.getPosition(original.position)) {
        if (t.connection().errorCode() != ERR_RECORD_NOT_FOUND) {
            m_model.takeReadError();
            return false;
        }
        m_file.throwFileError(Msg_RecordNotFound);
        m_model.refresh();
        return false;
    }
    m_original = original;
    m_position = original.position;
    m_row = row;
    m_column = modelColumn;
    m_new = false;
    m_editing = true;
    // The model stays frozen for the session; end unfreezes it.
    m_model.setFrozen(true);
    m_model.setCurrentRow(row);
    showRow();
    Q_EMIT editCell(m_row, m_column);
    return true;
}

bool BROWSEEIPMANAGER::beginInsert()
{
    if (m_readOnly || m_editing || m_columns.empty())
        return false;
    Busy busy(m_busy);
    if (insertAt == InsertAt::End && !m_model.atEnd() && !m_model.toEnd() && m_readOnly)
        return false;
    // With 10 rows held and current row 3, End gives 10, AfterCurrent gives 4 and BeforeCurrent
    // gives 3. With no current row, AfterCurrent falls back to the end and BeforeCurrent to 0.
    int at = m_model.rowCount();
    if (insertAt == InsertAt::AfterCurrent && m_model.currentRow() >= 0)
        at = m_model.currentRow() + 1;
    else if (insertAt == InsertAt::BeforeCurrent)
        at = std::max(0, m_model.currentRow());
    if (m_file.PRIMERECORD() != Level_Benign)
        return false;
    Table &t = m_model.table();
    // An auto-numbered record is in the table already; any other one is added by the save.
    m_position = m_file.autoIncDone() ? t.position() : 0;
    if (primeRecord)
        primeRecord();
    // The primed record is captured as the original, so rowDiffers compares against the primed
    // values.
    m_original = captureRecord(t.def(), t.record(), m_position);
    m_model.insertRowAt(at, m_original);
    m_model.setCurrentRow(at);
    m_model.setFrozen(true);
    m_row = at;
    m_column = m_columns.front().modelColumn;
    m_new = true;
    m_editing = true;
    Q_EMIT editCell(m_row, m_column);
    return true;
}

QString BROWSEEIPMANAGER::text(int modelColumn) const
{
    EDITCLASS *e = edit(modelColumn);
    const int field = fieldOf(modelColumn);
    if (!e || field < 0)
        return QString();
    const Table &t = m_model.table();
    // Reads from the record buffer, so the text reflects the edits already stored.
    return e->textOf(t.def().fields[size_t(field)], fieldCell(t.def(), field, t.record()));
}

bool BROWSEEIPMANAGER::setText(int modelColumn, const QString &text)
{
    EDITCLASS *e = edit(modelColumn);
    const int field = fieldOf(modelColumn);
    if (!m_editing || !e || field < 0)
        return false;
    Busy busy(m_busy);
    Table &t = m_model.table();
    BrowseCell cell;
    QString why;
    // A refused value leaves the buffer unchanged. An accepted value is stored before acceptColumn
    // runs, so it stays in the buffer even when that hook returns false, and the row is shown
    // either way.
    if (!e->valueOf(t.def().fields[size_t(field)], text, &cell, &why)) {
        refuse(field, why);
        return false;
    }
    storeField(t.def(), field, cell, t.record());
    const bool accepted = !acceptColumn || acceptColumn(modelColumn);
    showRow();
    return accepted;
}

bool BROWSEEIPMANAGER::save()
{
    // With no session open, saving counts as done. The beforeSave hook can stop the save.
    if (!m_editing)
        return true;
    if (m_readOnly)
        return false;
    Busy busy(m_busy);
    if (beforeSave && !beforeSave())
        return false;
    if (!positionRecord()) {
        if (m_model.table().connection().errorCode() != ERR_RECORD_NOT_FOUND)
            m_model.takeReadError();
        else
            m_file.throwFileError(Msg_RecordNotFound);
        return false;
    }
    // The file manager reports a failure (a duplicate key, a value out of range); the record
    // buffer keeps the edits and the row stays in editing.
    if ((m_new ? m_file.INSERT() : m_file.UPDATE()) != Level_Benign)
        return false;
    // m_saved lets takeKey find the saved record's new row. The session ends before the model
    // refreshes around that record, and both signals go out last.
    m_saved = m_model.table().position();
    end();
    m_model.refresh(m_saved);
    Q_EMIT editingEnded();
    Q_EMIT saved(m_saved);
    return true;
}

void BROWSEEIPMANAGER::end()
{
    // Only clears the flags and unfreezes the model; no signal is sent.
    m_editing = false;
    m_new = false;
    m_model.setFrozen(false);
}

void BROWSEEIPMANAGER::cancel()
{
    if (!m_editing)
        return;
    Busy busy(m_busy);
    // The flags and the row are read before end clears them. A new row is removed; an existing row
    // gets its original values back.
    const bool wasNew = m_new;
    const int row = m_row;
    if (wasNew && m_position != 0 && m_file.autoIncDone()) {
        // The reserved record goes again.
        m_model.table().getPosition(m_position);
        m_file.CANCELAUTOINC();
    }
    end();
    if (wasNew)
        m_model.removeRowAt(row);
    else
        m_model.setRowValues(row, m_original);
    Q_EMIT editingEnded();
}

bool BROWSEEIPMANAGER::isChanged() const
{
    if (!m_editing)
        return false;
    // A new row counts as changed even when nothing has been typed; rowDiffers does not count it.
    return m_new || rowDiffers();
}

bool BROWSEEIPMANAGER::rowDiffers() const
{
    if (!m_editing)
        return false;
    const Table &t = m_model.table();
    const BrowseRow now = captureRecord(t.def(), t.record(), m_position);
    if (now.cells.size() != m_original.cells.size())
        return true;
    for (size_t i = 0; i < now.cells.size(); ++i) {
        const BrowseCell &a = now.cells[i];
        const BrowseCell &b = m_original.cells[i];
        // Each cell is compared on all three of its integer, real and text parts.
        if (a.i != b.i || a.d != b.d || a.s != b.s)
            return true;
    }
    return false;
}

bool BROWSEEIPMANAGER::takeKey(EipKey key)
{
    if (!m_editing)
        return true;
    EipPlace place;
    place.column = std::max(0, editIndex(m_column));
    place.columns = int(m_columns.size());
    // A row counts as above or below when the rows held contain one there, or when the model is
    // not at its start or end.
    place.rowAbove = m_row > 0 || !m_model.atStart();
    place.rowBelow = m_row < m_model.rowCount() - 1 || !m_model.atEnd();
    place.newRow = m_new;
    EipMove move = eipMove(key, place, options);
    if (move.action == EipAction::Ask) {
        if (!isChanged()) {
            // The prompt's answer 1 saves, 2 cancels, and any other answer keeps editing the same
            // cell.
            move.action = EipAction::Cancel; // nothing to save or to lose
        } else {
            Busy busy(m_busy);
            const int answer = messageChoice(QStringLiteral("Do you want to save the changes to this record?"),
                                             QStringLiteral("Save changes"), Icon::Question,
                                             QStringLiteral("Yes|No|Cancel"), 1);
            if (answer == 1) {
                move.action = EipAction::Save;
            } else if (answer == 2) {
                move.action = EipAction::Cancel;
            } else {
                // Cancel (or the box closed): the row goes on being edited where it was.
                Q_EMIT editCell(m_row, m_column);
                return false;
            }
        }
    }
    const int row = m_row;
    const bool wasNew = m_new;
    switch (move.action) {
    case EipAction::Stay:
        if (move.editing) {
            m_column = m_columns[size_t(move.column)].modelColumn;
            Q_EMIT editCell(m_row, m_column);
        }
        return true;
    case EipAction::Cancel: cancel(); break;
    case EipAction::Save:
        if (!save()) {
            Q_EMIT editCell(m_row, m_column);
            return false;
        }
        break;
    case EipAction::Ask: break;
    }
    if (move.insertNew) {
        beginInsert();
        return true;
    }
    if (!move.editing && move.rowDelta == 0)
        return true;
    // Rows are counted from the row left where the list shows it now: a saved record may have
    // moved (or left the list: then from the row that took its place), a dropped new row is gone.
    auto target = [&] {
        if (move.action == EipAction::Cancel)
            return wasNew && move.rowDelta > 0 ? row + move.rowDelta - 1 : row + move.rowDelta;
        const int saved = m_model.rowOf(m_saved);
        if (saved >= 0)
            return saved + move.rowDelta;
        const int base = m_model.currentRow();
        return move.rowDelta > 0 ? base + move.rowDelta - 1 : base + move.rowDelta;
    };
    int to = target();
    // The target is computed again after ensureRows, because reading rows can change where the
    // saved record and the current row sit.
    m_model.ensureRows(to, to);
    to = target();
    // A target still outside the rows ends the move without a new session.
    if (to < 0 || to >= m_model.rowCount())
        return true;
    if (move.editing)
        beginChange(to, m_columns[size_t(move.column)].modelColumn);
    else
        m_model.setCurrentRow(to);
    return true;
}

} // namespace vsk

/*
 * Shows a browse's rows in a table view and sends keys, clicks and focus changes either to the
 * browse or to its edit-in-place manager. The view follows the model: onCurrentRowChanged and
 * onWindowShifted move the highlight and the scroll bar while m_syncing is raised, so
 * currentChanged does not send those moves back to the model as user choices. A row the user picks
 * goes to the model through currentChanged, or, while a row is being edited, through leaveRowFor
 * once the edited row is left. EipDelegate builds each cell's control and turns its keys and focus
 * loss into EipKey values, which takeEditKey hands to the manager after storing the control's
 * text. The manager's editCell and editingEnded signals open and close the single persistent
 * editor, with m_moving raised during those moves.
 */
#include "browse/browseview.h"

#include "messages/messages.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

namespace vsk {

namespace {

// Raises a counter for the life of a scope, so guards can nest; the view treats a nonzero
// m_syncing or m_moving as being inside such a step.
struct Guard {
    explicit Guard(int &n) : count(n) { ++count; }
    ~Guard() { --count; }
    int &count;
};

} // namespace

EipDelegate::EipDelegate(BrowseView *view) : QStyledItemDelegate(view), m_view(view)
{
}

// Gives no editor for a column the manager does not edit, or for a column with no field, so only
// the listed columns ever open. The filter is installed so that Tab, Enter, Escape, plain arrows
// and focus loss reach eventFilter before the control handles them.
QWidget *EipDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    BROWSEEIPMANAGER *eip = m_view->browse().eip();
    EDITCLASS *edit = eip ? eip->edit(index.column()) : nullptr;
    const int field = m_view->browse().model().columnField(index.column());
    if (!edit || field < 0)
        return nullptr;
    QWidget *control = edit->CREATECONTROL(parent, m_view->browse().model().def().fields[size_t(field)]);
    control->installEventFilter(const_cast<EipDelegate *>(this));
    return control;
}

void EipDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Fills the control from the record buffer through the manager's text, not from the model's
    // display data, so any edits already stored are shown.
    BROWSEEIPMANAGER *eip = m_view->browse().eip();
    if (EDITCLASS *edit = eip ? eip->edit(index.column()) : nullptr)
        edit->setControlText(editor, eip->text(index.column()));
}

void EipDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // The edit-in-place manager takes the control's text itself, when a key says so.
}

bool EipDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // A key mapped to an EipKey is consumed by returning true, so the control never sees it. Up
    // and Down count only without Ctrl or Alt, which leaves modified arrows to the control.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        std::optional<EipKey> k;
        switch (key->key()) {
        // A Tab that arrives with Shift held is treated the same as Backtab.
        case Qt::Key_Tab: k = key->modifiers() & Qt::ShiftModifier ? EipKey::BackTab : EipKey::Tab; break;
        case Qt::Key_Backtab: k = EipKey::BackTab; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: k = EipKey::Enter; break;
        case Qt::Key_Escape: k = EipKey::Escape; break;
        case Qt::Key_Up:
            if (plain)
                k = EipKey::Up;
            break;
        case Qt::Key_Down:
            if (plain)
                k = EipKey::Down;
            break;
        default: break;
        }
        if (k) {
            m_view->takeEditKey(*k);
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Tab, Enter and Escape belong to the editor, not to the window's buttons.
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: event->accept(); return true;
        default: break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto *focus = static_cast<QFocusEvent *>(event);
        // A popup (the drop list's) or another window (a message, a lookup) is not leaving the row.
        if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, m_view, [v = m_view] { v->checkFocusLeft(); });
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

BrowseView::BrowseView(BROWSECLASS &browse, QWidget *parent)
    : QTableView(parent), m_browse(browse), m_delegate(new EipDelegate(this))
{
    setModel(&browse.model());
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editors open only when the manager emits editCell, never from a click or a typed key.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Tab is left to the editor's filter instead of moving between cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);

    BrowseModel &m = browse.model();
    connect(&m, &BrowseModel::windowShifted, this, &BrowseView::onWindowShifted);
    connect(&m, &BrowseModel::currentRowChanged, this, &BrowseView::onCurrentRowChanged);
    // Stores the current row's distance from the top row before the reset. For example, top row 10
    // and current row 14 give 4, so onCurrentRowChanged can put the row back at the same height;
    // -1 means unknown.
    connect(&m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const int top = rowAt(0);
        const int cur = currentIndex().row();
        m_offset = top >= 0 && cur >= top ? cur - top : -1;
        // While the view resets itself it may pick a row of its own (when a closed editor hands
        // it the focus); the model says which row is current once it is done.
        ++m_syncing;
    });
    connect(&m, &QAbstractItemModel::modelReset, this, [this] { --m_syncing; });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BrowseView::onScrolled);
    if (BROWSEEIPMANAGER *eip = browse.eip()) {
        connect(eip, &BROWSEEIPMANAGER::editCell, this, &BrowseView::onEditCell);
        connect(eip, &BROWSEEIPMANAGER::editingEnded, this, &BrowseView::onEditingEnded);
    }
    // Puts the highlight on the model's current row from the start.
    onCurrentRowChanged(m.currentRow());
}

BrowseView::~BrowseView() = default;

int BrowseView::visibleRows() const
{
    // The max with 1 avoids division by zero. visibleRows rounds down and shownRows rounds up: a
    // 100 px viewport with 30 px rows gives 3 and 4.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

int BrowseView::shownRows() const
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, (viewport()->height() + rowHeight - 1) / rowHeight);
}

QWidget *BrowseView::editor() const
{
    // A persistent index stays valid while the model moves rows.
    return m_editorIndex.isValid() ? indexWidget(m_editorIndex) : nullptr;
}

void BrowseView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The partly visible last row is read with the page, never left blank after it.
    m_browse.model().setPageSize(shownRows());
    // Reads the rows that a larger viewport now shows.
    onScrolled();
}

void BrowseView::onScrolled()
{
    if (m_browse.model().rowCount() == 0)
        return;
    const int first = std::max(0, rowAt(0));
    // rowAt gives -1 when the viewport's bottom lies past the last row; the request then runs to
    // the last row.
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = m_browse.model().rowCount() - 1;
    m_browse.model().requestRows(first, last);
}

void BrowseView::onWindowShifted(int rows)
{
    // The guard keeps currentChanged from taking the scroll as a user move. updateGeometries runs
    // first so that the scroll bar's range already covers the new value.
    Guard g(m_syncing);
    // The rows shown stay where they were on the screen.
    updateGeometries();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
}

void BrowseView::onCurrentRowChanged(int row)
{
    Guard g(m_syncing);
    BrowseModel &m = m_browse.model();
    // A row of -1 or beyond the rows held only drops the saved offset.
    if (row < 0 || row >= m.rowCount()) {
        m_offset = -1;
        return;
    }
    const int column = std::max(0, currentIndex().column());
    const QModelIndex index = m.index(row, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateGeometries();
    // With a saved offset that still fits, the row keeps its height on screen: row 50 with offset
    // 4 puts row 46 at the top. Otherwise the row is only scrolled into view. The offset is used
    // once, then cleared.
    if (m_offset >= 0 && m_offset < visibleRows())
        verticalScrollBar()->setValue(std::max(0, row - m_offset));
    else
        scrollTo(index, QAbstractItemView::EnsureVisible);
    m_offset = -1;
}

void BrowseView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Only moves made by the user get past this test; moves made while syncing or while opening an
    // editor are left alone.
    if (m_syncing || m_moving || !current.isValid())
        return;
    BROWSEEIPMANAGER *eip = m_browse.eip();
    if (eip && eip->isEditing()) {
        if (current.row() != eip->row()) {
            // Another row was chosen while one is edited: that row is saved first (later, not in
            // the middle of the view's own handling of the click).
            const qint64 target = m_browse.model().row(current.row()).position;
            // The target is kept as a record position rather than a row number, because saving can
            // refresh the list and move rows.
            QTimer::singleShot(0, this, [this, target] { leaveRowFor(target); });
        }
        return;
    }
    // The locator is reset after a move, so a typed search starts again from the new row.
    m_browse.model().setCurrentRow(current.row());
    if (LOCATORCLASS *l = m_browse.locator())
        l->RESET();
    // Requests the rows from the lower of the current row and the top visible row to the higher of
    // the current row and the bottom visible row, so a current row off the screen is read too.
    const int last = std::max(current.row(), rowAt(viewport()->height() - 1));
    m_browse.model().requestRows(std::min(current.row(), std::max(0, rowAt(0))), last);
}

void BrowseView::leaveRowFor(qint64 position)
{
    BROWSEEIPMANAGER *eip = m_browse.eip();
    // Nothing moves if the edited row is not left, for example after a refused value, a failed
    // save or a cancelled prompt.
    if (!eip || !eip->isEditing() || eip->isBusy())
        return;
    takeEditKey(EipKey::LeaveRow);
    if (eip->isEditing())
        return;
    // If the saved record has left the list, the current row stays where the manager put it.
    const int row = m_browse.model().rowOf(position);
    if (row >= 0)
        m_browse.model().setCurrentRow(row);
}

void BrowseView::takeEditKey(EipKey key)
{
    BROWSEEIPMANAGER *eip = m_browse.eip();
    if (!eip || !eip->isEditing() || eip->isBusy())
        return;
    const int column = eip->column();
    // Escape does not store the text, so cancelling never validates it. Every other key first
    // stores the control's text; if that is refused, the key is dropped and the row stays in
    // editing.
    if (key != EipKey::Escape) {
        QWidget *control = editor();
        EDITCLASS *edit = eip->edit(column);
        if (control && edit && !eip->setText(column, edit->controlText(control))) {
            // Refused (said through the error manager): the control keeps the text, selected so
            // that the next keystroke replaces it.
            control->setFocus();
            if (auto *line = qobject_cast<QLineEdit *>(control))
                line->selectAll();
            return;
        }
    }
    eip->takeKey(key);
}

bool BrowseView::leaveEdit()
{
    BROWSEEIPMANAGER *eip = m_browse.eip();
    if (!eip || !eip->isEditing())
        return true;
    // A busy manager is in the middle of a prompt or a save, so the row is reported as not left,
    // and nothing is done.
    if (eip->isBusy())
        return false;
    takeEditKey(EipKey::LeaveRow);
    return !eip->isEditing();
}

bool BrowseView::endEdit()
{
    BROWSEEIPMANAGER *eip = m_browse.eip();
    if (!eip || !eip->isEditing())
        return true;
    if (eip->isBusy())
        return false;
    // A new row counts as untouched when the control's text equals the buffer's value and the
    // buffer equals the captured original. Such a row is cancelled, which removes it, rather than
    // saved.
    if (eip->isNewRow()) {
        QWidget *control = editor();
        EDITCLASS *edit = eip->edit(eip->column());
        const bool typing = control && edit && edit->controlText(control) != eip->text(eip->column());
        if (!typing && !eip->rowDiffers()) {
            eip->cancel();
            return true;
        }
    }
    return leaveEdit();
}

void BrowseView::checkFocusLeft()
{
    BROWSEEIPMANAGER *eip = m_browse.eip();
    // Each return below keeps the row in editing: no focus widget, focus still in the control or
    // the list, an open popup, or a modal window other than this one.
    if (!eip || !eip->isEditing() || eip->isBusy() || m_moving)
        return;
    QWidget *focus = QApplication::focusWidget();
    QWidget *control = editor();
    if (!focus || (control && (focus == control || control->isAncestorOf(focus))))
        return;
    // Focus in the list itself: a click there is handled as a change of row.
    if (focus == this || isAncestorOf(focus))
        return;
    if (QApplication::activePopupWidget() || (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window()))
        return;
    takeEditKey(EipKey::LeaveRow);
}

void BrowseView::closeEditor()
{
    if (m_editorIndex.isValid())
        closePersistentEditor(m_editorIndex);
    // Clearing the index makes editor() return nullptr.
    m_editorIndex = QPersistentModelIndex();
}

void BrowseView::onEditCell(int row, int column)
{
    // m_moving keeps currentChanged from acting on the current-index moves made while the editor
    // closes and reopens.
    Guard g(m_moving);
    closeEditor();
    const QModelIndex index = m_browse.model().index(row, column);
    if (!index.isValid())
        return;
    {
        Guard s(m_syncing);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    scrollTo(index);
    // The editor opens only after the current index is set and the cell is scrolled into view.
    openPersistentEditor(index);
    m_editorIndex = index;
    if (QWidget *control = editor())
        control->setFocus(Qt::OtherFocusReason);
}

void BrowseView::onEditingEnded()
{
    Guard g(m_moving);
    closeEditor();
    // Gives the focus back to the list, so keys reach keyPressEvent again.
    setFocus(Qt::OtherFocusReason);
}

void BrowseView::keyPressEvent(QKeyEvent *event)
{
    BROWSEEIPMANAGER *eip = m_browse.eip();
    // While editing, a key that reaches the list returns the focus to the control and then gets
    // the table view's default handling.
    if (eip && eip->isEditing()) {
        // The list has the focus while a row is edited: back to its control.
        if (QWidget *control = editor())
            control->setFocus();
        QTableView::keyPressEvent(event);
        return;
    }
    const bool ctrlOrAlt = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: m_browse.takeAccept(); return;
    case Qt::Key_Insert:
        if (m_browse.canInsert())
            m_browse.insertRecord();
        return;
    case Qt::Key_Delete:
        if (m_browse.canDelete())
            m_browse.deleteRecord();
        return;
    case Qt::Key_Escape: m_browse.close(); return;
    case Qt::Key_Home:
        if (LOCATORCLASS *l = m_browse.locator())
            l->RESET();
        m_browse.model().toStart();
        return;
    case Qt::Key_End:
        if (LOCATORCLASS *l = m_browse.locator())
            l->RESET();
        m_browse.model().toEnd();
        return;
    case Qt::Key_Backspace: m_browse.takeLocatorBackspace(); return;
    default: break;
    }
    const QString text = event->text();
    // Printable characters without Ctrl or Alt go to the locator; a character it refuses makes a
    // beep.
    if (!ctrlOrAlt && !text.isEmpty() && text.at(0).isPrint()) {
        if (!m_browse.takeLocatorKey(text))
            messages().beep();
        return;
    }
    QTableView::keyPressEvent(event);
}

void BrowseView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    BROWSEEIPMANAGER *eip = m_browse.eip();
    // A double click during editing is ignored, so it cannot start a second session.
    if (eip && eip->isEditing())
        return;
    m_browse.model().setCurrentRow(index.row());
    if (m_browse.selectMode()) {
        m_browse.select();
    } else if (!m_browse.viewMode() && eip && eip->hasColumns()) {
        // A column that is not edited passes -1, which makes beginChange use the first edited
        // column.
        if (!eip->beginChange(index.row(), eip->isEdited(index.column()) ? index.column() : -1))
            return;
    } else {
        m_browse.takeAccept();
    }
}

} // namespace vsk

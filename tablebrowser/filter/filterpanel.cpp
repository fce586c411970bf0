/*
 * Connects the query filter list to a Qt table view. The model reads and writes the list's rows
 * directly. The delegate gives drop lists for the column, operator and connector cells and a line
 * entry for the value. The view turns Insert, Delete, Esc, double clicks and drops into calls on
 * the list. Cell edits go through CFilterList::setCell, and when that adds or drops rows the model
 * is reset after the editor closes. The panel groups the view with the case check box and five
 * buttons, and emits applyRequested on Apply and after Reset and Load.
 */
#include "tablebrowser/filter/filterpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// ---- Rows

FilterRowsModel::FilterRowsModel(CFilterList &list, QObject *parent) : QAbstractTableModel(parent), m_list(list)
{
}

int FilterRowsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has children, one per FILTERQ row.
    return parent.isValid() ? 0 : int(m_list.FILTERQ.size());
}

int FilterRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant FilterRowsModel::data(const QModelIndex &index, int role) const
{
    // The row is bounds-checked because cancelRow or deleteRow can shrink the list before the view
    // refreshes. The display and edit roles both return the same stored text.
    if (!index.isValid() || index.row() >= int(m_list.FILTERQ.size()) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const FilterRow &r = m_list.FILTERQ[size_t(index.row())];
    switch (index.column()) {
    case 0: return r.column;
    case 1: return r.op;
    case 2: return r.value;
    // Any column past 2 maps to the connector; columnCount limits columns to 0..3.
    default: return r.connector;
    }
}

bool FilterRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const int rows = rowCount();
    const bool started = m_list.setCell(index.row(), index.column(), value.toString());
    // A dropped tail returns false but still changes the count. For example, with 3 rows, giving
    // row 0 a connector that ends the list leaves 1 row, so the deferred refresh is taken.
    if (!started && rowCount() == rows) {
        // Only this cell changed: the editor Tab opens on the next cell stays open.
        Q_EMIT dataChanged(index, index);
        return true;
    }
    // Rows came or went: shown again once the editor is closed.
    QTimer::singleShot(0, this, [this, started] {
        // A reset from inside the delegate's commit would tear down the view's editor mid-call.
        // rowStarted comes after the reset so that the new last index, rowCount() - 1, exists in
        // the view.
        refresh();
        if (started)
            Q_EMIT rowStarted(rowCount() - 1);
    });
    // Returns true on every path once the list has taken the value, whether or not rows changed.
    return true;
}

QVariant FilterRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Sections out of range give an empty variant rather than the base class's numbering.
    return section >= 0 && section < m_headers.size() ? QVariant(m_headers[section]) : QVariant();
}

bool FilterRowsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only the four horizontal display labels can be renamed, and each change is announced for
    // that one section.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_headers.size())
        return false;
    m_headers[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags FilterRowsModel::flags(const QModelIndex &index) const
{
    // Every cell is editable and a drop target; the view's edit triggers decide when editing
    // actually starts.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
}

void FilterRowsModel::refresh()
{
    // The list has already changed, so the empty reset pair only makes attached views re-read
    // every row, which drops their editors and selection.
    beginResetModel();
    endResetModel();
}

// ---- Editors

FilterCellDelegate::FilterCellDelegate(CFilterList &list, QObject *parent) : QStyledItemDelegate(parent), m_list(list)
{
}

QWidget *FilterCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The value cell is free text capped at 128 characters; every other cell gets a drop list.
    if (index.column() == 2) {
        auto *e = new QLineEdit(parent);
        e->setMaxLength(128);
        return e;
    }
    auto *box = new QComboBox(parent);
    // Columns come from COLFILTERQ and operators from COLOPEQ, in list order. Every operator is
    // offered whatever the row's column type is.
    if (index.column() == 0)
        for (const FilterColumn &c : m_list.COLFILTERQ)
            box->addItem(c.name);
    else if (index.column() == 1)
        for (const FilterOperator &o : m_list.COLOPEQ)
            box->addItem(o.name);
    else
        box->addItems(CFilterList::connectors());
    box->setMaxVisibleItems(22);
    Q_UNUSED(option);
    return box;
}

void FilterCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString v = index.data(Qt::EditRole).toString();
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A value not in the list, such as a fresh row's empty text, selects entry 0. Committing
        // without a choice therefore stores the first entry.
        const int at = box->findText(v);
        box->setCurrentIndex(at >= 0 ? at : 0);
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        e->setText(v);
    }
}

void FilterCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Both editors commit through the model's setData in EditRole, so every commit reaches
    // CFilterList::setCell.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, box->currentText(), Qt::EditRole);
    else if (auto *e = qobject_cast<QLineEdit *>(editor))
        model->setData(index, e->text(), Qt::EditRole);
}

bool FilterCellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Esc ends the edit of a cell, not the browse window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Accepting the override keeps Esc from acting as a window shortcut. Returning false lets
        // the base filter still see the key press and end the edit.
        event->accept();
        return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// ---- The list

bool FilterRowsView::event(QEvent *event)
{
    // Esc on a started row left empty takes it out, rather than closing the window.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // ShortcutOverride comes before the key press. For a blank row it is accepted so Esc
        // reaches keyPressEvent, which cancels the row. For a row with content the base class
        // handles it, and Esc may reach the window.
        const int row = currentIndex().row();
        if (row >= 0 && row < int(m_list.FILTERQ.size())) {
            const FilterRow &r = m_list.FILTERQ[size_t(row)];
            if (r.column.isEmpty() && r.op.isEmpty() && r.value.isEmpty()) {
                event->accept();
                return true;
            }
        }
    }
    return QTableView::event(event);
}

FilterRowsView::FilterRowsView(CFilterList &list, FilterRowsModel *model, QWidget *parent)
    : QTableView(parent), m_list(list), m_model(model)
{
    setModel(model);
    setItemDelegate(new FilterCellDelegate(list, this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a click on an already selected cell or on the platform edit key. Double
    // clicks are handled in mouseDoubleClickEvent instead.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Drops land on the viewport, so it must accept them too. The indicator is hidden because
    // dropEvent never uses the drop position.
    viewport()->setAcceptDrops(true);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    // Widths are scaled by 3/2: Column gets 117*3/2 = 175 pixels and the connector 20*3/2 = 30,
    // though as the last section it stretches anyway.
    const int widths[] = {117, 80, 114, 20};
    for (int i = 0; i < 4; ++i)
        setColumnWidth(i, widths[i] * 3 / 2);
    // When setCell starts a new row, editing jumps to that row's column cell.
    connect(model, &FilterRowsModel::rowStarted, this, [this](int row) {
        editRow(row);
        Q_EMIT changed();
    });
    // Plain cell edits also count as a change for whoever listens to changed().
    connect(model, &QAbstractItemModel::dataChanged, this, &FilterRowsView::changed);
}

void FilterRowsView::editRow(int row)
{
    // Guards against a stale row index, such as one delivered after the list shrank.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex i = m_model->index(row, 0);
    setCurrentIndex(i);
    edit(i);
}

void FilterRowsView::addRow()
{
    // startRow has already grown the list, so the model must be reset before the new index exists
    // for editRow.
    const int row = m_list.startRow();
    m_model->refresh();
    editRow(row);
    Q_EMIT changed();
}

void FilterRowsView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentIndex().row();
    // Insert, Delete and Esc act on rows only while no editor is open; while editing, keys go to
    // the base class and the editor.
    if (state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Insert) {
            addRow();
            return;
        }
        if (event->key() == Qt::Key_Delete && row >= 0) {
            m_list.deleteRow(row);
            m_model->refresh();
            if (m_model->rowCount() > 0)
                setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), 0));
            Q_EMIT changed();
            return;
        }
        if (event->key() == Qt::Key_Escape && row >= 0) {
            // A started row left empty goes again.
            const FilterRow &r = m_list.FILTERQ[size_t(row)];
            // A row counts as blank when its column, operator and value are all empty; the
            // connector is not checked.
            if (r.column.isEmpty() && r.op.isEmpty() && r.value.isEmpty()) {
                m_list.cancelRow(row);
                m_model->refresh();
                Q_EMIT changed();
                return;
            }
        }
    }
    QTableView::keyPressEvent(event);
}

void FilterRowsView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The row is read before the base class closes the editor, so the check applies to the row
    // being edited.
    const int row = currentIndex().row();
    QTableView::closeEditor(editor, hint);
    // RevertModelCache marks an edit abandoned with Esc; committed edits and Tab moves keep the
    // row.
    if (hint != QAbstractItemDelegate::RevertModelCache || row < 0 || row >= int(m_list.FILTERQ.size()))
        return;
    // Esc in a started row left empty takes the row out at once, not at a second Esc.
    const FilterRow &r = m_list.FILTERQ[size_t(row)];
    if (r.column.isEmpty() && r.op.isEmpty() && r.value.isEmpty()) {
        m_list.cancelRow(row);
        m_model->refresh();
        Q_EMIT changed();
    }
}

void FilterRowsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // On an empty list, a double click anywhere starts the first row.
    if (m_model->rowCount() == 0) {
        addRow();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    // edit() is called after the base handler because the edit triggers leave out double clicks;
    // this way a double click on any cell opens its editor.
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid())
        edit(i);
}

void FilterRowsView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying the filter-object format are accepted, and both enter and move must
    // accept them for dropEvent to run.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kFilterObjMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FilterRowsView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kFilterObjMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FilterRowsView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kFilterObjMime))) {
        event->ignore();
        return;
    }
    // The payload is read as UTF-8. When ONDROP refuses the text, the rows and selection stay as
    // they were.
    const QString text = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kFilterObjMime)));
    if (m_list.ONDROP(text)) {
        m_model->refresh();
        // The new last row is selected after a successful drop.
        setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
        Q_EMIT changed();
    }
    // The proposed action is accepted even when ONDROP refused the text, so the drag source sees
    // the drop as taken either way.
    event->acceptProposedAction();
}

// ---- The panel

FilterPanel::FilterPanel(CFilterList &list, QWidget *parent) : QGroupBox(QStringLiteral("Data Filter Center"), parent), m_list(list)
{
    setObjectName(QStringLiteral("?QBEGROUP"));
    m_model = new FilterRowsModel(list, this);
    m_view = new FilterRowsView(list, m_model, this);
    m_view->setObjectName(QStringLiteral("?FILTERLIST"));
    m_case = new QCheckBox(QStringLiteral("Case sensitive search for string"), this);
    m_case->setObjectName(QStringLiteral("?CHECKCASE"));
    m_case->setChecked(false);
    // The check box starts unchecked and disabled, and nothing here connects it to the list.
    m_case->setEnabled(false);
    auto button = [this](const char *useName, const char *text) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(useName));
        // autoDefault is off so that Enter in a cell editor does not press a button.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *reset = button("?BUTTONRESET", "Reset");
    QPushButton *save = button("?BUTTONSAVEQUERY", "Save Query");
    QPushButton *saveAs = button("?BUTTONSAVEAS", "Save As");
    QPushButton *load = button("?BUTTONLOADQUERY", "Load Query");
    QPushButton *apply = button("?BUTTONAPPLY", "Apply");
    auto *buttons = new QVBoxLayout;
    // The check box comes first, then the buttons in the same order they are laid out.
    m_controlButtons = {m_case, reset, save, saveAs, load, apply};
    for (QPushButton *b : {reset, save, saveAs, load, apply})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(m_view, 1);
    left->addWidget(m_case);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this, &FilterPanel::takeReset);
    connect(save, &QPushButton::clicked, this, &FilterPanel::takeSave);
    connect(saveAs, &QPushButton::clicked, this, &FilterPanel::takeSaveAs);
    connect(load, &QPushButton::clicked, this, &FilterPanel::takeLoad);
    // Apply forwards straight to the signal; the panel builds no filter itself.
    connect(apply, &QPushButton::clicked, this, &FilterPanel::applyRequested);
}

void FilterPanel::refresh()
{
    m_model->refresh();
}

void FilterPanel::takeReset()
{
    // The list is reset, then the view refreshed, then an apply is requested, so the browse
    // re-applies the cleared list.
    m_list.RESET();
    refresh();
    Q_EMIT applyRequested();
}

void FilterPanel::takeSave()
{
    // Saving touches only the saved state and the settings file, not the rows, so no refresh or
    // apply follows; the result is ignored.
    m_list.SAVE();
}

void FilterPanel::takeSaveAs()
{
    m_list.SAVEAS();
}

void FilterPanel::takeLoad()
{
    // A cancelled or failed load leaves the rows and the browse untouched; a successful one is
    // shown and applied at once.
    if (!m_list.LOAD())
        return;
    refresh();
    Q_EMIT applyRequested();
}

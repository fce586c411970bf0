/*
 * An overlay table view sits over the list's left edge and shows columns 0 to m_last while the
 * list is scrolled sideways. It shares the list's model and selection model, so both views show
 * the same rows and the same selection. The constructor connects the list's scroll bars, header,
 * model and current-cell signals, plus event filters on the list and its viewport, to follow().
 * follow() decides whether the overlay shows, then copies column widths, row height, header and
 * geometry from the list. Mouse presses and double clicks are turned by listIndexAt into a cell of
 * the list, and wheel turns go to the list, so the list keeps the focus and the current cell.
 */
#include "tablebrowser/window/fixedcolumns.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

// Parented to the list's parent rather than the list, so the overlay is a sibling and follow() can
// place it with m_list->geometry(), which is in the same parent coordinates.
FixedColumnView::FixedColumnView(QTableView *list) : QTableView(list->parentWidget()), m_list(list)
{
    setObjectName(QStringLiteral("?FIXEDCOLUMNS"));
    setModel(list->model());
    // A shared selection model means a row selected in either view is selected in both.
    setSelectionModel(list->selectionModel());
    setSelectionBehavior(list->selectionBehavior());
    setSelectionMode(list->selectionMode());
    // No editing and no focus, so keys always reach the list.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(list->verticalScrollMode());
    // Both scroll bars are off; the vertical one still exists and is set from the list's value
    // (connection below), which keeps the rows lined up.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setFrameStyle(QFrame::NoFrame);
    // Hidden until follow() finds the list scrolled away from its left edge.
    hide();

    // Both value and range changes re-run follow(), so the overlay shows as soon as the value
    // leaves 0 and hides when it returns.
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FixedColumnView::follow);
    connect(list->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &FixedColumnView::follow);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    // Only a fixed column's new width is copied; the total width changes, so follow() places the
    // overlay again.
    connect(list->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column <= m_last) {
            setColumnWidth(column, size);
            follow();
        }
    });
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) { follow(); });
    // A click on our header is a click on the list's.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, list->horizontalHeader(), &QHeaderView::sectionClicked);
    // A reset or header change can alter the column count or header height, which follow() copies.
    connect(list->model(), &QAbstractItemModel::modelReset, this, &FixedColumnView::follow);
    connect(list->model(), &QAbstractItemModel::headerDataChanged, this, &FixedColumnView::follow);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, &FixedColumnView::keepCurrentClear);
    // The list and its viewport are both watched, because a resize of either moves the overlay's
    // edges.
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

void FixedColumnView::setLastFixed(int last)
{
    // A value of -1 hides the overlay, because follow() wants m_last >= 0.
    m_last = last;
    follow();
}

int FixedColumnView::fixedWidth() const
{
    int width = 0;
    // Only columns that exist and are shown in the list count. For example, with m_last 2 and
    // widths 80, hidden and 50, the width is 130.
    for (int c = 0; c <= m_last && c < m_list->model()->columnCount(); ++c)
        if (!m_list->isColumnHidden(c))
            width += m_list->columnWidth(c);
    return width;
}

void FixedColumnView::follow()
{
    const int columns = m_list->model()->columnCount();
    const int width = fixedWidth();
    // At the left edge the list shows these columns itself.
    const bool wanted = m_last >= 0 && width > 0 && m_list->horizontalScrollBar()->value() > 0 && m_list->isVisible();
    if (!wanted) {
        hide();
        return;
    }
    for (int c = 0; c < columns; ++c) {
        const bool shown = c <= m_last && !m_list->isColumnHidden(c);
        // Columns after m_last, and columns the list hides, are hidden here too, so the overlay
        // shows only the fixed ones.
        setColumnHidden(c, !shown);
        if (shown && columnWidth(c) != m_list->columnWidth(c))
            setColumnWidth(c, m_list->columnWidth(c));
    }
    // Row height, header, grid and font are copied so that the overlay's rows line up with the
    // list's rows.
    verticalHeader()->setDefaultSectionSize(m_list->verticalHeader()->defaultSectionSize());
    horizontalHeader()->setVisible(m_list->horizontalHeader()->isVisible());
    horizontalHeader()->setFixedHeight(m_list->horizontalHeader()->height());
    setShowGrid(m_list->showGrid());
    setFont(m_list->font());
    const int frame = m_list->frameWidth();
    const QRect area = m_list->geometry();
    // x skips the list's frame and, when it is shown, its vertical header. For example, a list at
    // x 10 with frame 1 and a 30-pixel vertical header puts the overlay at x 41. The height covers
    // the header and viewport but not the horizontal scroll bar.
    setGeometry(area.x() + frame + (m_list->verticalHeader()->isVisible() ? m_list->verticalHeader()->width() : 0),
                area.y() + frame, width, m_list->viewport()->height() + m_list->horizontalHeader()->height());
    verticalScrollBar()->setValue(m_list->verticalScrollBar()->value());
    show();
    // The overlay is a sibling, so it must be raised to lie above the list.
    raise();
}

bool FixedColumnView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == m_list || watched == m_list->viewport())
            follow();
        break;
    default: break;
    }
    // The base result is returned and the event is never consumed, so the list still handles its
    // own resize, move, show and hide.
    return QTableView::eventFilter(watched, event);
}

QModelIndex FixedColumnView::listIndexAt(const QPoint &point) const
{
    // The vertical scroll is mirrored, so a row of the overlay is the same row of the list.
    const int row = rowAt(point.y());
    if (row < 0)
        return {};
    int column = m_list->currentIndex().column();
    const int edge = fixedWidth();
    // The current column is kept unless it is a fixed column or its left edge lies under the
    // overlay.
    if (column <= m_last || m_list->columnViewportPosition(column) < edge) {
        // The first column wholly beside us, else the one at our edge.
        column = m_list->columnAt(edge + 1);
        for (int c = std::max(column, m_last + 1); c >= 0 && c < m_list->model()->columnCount(); ++c)
            if (!m_list->isColumnHidden(c) && m_list->columnViewportPosition(c) >= edge) {
                column = c;
                break;
            }
    }
    // columnAt gives -1 where there is no column, so the leftmost visible column is used instead,
    // and std::max keeps the index at 0 or above.
    if (column < 0)
        column = m_list->columnAt(0);
    return m_list->model()->index(row, std::max(column, 0));
}

void FixedColumnView::keepCurrentClear()
{
    // The list brings its current cell into view; one that slid under us is moved out.
    const QModelIndex current = m_list->currentIndex();
    // A fixed current column is shown by the overlay itself, so only a scrolling column can be
    // covered.
    if (!isVisible() || !current.isValid() || current.column() <= m_last)
        return;
    const int edge = fixedWidth();
    QScrollBar *bar = m_list->horizontalScrollBar();
    // Scrolled by pixels or by columns, the list moves right until the cell clears our edge.
    while (m_list->columnViewportPosition(current.column()) < edge && bar->value() > bar->minimum()) {
        const int left = m_list->columnViewportPosition(current.column());
        bar->setValue(m_list->horizontalScrollMode() == QAbstractItemView::ScrollPerPixel ? bar->value() - (edge - left)
                                                                                         : bar->value() - 1);
    }
}

void FixedColumnView::mousePressEvent(QMouseEvent *event)
{
    // The list keeps the focus and the current cell: the row is chosen there.
    const QModelIndex index = listIndexAt(event->position().toPoint());
    // With no row under the point, the current cell stays as it is but the focus still goes to the
    // list.
    if (index.isValid())
        m_list->setCurrentIndex(index);
    m_list->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void FixedColumnView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = listIndexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // The double click is sent again at the centre of the list's cell, in viewport coordinates, so
    // whatever the list does on a double click happens on that cell.
    const QRect cell = m_list->visualRect(index);
    const QPointF at(cell.center());
    QMouseEvent forwarded(QEvent::MouseButtonDblClick, at, m_list->viewport()->mapToGlobal(at), event->button(),
                          event->buttons(), event->modifiers());
    QApplication::sendEvent(m_list->viewport(), &forwarded);
    event->accept();
}

void FixedColumnView::wheelEvent(QWheelEvent *event)
{
    // Wheel turns scroll the list; the overlay follows through the mirrored vertical scroll bar.
    QApplication::sendEvent(m_list->viewport(), event);
}

#pragma once
// The list's fixed columns: a second view over the same rows, laid over the left edge of the
// list, shows the leading columns while the rest of the list scrolls sideways. It shows only
// while the list is scrolled away from its first column; at the left edge the list's own
// columns stand in their place (and an edit in place in them is seen).

#include <QTableView>

class FixedColumnView : public QTableView {
    Q_OBJECT
public:
    explicit FixedColumnView(QTableView *list);
    // Columns 0 to `last` stay in view; -1: none.
    void setLastFixed(int last);
    int lastFixed() const { return m_last; }
    // Width of the fixed columns as the list has them now.
    int fixedWidth() const;
    // Follows the list's columns, rows, scrolling and size.
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // The list's cell in a scrolling column beside a point of ours: the fixed column's row with
    // the list's current column, or the first column not under us.
    QModelIndex listIndexAt(const QPoint &point) const;
    void keepCurrentClear();

    QTableView *m_list;
    int m_last = -1;
};

#pragma once
// The list of a browse: a table view bound to a BROWSECLASS. It tells the model how many rows
// fit, asks it for rows as it scrolls, keeps the highlight on the model's current row, sends
// typed characters to the locator, Enter and double clicks to the browse (select or change),
// Insert and Delete to its actions, Home and End to the list's start and end, and opens the
// editors of edit in place where the browse's edit-in-place manager says.

#include "browse/browseclass.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vsk {

class BrowseView;

// Makes each edited column's control and hands its keys to the edit-in-place manager.
class EipDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit EipDelegate(BrowseView *view);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BrowseView *m_view;
};

class BrowseView : public QTableView {
    Q_OBJECT
public:
    explicit BrowseView(BROWSECLASS &browse, QWidget *parent = nullptr);
    ~BrowseView() override;

    BROWSECLASS &browse() const { return m_browse; }
    // Rows that fit the list.
    int visibleRows() const;
    // Rows on screen, a partly visible last one among them: what a page holds.
    int shownRows() const;
    // The control of the cell being edited in place; nullptr when none is open.
    QWidget *editor() const;
    // Leaves a row edited in place as the edit losing the focus does (the control's text taken
    // first); false when the row stays in editing (a refused value, a failed save, or the user
    // chose to go on).
    bool leaveEdit();
    // Its window goes: the row is left as leaveEdit leaves it, except that a new row with
    // nothing typed goes again, so no blank record is left behind.
    bool endEdit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class EipDelegate;
    void takeEditKey(EipKey key);
    void checkFocusLeft();
    void leaveRowFor(qint64 position);
    void onWindowShifted(int rows);
    void onCurrentRowChanged(int row);
    void onEditCell(int row, int column);
    void onEditingEnded();
    void onScrolled();
    void closeEditor();

    BROWSECLASS &m_browse;
    EipDelegate *m_delegate;
    QPersistentModelIndex m_editorIndex;
    int m_syncing = 0;
    int m_moving = 0;
    int m_offset = -1; // the current row's distance from the top before the list was read again
};

} // namespace vsk

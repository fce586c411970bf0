#pragma once
// The table browse window: a toolbar, a list whose columns come from the table's record, a
// proportional scroll thumb and a status bar. It runs on its caller's context, inside its
// caller's event handling, and only its own chain of windows waits while it is open.

#include "controls/controls.h"
#include "tablebrowser/runtime/profontclass.h"
#include "tablebrowser/runtime/proresizeclass.h"
#include "tablebrowser/window/sortheader.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QMenu;
class QScrollBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class BrowseEdit;
class FilterPanel;
class FixedColumnView;
class TableBrowse;
struct FindSettings;
struct FindStart;
namespace vsk {
class BrowseView;
}

class BrowseWindow : public QWidget {
    Q_OBJECT
public:
    BrowseWindow(TableBrowse &state, QWidget *parent = nullptr);
    ~BrowseWindow() override;

    // The window's INIT: false when the table cannot be opened.
    bool init();
    // The window has opened: its last place (or maximised) as the browse object remembers it.
    // Opens where it was left; at a first open, wide enough for its columns and its status bar
    // within the screen, and set off from the browse `below` it (if any) so both stay in sight.
    void openWindow(const QWidget *below = nullptr);
    TableBrowse &state() { return m_state; }
    vsk::BrowseView *list() const { return m_list; }
    QScrollBar *thumb() const { return m_thumb; }
    QToolButton *button(const QString &useName) const;
    bool isKilled() const { return m_killed; }
    vsk::ControlList &controls() { return m_controls; }
    QMenu *toolsMenu() const { return m_toolsMenu; }
    FixedColumnView *fixedColumns() const { return m_fixed; }

    // The actions, as the toolbar runs them.
    void openRelated(int row = -1);
    void openOther();
    void chooseSortKey();
    void hideColumns();
    void resetColumnWidths();
    void showInfo();
    // ?EXPORTBUTTON: the export window over the rows the list shows.
    void exportRows();
    // Filter method 1: the text editor, again after an invalid text.
    void editFilter();
    // ?RESET: method 1's filter off; with method 2 the query is emptied and applied.
    void resetFilter();
    // ?FILTER: method 1's editor, or method 2's panel shown or hidden.
    void takeFilter();
    FilterPanel *queryPanel() const { return m_panel; }
    void showQueryPanel(bool on);
    // ?BUTTONAPPLY: the query's filter in force; a query that gives none is reported and the
    // filter in force stays.
    void applyQuery();
    // A click on a column header, with Ctrl or Shift to add the column.
    void sortByHeader(int column, bool extend);
    const SortHeader &sortHeader() const { return m_sortHeader; }
    // Stops the list's build; the rows found so far stay.
    void stopBuild();
    void insertRecord();
    void changeRecord();
    void deleteRecord();
    void globalSettings();
    // Tools, "Mass update": 1 Basic, 2 Extended.
    void massUpdate(int mode);
    // Find (Ctrl+F, the Find button: the find window first) and F3 (`next`: on from the
    // highlighted record while a find is active).
    void find(bool next);
    // The column of the active find; -1 when none.
    int findColumn() const { return m_findColumn; }
    // "Build keys": the table's keys built anew; the window closes when the table will not
    // open again afterwards.
    void buildKeys();
    BrowseEdit *edit() const { return m_edit.get(); }
    // The list's column widths now (0 for a hidden column).
    std::vector<int> columnWidths() const;
    // Where the thumb stands for the current row (0..1000).
    int thumbPosition() const;
    // The row edited in place is left as the window's closing leaves it; false when it stays
    // in editing (a refused value, a failed save, or the person chose to go on).
    Q_INVOKABLE bool leaveEditing();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The remembered place, kept whole on a screen.
    QSize firstSize() const;
    QRect firstPlace(const QWidget *below) const;
    // The constructor's steps, in order: the toolbar with its Tools menu, the list and its thumb,
    // the status bar, the query panel, their layout, the names the language data knows them
    // by, and the keys.
    QToolBar *buildToolbar();
    QToolButton *addButton(QToolBar *bar, const QString &useName, const QString &tip, int icon,
                           const QString &text = QString());
    void buildToolsMenu(QToolButton *tools);
    void buildList();
    QStatusBar *buildStatusBar();
    void buildQueryPanel();
    void layOut(QToolBar *bar, QStatusBar *status);
    void nameControls(QToolBar *bar);
    void addShortcuts();
    void applyColumns();
    void kill();
    void updateThumb();
    void thumbMoved(int value);
    void refreshEnds();
    void afterNested();
    // After a record was written or deleted: a filtered or sorted list is built again.
    void afterWrite(qint64 position);
    // After a filter or order change: progress and Stop while the list is built.
    void watchBuild();
    void showSummary();
    void restoreHeaders();
    bool openFind(int column);
    void runFind(bool includeFirst);
    void replaceAll(const FindSettings &settings);
    FindStart findStart(bool includeFirst) const;
    void endFind();
    void setFindIcon();
    QString orderText() const;

    static constexpr int kThumbRange = 1000;

    TableBrowse &m_state;
    vsk::BrowseView *m_list = nullptr;
    QScrollBar *m_thumb = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_stop = nullptr;
    SortHeader m_sortHeader;
    std::vector<QToolButton *> m_buttons;
    bool m_killed = false;
    int m_syncingThumb = 0;
    // The first free order column's values at the list's two ends.
    double m_low = 0;
    double m_high = 0;
    bool m_ends = false;
    PROFONTCLASS m_font;
    PRORESIZECLASS m_resizer;
    int m_otherChoice = -1; // the table chosen last in this window
    std::unique_ptr<BrowseEdit> m_edit;
    int m_lastColumn = -1; // the list column clicked last
    int m_findColumn = -1;
    bool m_finding = false;
    FilterPanel *m_panel = nullptr;
    FixedColumnView *m_fixed = nullptr;
    QPoint m_pressAt;
    QMenu *m_toolsMenu = nullptr;
    vsk::ControlList m_controls;
    bool m_pressed = false;
};

// Builds the window for one BROWSE call and runs it until it closes.
void runBrowseWindow(TableBrowse &state);

// A number standing for a value of an order column, for the scroll thumb: numbers as they are,
// texts by their first characters.
double thumbValue(const QString &text);

#pragma once
// The month grid window (EDITVESKLESINGS): place, point, year and month chosen above, the
// month's readings in a grid edited cell by cell with a floating field, saved on every move and
// on OK. The logic is MonthGrid's; this binds it to the widgets and the keys.

#include "capture/monthgrid.h"
#include "controls/controls.h"

#include "datalib/capturewindow.h"
#include <QSize>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

class EditVeskLesingsWindow : public CaptureWindow {
    Q_OBJECT
public:
    explicit EditVeskLesingsWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    ~EditVeskLesingsWindow() override;

    // As designed: a month of 31 days whole, with the fields above and the buttons below. The
    // window opens so, as far as the screen allows.
    static QSize openingSize();
    // A row as high as the bold field that edits it needs.
    static int rowHeight();

    MonthGrid &grid() { return *m_grid; }
    vsk::ControlList &controls() { return m_controls; }
    QTableWidget *list() const { return m_list; }
    // The floating field of the current cell.
    QLineEdit *editor() const;
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    void lookUpPlace();
    void lookUpPoint();
    void lookUpType();
    void moveYear(int step);
    void moveMonth(int step);
    // A year or month typed into its field, taken when the field is left or Enter is pressed:
    // the grid is saved and that month shown; a value that is none is put back as it was.
    void takeYearText();
    void takeMonthText();
    QLineEdit *yearField() const { return m_year; }
    QLineEdit *monthField() const { return m_month; }
    // Another data set was activated: the month typed is saved in its own set, then the same
    // place, point and month are shown from the new one. False (the window closes) when its
    // tables cannot be opened there.
    Q_INVOKABLE bool followDataSet();
    void accept() override;
    void reject() override;
    // Something typed that is not saved yet: a row, or a field still being typed in.
    bool hasUnsavedEdits() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The close box, Ctrl+F4 or the frame's exit with typing not yet saved: asks whether to save
    // it. Only the Cancel button discards without asking.
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool takeEditor();
    void takeKey(GridKey key);
    void showGrid();
    void placeEditor();
    void positionEditor();
    void onCellChosen(int row, int column);
    // False when the point or the month could not be read (the error was shown).
    bool showMonth(quint16 place, quint16 point, int year, int month);
    void leaveUnread();
    void sayNoPlaces();
    // Before a place or point lookup: the month saved (false, staying, when that failed), and
    // the keys left with the cell's field.
    bool saveBeforeLookup();
    // The month of the place and point chosen, on the cell the person left.
    void showAfterLookup(quint16 place, quint16 point);
    // Saves the month and shows the one `move` goes to. The keys go to the cell, or stay where
    // the person put them (`keepKeys`); refused for want of a place or point, to its lookup.
    void moveBy(const std::function<void()> &move, bool keepKeys);
    // A save about to be refused for want of a place or point: the keys go to the lookup its
    // message names, before the message, so that they come back there when it goes. False when
    // no such refusal comes.
    bool keysToMissingLookup();
    enum class Leaving { Save, Discard, Stay };
    // With typing not saved, asks whether to save it: Yes leaves as OK does, No as Cancel, and
    // Cancel stays. Nothing typed leaves as Cancel, without asking.
    Leaving askToSave();

    std::unique_ptr<MonthGrid> m_grid;
    vsk::ControlList m_controls;
    QPushButton *m_placeLookup = nullptr;
    QPushButton *m_pointLookup = nullptr;
    QLineEdit *m_placeName = nullptr;
    QLineEdit *m_pointName = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_month = nullptr;
    QTableWidget *m_list = nullptr;
    QLineEdit *m_typeField = nullptr;
    QLineEdit *m_readingField = nullptr;
    QToolButton *m_typeLookup = nullptr;
    QLineEdit *m_total = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_entryText;
    int m_showing = 0;
    bool m_keepFocus = false;
    bool m_ending = false; // OK, Cancel or a read error is closing the window
    bool m_carrying = false;
    bool m_sayNoPlaces = false; // a new data set: what to add first is said once the grid shows // the month typed without a place or point goes to the one chosen
};

// Modal: runs the window and returns nullptr (the answer in GLOBALRESPONSE); otherwise returns
// it for the frame.
QWidget *EDITVESKLESINGS(ThreadContext &ctx, bool modal = true);

#pragma once
// The date picker: a month of day cells with buttons that move the working date.

#include "controls/controls.h"

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QGridLayout;

// The picker's logic without widgets.
class CalendarModel {
public:
    explicit CalendarModel(int32_t date); // outside day numbers 4..73000: today

    int32_t date() const { return m_date; }
    int year() const;
    int month() const;
    int day() const;

    void previousYear() { moveMonths(-12); }
    void nextYear() { moveMonths(12); }
    void previousMonth() { moveMonths(-1); }
    void nextMonth() { moveMonths(1); }
    void previousWeek() { m_date -= 7; }
    void nextWeek() { m_date += 7; }
    void previousDay() { m_date -= 1; }
    void nextDay() { m_date += 1; }
    void goToday();
    void setYear(int year);   // keeps day and month
    void setMonth(int month); // keeps day and year
    // Makes the day in cell `index` (0..41) the working day; false for a blank cell.
    bool chooseCell(int index);

    // The 42 cells (six weeks from Sunday): the day of the month, or 0 for a blank cell.
    std::array<int, 42> cells() const;
    int markedCell() const;
    // Four-digit years from 100 years before to 100 years after the working date, sorted.
    QStringList years() const;

private:
    void moveMonths(int months);
    // The runtime's date arithmetic: a day beyond the month's end runs into the next month.
    static int32_t normalised(int year, int month, int day);
    int32_t m_date;
};

// CALENDAR's window.
class CalendarWindow : public QDialog {
    Q_OBJECT
public:
    CalendarWindow(const QString &title, int32_t date, QWidget *parent = nullptr);
    const CalendarModel &model() const { return m_model; }
    vsk::ControlList &controls() { return m_controls; }

protected:
    // A click on a day cell chooses it; a double click also accepts.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QPushButton *addButton(const char *name, const QString &text, const QString &tip, void (CalendarModel::*move)());
    void registerControls(QWidget *const *moves, QLabel *const *dayTitles, QPushButton *ok, QPushButton *cancel);

    CalendarModel m_model;
    vsk::ControlList m_controls;
    QComboBox *m_years = nullptr;
    QComboBox *m_months = nullptr;
    std::array<QLabel *, 42> m_cells{};
    QLabel *m_status = nullptr;
    bool m_refreshing = false;
};

// Opens the picker; 1 when the user accepted a date, which is then in `date`; else 0 and
// `date` unchanged.
int32_t CALENDAR(const QString &title, int32_t &date);

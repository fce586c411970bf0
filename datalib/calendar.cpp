/*
 * A date picker. CalendarModel keeps one day number and does the date arithmetic; CalendarWindow
 * shows it as year and month lists, nine step buttons and a 6×7 grid of day cells; CALENDAR runs
 * the window modally. Every change goes through the model and then refresh(), which rebuilds all
 * the controls from the model's date. m_refreshing stops the lists' signals from feeding that
 * rebuild back into the model.
 */
#include "datalib/calendar.h"

#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "expr/picture.h"
#include "ini/iniclass.h"
#include "storage/dates.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

// A date outside 4..73000, including 0, starts the calendar on today.
CalendarModel::CalendarModel(int32_t date) : m_date(date >= 4 && date <= 73000 ? date : vsk::today()) {}

int CalendarModel::year() const
{
    return vsk::yearOf(m_date);
}

int CalendarModel::month() const
{
    return vsk::monthOf(m_date);
}

int CalendarModel::day() const
{
    return vsk::dayOf(m_date);
}

// Turns a year, a month possibly outside 1..12 and a day possibly past the month's end into a day
// number, or 0 when the month's first day has none. Example: month 0 of 2001 becomes December
// 2000, because (0 - 1) / 12 truncates to 0 and the loop then lifts the -1. Day 31 of February
// 2001 counts 30 days on from February 1 and lands on March 3.
int32_t CalendarModel::normalised(int year, int month, int day)
{
    // Month arithmetic first, then the day counted from the first of that month.
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    while (month < 1) {
        month += 12;
        --year;
    }
    const int32_t first = vsk::dayNumber(year, month, 1);
    return first ? first + day - 1 : 0;
}

// A move that lands on no day number leaves the date where it was.
void CalendarModel::moveMonths(int months)
{
    const int32_t d = normalised(year(), month() + months, day());
    if (d)
        m_date = d;
}

void CalendarModel::goToday()
{
    m_date = vsk::today();
}

void CalendarModel::setYear(int year)
{
    const int32_t d = normalised(year, month(), day());
    if (d)
        m_date = d;
}

void CalendarModel::setMonth(int month)
{
    const int32_t d = normalised(year(), month, day());
    if (d)
        m_date = d;
}

// Lays out day numbers starting from the weekday of the month's first day, with 0 in unused cells.
// Example: a month starting on a Wednesday (column 3) puts day 1 at index 3 and day 31 at index
// 33. 42 cells hold even a 31-day month that starts on a Saturday.
std::array<int, 42> CalendarModel::cells() const
{
    std::array<int, 42> out{};
    const int32_t first = vsk::dayNumber(year(), month(), 1);
    const int column = first % 7; // 0 is Sunday
    const int days = vsk::daysInMonth(year(), month());
    for (int d = 1; d <= days; ++d)
        out[size_t(column + d - 1)] = d;
    return out;
}

// Uses the same arithmetic as cells(), so the index is the cell that shows the current day.
int CalendarModel::markedCell() const
{
    const int32_t first = vsk::dayNumber(year(), month(), 1);
    return first % 7 + day() - 1;
}

bool CalendarModel::chooseCell(int index)
{
    const auto c = cells();
    // An index outside the grid or on an empty cell leaves the date unchanged.
    if (index < 0 || index >= 42 || c[size_t(index)] == 0)
        return false;
    m_date = vsk::dayNumber(year(), month(), c[size_t(index)]);
    return true;
}

// Lists the years within 36500 days either side of the date, four digits each. A 365-day step is
// never longer than a year, so no year is skipped. The set drops a year met twice and sorts the
// rest, and years below 1 are left out.
QStringList CalendarModel::years() const
{
    std::set<int> years;
    for (int32_t d = m_date - 36500; d <= m_date + 36500; d += 365) {
        const int y = vsk::yearOf(d);
        if (y > 0)
            years.insert(y);
    }
    QStringList out;
    for (int y : years)
        out << QString::number(y).rightJustified(4, QLatin1Char('0'));
    return out;
}

CalendarWindow::CalendarWindow(const QString &title, int32_t date, QWidget *parent)
    : QDialog(parent), m_model(date)
{
    setObjectName(QStringLiteral("CalWindow"));
    setWindowTitle(QStringLiteral("Calendar"));
    auto *layout = new QVBoxLayout(this);

    auto *lists = new QHBoxLayout;
    m_years = new QComboBox(this);
    m_months = new QComboBox(this);
    for (int m = 1; m <= 12; ++m)
        m_months->addItem(QString::number(m).rightJustified(2, QLatin1Char('0')));
    lists->addWidget(m_years);
    lists->addWidget(m_months);
    layout->addLayout(lists);

    auto *moveRow = new QHBoxLayout;
    QWidget *const moves[] = {
        addButton("?PrevYear", QStringLiteral("<<"), QStringLiteral("Previous year"), &CalendarModel::previousYear),
        addButton("?PrevMonth", QStringLiteral("<"), QStringLiteral("Previous month"), &CalendarModel::previousMonth),
        addButton("?PrevWeek", QStringLiteral("-7"), QStringLiteral("Previous week"), &CalendarModel::previousWeek),
        addButton("?PrevDay", QStringLiteral("-1"), QStringLiteral("Previous day"), &CalendarModel::previousDay),
        addButton("?Today", QStringLiteral("Today"), QStringLiteral("Today's date"), &CalendarModel::goToday),
        addButton("?NextDay", QStringLiteral("+1"), QStringLiteral("Next day"), &CalendarModel::nextDay),
        addButton("?NextWeek", QStringLiteral("+7"), QStringLiteral("Next week"), &CalendarModel::nextWeek),
        addButton("?NextMonth", QStringLiteral(">"), QStringLiteral("Next month"), &CalendarModel::nextMonth),
        addButton("?NextYear", QStringLiteral(">>"), QStringLiteral("Next year"), &CalendarModel::nextYear),
    };
    for (QWidget *b : moves)
        moveRow->addWidget(b);
    layout->addLayout(moveRow);

    auto *grid = new QGridLayout;
    const char *dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    QLabel *dayTitles[7];
    for (int c = 0; c < 7; ++c) {
        dayTitles[c] = new QLabel(QString::fromLatin1(dayNames[c]), this);
        dayTitles[c]->setAlignment(Qt::AlignCenter);
        grid->addWidget(dayTitles[c], 0, c);
    }
    for (int i = 0; i < 42; ++i) {
        auto *cell = new QLabel(this);
        cell->setObjectName(QStringLiteral("?Cell%1").arg(i + 1));
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumSize(28, 22);
        cell->installEventFilter(this);
        grid->addWidget(cell, i / 7 + 1, i % 7);
        m_cells[size_t(i)] = cell;
    }
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setToolTip(QStringLiteral("Accept date."));
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setToolTip(QStringLiteral("Exit without date."));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("?StatusBar"));
    m_status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_status);

    // Both lists ignore activation while refresh() is refilling them.
    connect(m_years, &QComboBox::activated, this, [this](int index) {
        if (m_refreshing)
            return;
        m_model.setYear(m_years->itemText(index).toInt());
        refresh();
    });
    connect(m_months, &QComboBox::activated, this, [this](int index) {
        if (m_refreshing)
            return;
        m_model.setMonth(index + 1);
        refresh();
    });
    // The controls are registered before translateWindow, which is given them. A caller's title is
    // set after it, so that title is the one shown.
    registerControls(moves, dayTitles, ok, cancel);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("Calendar"), QStringLiteral("CalWindow"));
    if (!title.isEmpty())
        setWindowTitle(title);
    refresh();
}

void CalendarWindow::registerControls(QWidget *const *moves, QLabel *const *dayTitles, QPushButton *ok,
                                      QPushButton *cancel)
{
    m_controls.setWindow(this);
    m_controls.add(m_years, QStringLiteral("?YearList"), vsk::CT_DROPLIST);
    m_controls.add(m_months, QStringLiteral("?MonthList"), vsk::CT_DROPLIST);
    for (int i = 0; i < 9; ++i)
        m_controls.add(moves[i], moves[i]->objectName(), vsk::CT_BUTTON);
    for (int c = 0; c < 7; ++c)
        m_controls.add(dayTitles[c], QStringLiteral("?Day%1Title").arg(c + 1), vsk::CT_STRING);
    m_controls.add(ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
}

// Each button runs one of the model's step methods through the member pointer, then redraws.
// autoDefault is off so these buttons never become the dialog's default.
QPushButton *CalendarWindow::addButton(const char *name, const QString &text, const QString &tip,
                                       void (CalendarModel::*step)())
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, step] {
        (m_model.*step)();
        refresh();
    });
    return b;
}

void CalendarWindow::refresh()
{
    m_refreshing = true;
    // The year list is rebuilt each time because it is centred on the current date.
    m_years->clear();
    m_years->addItems(m_model.years());
    m_years->setCurrentText(QString::number(m_model.year()).rightJustified(4, QLatin1Char('0')));
    m_months->setCurrentIndex(m_model.month() - 1);
    const auto cells = m_model.cells();
    const int marked = m_model.markedCell();
    for (int i = 0; i < 42; ++i) {
        QLabel *cell = m_cells[size_t(i)];
        cell->setText(cells[size_t(i)] ? QString::number(cells[size_t(i)]) : QString());
        cell->setStyleSheet(i == marked ? QStringLiteral("border: 2px solid palette(highlight);") : QString());
    }
    m_status->setText(vsk::formatPicture(vsk::ExprValue::integer(m_model.date()), QStringLiteral("@d4")));
    m_refreshing = false;
}

// A press or double-click on a day cell picks its day, and a double-click also closes the dialog
// as accepted. Events on cells are consumed.
bool CalendarWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < 42; ++i) {
            if (watched != m_cells[size_t(i)])
                continue;
            if (m_model.chooseCell(i))
                refresh();
            if (event->type() == QEvent::MouseButtonDblClick)
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the calendar modally under the procedure name Calendar, fetching its stored window settings
// before and updating them after. On OK the chosen date is written back to date and 1 is returned.
// On Cancel date is left as it was and 0 is returned.
int32_t CALENDAR(const QString &title, int32_t &date)
{
    vsk::ERRORCLASS *errors = kdl01CurrentErrors();
    const QString previous = errors->SETPROCEDURENAME(QStringLiteral("Calendar"));
    CalendarWindow window(title, date);
    vsk::INICLASS *settings = kdl01CurrentSettings();
    settings->FETCH(QStringLiteral("Calendar"), &window);
    const bool accepted = window.exec() == QDialog::Accepted;
    settings->UPDATE(QStringLiteral("Calendar"), &window);
    errors->SETPROCEDURENAME(previous);
    if (!accepted)
        return 0;
    date = window.model().date();
    return 1;
}

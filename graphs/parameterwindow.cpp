/*
 * Parameter windows of the period reports, which also serve as the bases of the graph windows.
 * ReportParameterWindow opens the tables and builds the place and point rows; after a subclass
 * adds its own rows, finishSetUp adds the buttons and translates the window. OK then runs
 * applyLimits, checkParameters, an emptied work table, fill and report, each of which can be
 * overridden. Focus taken by the user schedules fieldSelected, which runs lookups and rewrites
 * fields from the shared context's record buffers R01, R03 and R04. m_lookingUp is held during
 * every lookup so that the focus and edit signals a lookup raises do nothing.
 */
#include "graphs/parameterwindow.h"

#include "capture/masterlists.h"
#include "classlib/errorclass.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "graphs/kdl03.h"
#include "graphs/periodreport.h"
#include "graphs/reportfills.h"
#include "graphs/selectperiod.h"
#include "storage/dates.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString currentYear()
{
    return QString::number(vsk::yearOf(vsk::today()));
}

QString currentMonth()
{
    return QString::number(vsk::monthOf(vsk::today()));
}

// Empty or non-digit text gives 0, as does a number beyond 32 bits.
quint32 numberOf(const QLineEdit *field)
{
    return field->text().trimmed().toUInt();
}

// A field of a 16-bit number: more digits than it holds give its largest value, never a wrap.
quint16 ushortOf(const QLineEdit *field)
{
    return quint16(std::min<quint32>(numberOf(field), 65535));
}

// The focus arrives through the user (Tab, a click, a shortcut): the field is "selected". The
// focus coming back from a closed lookup, or put back by the window, is not.
bool userFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

} // namespace

// ---- the pattern ----

ReportParameterWindow::ReportParameterWindow(ThreadContext &ctx, const QString &procedureName, const QString &title,
                                             QWidget *parent)
    : CaptureWindow(ctx, procedureName, kdl03Windows(), parent),
      m_procedureName(procedureName)
{
    setWindowTitle(title);
    // Request and response start at 0, so no earlier procedure's answer is left in them.
    ctx.GLOBALREQUEST = 0;
    ctx.GLOBALRESPONSE = 0;
    // The data folder's work table would be shared by every report: this window fills its own.
    ctx.KDW50.setDriver(vsk::Driver::Memory);
    // The first table that cannot be opened has been reported by its manager: the window, which
    // could print nothing, does not open.
    vsk::RELATIONMANAGER *const tables[] = {&ctx.RELATE_KDW50, &ctx.RELATE_KDL03, &ctx.RELATE_KDL04, &ctx.RELATE_KDL05,
                                            &ctx.RELATE_KDL06};
    // The tables after the failing one are not opened; closeTables still closes all five.
    for (vsk::RELATIONMANAGER *table : tables) {
        if (table->OPEN() != vsk::Level_Benign) {
            tablesFailed();
            break;
        }
    }

    // The lookups leave their choice in the context's buffers: lookUp reads R03.PLEKNO after the
    // place list, and pointSelected reads R04.MEETPUNTNO after the point list, which is given the
    // place whose points it shows.
    placeLookup = [this] {
        m_ctx.GLOBALREQUEST = vsk::SelectRecord;
        PLEKKEPLASE(m_ctx);
        return int(m_ctx.GLOBALRESPONSE);
    };
    pointLookup = [this](quint16 place) {
        m_ctx.GLOBALREQUEST = vsk::SelectRecord;
        MEETPUNTE(m_ctx, place);
        return int(m_ctx.GLOBALRESPONSE);
    };

    m_grid = new QGridLayout;
    // Column 3 takes the spare width, so an extra widget spanning columns 2 and 3 grows with the
    // window.
    m_grid->setColumnStretch(3, 1);
    m_controls.setWindow(this);
    m_place = numberField(6);
    m_placeName = displayField(220);
    addRow(QStringLiteral("?LOC:PLEK"), QStringLiteral("Place / Farm .:"), m_place, m_placeName, vsk::CT_ENTRY,
           QStringLiteral("?R03:PLEKBESKRYWING"));
    m_point = numberField(6);
    m_pointName = displayField(220);
    addRow(QStringLiteral("?LOC:MEETPUNT"), QStringLiteral("Reading Point .:"), m_point, m_pointName, vsk::CT_ENTRY,
           QStringLiteral("?R04:MEETPUNTBESKRYWING"));
    // Place and point start at 0, meaning none chosen.
    m_place->setText(QStringLiteral("0"));
    m_point->setText(QStringLiteral("0"));
    // Leaving the place checks a typed number; leaving the point opens the point list when the
    // point is 0.
    connect(m_place, &QLineEdit::editingFinished, this, &ReportParameterWindow::placeAccepted);
    connect(m_point, &QLineEdit::editingFinished, this, &ReportParameterWindow::pointSelected);
}

ReportParameterWindow::~ReportParameterWindow()
{
    finish();
}

QLineEdit *ReportParameterWindow::numberField(int digits)
{
    auto *f = new QLineEdit(this);
    f->setMaxLength(digits);
    // Digits only, up to the field's length; the width is 9 pixels a digit plus 16, at least 60: 6
    // digits give 70, and 2 digits give 60.
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), f));
    f->setAlignment(Qt::AlignRight);
    f->setFixedWidth(std::max(60, digits * 9 + 16));
    // The filter sends the field's focus-in events to eventFilter, which is how a field becomes
    // selected.
    f->installEventFilter(this);
    return f;
}

QLineEdit *ReportParameterWindow::textField(int characters)
{
    auto *f = new QLineEdit(this);
    f->setMaxLength(characters);
    // Unlike numberField, any characters are accepted; numbers read from it later count non-digit
    // text as 0.
    f->setFixedWidth(60);
    f->installEventFilter(this);
    return f;
}

QLineEdit *ReportParameterWindow::displayField(int width)
{
    auto *f = new QLineEdit(this);
    f->setReadOnly(true);
    // No focus and no filter: Tab passes over it and it is never selected.
    f->setFocusPolicy(Qt::NoFocus);
    f->setMinimumWidth(width);
    return f;
}

void ReportParameterWindow::addRow(const QString &useName, const QString &prompt, QLineEdit *field, QWidget *extra,
                                   int extraType, const QString &extraName)
{
    auto *label = new QLabel(prompt, this);
    // The buddy lets the prompt's shortcut focus the field, a focus reason that userFocus counts
    // as the user's.
    label->setBuddy(field);
    m_grid->addWidget(label, m_row, 0);
    m_grid->addWidget(field, m_row, 1);
    // The prompt is registered under the field's use name plus ":Prompt" and the field under the
    // use name, for translateWindow to find.
    m_controls.add(label, useName + QStringLiteral(":Prompt"), vsk::CT_PROMPT);
    m_controls.add(field, useName, vsk::CT_ENTRY);
    if (extra) {
        // The extra widget spans columns 2 and 3.
        m_grid->addWidget(extra, m_row, 2, 1, 2);
        m_controls.add(extra, extraName, extraType);
    }
    ++m_row;
}

void ReportParameterWindow::finishSetUp()
{
    // m_okText must be set before this call; FiveDayReportWindow sets it in its constructor ahead
    // of finishSetUp.
    m_ok = new QPushButton(m_okText, this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // With auto-default off, neither button becomes the default when it takes the focus.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addStretch();
    layout->addLayout(buttons);
    m_controls.add(m_ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);

    // Runs after every row is added so each control is translated, which is why subclasses call
    // finishSetUp last.
    translateWindow(m_controls, QStringLiteral("KDL03"), m_procedureName, QStringLiteral("QuickWindow"));
    ThisMakeover.SETWINDOW(this);

    connect(m_ok, &QPushButton::clicked, this, &ReportParameterWindow::print);
    // Cancel answers RequestCancelled and leaves rejected, with nothing filled.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
        leave(QDialog::Rejected);
    });
    // The place field is first: it is selected as the window opens.
    m_place->setFocus();
    // Deferred to the event loop so the call reaches the finished object's override. The setFocus
    // above is not a user focus, so eventFilter would not select the place by itself.
    QTimer::singleShot(0, this, [this] { fieldSelected(m_place); });
}

bool ReportParameterWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Focus events raised while a lookup runs are ignored.
    if (event->type() == QEvent::FocusIn && !m_lookingUp) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (field && userFocus(static_cast<QFocusEvent *>(event)->reason()))
            QTimer::singleShot(0, this, [this, field] {
                if (!m_lookingUp && field->hasFocus())
                    fieldSelected(field);
            });
    }
    // The event is passed on, never consumed here.
    return CaptureWindow::eventFilter(watched, event);
}

void ReportParameterWindow::fieldSelected(QLineEdit *field)
{
    // Fields other than place and point do nothing here; subclasses route their own.
    if (field == m_place)
        placeSelected();
    else if (field == m_point)
        pointSelected();
}

quint16 ReportParameterWindow::place() const
{
    return ushortOf(m_place);
}

quint16 ReportParameterWindow::point() const
{
    return ushortOf(m_point);
}

ReportParameterWindow::Found ReportParameterWindow::lookUp(QLineEdit *field, vsk::FILEMANAGER &file, vsk::KeyId key,
                                                           const std::function<int()> &lookup,
                                                           const std::function<quint16()> &chosen)
{
    // The caller fills the key fields of the buffer first; a record found by them is taken, and
    // the field is left as it is.
    if (file.TRYFETCH(key) == vsk::Level_Benign)
        return Found::ByNumber;
    // Held through the lookup so that the focus and editingFinished signals it raises do not start
    // a second one.
    m_lookingUp = true;
    const int response = lookup();
    m_lookingUp = false;
    // Any answer but RequestCompleted counts as cancelled and leaves the field unchanged.
    if (response != vsk::RequestCompleted)
        return Found::Cancelled;
    // The chosen number is read back from the buffer the lookup filled.
    field->setText(QString::number(chosen()));
    return Found::Chosen;
}

ReportParameterWindow::Found ReportParameterWindow::lookUpPlace()
{
    // The buffer is cleared so only the place number keys the fetch.
    m_ctx.R03 = {};
    m_ctx.R03.PLEKNO = place();
    return lookUp(m_place, m_ctx.ACCESS_KDL03, R03_PLEKNOKEY, placeLookup, [this] { return m_ctx.R03.PLEKNO; });
}

void ReportParameterWindow::placeSelected()
{
    if (m_lookingUp)
        return;
    // Selecting the field looks up any number, 0 included, so one not on file opens the list; the
    // answer is not checked.
    lookUpPlace();
    showDescriptions();
}

void ReportParameterWindow::placeAccepted()
{
    if (m_lookingUp)
        return;
    // Leaving the field skips the lookup for 0; a cancelled lookup puts the focus back on the
    // place.
    if (place() != 0 && lookUpPlace() == Found::Cancelled) {
        m_place->setFocus();
        return;
    }
    showDescriptions();
}

void ReportParameterWindow::pointSelected()
{
    if (m_lookingUp)
        return;
    // A point other than 0 is taken as typed here; showDescriptions blanks its name when it is not
    // on file.
    if (point() == 0) {
        m_lookingUp = true;
        pointLookup(place());
        m_lookingUp = false;
        // Whatever the answer, the point is the one the lookup left in the buffer.
        m_point->setText(QString::number(m_ctx.R04.MEETPUNTNO));
    }
    showDescriptions();
}

void ReportParameterWindow::showDescriptions()
{
    m_ctx.R03 = {};
    m_ctx.R03.PLEKNO = place();
    // A place not on file shows a blank name.
    if (m_ctx.ACCESS_KDL03.TRYFETCH(R03_PLEKNOKEY) != vsk::Level_Benign)
        m_ctx.R03 = {};
    m_placeName->setText(m_ctx.R03.PLEKBESKRYWING.str());
    // The point by its number: imported points keep place 0, which lists them under every
    // place. A point of another place shows blank.
    m_ctx.R04 = {};
    m_ctx.R04.MEETPUNTNO = point();
    // At place 5, a point filed under place 7 shows blank, and one filed under place 0 shows its
    // name.
    if (m_ctx.ACCESS_KDL04.TRYFETCH(R04_MEETPUNTNOKEY) != vsk::Level_Benign ||
        (m_ctx.R04.PLEKNO != place() && m_ctx.R04.PLEKNO != 0)) {
        // The buffer keeps the chosen numbers with an empty description.
        m_ctx.R04 = {};
        m_ctx.R04.PLEKNO = place();
        m_ctx.R04.MEETPUNTNO = point();
    }
    m_pointName->setText(m_ctx.R04.MEETPUNTBESKRYWING.str());
}

void ReportParameterWindow::print()
{
    // Limits come before the checks, so the checks see the limited values.
    applyLimits();
    // A failed check leaves the window open for correction.
    if (!checkParameters())
        return;
    // An emptying that fails has said why; nothing is filled then.
    if (FCCLEARWORK(m_ctx)) {
        // Nothing is reported when the fill fails or leaves the work table empty; the table is
        // emptied again either way.
        if (fill() && m_ctx.KDW50.records() > 0)
            report();
        FCCLEARWORK(m_ctx);
    }
    // The window leaves accepted with RequestCompleted even when nothing was reported.
    m_ctx.GLOBALRESPONSE = vsk::RequestCompleted;
    leave(QDialog::Accepted);
}

void ReportParameterWindow::closeTables()
{
    // Closed in the reverse of the opening order.
    m_ctx.RELATE_KDL06.CLOSE();
    m_ctx.RELATE_KDL05.CLOSE();
    m_ctx.RELATE_KDL04.CLOSE();
    m_ctx.RELATE_KDL03.CLOSE();
    m_ctx.RELATE_KDW50.CLOSE();
}

// ---- PRNDAYMONTHREPORT ----

DayMonthReportWindow::DayMonthReportWindow(ThreadContext &ctx, QWidget *parent)
    : ReportParameterWindow(ctx, QStringLiteral("PrnDayMonthReport"), QStringLiteral("Day / Month Report"), parent)
{
    // Thirteen digits allow a large count to be typed, which limitMonths then brings down.
    m_months = numberField(13);
    m_months->setText(QStringLiteral("0"));
    addRow(QStringLiteral("?LOC:AANTALMAANDE"), QStringLiteral("Number of Months .:"), m_months,
           new QLabel(QStringLiteral("(Maximum 12 months)"), this), vsk::CT_STRING, QStringLiteral("?String1"));
    m_month = textField(2);
    addRow(QStringLiteral("?LOC:MAAND"), QStringLiteral("From month .:"), m_month);
    m_year = textField(4);
    addRow(QStringLiteral("?LOC:JAAR"), QStringLiteral("From Year .:"), m_year);
    m_month->setText(currentMonth());
    m_year->setText(currentYear());
    connect(m_months, &QLineEdit::editingFinished, this, &DayMonthReportWindow::limitMonths);
    finishSetUp();
}

void DayMonthReportWindow::limitMonths()
{
    // Thirteen digits always fit in 64 bits; the value is capped at 4294967295 before
    // reportlimits::months limits it.
    const qulonglong n = m_months->text().trimmed().toULongLong();
    m_months->setText(QString::number(reportlimits::months(quint32(std::min<qulonglong>(n, 0xFFFFFFFFu)))));
}

void DayMonthReportWindow::fieldSelected(QLineEdit *field)
{
    // Selecting the months field applies the limit first.
    if (field == m_months)
        limitMonths();
    ReportParameterWindow::fieldSelected(field);
}

void DayMonthReportWindow::applyLimits()
{
    limitMonths();
    m_month->setText(reportlimits::month(m_month->text()));
}

bool DayMonthReportWindow::fill()
{
    // The range is kept in m_start and m_end so report prints the dates the fill used.
    const DayMonthRange range =
        dayMonthRange(m_month->text().toInt(), m_year->text().trimmed().toInt(), numberOf(m_months));
    m_start = range.start;
    m_end = range.end;
    return fillDayMonth(m_ctx, place(), point(), range);
}

void DayMonthReportWindow::report()
{
    // printReport replaces the print procedure when it is set.
    if (printReport)
        printReport(m_start, m_end, numberOf(m_months), point());
    else
        PRINTDAYMONTHREPORT(m_ctx, m_start, m_end, numberOf(m_months), point());
}

// ---- PRNMONTHYEARREPORT ----

MonthYearsWindow::MonthYearsWindow(ThreadContext &ctx, const QString &procedureName, const QString &title,
                                   const Fields &fields, QWidget *parent)
    : ReportParameterWindow(ctx, procedureName, title, parent), m_limitYears(fields.limitYears)
{
    m_month = textField(2);
    addRow(QStringLiteral("?LOC:MAAND"), fields.monthPrompt, m_month);
    m_year = textField(4);
    addRow(QStringLiteral("?LOC:JAAR"), QStringLiteral("From Year .:"), m_year);
    m_years = numberField(6);
    m_years->setText(QStringLiteral("0"));
    addRow(QStringLiteral("?LOC:AANTALJARE"), QStringLiteral("Number of Years .:"), m_years,
           new QLabel(fields.maximumHint, this), vsk::CT_STRING, QStringLiteral("?String1"));
    // Only windows that ask for it start with the current month; the others leave the month empty.
    if (fields.currentMonth)
        m_month->setText(currentMonth());
    m_year->setText(currentYear());
    // A month outside 1 to 12 names no season.
    connect(m_month, &QLineEdit::editingFinished, this,
            [this] { m_month->setText(reportlimits::month(m_month->text())); });
    // Without a limiter, the years count is only clamped to 16 bits when read.
    if (m_limitYears)
        connect(m_years, &QLineEdit::editingFinished, this,
                [this] { m_years->setText(QString::number(m_limitYears(ushortOf(m_years)))); });
    finishSetUp();
}

void MonthYearsWindow::applyLimits()
{
    // OK applies the same month and years limits as leaving those fields does.
    m_month->setText(reportlimits::month(m_month->text()));
    if (m_limitYears)
        m_years->setText(QString::number(m_limitYears(ushortOf(m_years))));
}

bool MonthYearsWindow::fill()
{
    // Month and year go in as read, 0 when not digits; years is the clamped count.
    return fillMonthYear(m_ctx, place(), point(), int(numberOf(m_month)), int(numberOf(m_year)), int(years()));
}

quint16 MonthYearsWindow::years() const
{
    return ushortOf(m_years);
}

// The report passes no years limiter and starts on the current month.
MonthYearReportWindow::MonthYearReportWindow(ThreadContext &ctx, QWidget *parent)
    : MonthYearsWindow(ctx, QStringLiteral("PrnMonthYearReport"), QStringLiteral("Month / Year Report"),
                       {QStringLiteral("Start Month .:"), QStringLiteral("(Maximum 5 years)"), nullptr, true}, parent)
{
}

void MonthYearReportWindow::report()
{
    // The year is trimmed, the month is not.
    if (printReport)
        printReport(m_year->text().trimmed(), years(), point(), m_month->text());
    else
        PRINTMONTHYEARREPORT(m_ctx, m_year->text().trimmed(), years(), point(), m_month->text());
}

// ---- PRNFIVEDAYREPORT ----

FiveDayReportWindow::FiveDayReportWindow(ThreadContext &ctx, QWidget *parent)
    : FiveDayReportWindow(ctx, QStringLiteral("PrnFiveDayReport"), QStringLiteral(" 5 Day Report"),
                          QStringLiteral("(Maximum 8 years)"), QStringLiteral("Print"), parent)
{
}

// The five-day report comes here with "(Maximum 8 years)" and "Print"; the graph window passes its
// own hint and "OK".
FiveDayReportWindow::FiveDayReportWindow(ThreadContext &ctx, const QString &procedureName, const QString &title,
                                         const QString &yearsHint, const QString &okText, QWidget *parent)
    : ReportParameterWindow(ctx, procedureName, title, parent)
{
    // Set before finishSetUp, which labels the OK button with it.
    m_okText = okText;
    // The period table is opened in addition to the base tables, and closeTables closes it.
    ctx.RELATE_KDL01.OPEN();
    // The chosen period is left in R01, where lookUp reads its number.
    periodLookup = [this] {
        m_ctx.GLOBALREQUEST = vsk::SelectRecord;
        SELECTPERIOD(m_ctx);
        return int(m_ctx.GLOBALRESPONSE);
    };
    m_from = numberField(6);
    m_fromName = displayField(120);
    addRow(QStringLiteral("?LOC:VANPERIODE"), QStringLiteral("From Period .:"), m_from, m_fromName, vsk::CT_ENTRY,
           QStringLiteral("?LOC:VANBESKRYF"));
    m_to = numberField(6);
    m_toName = displayField(120);
    addRow(QStringLiteral("?LOC:TOTPERIODE"), QStringLiteral("To Period .:"), m_to, m_toName, vsk::CT_ENTRY,
           QStringLiteral("?LOC:TOTBESKRYF"));
    m_year = textField(4);
    addRow(QStringLiteral("?LOC:JAAR"), QStringLiteral("From Year .:"), m_year);
    m_years = numberField(6);
    addRow(QStringLiteral("?LOC:AANTALJARE"), QStringLiteral("Number of Years .:"), m_years,
           new QLabel(yearsHint, this), vsk::CT_STRING, QStringLiteral("?String1"));
    // From, to and years start at 0.
    for (QLineEdit *f : {m_from, m_to, m_years})
        f->setText(QStringLiteral("0"));
    m_year->setText(currentYear());
    connect(m_from, &QLineEdit::editingFinished, this, [this] { periodAccepted(m_from, m_fromName); });
    connect(m_to, &QLineEdit::editingFinished, this, [this] { periodAccepted(m_to, m_toName); });
    // Leaving the years field applies limitYears, which subclasses override.
    connect(m_years, &QLineEdit::editingFinished, this, &FiveDayReportWindow::applyLimits);
    finishSetUp();
}

FiveDayReportWindow::~FiveDayReportWindow()
{
    finish();
}

void FiveDayReportWindow::closeTables()
{
    m_ctx.RELATE_KDL01.CLOSE();
    ReportParameterWindow::closeTables();
}

ReportParameterWindow::Found FiveDayReportWindow::lookUpPeriod(QLineEdit *field, QLineEdit *description)
{
    m_ctx.R01 = {};
    m_ctx.R01.PERIODNO = ushortOf(field);
    const Found found =
        lookUp(field, m_ctx.ACCESS_KDL01, R01_PERIODNOKEY, periodLookup, [this] { return m_ctx.R01.PERIODNO; });
    // A cancelled lookup resets the field to 0 and blanks its description, so no earlier period
    // stays shown.
    if (found == Found::Cancelled) {
        field->setText(QStringLiteral("0"));
        description->clear();
    }
    return found;
}

void FiveDayReportWindow::periodSelected(QLineEdit *field, QLineEdit *description)
{
    if (m_lookingUp)
        return;
    // A period found by its number keeps the description shown.
    if (lookUpPeriod(field, description) == Found::Chosen)
        description->setText(m_ctx.R01.DESCRIPTION.str());
    showDescriptions();
}

void FiveDayReportWindow::periodAccepted(QLineEdit *field, QLineEdit *description)
{
    // Leaving a field at 0 does nothing; a cancelled lookup returns the focus to it.
    if (m_lookingUp || numberOf(field) == 0)
        return;
    if (lookUpPeriod(field, description) == Found::Cancelled) {
        field->setFocus();
        return;
    }
    // A fetch and a choice both rewrite the field and its description from the R01 buffer.
    field->setText(QString::number(m_ctx.R01.PERIODNO));
    description->setText(m_ctx.R01.DESCRIPTION.str());
    showDescriptions();
}

void FiveDayReportWindow::fieldSelected(QLineEdit *field)
{
    // The periods are entered in order: the last after the first, the year after both.
    if (field == m_to && numberOf(m_from) == 0) {
        // This setFocus is programmatic, so eventFilter does not select the field a second time.
        // For example, selecting the year with From 3 and To 0 moves to To and runs its period
        // selection.
        m_from->setFocus();
        field = m_from;
    } else if (field == m_year && (numberOf(m_to) == 0 || numberOf(m_to) < numberOf(m_from))) {
        m_to->setFocus();
        field = m_to;
    }
    if (field == m_from)
        periodSelected(m_from, m_fromName);
    else if (field == m_to)
        periodSelected(m_to, m_toName);
    else
        ReportParameterWindow::fieldSelected(field);
}

void FiveDayReportWindow::applyLimits()
{
    // limitYears is virtual: the graph window caps the years at 5.
    m_years->setText(QString::number(limitYears(ushortOf(m_years))));
}

bool FiveDayReportWindow::fill()
{
    // Periods and years are clamped to 16 bits; the year is 0 when it is not digits.
    return fillFiveDay(m_ctx, place(), point(), int(ushortOf(m_from)), int(ushortOf(m_to)),
                       m_year->text().trimmed().toInt(), int(ushortOf(m_years)));
}

void FiveDayReportWindow::report()
{
    const quint16 years = ushortOf(m_years);
    if (printReport)
        printReport(m_year->text().trimmed(), years, point(), ushortOf(m_from), ushortOf(m_to));
    else
        PRINTFIVEDAYREPORT(m_ctx, m_year->text().trimmed(), years, point(), ushortOf(m_from),
                           ushortOf(m_to));
}

// ---- the procedures ----

QWidget *PRNDAYMONTHREPORT(ThreadContext &ctx, bool modal)
{
    // Each procedure hands a new window to runProcedureWindow with the caller's modal choice.
    return runProcedureWindow(new DayMonthReportWindow(ctx), modal);
}

QWidget *PRNMONTHYEARREPORT(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new MonthYearReportWindow(ctx), modal);
}

QWidget *PRNFIVEDAYREPORT(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new FiveDayReportWindow(ctx), modal);
}

void registerReportProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures)
{
    // The frame's entries open the windows non-modal, and assigning by name replaces any earlier
    // entry.
    procedures[QStringLiteral("PRNDAYMONTHREPORT")] = [](ThreadContext &ctx) { return PRNDAYMONTHREPORT(ctx, false); };
    procedures[QStringLiteral("PRNMONTHYEARREPORT")] = [](ThreadContext &ctx) { return PRNMONTHYEARREPORT(ctx, false); };
    procedures[QStringLiteral("PRNFIVEDAYREPORT")] = [](ThreadContext &ctx) { return PRNFIVEDAYREPORT(ctx, false); };
}

/*
 * Builds, shows and exports three rainfall reports from the KDW50 work table: day/month,
 * month/year and five-day. PeriodReport opens the relations it reads when constructed and closes
 * them when destroyed, and lays out a page header whose fields read members through lambdas when
 * each band prints. run() asks for a target through a replaceable hook, builds the pages under a
 * progress window, then previews or exports them. build() calls the report's open(), walks KDW50
 * in physical order, gives each record that accepts() lets through to takeRecord(), and finishes
 * with endReport(). The PRINT procedures construct one report, run it, and destroy it.
 */
#include "graphs/periodreport.h"

#include "classlib/errorclass.h"
#include "controls/controls.h"
#include "datalib/globals.h"
#include "datalib/premiere.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/threadcontext.h"
#include "graphs/kdl03.h"
#include "graphs/reportfills.h"
#include "graphs/reporttarget.h"
#include "ini/iniclass.h"
#include "ini/inifile.h"
#include "messages/messages.h"
#include "office/reportexport.h"
#include "report/reportprogress.h"
#include "storage/dates.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

namespace {

// Application name under which both the report and its progress window are translated.
const QString kApp = QStringLiteral("KDL03");

// Names given to the detail bands' column fields, one per month column; the five-day report uses
// only the first nine.
const char *const kColumnNames[12] = {"?W50:JANMM", "?W50:FEBMM", "?W50:MARMM", "?W50:APRMM", "?W50:MEIMM", "?W50:JUNMM",
                                      "?W50:JULMM", "?W50:AUGMM", "?W50:SEPMM", "?W50:OKTMM", "?W50:NOVMM", "?W50:DESMM"};

// Left edges of the twelve month columns of the day/month and month/year reports, of their
// headings (the first above the left day column), and of the five-day report's nine columns.
const int kMonthColumnX[12] = {483, 942, 1375, 1817, 2250, 2692, 3133, 3575, 4008, 4450, 4892, 5333};
// Thirteen entries only; addMonthHeadings takes the fourteenth heading's left edge from its lastX
// argument.
const int kMonthHeadingX[13] = {17, 542, 1000, 1433, 1875, 2308, 2750, 3192, 3633, 4067, 4508, 4950, 5392};
// Nine columns: up to eight years, and the average column written by FiveDayReport::takeRecord.
const int kYearColumnX[9] = {1067, 1608, 2192, 2767, 3358, 3917, 4483, 5067, 5650};
const int kYearHeadingX[9] = {1242, 1783, 2367, 2942, 3533, 4092, 4658, 5242, 5825};

constexpr int kRight = 6400;      // the right end of the rules
constexpr int kLine = 170;        // one line of 8-point text
constexpr int kNumberWidth = 420; // 7 characters of 8-point digits
// The heading row's top, shared by the month headings and the five-day year headings; it sits
// above the header rule at 960, inside kHeaderHeight.
constexpr int kHeadingY = 760;
constexpr int kHeaderHeight = 1000;

// Two decimals as text; the field's picture does the layout.
QString decimalText(const vsk::Decimal &d)
{
    return d.toString(2);
}

// A total as the closing line shows it: no grouping, no trailing zeros.
QString plainNumber(const vsk::Decimal &d)
{
    // Trailing zeros go only after a decimal point, so a text such as "100" keeps its zeros. For
    // example, "12.50" becomes "12.5", and "0.00" becomes "0." and then "0".
    QString s = d.toString(2);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// The user name from the user section of the program copy file in the program directory, with
// "Demo Version" as the default.
QString userName()
{
    return vsk::profileString(vsk::settings::programCopyFile(GLO_PROGRAMDIR.str()), vsk::settings::UserSection,
                              vsk::settings::NameKey, QStringLiteral("Demo Version"));
}

// Translated texts of this report, called as text(key, default text).
constexpr NamedTexts text{"KDL03", "PeriodReport"};

} // namespace

namespace {

// The hooks as the program runs them: the target is chosen through chooseReportTarget.
PeriodReportHooks realHooks()
{
    PeriodReportHooks h;
    h.chooseTarget = [](ReportTarget &target, QWidget *parent) { return chooseReportTarget(target, parent); };
    return h;
}

} // namespace

// A function-local static, built on the first call. Tests may replace its members, and
// resetPeriodReportHooks puts the real ones back.
PeriodReportHooks &periodReportHooks()
{
    static PeriodReportHooks hooks = realHooks();
    return hooks;
}

void resetPeriodReportHooks()
{
    periodReportHooks() = realHooks();
}

// The window must be set before its parts are added. The names let translateWindow and the
// settings address each part of the progress window.
void addProgressControls(vsk::ControlList &controls, vsk::ReportProgress &progress)
{
    progress.setWindowTitle(QStringLiteral("Report KdW50"));
    controls.setWindow(&progress);
    controls.add(progress.thermometer(), QStringLiteral("?Progress:Thermometer"), vsk::CT_PROGRESS);
    controls.add(progress.userString(), QStringLiteral("?Progress:UserString"), vsk::CT_STRING);
    controls.add(progress.percentString(), QStringLiteral("?Progress:PctText"), vsk::CT_STRING);
    controls.add(progress.cancelButton(), QStringLiteral("?Progress:Cancel"), vsk::CT_BUTTON);
}

// ---- the common part ----

PeriodReport::PeriodReport(ThreadContext &ctx, const QString &procedureName, const QString &title)
    : m_ctx(ctx), m_procedure(procedureName)
{
    // KDW50 is the table build() reads; KDL04 is opened alongside it. The destructor closes both
    // in reverse order.
    m_ctx.RELATE_KDW50.OPEN();
    m_ctx.RELATE_KDL04.OPEN();
    m_report.setPaper(vsk::PaperA4);
    m_report.setMargins(750, 500, 500, 500);
    m_report.pageHeader().setHeight(kHeaderHeight);
    m_report.setTitle(title);
    addCommonHeader(title);
}

PeriodReport::~PeriodReport()
{
    m_ctx.RELATE_KDL04.CLOSE();
    m_ctx.RELATE_KDW50.CLOSE();
}

// The fields read m_today, m_user and m_opskrif only when the header prints, so each open() must
// set them before the first band is printed.
void PeriodReport::addCommonHeader(const QString &title)
{
    vsk::Band &h = m_report.pageHeader();
    vsk::TextStyle big;
    big.pointSize = 12;
    big.bold = true;
    h.addText(0, 0, 4000, 240, title, big).name = QStringLiteral("?ReportTitle");
    h.addText(4800, 40, 550, kLine, QStringLiteral("as on :")).name = QStringLiteral("?AsOn");
    h.addField(5400, 40, 1000, kLine, QStringLiteral("@d06"), [this] { return QVariant(m_today); }).name =
        QStringLiteral("?LOC:TODAY");
    h.addField(0, 320, 4500, kLine, QStringLiteral("@s40"), [this] { return QVariant(m_user); }).name =
        QStringLiteral("?LOC:USER");
    h.addField(0, 520, 6000, kLine, QStringLiteral("@s60"), [this] { return QVariant(m_opskrif); }).name =
        QStringLiteral("?LOC:OPSKRIF");
}

// The value function is called at print time, so the field shows the current record or the running
// sums at that moment. With showZero false, the picture gets the b suffix.
void PeriodReport::addNumber(vsk::Band &band, const QString &name, int x, int y, std::function<vsk::Decimal()> value,
                             bool showZero)
{
    band.addField(x, y, kNumberWidth, kLine, showZero ? QStringLiteral("@n7.2") : QStringLiteral("@n7.2b"),
                  [value] { return QVariant(decimalText(value())); })
        .name = name;
}

// Months outside 1 to 12 give an empty heading. For example, DayMonthReport with no start date
// asks for month 0 first. Translations are looked up as Month1 to Month12.
QString PeriodReport::monthHeading(int month)
{
    static const char *const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return QString();
    // The columns' headings stand right, over the numbers.
    return text(QStringLiteral("Month%1").arg(month), QLatin1StringView(names[month - 1])).rightJustified(6);
}

vsk::Decimal PeriodReport::average(const vsk::Decimal &sum, qint64 count)
{
    if (count <= 0)
        return {};
    const qint64 units = sum.rescaled(2).units();
    const qint64 half = count / 2;
    const qint64 q = units >= 0 ? (units + half) / count : -((-units + half) / count);
    return vsk::Decimal(q, 2);
}

void PeriodReport::translate()
{
    vsk::ControlList controls = m_report.controls();
    translateWindow(controls, kApp, m_procedure, QStringLiteral("Report"));
}

// Each run starts with no pages and with open() resetting the report's state. NEXT answering
// Notify ends the table, Benign means a record was read, and any other level stops the build as a
// failure. On failure or cancel, the report is still finished but its pages are dropped, and
// endReport is skipped.
bool PeriodReport::build(vsk::ReportProgress *progress)
{
    m_pages.clear();
    open();
    const qint64 total = m_ctx.KDW50.records();
    // The progress counts every record read, including records accepts() turns away.
    if (progress)
        progress->setTotal(total);
    qint64 done = 0;
    bool ok = true;
    // The rows come in the order they were added.
    m_ctx.KDW50.setPhysical();
    for (;;) {
        const int level = m_ctx.ACCESS_KDW50.NEXT();
        if (level == vsk::Level_Notify)
            break;
        if (level != vsk::Level_Benign) {
            ok = false;
            break;
        }
        if (accepts())
            takeRecord();
        if (progress) {
            progress->setProgress(++done);
            if (progress->isCancelled()) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        m_report.finish();
        return false;
    }
    endReport();
    m_pages = m_report.finish();
    return true;
}

// A fixed name in the current directory, so each Word export replaces the last one.
QString PeriodReport::wordFileName()
{
    return QDir::current().absoluteFilePath(QStringLiteral("WordReport.docx"));
}

// A fixed name in the current directory, replaced by each Excel export.
QString PeriodReport::excelFileName()
{
    return QDir::current().absoluteFilePath(QStringLiteral("ExcelReport.xlsx"));
}

// Preview hands the pages and the report to PREMIERE with file names derived from the procedure
// name. The other targets export the pages to a file. Returns false when the PDF file choice is
// cancelled, when there are no pages, or when the export fails.
bool PeriodReport::output(ReportTarget target)
{
    if (target == ReportTarget::Preview) {
        PREMIEREPREVIEWEROPTIONS options;
        options.REPORTNAME = m_procedure;
        options.PDFFILENAME = m_procedure + QStringLiteral(".pdf");
        options.EXCELFILENAME = m_procedure + QStringLiteral(".xlsx");
        options.WORDFILENAME = m_procedure + QStringLiteral(".docx");
        options.REPORT = &m_report;
        options.PDFPERMISSIONS = PdfAllowPrint;
        PREMIERE(m_pages, &m_report, options, &m_ctx);
        return true;
    }

    vsk::ExportOptions options;
    vsk::ExportFormat format = vsk::ExportFormat::Pdf;
    QString fileName;
    switch (target) {
    case ReportTarget::Word:
        format = vsk::ExportFormat::Word;
        fileName = wordFileName();
        options.fontFamily = QStringLiteral("Arial");
        options.fontSize = 8;
        break;
    case ReportTarget::Excel:
        format = vsk::ExportFormat::Excel;
        fileName = excelFileName();
        break;
    case ReportTarget::Pdf: {
        // The PDF target is given no name: the user picks one.
        vsk::FileRequest request;
        request.kind = vsk::FileRequest::Save;
        request.caption = text("SavePdf", "Save the report as PDF");
        request.folder = QDir::currentPath();
        request.fileName = m_procedure + QStringLiteral(".pdf");
        request.filter = QStringLiteral("PDF (*.pdf)");
        fileName = vsk::messages().chooseFile(request);
        if (fileName.isEmpty())
            return false;
        if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            fileName += QStringLiteral(".pdf");
        options.title = QStringLiteral("Rainfall report");
        options.creator = QStringLiteral("kdl03");
        options.producer = QStringLiteral("Toets");
        options.subject = QStringLiteral("Toets");
        break;
    }
    case ReportTarget::Preview:
        break;
    }

    QString error;
    // The empty check comes first, so exportPages is never called without pages; in that case its
    // own error text is replaced.
    if (m_pages.empty() || !vsk::exportPages(format, fileName, m_pages, {}, options, &error)) {
        if (m_pages.empty())
            error = text("NoPages", "The report has no pages.");
        vsk::message(text("ErrorCreatingFile", "Error Creating File") + QStringLiteral("\n\n") +
                         QDir::toNativeSeparators(fileName) + QStringLiteral("\n") + error,
                     m_procedure, vsk::Icon::Exclamation);
        return false;
    }
    // The office documents open in their program, as a report sent to Word or Excel does.
    if (format != vsk::ExportFormat::Pdf && premiereHooks().openDocument)
        premiereHooks().openDocument(QUrl::fromLocalFile(fileName));
    return true;
}

// The error handler carries this procedure's name only while the report runs; the previous name is
// put back at the end. With no chooseTarget hook, or when it answers false, nothing is built.
void PeriodReport::run()
{
    vsk::ERRORCLASS *errors = kdl03CurrentErrors();
    const QString previous = errors ? errors->SETPROCEDURENAME(m_procedure) : QString();
    QWidget *parent = QApplication::activeWindow();

    ReportTarget target = ReportTarget::Preview;
    if (periodReportHooks().chooseTarget && periodReportHooks().chooseTarget(target, parent)) {
        translate();
        bool built = false;
        {
            vsk::ReportProgress progress(parent);
            vsk::ControlList controls;
            addProgressControls(controls, progress);
            translateWindow(controls, kApp, m_procedure, QStringLiteral("ProgressWindow"));
            vsk::INICLASS *settings = kdl03CurrentSettings();
            if (settings)
                settings->FETCH(m_procedure, &progress);
            progress.setUserText(QString());
            progress.show();
            built = build(&progress);
            if (settings)
                settings->UPDATE(m_procedure, &progress);
        }
        if (built)
            output(target);
        // The pages live in memory only; they end with the report.
        m_pages.clear();
    }
    if (errors)
        errors->SETPROCEDURENAME(previous);
}

// ---- the month-column reports ----

void MonthColumnsReport::addMonthHeadings(int lastX, int ruleEnd)
{
    // Fourteen headings: index 0 over the left column, 1 to 12 over the months, and 13 at lastX.
    // They are named _1 to _14 and read m_headings when printed.
    vsk::Band &h = m_report.pageHeader();
    for (int i = 0; i < 14; ++i)
        h.addField(i < 13 ? kMonthHeadingX[i] : lastX, kHeadingY, 440, kLine, QStringLiteral("@s6"),
                   [this, i] { return QVariant(m_headings[size_t(i)]); })
            .name = QStringLiteral("?LOC:MAANDEOPSKRIF_%1").arg(i + 1);
    h.addLine(0, 960, ruleEnd, 960).name = QStringLiteral("?HeaderLine");
}

// m_totals must already exist; each constructor calls this right after adding its totals band. It
// adds the double rule and the closing line below the sums.
void MonthColumnsReport::addTotalsEnd(int ruleEnd)
{
    m_totals->addLine(0, 200, ruleEnd, 200).name = QStringLiteral("?TotalLine1");
    m_totals->addLine(0, 230, ruleEnd, 230).name = QStringLiteral("?TotalLine2");
    m_totals->addField(0, 245, 5000, kLine, QStringLiteral("@s50"), [this] { return QVariant(m_voetskrif); }).name =
        QStringLiteral("?LOC:VOETSKRIF");
}

// The line takes the count as %1 and the plain total as %2. For example, "Total rainfall for %1
// months : %2" with 12 and 345.60 gives "Total rainfall for 12 months : 345.6", cut to the field's
// 50 characters.
void MonthColumnsReport::setClosingLine(const QString &line, quint32 count)
{
    m_voetskrif = line.arg(QString::number(count), plainNumber(m_total)).left(50);
}

// Adds the current record's twelve month columns to the grand total and to sums[0..11]. The
// month/year report passes thirteen sums and adds the year total to the last itself.
void MonthColumnsReport::addMonthFigures(std::span<vsk::Decimal> sums)
{
    for (size_t k = 0; k < 12; ++k) {
        const vsk::Decimal v = m_ctx.W50.*kKdw50Columns[k];
        m_total += v;
        sums[k] += v;
    }
}

// ---- PRINTDAYMONTHREPORT ----

DayMonthReport::DayMonthReport(ThreadContext &ctx, qint32 startDate, qint32 endDate, quint32 months, quint16 point)
    : MonthColumnsReport(ctx, QStringLiteral("PrintDayMonthReport"), QStringLiteral("Day / Month Report")),
      m_start(startDate), m_end(endDate), m_months(months), m_point(point)
{
    // The day number is printed on both sides of the twelve month columns.
    addMonthHeadings(5783, kRight);

    m_detail = &m_report.addBand(QStringLiteral("Detail"), 200);
    m_detail->addField(175, 0, 150, kLine, QStringLiteral("@n2"), [this] { return QVariant(m_ctx.W50.DAG); }).name =
        QStringLiteral("?W50:DAG");
    for (int k = 0; k < 12; ++k)
        addNumber(*m_detail, QString::fromLatin1(kColumnNames[k]),
                  kMonthColumnX[k], 0, [this, k] { return vsk::Decimal(m_ctx.W50.*kKdw50Columns[k]); });
    m_detail->addField(5967, 0, 150, kLine, QStringLiteral("@n2"), [this] { return QVariant(m_ctx.W50.DAG); }).name =
        QStringLiteral("?W50:DAG:2");
    m_detail->addLine(0, 185, kRight, 185).name = QStringLiteral("?DetailLine");

    m_totals = &m_report.addBand(QStringLiteral("Totals"), 420);
    for (int k = 0; k < 12; ++k)
        addNumber(*m_totals, QStringLiteral("?Total%1").arg(k + 1), kMonthColumnX[k], 10,
                  [this, k] { return m_sums[size_t(k)]; }, true);
    addTotalsEnd(kRight);
}

// Headings follow the start month and wrap past December. For example, start month 10 with 6
// months gives Oct, Nov, Dec, Jan, Feb, Mar in headings 1 to 6; headings 7 to 12 stay empty. The
// outer headings show the start and end years, or nothing for a zero date.
void DayMonthReport::open()
{
    m_today = vsk::today();
    m_user = userName();
    m_headings.fill(QString());
    m_headings[0] = m_start ? QString::number(vsk::yearOf(m_start)) : QString();
    const int startMonth = m_start ? vsk::monthOf(m_start) : 0;
    for (quint32 i = 1; i <= m_months && i <= 12; ++i) {
        int month = startMonth + int(i) - 1;
        if (month > 12)
            month -= 12;
        m_headings[i] = monthHeading(month);
    }
    m_headings[13] = m_end ? QString::number(vsk::yearOf(m_end)) : QString();
    // Cut to the 60 characters of the header field.
    m_opskrif = text("MonthsHeading", "%1 months rain for %2")
                    .arg(QString::number(m_months), pointDescription(m_ctx, m_point))
                    .left(60);
    m_total = {};
    m_sums.fill(vsk::Decimal());
    // Left empty here, so the totals band printed after each row shows no closing line; only
    // endReport fills it.
    m_voetskrif.clear();
}

// Each row is followed by the totals band with the sums so far.
void DayMonthReport::takeRecord()
{
    addMonthFigures(m_sums);
    m_report.print(*m_detail);
    m_report.print(*m_totals);
}

void DayMonthReport::endReport()
{
    // The count shown is the months asked for, not the rows printed.
    setClosingLine(text("MonthsClosing", "Total rainfall for %1 months : %2"), m_months);
    m_report.print(*m_totals);
}

// ---- PRINTMONTHYEARREPORT ----

MonthYearReport::MonthYearReport(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                                 const QString &startMonth)
    : MonthColumnsReport(ctx, QStringLiteral("PrintMonthYearReport"), QStringLiteral("Month / Year Report")),
      m_years(years), m_point(point), m_month(startMonth.trimmed().toInt())
{
    // A start month that is not a number reads as 0.
    Q_UNUSED(firstYear); // handed on by the window, not printed
    addMonthHeadings(5817, kRight + 400);

    m_detail = &m_report.addBand(QStringLiteral("Detail"), 200);
    m_detail->addField(108, 0, 330, kLine, QStringLiteral("@n4"), [this] { return QVariant(m_ctx.W50.JAAR); })
        .name = QStringLiteral("?W50:JAAR");
    for (int k = 0; k < 12; ++k)
        addNumber(*m_detail, QString::fromLatin1(kColumnNames[k]), kMonthColumnX[k], 0,
                  [this, k] { return vsk::Decimal(m_ctx.W50.*kKdw50Columns[k]); });
    addNumber(*m_detail, QStringLiteral("?W50:JAARTOT"), 5758, 0, [this] { return vsk::Decimal(m_ctx.W50.JAARTOT); },
              true);
    // The season's end year, set per record in takeRecord.
    m_detail->addField(6342, 0, 400, kLine, QStringLiteral("@s4"), [this] { return QVariant(m_totJaar); }).name =
        QStringLiteral("?LOC:TOTJAAR");
    m_detail->addLine(0, 185, kRight + 400, 185).name = QStringLiteral("?DetailLine");

    m_totals = &m_report.addBand(QStringLiteral("Totals"), 420);
    m_totals->addText(0, 10, 400, kLine, QStringLiteral("Ave.")).name = QStringLiteral("?AveLabel");
    for (int k = 0; k < 12; ++k)
        addNumber(*m_totals, QStringLiteral("?Average%1").arg(k + 1), kMonthColumnX[k], 10,
                  [this, k] { return average(m_sums[size_t(k)], m_printed); }, true);
    addNumber(*m_totals, QStringLiteral("?Average13"), 5758, 10, [this] { return average(m_sums[12], m_printed); },
              true);
    addTotalsEnd(kRight + 400);
}

// Twelve headings wrap from the start month. For example, 3 gives Mar to Dec, then Jan and Feb.
// The last heading is the translated "Total".
void MonthYearReport::open()
{
    m_today = vsk::today();
    m_user = userName();
    m_headings.fill(QString());
    for (int i = 1; i <= 12; ++i) {
        int month = m_month + i - 1;
        if (month > 12)
            month -= 12;
        m_headings[size_t(i)] = monthHeading(month);
    }
    m_headings[13] = text("Total", "Total").rightJustified(6);
    m_opskrif = text("YearHeading", "Rainfall year report for %1").arg(pointDescription(m_ctx, m_point)).left(60);
    m_total = {};
    m_sums.fill(vsk::Decimal());
    m_printed = 0;
    m_voetskrif.clear();
}

// m_printed is the divisor of every average in the totals band; sums[12] collects the year totals
// for the thirteenth average.
void MonthYearReport::takeRecord()
{
    addMonthFigures(m_sums);
    m_sums[12] += vsk::Decimal(m_ctx.W50.JAARTOT);
    ++m_printed;
    // A season starting after January ends in the next year. For example, JAAR 2020 with start
    // month 3 shows 2021; start month 0 or 1 shows 2020.
    m_totJaar = QString::number(m_month <= 1 ? m_ctx.W50.JAAR : m_ctx.W50.JAAR + 1);
    m_report.print(*m_detail);
    m_report.print(*m_totals);
}

void MonthYearReport::endReport()
{
    setClosingLine(text("YearsClosing", "Total rainfall for %1 years : %2"), m_years);
    m_report.print(*m_totals);
}

// ---- PRINTFIVEDAYREPORT ----

FiveDayReport::FiveDayReport(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                             quint16 firstPeriod, quint16 lastPeriod)
    : PeriodReport(ctx, QStringLiteral("PrintFiveDayReport"), QStringLiteral("5 Day Period Report")),
      m_firstYear(firstYear.trimmed().toInt()), m_years(years), m_point(point), m_beginPeriode(firstPeriod),
      m_eindPeriode(lastPeriod)
{
    // KDL01 is opened as well, and the destructor closes it.
    m_ctx.RELATE_KDL01.OPEN();
    vsk::Band &h = m_report.pageHeader();
    h.addText(25, kHeadingY, 600, kLine, QStringLiteral("Date")).name = QStringLiteral("?DateLabel");
    for (int i = 0; i < 9; ++i)
        h.addField(kYearHeadingX[i], kHeadingY, 330, kLine, QStringLiteral("@s4"),
                   [this, i] { return QVariant(m_headings[size_t(i)]); })
            .name = QStringLiteral("?LOC:JAREOPSKRIF_%1").arg(i + 1);
    h.addLine(0, 960, kRight, 960).name = QStringLiteral("?HeaderLine");

    m_detail = &m_report.addBand(QStringLiteral("Detail"), 200);
    m_detail->addField(25, 0, 1000, kLine, QStringLiteral("@s15"), [this] { return QVariant(m_ctx.W50.SORTFIELD.str()); })
        .name = QStringLiteral("?W50:SORTFIELD");
    for (int k = 0; k < 9; ++k)
        addNumber(*m_detail, QString::fromLatin1(kColumnNames[k]), kYearColumnX[k], 0,
                  [this, k] { return vsk::Decimal(m_ctx.W50.*kKdw50Columns[k]); });
    m_detail->addLine(0, 185, kRight, 185).name = QStringLiteral("?DetailLine");

    m_totals = &m_report.addBand(QStringLiteral("Totals"), 250);
    m_totals->addText(25, 10, 600, kLine, QStringLiteral("Total")).name = QStringLiteral("?TotalLabel");
    for (int k = 0; k < 9; ++k)
        addNumber(*m_totals, QStringLiteral("?Total%1").arg(k + 1), kYearColumnX[k], 10,
                  [this, k] { return m_sums[size_t(k)]; });
    m_totals->addLine(0, 200, kRight, 200).name = QStringLiteral("?TotalLine1");
    m_totals->addLine(0, 230, kRight, 230).name = QStringLiteral("?TotalLine2");
}

FiveDayReport::~FiveDayReport()
{
    m_ctx.RELATE_KDL01.CLOSE();
}

// Year headings run from the first year. For example, 2000 with 3 years gives 2000, 2001, 2002,
// then "Ave" in the fourth heading, the column takeRecord fills with the average.
void FiveDayReport::open()
{
    m_today = vsk::today();
    m_user = userName();
    m_headings.fill(QString());
    for (int i = 1; i <= int(m_years) && i <= 10; ++i)
        m_headings[size_t(i - 1)] = QString::number(m_firstYear + i - 1);
    if (m_years + 1 <= 10)
        m_headings[m_years] = text("Average", "Ave");
    m_opskrif = text("FiveDayHeading", "5 Day periods for %1").arg(pointDescription(m_ctx, m_point)).left(60);
    m_sums.fill(vsk::Decimal());
}

// DAG holds the period number here. Rows outside first..last are read and counted, but neither
// printed nor summed.
bool FiveDayReport::accepts() const
{
    return m_ctx.W50.DAG >= m_beginPeriode && m_ctx.W50.DAG <= m_eindPeriode;
}

// With 1 to 8 years, the average of the year columns is written into the record buffer's next
// column, so the detail band prints it and the sums include it. For example, with 3 years, columns
// 0 to 2 are averaged into column 3. Other counts write no average.
void FiveDayReport::takeRecord()
{
    if (m_years >= 1 && m_years <= 8) {
        vsk::Decimal sum;
        for (int k = 0; k < m_years; ++k)
            sum += vsk::Decimal(m_ctx.W50.*kKdw50Columns[k]);
        m_ctx.W50.*kKdw50Columns[m_years] = average(sum, m_years);
    }
    for (int k = 0; k < 9; ++k)
        m_sums[size_t(k)] += vsk::Decimal(m_ctx.W50.*kKdw50Columns[k]);
    m_report.print(*m_detail);
    m_report.print(*m_totals);
}

// The totals band printed once more, after the last row.
void FiveDayReport::endReport()
{
    m_report.print(*m_totals);
}

// ---- the procedures ----

void PRINTDAYMONTHREPORT(ThreadContext &ctx, qint32 startDate, qint32 endDate, quint32 months, quint16 point)
{
    // The report lives only for this statement; its destructor closes the relations once run()
    // returns.
    DayMonthReport(ctx, startDate, endDate, months, point).run();
}

void PRINTMONTHYEARREPORT(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                          const QString &startMonth)
{
    MonthYearReport(ctx, firstYear, years, point, startMonth).run();
}

void PRINTFIVEDAYREPORT(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                        quint16 firstPeriod, quint16 lastPeriod)
{
    FiveDayReport(ctx, firstYear, years, point, firstPeriod, lastPeriod).run();
}

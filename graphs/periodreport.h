#pragma once
// The period reports of KDL03, printed from the report work table that their parameter windows
// fill: PRINTDAYMONTHREPORT, PRINTMONTHYEARREPORT and PRINTFIVEDAYREPORT. Each reads the work
// rows in the order they were added, prints a detail line and then the totals band (running
// sums or averages) for every row, and the totals band once more at the end. The pages then go
// to the target the user picks: the preview (PREMIERE), a Word document, an Excel workbook or
// a PDF file.

#include "report/bandreport.h"
#include "storage/values.h"

#include <QString>
#include <array>
#include <functional>
#include <span>

class QWidget;
class ThreadContext;

namespace vsk {
class ControlList;
class ReportProgress;
} // namespace vsk

enum class ReportTarget { Preview, Word, Excel, Pdf };

// What the reports ask of the user or hand to the desktop, replaceable for tests.
struct PeriodReportHooks {
    // The target selector; false when the user cancelled the report.
    std::function<bool(ReportTarget &target, QWidget *parent)> chooseTarget;
};
PeriodReportHooks &periodReportHooks();
// The report progress window "Report KdW50" and its controls, in the order the translator numbers
// them.
void addProgressControls(vsk::ControlList &controls, vsk::ReportProgress &progress);
void resetPeriodReportHooks();

class PeriodReport {
public:
    virtual ~PeriodReport();
    PeriodReport(const PeriodReport &) = delete;
    PeriodReport &operator=(const PeriodReport &) = delete;

    const QString &procedureName() const { return m_procedure; }
    vsk::BandReport &report() { return m_report; }
    const vsk::PageList &pages() const { return m_pages; }

    // The report's texts in the current language (the translator's structure "Report").
    void translate();
    // Reads the work table and lays out the pages. False when the progress window's Cancel
    // stopped it; the pages are then dropped.
    bool build(vsk::ReportProgress *progress = nullptr);
    // The whole procedure: target, progress window, pages, output.
    void run();
    // Sends the built pages to `target`; false (after a message) when a file could not be made.
    bool output(ReportTarget target);

    // The file the Word and Excel targets write, in the current folder.
    static QString wordFileName();
    static QString excelFileName();

protected:
    PeriodReport(ThreadContext &ctx, const QString &procedureName, const QString &title);

    // The opening work: the locals the page header shows.
    virtual void open() = 0;
    // Whether the work row in W50 prints (the process's filter).
    virtual bool accepts() const { return true; }
    virtual void takeRecord() = 0;
    virtual void endReport() = 0;

    // The header items every report has: title, "as on :" with today, the user, the heading line.
    void addCommonHeader(const QString &title);
    // A number cell of a band, 7 wide with 2 decimals; blank when zero unless `showZero`.
    void addNumber(vsk::Band &band, const QString &name, int x, int y, std::function<vsk::Decimal()> value,
                   bool showZero = false);
    static QString monthHeading(int month);
    // An average to 2 decimals, halves away from zero.
    static vsk::Decimal average(const vsk::Decimal &sum, qint64 count);

    ThreadContext &m_ctx;
    vsk::BandReport m_report;
    vsk::Band *m_detail = nullptr;
    vsk::Band *m_totals = nullptr;
    QString m_user;
    qint32 m_today = 0;
    QString m_opskrif;

private:
    QString m_procedure;
    vsk::PageList m_pages;
};

// What the day/month and month/year reports share: twelve month columns headed by 14 headings,
// and a totals band that ends with two rules and the closing line.
class MonthColumnsReport : public PeriodReport {
protected:
    using PeriodReport::PeriodReport;

    // Headings 1 to 13 above the left column and the month columns, heading 14 at `lastX`, and
    // the header's rule.
    void addMonthHeadings(int lastX, int ruleEnd);
    // The totals band's two rules and the closing line.
    void addTotalsEnd(int ruleEnd);
    // The closing line from its text: %1 the count of months or years, %2 the total.
    void setClosingLine(const QString &line, quint32 count);
    // Adds the work row's twelve month figures to the total and, month by month, to sums[0..11].
    void addMonthFigures(std::span<vsk::Decimal> sums);

    std::array<QString, 14> m_headings;
    vsk::Decimal m_total;
    QString m_voetskrif;
};

// PRINTDAYMONTHREPORT: days by months for one measuring point, from the 31 day rows.
class DayMonthReport : public MonthColumnsReport {
public:
    DayMonthReport(ThreadContext &ctx, qint32 startDate, qint32 endDate, quint32 months, quint16 point);

protected:
    void open() override;
    void takeRecord() override;
    void endReport() override;

private:
    qint32 m_start;
    qint32 m_end;
    quint32 m_months;
    quint16 m_point;
    std::array<vsk::Decimal, 12> m_sums{};
};

// PRINTMONTHYEARREPORT: one line per season of twelve months, with running averages.
class MonthYearReport : public MonthColumnsReport {
public:
    MonthYearReport(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                    const QString &startMonth);

protected:
    void open() override;
    void takeRecord() override;
    void endReport() override;

private:
    quint16 m_years;
    quint16 m_point;
    int m_month;
    std::array<vsk::Decimal, 13> m_sums{}; // the twelve months and the season totals
    qint64 m_printed = 0;
    QString m_totJaar;
};

// PRINTFIVEDAYREPORT: the chosen periods by year, with each period's average over the years.
class FiveDayReport : public PeriodReport {
public:
    FiveDayReport(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point, quint16 firstPeriod,
                  quint16 lastPeriod);
    ~FiveDayReport() override;

protected:
    void open() override;
    bool accepts() const override;
    void takeRecord() override;
    void endReport() override;

private:
    int m_firstYear;
    quint16 m_years;
    quint16 m_point;
    quint16 m_beginPeriode;
    quint16 m_eindPeriode;
    std::array<QString, 10> m_headings;
    std::array<vsk::Decimal, 9> m_sums{};
};

void PRINTDAYMONTHREPORT(ThreadContext &ctx, qint32 startDate, qint32 endDate, quint32 months, quint16 point);
void PRINTMONTHYEARREPORT(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                          const QString &startMonth);
void PRINTFIVEDAYREPORT(ThreadContext &ctx, const QString &firstYear, quint16 years, quint16 point,
                        quint16 firstPeriod, quint16 lastPeriod);

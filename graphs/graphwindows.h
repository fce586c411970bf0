#pragma once
// The graphs' parameter windows: each fills its own work table as the report windows do and
// hands it to its draw procedure.

#include "graphs/parameterwindow.h"

#include <functional>
#include <map>

// The limits the graph windows apply on OK.
namespace graphlimits {
// The years the year graph's labels can name.
inline constexpr int kFirstYear = 1800;
inline constexpr int kLastYear = 3899;
quint16 monthsYearYears(quint16 years); // at most 5
quint16 yearYears(quint16 years);       // at most 60
quint16 fiveDayYears(quint16 years);    // at most 5
} // namespace graphlimits

// A warning of the graph windows, with one OK button, under "Warning" in the current language.
void graphWarning(const QString &text);

// DAYMONTHGRAPH's window "Day / Month Graph".
class DayMonthGraphWindow : public ReportParameterWindow {
    Q_OBJECT
public:
    explicit DayMonthGraphWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    QLineEdit *monthField() const { return m_month; }
    QLineEdit *yearField() const { return m_year; }
    // What OK hands the graph (replaceable for tests).
    std::function<void(const QString &month, const QString &year, const QString &pointName)> drawGraph;

protected:
    // The month and year go to the fill and the graph as typed: a month that names no month
    // draws no readings.
    bool fill() override;
    void report() override;

private:
    QLineEdit *m_month = nullptr;
    QLineEdit *m_year = nullptr;
};

// MONTHSYEARGRAPH's window " Months / Year Graph".
class MonthsYearGraphWindow : public MonthYearsWindow {
    Q_OBJECT
public:
    explicit MonthsYearGraphWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    std::function<void(const QString &firstYear, const QString &pointName, quint16 years, const QString &firstMonth)>
        drawGraph;

protected:
    void report() override;
};

// YEARGRAPH's window "Year Graph".
class YearGraphWindow : public MonthYearsWindow {
    Q_OBJECT
public:
    explicit YearGraphWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    std::function<void(quint16 years, const QString &firstYear, const QString &pointName, const QString &startMonth,
                       const QString &endMonth)>
        drawGraph;

protected:
    bool checkParameters() override;
    void report() override;
};

// FIVEDAYGRAPH's window " 5 Day Graph": the five-day report's fields, at most 5 years and 12
// periods.
class FiveDayGraphWindow : public FiveDayReportWindow {
    Q_OBJECT
public:
    explicit FiveDayGraphWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    std::function<void(const QString &firstYear, quint16 years, quint16 point, quint16 first, quint16 last)> drawGraph;

protected:
    quint16 limitYears(quint16 years) const override { return graphlimits::fiveDayYears(years); }
    bool checkParameters() override;
    void report() override;
    void fieldSelected(QLineEdit *field) override;
};

QWidget *DAYMONTHGRAPH(ThreadContext &ctx, bool modal = true);
QWidget *MONTHSYEARGRAPH(ThreadContext &ctx, bool modal = true);
QWidget *YEARGRAPH(ThreadContext &ctx, bool modal = true);
QWidget *FIVEDAYGRAPH(ThreadContext &ctx, bool modal = true);

// Adds "DAYMONTHGRAPH", "MONTHSYEARGRAPH", "YEARGRAPH" and "FIVEDAYGRAPH" to the frame's table.
void registerGraphProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures);

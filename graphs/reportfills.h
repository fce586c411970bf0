#pragma once
// The fills of the report work table: what each report's parameter window puts in KDW50 before
// its report prints. Each expects the context's work table open and emptied, and the readings
// (and, for the five-day fill, the periods) open. Readings are read by R06:VESKDATUMKEY within
// the chosen point's dates only; the rows are built in memory and then added, so no reading is
// ever locked. A read or write error is reported through the table's manager and the fill
// answers false: its report is then not printed.

#include "datalib/dictionary.h"

#include <QString>
#include <array>
#include <cstdint>

class ThreadContext;

// The work row's twelve number columns in order (W50:JANMM first): months counted from a start
// month, or years counted from a first year.
using Kdw50Column = Dec7_2 Kdw50Record::*;
inline constexpr std::array<Kdw50Column, 12> kKdw50Columns = {
    &Kdw50Record::JANMM, &Kdw50Record::FEBMM, &Kdw50Record::MARMM, &Kdw50Record::APRMM,
    &Kdw50Record::MEIMM, &Kdw50Record::JUNMM, &Kdw50Record::JULMM, &Kdw50Record::AUGMM,
    &Kdw50Record::SEPMM, &Kdw50Record::OKTMM, &Kdw50Record::NOVMM, &Kdw50Record::DESMM};

// The parameter fields' limits, applied when a field is left and again on OK.
namespace reportlimits {
// Number of months of the day/month report: at most 12.
quint32 months(quint32 months);
// A month field: blank or below 1 is "1", above 12 is "12".
QString month(const QString &text);
// Number of years of the five-day report: at most 8.
quint16 fiveDayYears(quint16 years);
} // namespace reportlimits

// The measuring point's description by its number alone (imported points keep place 0); blank
// when there is no such point.
QString pointDescription(ThreadContext &ctx, quint16 point);

// The dates of the day/month report: the first of the start month to the last day of the
// month `months` - 1 later (Gregorian lengths). With no months the range ends before it starts.
struct DayMonthRange {
    qint32 start = 0;
    qint32 end = 0;
    int startYear = 0;
    int endYear = 0;
};
DayMonthRange dayMonthRange(int month, int year, quint32 months);

// 31 day rows; a day's readings in the range are summed into its row, in the column of its month
// counted from the start month.
bool fillDayMonth(ThreadContext &ctx, quint16 place, quint16 point, const DayMonthRange &range);

// One row per season of twelve months from `month` of `year`: each month's readings summed into
// its column and the season's total.
bool fillMonthYear(ThreadContext &ctx, quint16 place, quint16 point, int month, int year, int years);

// 73 period rows with the periods' descriptions; the readings of periods `fromPeriod` to
// `toPeriod` (as stored with each reading) summed per period into one column per year.
bool fillFiveDay(ThreadContext &ctx, quint16 place, quint16 point, int fromPeriod, int toPeriod, int year,
                 int years);

#include "graphs/reportfills.h"

#include "capture/pointreadings.h"
#include "classlib/errorclass.h"
#include "datalib/threadcontext.h"
#include "messages/messages.h"
#include "storage/dates.h"
#include "storage/errors.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {


constexpr int kFirstYear = 1801;
constexpr int kLastYear = 9999;

// A read that ended: at the end of the table, or on an error the manager has already shown
// (it answers both alike).
bool readToEnd(vsk::Table &table)
{
    return table.connection().errorCode() == vsk::ERR_RECORD_NOT_AVAILABLE;
}

// The readings of one point dated `first` to `last` with their amount and period (the other
// fields are not read), from the date key's covering index: the fills only add them up.
template <typename Take>
bool readReadings(ThreadContext &ctx, quint16 place, quint16 point, qint32 first, qint32 last, Take take)
{
    static const std::vector<int> wanted{KDL06_DEF().fieldIndex(QStringLiteral("VESKLESING")),
                                         KDL06_DEF().fieldIndex(QStringLiteral("WEEKNO"))};
    return readPointReadings(ctx, place, point, first, last, wanted, false, take);
}

// First and last day numbers of whole years, kept within the days a reading can have.
qint32 firstDayOf(int year, int month = 1)
{
    return year < kFirstYear ? vsk::dayNumber(kFirstYear, 1, 1) : vsk::dayNumber(std::min(year, kLastYear), month, 1);
}

qint32 lastDayOf(int year, int month = 12)
{
    if (year > kLastYear)
        return vsk::dayNumber(kLastYear, 12, 31);
    return vsk::dayNumber(year, month, vsk::daysInMonth(year, month));
}

void addTo(Dec7_2 &cell, const Dec7_3 &reading)
{
    cell = vsk::Decimal(cell) + reading.value().rescaled(2);
}

// The work rows in one transaction (a plain one for a work table in memory): one commit for the
// fill instead of one a row. A failed insert has been reported by the work table's manager.
bool addRows(ThreadContext &ctx, const std::vector<Kdw50Record> &rows)
{
    vsk::Connection &conn = ctx.connection();
    const bool own = !conn.inTransaction();
    auto failed = [&](bool report) {
        const QString text = conn.errorText();
        if (own && conn.inTransaction())
            conn.rollback();
        if (report)
            vsk::message(QStringLiteral("Transaction Error - ") + text.left(32));
        return false;
    };
    if (own && !conn.logout(1, {&ctx.KDW50}))
        return failed(true);
    for (const Kdw50Record &row : rows) {
        ctx.W50 = row;
        if (ctx.ACCESS_KDW50.INSERT() != vsk::Level_Benign)
            return failed(false);
    }
    return !own || conn.commit() || failed(true);
}

std::vector<Kdw50Record> emptyRows(size_t count, quint16 place, quint16 point)
{
    std::vector<Kdw50Record> rows(count);
    for (Kdw50Record &row : rows) {
        row.PLEKNO = place;
        row.MEETPUNTNO = point;
    }
    return rows;
}

} // namespace

QString pointDescription(ThreadContext &ctx, quint16 point)
{
    ctx.R04 = {};
    ctx.R04.MEETPUNTNO = point;
    if (ctx.ACCESS_KDL04.TRYFETCH(R04_MEETPUNTNOKEY) != vsk::Level_Benign) {
        ctx.R04 = {};
        return QString();
    }
    return ctx.R04.MEETPUNTBESKRYWING.str();
}

namespace reportlimits {

quint32 months(quint32 months)
{
    return std::min<quint32>(months, 12);
}

QString month(const QString &text)
{
    const int m = text.trimmed().toInt();
    if (m < 1)
        return QStringLiteral("1");
    if (m > 12)
        return QStringLiteral("12");
    return QString::number(m);
}

quint16 fiveDayYears(quint16 years)
{
    return std::min<quint16>(years, 8);
}

} // namespace reportlimits

DayMonthRange dayMonthRange(int month, int year, quint32 months)
{
    DayMonthRange range;
    range.startYear = year;
    int endMonth = int(reportlimits::months(months)) - 1 + month;
    int endYear = year;
    if (endMonth > 12) {
        endMonth -= 12;
        ++endYear;
    } else if (endMonth < 1) { // no months: the month before the start
        endMonth += 12;
        --endYear;
    }
    range.endYear = endYear;
    range.start = vsk::dayNumber(year, month, 1);
    if (range.start != 0)
        range.end = endYear < kFirstYear ? range.start - 1 : lastDayOf(endYear, endMonth);
    return range;
}

bool fillDayMonth(ThreadContext &ctx, quint16 place, quint16 point, const DayMonthRange &range)
{
    std::vector<Kdw50Record> rows = emptyRows(31, place, point);
    for (size_t d = 0; d < rows.size(); ++d)
        rows[d].DAG = uint16_t(d + 1);
    if (range.start != 0 && range.end >= range.start) {
        const int startMonth = vsk::monthOf(range.start);
        // Every reading of a day counts: the day's cell holds their sum, as the month totals do.
        const bool read = readReadings(ctx, place, point, range.start, range.end, [&](const Kdl06Record &r) {
            const vsk::CivilDay day = vsk::civilOf(r.VESKDATUM);
            int column = day.month - startMonth + 1;
            if (column < 1)
                column += 12;
            addTo(rows[size_t(day.day - 1)].*kKdw50Columns[column - 1], r.VESKLESING);
        });
        if (!read)
            return false;
    }
    return addRows(ctx, rows);
}

bool fillMonthYear(ThreadContext &ctx, quint16 place, quint16 point, int month, int year, int years)
{
    // No reading is dated after 9999, so no season starts after it.
    const int seasons = std::clamp(std::min(years, kLastYear - year + 1), 0, kLastYear);
    if (seasons <= 0)
        return true;
    std::vector<Kdw50Record> rows = emptyRows(size_t(seasons), place, point);
    for (int i = 0; i < seasons; ++i)
        rows[size_t(i)].JAAR = uint16_t(year + i);

    const int endMonth = month - 1 < 1 ? month - 1 + 12 : month - 1;
    const int endYear = month <= 1 ? year + years - 1 : year + years;
    const bool read = readReadings(
        ctx, place, point, firstDayOf(year, std::clamp(month, 1, 12)), lastDayOf(endYear, endMonth),
        [&](const Kdl06Record &r) {
            const vsk::CivilDay day = vsk::civilOf(r.VESKDATUM);
            const int y = day.year;
            const int d = day.month;
            if (y < year || y > endYear || (y == year && d < month) || (y == endYear && d > endMonth))
                return;
            const int season = (d < month ? y - 1 : y) - year;
            if (season < 0 || season >= seasons)
                return;
            int column = d - (month - 1);
            if (column < 1)
                column += 12;
            Kdw50Record &row = rows[size_t(season)];
            const vsk::Decimal amount = r.VESKLESING.value().rescaled(2);
            Dec7_2 &cell = row.*kKdw50Columns[column - 1];
            cell = vsk::Decimal(cell) + amount;
            row.JAARTOT = vsk::Decimal(row.JAARTOT) + amount;
        });
    return read && addRows(ctx, rows);
}

bool fillFiveDay(ThreadContext &ctx, quint16 place, quint16 point, int fromPeriod, int toPeriod, int year, int years)
{
    constexpr int kPeriods = 73;
    std::vector<Kdw50Record> rows = emptyRows(kPeriods, place, point);
    std::vector<bool> described(kPeriods, false);
    for (int i = 0; i < kPeriods; ++i)
        rows[size_t(i)].DAG = uint16_t(i + 1);

    // The descriptions of the current language's periods; a missing period stays blank.
    ctx.KDL01.set(R01_PERIODNOKEY);
    for (;;) {
        const int level = ctx.ACCESS_KDL01.NEXT();
        if (level == vsk::Level_Notify && readToEnd(ctx.KDL01))
            break;
        if (level != vsk::Level_Benign)
            return false;
        const int period = ctx.R01.PERIODNO;
        if (period >= 1 && period <= kPeriods && !described[size_t(period - 1)]) {
            rows[size_t(period - 1)].SORTFIELD = ctx.R01.DESCRIPTION.str();
            described[size_t(period - 1)] = true;
        }
    }

    const int columns = std::min(years, 8);
    if (columns > 0 && fromPeriod <= toPeriod) {
        const int lastYear = year + years - 1;
        const bool read = readReadings(ctx, place, point, firstDayOf(year), lastDayOf(lastYear),
                                       [&](const Kdl06Record &r) {
                                           // The period as stored with the reading.
                                           const int period = r.WEEKNO;
                                           if (period < fromPeriod || period > toPeriod || period < 1 || period > kPeriods)
                                               return;
                                           const int column = vsk::yearOf(r.VESKDATUM) - year + 1;
                                           if (column < 1 || column > columns)
                                               return;
                                           addTo(rows[size_t(period - 1)].*kKdw50Columns[column - 1], r.VESKLESING);
                                       });
        if (!read)
            return false;
    }
    return addRows(ctx, rows);
}

/*
 * Holds one month of rain readings for a place and reading point as rows, shows them, takes keys
 * and typed text, and writes the changed rows back in one transaction. show fixes the place,
 * point, year and month, and load reads them through readPointReadings. Each day gives either its
 * stored readings or one blank row, and rows are counted from 1. takeKey turns keys into moves
 * through gridMove, and setTypeText and setReadingText change the current row. save checks every
 * stored reading it would rewrite before it writes, commits, and only then gives the rows their
 * stored numbers. Once a read has failed, m_unreadable stops loading, moving, inserting and
 * saving.
 */
#include "capture/monthgrid.h"

#include "capture/pointreadings.h"
#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "messages/messages.h"
#include "storage/dates.h"
#include "storage/errors.h"

#include <QLocale>
#include <algorithm>
#include <array>

namespace {

// A day number as dd/MM/yyyy, used in the texts of the conflict and failed-row messages.
QString dateText(qint32 date)
{
    return vsk::dateOf(date).toString(QStringLiteral("dd/MM/yyyy"));
}

// Every caption and message of the grid is fetched through this object by a key, and each call
// carries its English wording.
constexpr NamedTexts gridText{"KDL02", "MonthGrid"};

// The caption of every message of a save that did not keep the month.
QString notSavedCaption()
{
    return gridText("NotSaved", "Readings not saved");
}

} // namespace

namespace gridreading {

qint64 shown(const Dec7_3 &stored)
{
    return stored.value().rescaled(2).units();
}

// The reverse of shown, with two decimals: 450 gives 4.50.
Dec7_3 stored(qint64 hundredths)
{
    return vsk::Decimal(hundredths, 2);
}

} // namespace gridreading

// Row numbers start at 1. A column of -1 keeps the current column, because setCurrent ignores a
// negative column. The row returned can be 0 or rows + 1, and takeKey turns those into a cancel or
// an appended row. With 31 rows and 10 visible, PageDown from row 25 goes to 31 (25 > 21), and
// from row 5 to 14. PageUp from row 5 goes to 1, and from row 15 to 5.
GridMove gridMove(GridKey key, int row, int column, int rows, int visibleRows)
{
    switch (key) {
    case GridKey::Tab:
    case GridKey::Enter:
        // From the type column to the reading on the same row, and from the reading to the next
        // row's type. On the last row this gives rows + 1, which takeKey appends as a new row.
        return column == 0 ? GridMove{GridMove::Cell, row, 1} : GridMove{GridMove::Cell, row + 1, 0};
    case GridKey::BackTab:
    case GridKey::Escape:
        // From the reading back to the type, and from the type to the row above. On row 1 this
        // gives row 0, which takeKey reports as ToCancel.
        return column == 1 ? GridMove{GridMove::Cell, row, 0} : GridMove{GridMove::Cell, row - 1, 0};
    case GridKey::CtrlRight:
        return {GridMove::Cell, row, column == 0 ? 1 : 0};
    case GridKey::CtrlLeft:
        return {GridMove::Cell, row, column == 1 ? 0 : 1};
    case GridKey::Up:
        return {GridMove::Cell, row - 1, -1};
    case GridKey::Down:
        return {GridMove::Cell, row + 1, -1};
    case GridKey::PageUp:
        return {GridMove::Cell, row < visibleRows ? 1 : row - visibleRows, -1};
    case GridKey::PageDown:
        return {GridMove::Cell, row > rows - visibleRows ? rows : row + visibleRows - 1, -1};
    case GridKey::Home:
        return {GridMove::Cell, 1, 0};
    case GridKey::CtrlPageUp:
    case GridKey::CtrlHome:
        return {GridMove::Cell, 1, -1};
    case GridKey::CtrlPageDown:
    case GridKey::CtrlEnd:
        return {GridMove::Cell, rows, -1};
    case GridKey::End:
        return {GridMove::ToOk, row, -1};
    case GridKey::CtrlInsert:
        return {GridMove::Insert, row, -1};
    case GridKey::CtrlDelete:
        return {GridMove::Remove, row, -1};
    }
    // Reached only by a key value outside the cases: the grid stays where it is.
    return {GridMove::Cell, row, -1};
}

// The keys that still move after the current cell's text was refused are the ones that go back or
// up. Every other key keeps the person on the refused cell.
bool movesOnWhenRefused(GridKey key)
{
    switch (key) {
    case GridKey::BackTab:
    case GridKey::Escape:
    case GridKey::Up:
    case GridKey::PageUp:
    case GridKey::Home:
    case GridKey::CtrlHome:
    case GridKey::CtrlPageUp:
        return true;
    default:
        return false;
    }
}

// The tables the grid reads and writes are opened once, as the grid is made.
MonthGrid::MonthGrid(ThreadContext &ctx) : m_ctx(ctx)
{
    m_tables.open({&ctx.RELATE_KDL03, &ctx.RELATE_KDL04, &ctx.RELATE_KDL05, &ctx.RELATE_KDL06});
}

MonthGrid::~MonthGrid() = default;

// Out-of-range values are pulled in, so month 13 becomes 12 and a year before kFirstYear becomes
// kFirstYear. Rows typed but not saved are dropped by the reload.
bool MonthGrid::show(quint16 place, quint16 point, int year, int month)
{
    m_place = place;
    m_point = point;
    m_year = std::clamp(year, kFirstYear, kLastYear);
    m_month = std::clamp(month, 1, 12);
    return load();
}

// The day number modulo 7 picks the name, so day 7 or 14 is Sunday. A row without a date (0) has
// no name.
QString MonthGrid::dayName(qint32 date)
{
    static const char *const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    if (date <= 0)
        return QString();
    const int weekday = int(date % 7); // 0 is Sunday
    return gridText(QStringLiteral("Day%1").arg(weekday), QLatin1StringView(names[weekday]));
}

bool MonthGrid::load()
{
    m_rows.clear();
    m_current = 0;
    m_column = 0;
    if (m_unreadable)
        return false;
    const int days = vsk::daysInMonth(m_year, m_month);
    const qint32 first = vsk::dayNumber(m_year, m_month, 1);
    // One bucket per day of the month, indexed by date - first: the 3rd of the month is index 2.
    std::vector<std::vector<GridRow>> byDay(static_cast<size_t>(days));

    // One pass over the month in key order; several readings a day keep the order they were added.
    static const std::vector<int> wanted{KDL06_DEF().fieldIndex(QStringLiteral("VESKTIPENO")),
                                         KDL06_DEF().fieldIndex(QStringLiteral("VESKLESING")),
                                         KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"))};
    // A 30-day month starting at day number N ends at N + 29.
    const qint32 last = first + days - 1;
    // The week's names looked up once, not once for each of the month's rows.
    std::array<QString, 7> names;
    // Index 0 is filled through date 7, because dayName gives no name for 0. dayName(7 % 7 ... )
    // therefore yields Sunday, and days 1 to 6 fill their own index.
    for (int d = 0; d < 7; ++d)
        names[size_t(d)] = dayName(d == 0 ? 7 : d);
    auto nameOf = [&](qint32 date) { return date > 0 ? names[size_t(date % 7)] : QString(); };
    const bool read = readPointReadings(m_ctx, m_place, m_point, first, last, wanted, true, [&](const Kdl06Record &r) {
        GridRow row;
        row.date = r.VESKDATUM;
        row.day = nameOf(row.date);
        row.type = r.VESKTIPENO;
        row.reading = gridreading::shown(r.VESKLESING);
        row.tranNo = r.TRANNO;
        row.storedType = r.VESKTIPENO;
        row.storedReading = r.VESKLESING;
        byDay[size_t(r.VESKDATUM - first)].push_back(row);
    });
    // A read error (a damaged table) has been shown. The month cannot be known: nothing of it is
    // shown, and nothing is written from here on (a day shown empty would take a second reading
    // beside the hidden one).
    if (!read) {
        m_unreadable = true;
        return false;
    }
    // A 30-day month with two readings on the 5th gives 31 rows: each day adds its readings, or
    // one blank row carrying the date.
    for (int i = 0; i < days; ++i) {
        if (byDay[size_t(i)].empty()) {
            GridRow row;
            row.date = first + i;
            row.day = nameOf(row.date);
            m_rows.push_back(row);
        } else {
            m_rows.insert(m_rows.end(), byDay[size_t(i)].begin(), byDay[size_t(i)].end());
        }
    }
    // Left at 0 with no rows when the read failed, so the grid only has a current row after a good
    // read.
    m_current = 1;
    return true;
}

// Sums whole hundredths, typed and unsaved rows included: 4.50 and 12.25 give 450 + 1225 = 1675,
// returned as 16.75.
vsk::Decimal MonthGrid::total() const
{
    qint64 sum = 0;
    for (const GridRow &r : m_rows)
        sum += r.reading;
    return vsk::Decimal(sum, 2);
}

// A new row takes the date of the row above, or of the row below when it is row 1. isNew is
// cleared, so this happens once per row. A row alone in the grid keeps date 0, and save and
// writeRow then use the 1st of the month.
void MonthGrid::takeDate(int row)
{
    GridRow &r = m_rows[size_t(row - 1)];
    if (!r.isNew)
        return;
    const int from = row > 1 ? row - 1 : row + 1;
    if (from >= 1 && from <= rows())
        r.date = m_rows[size_t(from - 1)].date;
    r.day = dayName(r.date);
    r.isNew = false;
}

// Making a row current never leaves the grid empty: a blank new row is added first. A new row
// always starts in the type column.
void MonthGrid::setCurrent(int row, int column)
{
    if (m_unreadable)
        return;
    if (m_rows.empty()) {
        GridRow r;
        r.isNew = true;
        m_rows.push_back(r);
    }
    m_current = std::clamp(row, 1, rows());
    if (column >= 0)
        m_column = std::clamp(column, 0, 1);
    if (m_rows[size_t(m_current - 1)].isNew) {
        takeDate(m_current);
        m_column = 0;
    }
}

// Type 0 means no type and is accepted without a lookup. R05 is saved and put back, so the record
// the caller's buffer holds, for example from a rain-type lookup, survives the search.
bool MonthGrid::typeExists(quint16 type)
{
    if (type == 0)
        return true;
    const Kdl05Record keep = m_ctx.R05;
    m_ctx.R05.VESKTIPENO = type;
    const bool found = m_ctx.KDL05.get(R05_VESKTIPEKEY);
    m_ctx.R05 = keep;
    return found;
}

// An unknown type only warns. The row keeps its old type.
bool MonthGrid::setType(quint16 type)
{
    if (!typeExists(type)) {
        vsk::message(gridText("UnknownType", "Type number %1 not in table").arg(type), gridText("Warning", "Warning"),
                     vsk::Icon::Exclamation);
        return false;
    }
    if (m_current >= 1 && m_current <= rows())
        m_rows[size_t(m_current - 1)].type = type;
    return true;
}

// Blank text means type 0. "70000" is refused here rather than being cast to quint16, where it
// would wrap to 4464.
bool MonthGrid::setTypeText(const QString &text)
{
    bool ok = false;
    const uint n = text.trimmed().isEmpty() ? 0 : text.trimmed().toUInt(&ok);
    if (!text.trimmed().isEmpty() && (!ok || n > 65535)) {
        vsk::message(gridText("UnknownType", "Type number %1 not in table").arg(text.trimmed()),
                     gridText("Warning", "Warning"), vsk::Icon::Exclamation);
        return false;
    }
    return setType(quint16(n));
}

// Blank text means a reading of 0, which for a stored row means deleting it on save.
bool MonthGrid::setReadingText(const QString &text)
{
    QString t = text.trimmed();
    // Where the user's locale writes decimals with a comma, "4,5" is 4.5.
    if (QLocale().decimalPoint() == QLatin1String(","))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    std::optional<vsk::Decimal> value = t.isEmpty() ? vsk::Decimal(0) : vsk::Decimal::parse(t);
    if (!value) {
        vsk::message(gridText("NotANumber", "Reading %1 is not a number").arg(text.trimmed()),
                     gridText("Warning", "Warning"), vsk::Icon::Exclamation);
        return false;
    }
    // The field holds two decimals: a third is refused rather than rounded where nobody sees it.
    if (value->rescaled(2) != *value) {
        vsk::message(gridText("TooManyDecimals", "Reading %1 has more than 2 decimals").arg(text.trimmed()),
                     gridText("Warning", "Warning"), vsk::Icon::Exclamation);
        return false;
    }
    // The table keeps four digits before the point: anything larger would not be written.
    const qint64 units = value->rescaled(2).units();
    if (units > kLargestReading || units < -kLargestReading) {
        vsk::message(gridText("OutOfRange", "Reading %1 is out of range (-9999.99 to 9999.99)").arg(text.trimmed()),
                     gridText("Warning", "Warning"), vsk::Icon::Exclamation);
        return false;
    }
    if (m_current >= 1 && m_current <= rows())
        m_rows[size_t(m_current - 1)].reading = units;
    return true;
}

// accepted says whether the current cell's text was taken. When it was not, only the keys of
// movesOnWhenRefused move.
MonthGrid::Outcome MonthGrid::takeKey(GridKey key, int visibleRows, bool accepted)
{
    if (m_unreadable)
        return Outcome::Stayed;
    if (!accepted && !movesOnWhenRefused(key))
        return Outcome::Stayed;
    const GridMove move = gridMove(key, m_current, m_column, rows(), visibleRows);
    switch (move.kind) {
    case GridMove::Insert:
        insertRow();
        return Outcome::Moved;
    case GridMove::Remove:
        removeRow();
        return Outcome::Moved;
    case GridMove::ToOk:
        return Outcome::ToOk;
    case GridMove::Cell:
        break;
    }
    if (move.row < 1)
        return Outcome::ToCancel;
    // Moving below the last row appends a blank row, and setCurrent dates it from the row above.
    if (move.row > rows()) {
        GridRow r;
        r.isNew = true;
        m_rows.push_back(r);
    }
    setCurrent(move.row, move.column);
    return Outcome::Moved;
}

// Inserts before the current row. The clamp to rows() + 1 covers an empty grid, where m_current is
// 0 and the row goes in at 1.
void MonthGrid::insertRow()
{
    if (m_unreadable)
        return;
    GridRow r;
    r.isNew = true;
    const int at = std::clamp(m_current, 1, rows() + 1);
    m_rows.insert(m_rows.begin() + (at - 1), r);
    setCurrent(at, 0);
}

// The row at the same index becomes current, or the new last row. When the grid is emptied,
// setCurrent(0) adds a blank row and makes it row 1.
void MonthGrid::removeRow()
{
    if (m_rows.empty())
        return;
    const int at = std::clamp(m_current, 1, rows());
    m_rows.erase(m_rows.begin() + (at - 1));
    // Only the grid changes: a stored reading whose row is removed stays stored.
    setCurrent(std::min(at, rows()));
}

// A row not yet stored counts as typed only with a non-zero reading, so a type alone does not
// count. A stored row counts when its reading or type differs from what was read.
bool MonthGrid::typed(const GridRow &row)
{
    if (row.tranNo == 0)
        return row.reading != 0;
    return row.reading != gridreading::shown(row.storedReading) || row.type != row.storedType;
}

// The last test also catches a stored value with a third decimal that the two-decimal row cannot
// hold: it is rewritten at two decimals.
bool MonthGrid::needsWriting(const GridRow &row)
{
    // A stored reading set to 0 is deleted.
    if (typed(row) || (row.tranNo != 0 && row.reading == 0))
        return true;
    return row.tranNo != 0 && gridreading::stored(row.reading) != row.storedReading;
}

// Uses typed rather than needsWriting. A row that would only be rewritten at two decimals, or a
// stored zero that would be deleted, does not count as a change.
bool MonthGrid::hasChanges() const
{
    if (m_unreadable)
        return false;
    return std::any_of(m_rows.begin(), m_rows.end(), [](const GridRow &row) { return typed(row); });
}

// The typed non-zero readings go to another place or point for the same month. They become
// unstored rows in the target month as read from the table, and are not written here. A reading
// without a date goes to the 1st. False when the target month cannot be read, and then the carried
// readings are not placed.
bool MonthGrid::carryTo(quint16 place, quint16 point)
{
    std::vector<GridRow> carried;
    for (const GridRow &row : m_rows) {
        if (!typed(row) || row.reading == 0)
            continue;
        GridRow r = row;
        r.tranNo = 0;
        r.storedType = 0;
        r.storedReading = {};
        if (r.date == 0) {
            r.date = vsk::dayNumber(m_year, m_month, 1);
            r.day = dayName(r.date);
        }
        r.isNew = false;
        carried.push_back(r);
    }
    const int current = m_current;
    const int column = m_column;
    if (!show(place, point, m_year, m_month))
        return false;
    for (const GridRow &r : carried) {
        // In place of the day's empty row, else after the day's readings.
        auto empty = std::find_if(m_rows.begin(), m_rows.end(), [&](const GridRow &g) {
            return g.date == r.date && g.tranNo == 0 && g.reading == 0 && g.type == 0;
        });
        if (empty != m_rows.end()) {
            *empty = r;
            continue;
        }
        // Before the first row of a later day, or at the end for the month's last day.
        auto after = std::find_if(m_rows.begin(), m_rows.end(), [&](const GridRow &g) { return g.date > r.date; });
        m_rows.insert(after, r);
    }
    setCurrent(std::min(current, rows()), column);
    return true;
}

// Whether the table still holds a row's stored reading as the grid last had it; its position
// when it does (0 when it is gone). False, with the connection's error set, on a read error.
MonthGrid::Stored MonthGrid::stillStored(const GridRow &row, qint64 *position)
{
    Kdl06Record &r = m_ctx.R06;
    r = {};
    r.TRANNO = row.tranNo;
    *position = 0;
    // A missing record is Gone only when the connection reports record-not-found. Any other error
    // is Failed.
    if (!m_ctx.KDL06.get(R06_TRANNOKEY))
        return m_ctx.connection().errorCode() == vsk::ERR_RECORD_NOT_FOUND ? Stored::Gone : Stored::Failed;
    *position = m_ctx.KDL06.position();
    // Any field differing from what the grid showed counts as Changed, for example the same number
    // now under another date.
    const bool same = r.PLEKNO == m_place && r.MEETPUNTNO == m_point && r.VESKDATUM == row.date
                      && r.VESKTIPENO == row.storedType && r.VESKLESING == row.storedReading;
    return same ? Stored::Same : Stored::Changed;
}

// A position of 0 means there is no stored reading to update, either because the row never had one
// or because it was Gone. A reading of 0 deletes the record, and any other reading updates the
// found record or adds one with a new number. *stored gets the record's number, or 0 after a
// delete. The week number is derived from the date by FCPERIODNO.
bool MonthGrid::writeRow(const GridRow &row, qint64 position, qint32 *stored, QString *why)
{
    vsk::Table &t = m_ctx.KDL06;
    Kdl06Record &r = m_ctx.R06;
    const qint32 date = row.date ? row.date : vsk::dayNumber(m_year, m_month, 1);
    *stored = 0;
    r = {};
    const bool found = position != 0 && t.getPosition(position);
    // A position checked moments before that no longer reads is an error, not a new row.
    if (position != 0 && !found) {
        *why = (row.reading == 0 ? QStringLiteral("Error Delete Kdl06: ") : QStringLiteral("Error Put Kdl06: "))
               + t.connection().errorText();
        return false;
    }
    if (row.reading == 0) {
        // A reading already gone counts as deleted.
        if (!found)
            return true;
        if (m_ctx.RELATE_KDL06.DELETE() != vsk::Level_Benign) {
            *why = gridText("NotDeleted", "Error Delete Kdl06");
            return false;
        }
        return true;
    }
    if (!found) {
        r = {};
        // Inside the writing transaction, so no other writer can take the same number.
        qint64 number = 0;
        if (!t.nextNumber(KDL06_DEF().fieldIndex(QStringLiteral("TRANNO")), &number)) {
            *why = QStringLiteral("Error Add Kdl06: ") + t.connection().errorText();
            return false;
        }
        r.TRANNO = qint32(number);
    }
    r.PLEKNO = m_place;
    r.MEETPUNTNO = m_point;
    r.VESKTIPENO = row.type;
    r.VESKDATUM = date;
    r.VESKLESING = gridreading::stored(row.reading);
    FCPERIODNO(r.VESKDATUM, r.WEEKNO);
    if (!(found ? t.put() : t.add())) {
        *why = (found ? QStringLiteral("Error Put Kdl06: ") : QStringLiteral("Error Add Kdl06: ")) + t.connection().errorText();
        return false;
    }
    *stored = r.TRANNO;
    return true;
}

// Names each conflicting day once and every row about to be written with its date and reading, so
// the person can type them again. The month is then reloaded, which discards what was typed.
void MonthGrid::reportConflict(const std::vector<int> &conflicts, const std::vector<int> &typed)
{
    QStringList days, entries;
    for (int i : conflicts) {
        const QString day = dateText(m_rows[size_t(i - 1)].date);
        if (!days.contains(day))
            days << day;
    }
    for (int i : typed) {
        const GridRow &row = m_rows[size_t(i - 1)];
        entries << dateText(row.date ? row.date : vsk::dayNumber(m_year, m_month, 1)) + QLatin1Char(' ')
                       + vsk::Decimal(row.reading, 2).toString(2);
    }
    // Taken before load replaces the rows, so the cursor can return to the first conflicting day.
    // The caller only calls this with at least one conflict.
    const qint32 first = m_rows[size_t(conflicts.front() - 1)].date;
    vsk::message(gridText("SaveConflict", "Readings of this month were changed elsewhere (in another window or on another "
                                          "computer) after they were shown here: %1.|Nothing was saved. The month is shown "
                                          "again as it is stored now.|What you had typed: %2")
                     .arg(days.join(QStringLiteral(", ")), entries.join(QStringLiteral(", "))),
                 notSavedCaption(), vsk::Icon::Hand);
    load();
    for (int i = 1; i <= rows(); ++i)
        if (m_rows[size_t(i - 1)].date == first) {
            setCurrent(i, 1);
            break;
        }
}

// The second value is -1 for an error not tied to a row, 0 for a refusal or a conflict, and the
// failing row otherwise. The third value marks a conflict.
MonthGrid::SaveResult MonthGrid::save()
{
    if (m_unreadable)
        return {false, -1};
    vsk::Connection &conn = m_ctx.connection();
    std::vector<int> toWrite;
    for (int i = 1; i <= rows(); ++i)
        if (needsWriting(m_rows[size_t(i - 1)]))
            toWrite.push_back(i);
    // Nothing to write counts as saved, and no transaction is started.
    if (toWrite.empty())
        return {};
    if (refusedWithoutHome())
        return {false, 0};
    // From here on, every path ends the transaction over KDL06 with a commit or a rollback.
    if (!conn.logout(3, {&m_ctx.KDL06})) {
        vsk::message(conn.errorText(), notSavedCaption(), vsk::Icon::Hand);
        return {false, -1};
    }
    // One failing row undoes the whole month, names the row and its date, and moves the person to
    // that row's reading.
    auto rowFailed = [&](int i, const QString &why) -> SaveResult {
        conn.rollback();
        const GridRow &row = m_rows[size_t(i - 1)];
        const qint32 date = row.date ? row.date : vsk::dayNumber(m_year, m_month, 1);
        vsk::message(gridText("RowFailed", "Row %1 (%2):").arg(i).arg(dateText(date)) + QLatin1Char(' ') + why,
                     notSavedCaption(), vsk::Icon::Hand);
        setCurrent(i, 1);
        return {false, i};
    };

    // First every stored reading about to be rewritten is checked: nothing is written when one
    // was changed or deleted elsewhere since this grid showed it.
    std::vector<qint64> positions(m_rows.size(), 0);
    std::vector<int> conflicts;
    for (int i : toWrite) {
        const GridRow &row = m_rows[size_t(i - 1)];
        if (row.tranNo == 0)
            continue;
        switch (stillStored(row, &positions[size_t(i - 1)])) {
        case Stored::Same: break;
        case Stored::Gone:
            if (row.reading != 0) // a reading deleted here and elsewhere is simply gone
                conflicts.push_back(i);
            break;
        case Stored::Changed: conflicts.push_back(i); break;
        case Stored::Failed: return rowFailed(i, QStringLiteral("Error Get Kdl06: ") + conn.errorText());
        }
    }
    if (!conflicts.empty()) {
        conn.rollback();
        reportConflict(conflicts, toWrite);
        return {false, 0, true};
    }

    // The reading numbers as stored; the rows take them only once the whole month is kept.
    std::vector<qint32> stored(m_rows.size(), 0);
    for (int i : toWrite) {
        QString why;
        if (!writeRow(m_rows[size_t(i - 1)], positions[size_t(i - 1)], &stored[size_t(i - 1)], &why))
            return rowFailed(i, why);
    }
    if (!conn.commit()) {
        const QString error = conn.errorText();
        conn.rollback();
        vsk::message(error, notSavedCaption(), vsk::Icon::Hand);
        return {false, -1};
    }
    // The rows now hold what is stored: a further save writes only what changes after this one,
    // and never adds these readings again.
    for (int i : toWrite) {
        GridRow &row = m_rows[size_t(i - 1)];
        row.tranNo = stored[size_t(i - 1)];
        // A deleted row goes back to unstored with reading 0. It is then neither typed nor written
        // again.
        row.storedType = row.tranNo ? row.type : 0;
        row.storedReading = row.tranNo ? gridreading::stored(row.reading) : Dec7_3();
        // An undated row was written on the 1st, and now shows that date.
        if (row.tranNo && row.date == 0) {
            row.date = vsk::dayNumber(m_year, m_month, 1);
            row.day = dayName(row.date);
        }
    }
    return {};
}

// Only readings that would be written with a non-zero value count. A stored row set to zero does
// not.
bool MonthGrid::lacksHome() const
{
    if (m_unreadable || hasHome())
        return false;
    return std::any_of(m_rows.begin(), m_rows.end(), [](const GridRow &r) { return typed(r) && r.reading != 0; });
}

// The message depends on whether a place is chosen at all or only the point is missing.
bool MonthGrid::refusedWithoutHome()
{
    if (!lacksHome())
        return false;
    // No report of a place's point would ever show it: what to choose is said, and the month
    // stays in the grid as typed.
    vsk::message(m_place == 0 ? gridText("NoPlaceChosen", "Choose a place / farm and its reading point first, with "
                                                           "the buttons beside Place and Reading Point.|Readings "
                                                           "are kept under a place and a point; what you typed "
                                                           "stays in the grid.")
                              : gridText("NoPointChosen", "Choose a reading point first, with the button beside "
                                                          "Reading Point.|Readings are kept under a place and a "
                                                          "point; what you typed stays in the grid."),
                 notSavedCaption(), vsk::Icon::Exclamation);
    return true;
}

// Stops at the first row whose type is unknown (type 0 passes) and makes it current before the
// warning. Only then does it save.
bool MonthGrid::ok()
{
    // A missing place or point is said before a row's type: the window knows where that message
    // sends the person before it is shown.
    if (refusedWithoutHome())
        return false;
    for (int i = 1; i <= rows(); ++i) {
        if (!typeExists(m_rows[size_t(i - 1)].type)) {
            setCurrent(i, 0);
            setType(m_rows[size_t(i - 1)].type); // the warning
            return false;
        }
    }
    return save().ok;
}

// The current month is saved first. A refused or failed save, a conflict included, leaves the grid
// where it is.
bool MonthGrid::moveTo(quint16 place, quint16 point, int year, int month)
{
    if (!save().ok)
        return false;
    return show(place, point, year, month);
}

// January of kFirstYear goes nowhere earlier: it saves and shows January of kFirstYear again. Any
// other January goes to December of the year before.
bool MonthGrid::monthLeft()
{
    if (m_month == 1)
        return moveTo(m_place, m_point, std::max(m_year - 1, kFirstYear), m_year > kFirstYear ? 12 : 1);
    return moveTo(m_place, m_point, m_year, m_month - 1);
}

// December of kLastYear saves and shows December of kLastYear again. Any other December goes to
// January of the year after.
bool MonthGrid::monthRight()
{
    if (m_month == 12)
        return moveTo(m_place, m_point, std::min(m_year + 1, kLastYear), m_year < kLastYear ? 1 : 12);
    return moveTo(m_place, m_point, m_year, m_month + 1);
}

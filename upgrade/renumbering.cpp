#include "upgrade/renumbering.h"

#include "datalib/dictionary.h"
#include "storage/errors.h"

#include <algorithm>
#include <limits>

namespace {

// Column names come from the dictionary: the reading number and the place/point/date key.
QString numberColumn()
{
    const vsk::TableDef &def = KDL06_DEF();
    return vsk::inQuotes(def.fields[size_t(def.fieldIndex(QStringLiteral("TRANNO")))].name);
}

std::vector<QString> keyColumns()
{
    const vsk::TableDef &def = KDL06_DEF();
    std::vector<QString> key;
    for (int c : def.keys[R06_VESKDATUMKEY.index].fields)
        key.push_back(vsk::inQuotes(def.fields[size_t(c)].name));
    return key;
}

} // namespace

ReadingRenumbering::ReadingRenumbering(vsk::Connection &conn, const QString &table, const QString &file)
    : m_conn(conn), m_table(table), m_file(file), m_number(numberColumn()), m_readings(conn, table, keyColumns(), {m_number})
{
}

// The error names the table file, so a damaged one is reported with its name and the way out.
// A connection without its database already holds why.
bool ReadingRenumbering::failed(int rc)
{
    return m_conn.isOpen() ? m_conn.sqliteFailed(rc, m_file) : false;
}

bool ReadingRenumbering::start()
{
    m_inUse.clear();
    m_assignedAbove.clear();
    m_highest = 0;
    m_position = 0;
    m_readings.restart();
    m_atEnd = false;
    m_writeFailed = false;
    m_renumbered = 0;
    vsk::StepResult read = vsk::StepResult::Error;
    int rc = 0;
    {
        vsk::Statement st(m_conn, QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> 0 ORDER BY %1").arg(m_number, m_table));
        while ((read = st.step()) == vsk::StepResult::Row)
            m_inUse.push_back(st.integer(0));
        rc = st.result();
    }
    if (read != vsk::StepResult::Done)
        return failed(rc);
    m_highest = m_inUse.empty() ? 0 : std::max<qint64>(0, m_inUse.back());
    m_started = true;
    return true;
}

bool ReadingRenumbering::taken(qint64 number) const
{
    // A position is never given twice (positions only grow), so only the numbers present at the
    // start and those given above the highest can be in the way.
    return std::binary_search(m_inUse.begin(), m_inUse.end(), number) || m_assignedAbove.contains(number);
}

bool ReadingRenumbering::step(int readings)
{
    if (!m_started && !start())
        return false;
    if (m_atEnd)
        return true;
    // No statement stays open between two steps.
    std::vector<vsk::PositionWalk::Row> rows;
    if (!m_readings.next(std::max(1, readings), &rows))
        return failed(m_readings.result());

    vsk::PositionWrite put(m_conn, m_table, m_number);
    if (!put.ok())
        return failed(put.result());
    for (const vsk::PositionWalk::Row &r : rows) {
        ++m_position;
        if (r.values[0] != 0) // the reading number
            continue;
        qint64 number = m_position;
        if (taken(number)) {
            number = m_highest + 1;
            m_assignedAbove.insert(number);
        }
        if (number > std::numeric_limits<int32_t>::max()) {
            m_writeFailed = true;
            m_conn.setError(vsk::ERR_AUTO_NUMBER_RANGE, QString(), m_table);
            return false;
        }
        if (!put.put(r.position, number)) {
            m_writeFailed = true;
            return failed(put.result());
        }
        m_highest = std::max(m_highest, number);
        ++m_renumbered;
    }
    m_atEnd = int(rows.size()) < std::max(1, readings);
    return true;
}

bool ReadingRenumbering::run()
{
    if (!start())
        return false;
    while (!m_atEnd)
        if (!step(std::numeric_limits<int>::max()))
            return false;
    return true;
}

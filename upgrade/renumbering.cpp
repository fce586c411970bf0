#include "upgrade/renumbering.h"

#include "datalib/dictionary.h"
#include "storage/errors.h"

#include <QStringList>
#include <algorithm>
#include <limits>

ReadingRenumbering::ReadingRenumbering(vsk::Connection &conn, const QString &table, const QString &file)
    : m_conn(conn), m_table(table), m_file(file)
{
    // Column names come from the dictionary: the reading number and the place/point/date key.
    const vsk::TableDef &def = KDL06_DEF();
    m_number = vsk::inQuotes(def.fields[size_t(def.fieldIndex(QStringLiteral("TRANNO")))].name);
    for (int c : def.keys[R06_VESKDATUMKEY.index].fields)
        m_key.push_back(vsk::inQuotes(def.fields[size_t(c)].name));
}

// The error names the table file, so a damaged one is reported with its name and the way out.
bool ReadingRenumbering::failed(int rc)
{
    return m_conn.sqliteFailed(rc, m_file);
}

vsk::Statement ReadingRenumbering::statement(const QString &sql)
{
    vsk::Statement st(m_conn.db(), sql);
    if (!st.ok() && m_conn.db())
        failed(st.result());
    return st;
}

bool ReadingRenumbering::start()
{
    m_inUse.clear();
    m_assignedAbove.clear();
    m_highest = 0;
    m_position = 0;
    m_lastKey.clear();
    m_atEnd = false;
    m_writeFailed = false;
    m_renumbered = 0;
    vsk::StepResult read = vsk::StepResult::Error;
    int rc = 0;
    {
        vsk::Statement st = statement(QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> 0 ORDER BY %1").arg(m_number, m_table));
        if (!st.ok())
            return false;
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
    const QString keyList = QStringList(m_key.begin(), m_key.end()).join(QStringLiteral(", "));
    QString where;
    if (!m_lastKey.empty())
        where = QStringLiteral(" WHERE (%1, rowid) > (?, ?, ?, ?)").arg(keyList);
    struct Row {
        qint64 rowid, number;
        std::vector<qint64> key;
    };
    std::vector<Row> rows;
    vsk::StepResult read = vsk::StepResult::Error;
    int rc = 0;
    {
        // No statement stays open between two steps.
        vsk::Statement st = statement(QStringLiteral("SELECT rowid, %1, %2 FROM %3%4 ORDER BY %2, rowid LIMIT ?")
                                          .arg(m_number, keyList, m_table, where));
        if (!st.ok())
            return false;
        int p = 1;
        for (qint64 v : m_lastKey)
            st.bind(p++, v);
        st.bind(p, qint64(std::max(1, readings)));
        while ((read = st.step()) == vsk::StepResult::Row) {
            Row r{st.integer(0), st.integer(1), {}};
            for (size_t k = 0; k < m_key.size(); ++k)
                r.key.push_back(st.integer(int(k) + 2));
            rows.push_back(std::move(r));
        }
        rc = st.result();
    }
    if (read != vsk::StepResult::Done)
        return failed(rc);

    vsk::Statement put = statement(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2").arg(m_table, m_number));
    if (!put.ok())
        return false;
    for (const Row &r : rows) {
        ++m_position;
        if (r.number != 0)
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
        put.bind(1, number).bind(2, r.rowid);
        const bool written = put.step() == vsk::StepResult::Done;
        put.reset();
        if (!written) {
            m_writeFailed = true;
            return failed(put.result());
        }
        m_highest = std::max(m_highest, number);
        ++m_renumbered;
    }
    if (!rows.empty()) {
        m_lastKey = rows.back().key;
        m_lastKey.push_back(rows.back().rowid);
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

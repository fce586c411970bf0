/*
 * Builds two SELECT texts once per walk that differ only in a seek condition, and prepares one
 * anew for each chunk, so no statement stays open between steps. The last row's order values and
 * rowid become the seek key of the next chunk.
 */
#include "storage/positionwalk.h"

#include <QStringList>
#include <algorithm>

namespace vsk {

PositionWalk::PositionWalk(Connection &conn, const QString &table, std::vector<QString> order, std::vector<QString> read)
    : m_conn(conn), m_read(read.size()), m_columns(read.size() + order.size())
{
    const QString orderList = QStringList(order.begin(), order.end()).join(QStringLiteral(", "));
    QStringList columns(read.begin(), read.end());
    columns << orderList;
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table);
    // The rowid is the last sort key, so rows with equal order values keep one fixed order and the
    // seek neither skips nor repeats them.
    const QString rest = QStringLiteral(" ORDER BY %1, rowid LIMIT ?").arg(orderList);
    m_first = select + rest;
    // The row value compares as the order does: past the last row's order values, or at them
    // and past its position.
    QStringList marks;
    // The loop makes one mark per order column and one for the rowid. With order (a, b) the
    // condition is (a, b, rowid) > (?, ?, ?).
    for (size_t i = 0; i <= order.size(); ++i)
        marks << QStringLiteral("?");
    m_next = select + QStringLiteral(" WHERE (%1, rowid) > (%2)").arg(orderList, marks.join(QStringLiteral(", "))) + rest;
}

bool PositionWalk::next(int limit, std::vector<Row> *rows)
{
    rows->clear();
    Statement st(m_conn, m_after.empty() ? m_first : m_next);
    int p = 1;
    for (qint64 v : m_after)
        st.bind(p++, v);
    st.bind(p, qint64(std::max(1, limit)));
    StepResult read;
    while ((read = st.step()) == StepResult::Row) {
        Row r{st.integer(0), {}};
        for (size_t c = 0; c < m_columns; ++c)
            r.values.push_back(st.integer(int(c) + 1));
        rows->push_back(std::move(r));
    }
    m_result = st.result();
    if (read != StepResult::Done) {
        rows->clear();
        return false;
    }
    if (!rows->empty()) {
        const Row &last = rows->back();
        // Values hold the read columns first, so the seek key skips them.
        m_after.assign(last.values.begin() + std::ptrdiff_t(m_read), last.values.end());
        m_after.push_back(last.position);
    }
    return true;
}

PositionWrite::PositionWrite(Connection &conn, const QString &table, const QString &column)
    : m_put(conn, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2").arg(table, column))
{
}

bool PositionWrite::put(qint64 position, qint64 value)
{
    m_put.bind(1, value).bind(2, position);
    const bool written = m_put.step() == StepResult::Done;
    // The reset lets the same prepared statement be bound and stepped again on the next put.
    m_put.reset();
    return written;
}

} // namespace vsk

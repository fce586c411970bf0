/*
 * An ordered list of sort entries is changed by header clicks, and headerText marks each sorted
 * column ascending or descending.
 */
#include "tablebrowser/window/sortheader.h"

#include <algorithm>

void SortHeader::click(int column, bool extend)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.column == column; });
    if (!extend) {
        // Alone: this column only, turning on each click while it was the only one.
        const bool only = it != m_entries.end() && m_entries.size() == 1;
        if (only && !it->descending) {
            it->descending = true;
            return;
        }
        // Without extend, a lone descending column clears the order; any other click leaves just
        // this column ascending. For example, {2 asc, 5 desc} becomes {5 asc}.
        const bool wasDescendingOnly = only && it->descending;
        m_entries.clear();
        if (!wasDescendingOnly)
            m_entries.push_back({column, false});
        return;
    }
    // With extend, a new column is appended, and others keep their order.
    if (it == m_entries.end())
        m_entries.push_back({column, false});
    else if (!it->descending)
        it->descending = true;
    else
        m_entries.erase(it);
}

QString SortHeader::headerText(int column, const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.column == column)
            return name + QLatin1String(e.descending ? kDescending : kAscending);
    return name;
}

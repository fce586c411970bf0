#pragma once
// The list's column-header sort: a click orders by that column, ascending, then descending, then
// not at all; with Ctrl or Shift the column is added to the order (or turned, or taken out)
// instead of replacing it. The headers carry "[+]" or "[-]"; an empty order gives the list back
// its own sort.

#include <QString>
#include <vector>

class SortHeader {
public:
    struct Entry {
        int column = 0;
        bool descending = false;
    };
    static constexpr const char *kAscending = "[+]";
    static constexpr const char *kDescending = "[-]";

    void click(int column, bool extend);
    void clear() { m_entries.clear(); }
    const std::vector<Entry> &entries() const { return m_entries; }
    // The header of a column: its name with the column's mark.
    QString headerText(int column, const QString &name) const;

private:
    std::vector<Entry> m_entries;
};

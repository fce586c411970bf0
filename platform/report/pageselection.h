#pragma once
// Which pages of a report an output takes: all of them, a list the preview marked, or a range
// text such as "1-3,5" as a user types it.

#include <QString>
#include <optional>
#include <vector>

namespace vsk {

class PageSelection {
public:
    // Every page.
    PageSelection() = default;
    static PageSelection all() { return {}; }
    // The given page numbers (1-based); an empty list selects nothing.
    static PageSelection of(const std::vector<int> &pageNumbers);
    // "1-3,5", "2", "4-" (to the end); blanks are ignored, an empty text means every page.
    // Returns nothing (and the reason in `error`) for a text that is not such a list.
    static std::optional<PageSelection> parse(const QString &text, QString *error = nullptr);

    bool isAll() const { return m_all; }
    bool contains(int pageNumber) const;
    // The selected page numbers that exist in a report of `pageCount` pages, in ascending order.
    std::vector<int> resolve(int pageCount) const;

private:
    struct Range {
        int first;
        int last; // 0: to the end
    };
    bool m_all = true;
    std::vector<Range> m_ranges;
};

} // namespace vsk

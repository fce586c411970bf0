#pragma once
// A report's pages seen as a table, for the spreadsheet and word-processor outputs: the items on
// one baseline form a row, and the columns come from where the items stand across all the
// pages, so that a column holds the same field on every page. Lines and boxes are left out.

#include "report/reportpage.h"

#include <vector>

namespace vsk {

class PageGrid {
public:
    struct Column {
        int left = 0;  // where the column's items begin, thousandths of an inch
        int right = 0; // where they end
    };
    using Cell = std::vector<const PageItem *>; // left to right
    struct Row {
        int top = 0;
        int baseline = 0;
        std::vector<Cell> cells; // one per column
    };
    struct Page {
        const ReportPage *page = nullptr;
        std::vector<Row> rows; // top to bottom
    };

    // The pages must outlive the grid.
    explicit PageGrid(const std::vector<const ReportPage *> &pages);

    const std::vector<Column> &columns() const { return m_columns; }
    const std::vector<Page> &pages() const { return m_pages; }

    // The texts of a cell joined by a blank.
    static QString cellText(const Cell &cell);
    // The value of a cell that holds exactly one number.
    static const PageItem *cellNumber(const Cell &cell);
    // Estimated width of `text` in `font`, thousandths of an inch.
    static int textWidth(const QString &text, const TextStyle &font);
    // Where an item's ink lies across the page (left, right): a number aligned right in a wide
    // box stands at the box's right edge, not at its left.
    static std::pair<int, int> extent(const PageItem &item);
    // How many columns from `column` on the item's ink reaches into, at least 1.
    int columnsCovered(const PageItem &item, size_t column) const;

private:
    std::vector<Column> m_columns;
    std::vector<Page> m_pages;
};

} // namespace vsk

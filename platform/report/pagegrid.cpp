/*
 * Builds a table view of report pages for table-shaped outputs. Each text or image item with
 * content becomes an entry holding its ink span, baseline and row tolerance. The entries are
 * clustered into columns across all pages and the columns are renumbered from left to right. Then
 * each page's entries are grouped into rows by baseline and dropped into the cell of their column.
 * The static helpers extent and textWidth feed the clustering, while cellText, cellNumber and
 * columnsCovered read the finished grid.
 */
#include "report/pagegrid.h"

#include <algorithm>

namespace vsk {

namespace {

// One item during construction: its page index, ink span, baseline, the baseline distance allowed
// within one row, and its cluster index, which is later replaced by its rank from the left.
struct Entry {
    const PageItem *item;
    size_t page;
    int left;
    int right;
    int baseline;
    int tolerance;
    size_t column = 0;
};

} // namespace

std::pair<int, int> PageGrid::extent(const PageItem &item)
{
    // Images take their box as it stands, at least 1 wide, whatever their alignment.
    if (item.kind == PageItem::Kind::Image)
        return {item.x, item.x + std::max(1, item.width)};
    // The estimated ink is clipped to the box when the box has a width, and kept at least 1 so a
    // span is never empty; for example, right-aligned at x 1000 with width 2000 and ink 600 gives
    // (2400, 3000).
    int ink = textWidth(item.text, item.font);
    if (item.width > 0)
        ink = std::min(ink, item.width);
    ink = std::max(ink, 1);
    switch (item.align) {
    case HAlign::Right:
        return {item.x + item.width - ink, item.x + item.width};
    case HAlign::Center: {
        const int mid = item.x + item.width / 2;
        // Adding ink to the left end keeps the span exactly ink wide despite the halving; at x 0,
        // width 1000 and ink 301: mid 500, span (350, 651).
        return {mid - ink / 2, mid - ink / 2 + ink};
    }
    case HAlign::Left:
        break;
    }
    return {item.x, item.x + ink};
}

int PageGrid::columnsCovered(const PageItem &item, size_t column) const
{
    // Counts the columns whose left edge lies before the ink's right end, starting with `column`
    // itself, so the result is at least 1; this relies on m_columns being sorted by left edge, as
    // the constructor leaves them.
    const int right = extent(item).second;
    size_t end = column + 1;
    while (end < m_columns.size() && m_columns[end].left < right)
        ++end;
    return int(end - column);
}

// For example, 10 characters at a line height of 200 give 10 * 200 * 0.55 = 1100.
int PageGrid::textWidth(const QString &text, const TextStyle &font)
{
    // An average character of the usual proportional report fonts is a little over half an em.
    return int(text.size() * font.lineHeight() * 0.55 + 0.5);
}

QString PageGrid::cellText(const Cell &cell)
{
    QStringList parts;
    for (const PageItem *item : cell) {
        // Only texts count; images in the cell add nothing.
        if (item->kind == PageItem::Kind::Text)
            parts << item->text;
    }
    return parts.join(QLatin1Char(' '));
}

const PageItem *PageGrid::cellNumber(const Cell &cell)
{
    // An empty cell, a cell of several items, or a text not flagged as a number gives null.
    if (cell.size() == 1 && cell.front()->kind == PageItem::Kind::Text && cell.front()->number)
        return cell.front();
    return nullptr;
}

PageGrid::PageGrid(const std::vector<const ReportPage *> &pages)
{
    std::vector<Entry> entries;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (const PageItem &item : pages[p]->items) {
            // Items with no ink are skipped, so they never make columns or rows.
            const bool text = item.kind == PageItem::Kind::Text && !item.text.isEmpty();
            const bool image = item.kind == PageItem::Kind::Image && !item.image.isNull();
            if (!text && !image)
                continue;
            const auto [left, right] = extent(item);
            const int line = item.font.lineHeight();
            // Text is drawn from the top of its box; its baseline lies about 0.8 of a line lower.
            const int baseline = image ? item.y : item.y + int(line * 0.8);
            // The row tolerance is half a line, at least 10: a line of 200 allows 100.
            entries.push_back({&item, p, left, right, baseline, std::max(line / 2, 10)});
        }
    }

    // Columns: the narrowest items claim their places first; a wider item joins the leftmost
    // column it overlaps, so a title spanning several columns does not melt them into one. An
    // item that overlaps one column only widens it ("10" beside "1", a heading over the day
    // numbers), so that the items of one field on the page always meet in one column.
    std::vector<size_t> byWidth(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        byWidth[i] = i;
    // Widths ascend with ties broken by left edge; the stable sort keeps input order for exact
    // ties.
    std::stable_sort(byWidth.begin(), byWidth.end(), [&](size_t a, size_t b) {
        const int wa = entries[a].right - entries[a].left;
        const int wb = entries[b].right - entries[b].left;
        return wa != wb ? wa < wb : entries[a].left < entries[b].left;
    });
    std::vector<Column> clusters;
    for (size_t i : byWidth) {
        Entry &e = entries[i];
        size_t found = clusters.size();
        int overlaps = 0;
        for (size_t c = 0; c < clusters.size(); ++c) {
            // The overlap test is strict, so spans that only touch (one's right equals the other's
            // left) stay apart.
            if (e.left < clusters[c].right && clusters[c].left < e.right) {
                ++overlaps;
                if (found == clusters.size() || clusters[c].left < clusters[found].left)
                    found = c;
            }
        }
        if (found == clusters.size()) {
            clusters.push_back({e.left, e.right});
        } else if (overlaps == 1) {
            clusters[found].left = std::min(clusters[found].left, e.left);
            clusters[found].right = std::max(clusters[found].right, e.right);
        }
        // Here the column is still a cluster index in creation order, not in left-to-right order.
        e.column = found;
    }
    std::vector<size_t> order(clusters.size());
    for (size_t c = 0; c < clusters.size(); ++c)
        order[c] = c;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clusters[a].left < clusters[b].left; });
    // rank maps a cluster index to its position from the left.
    std::vector<size_t> rank(clusters.size());
    for (size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r;
    m_columns.assign(clusters.size(), Column{});
    std::vector<bool> seen(clusters.size(), false);
    // Column bounds are rebuilt from every member, including wide items that joined without
    // widening their cluster, so final columns can be wider than their clusters and may overlap.
    for (Entry &e : entries) {
        e.column = rank[e.column];
        Column &col = m_columns[e.column];
        if (!seen[e.column]) {
            col = {e.left, e.right};
            seen[e.column] = true;
        } else {
            col.left = std::min(col.left, e.left);
            col.right = std::max(col.right, e.right);
        }
    }

    // Rows, page by page: items whose baselines lie within half a line of the row's first item.
    m_pages.resize(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        m_pages[p].page = pages[p];
        std::vector<const Entry *> onPage;
        for (const Entry &e : entries) {
            if (e.page == p)
                onPage.push_back(&e);
        }
        std::stable_sort(onPage.begin(), onPage.end(), [](const Entry *a, const Entry *b) {
            return a->baseline != b->baseline ? a->baseline < b->baseline : a->left < b->left;
        });
        std::vector<Row> &rows = m_pages[p].rows;
        int rowBaseline = 0;
        int rowTolerance = 0;
        for (const Entry *e : onPage) {
            // A row is compared with its first item's baseline, not the latest item's, so a row
            // cannot creep down the page; with baseline 1160 and tolerance 100, an item at 1240
            // joins, one at 1300 starts a new row.
            if (rows.empty() || e->baseline - rowBaseline > std::min(rowTolerance, e->tolerance)) {
                Row row;
                row.top = e->item->y;
                row.baseline = e->baseline;
                // Every row has a cell for each column, empty ones included.
                row.cells.resize(m_columns.size());
                rows.push_back(std::move(row));
                rowBaseline = e->baseline;
                rowTolerance = e->tolerance;
            }
            Row &row = rows.back();
            row.top = std::min(row.top, e->item->y);
            row.cells[e->column].push_back(e->item);
        }
        for (Row &row : rows) {
            // Cells read left to right by box position.
            for (Cell &cell : row.cells)
                std::stable_sort(cell.begin(), cell.end(),
                                 [](const PageItem *a, const PageItem *b) { return a->x < b->x; });
        }
    }
}

} // namespace vsk

/*
 * Builds page items through one factory per kind: each sets the kind and box through placeItem,
 * then only the fields that kind uses. It also gathers a page's texts in reading order for search.
 */
#include "report/reportpage.h"

#include <algorithm>

namespace vsk {

PageItem PageItem::makeText(int x, int y, int width, int height, const QString &text,
                            const TextStyle &font, HAlign align)
{
    PageItem item;
    placeItem(item, Kind::Text, x, y, width, height);
    item.text = text;
    item.font = font;
    item.align = align;
    return item;
}

PageItem PageItem::makeNumber(int x, int y, int width, int height, const QString &text, double value,
                              int decimals, const TextStyle &font, HAlign align)
{
    // A number item is a text item that also carries its value and decimals, so it shows the given
    // text while a spreadsheet can use the value; grouped is left false here.
    PageItem item = makeText(x, y, width, height, text, font, align);
    item.number = value;
    item.decimals = decimals;
    return item;
}

PageItem PageItem::makeLine(int x1, int y1, int x2, int y2, int penWidth)
{
    PageItem item;
    // A line stores its end as an extent from its start: a line from (100, 200) to (600, 200) has
    // width 500 and height 0, and extents may be negative.
    placeItem(item, Kind::Line, x1, y1, x2 - x1, y2 - y1);
    item.penWidth = penWidth;
    return item;
}

PageItem PageItem::makeBox(int x, int y, int width, int height, int penWidth, const QColor &fill)
{
    PageItem item;
    placeItem(item, Kind::Box, x, y, width, height);
    item.penWidth = penWidth;
    item.fill = fill;
    return item;
}

PageItem PageItem::makeImage(int x, int y, int width, int height, const QImage &image)
{
    PageItem item;
    placeItem(item, Kind::Image, x, y, width, height);
    item.image = image;
    return item;
}

QStringList ReportPage::texts() const
{
    // Only non-empty text items are collected, by pointer, then ordered by y and then by x;
    // stable_sort keeps items at the same position in their order in items. Items at (500,100),
    // (0,200) and (0,100) come out as (0,100), (500,100), (0,200).
    std::vector<const PageItem *> order;
    for (const PageItem &item : items) {
        if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
            order.push_back(&item);
    }
    std::stable_sort(order.begin(), order.end(), [](const PageItem *a, const PageItem *b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    QStringList result;
    for (const PageItem *item : order)
        result << item->text;
    return result;
}

} // namespace vsk

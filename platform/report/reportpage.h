#pragma once
// The page queue: a report's pages held in memory as positioned items, the one form that the
// preview, the printer and every document writer work from. All positions and sizes are in
// thousandths of an inch, measured from the top-left corner of the page.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vsk {

// Paper sizes in thousandths of an inch, portrait.
inline constexpr QSize PaperA4{8268, 11693};
inline constexpr QSize PaperLetter{8500, 11000};

enum class PageOrientation { Portrait, Landscape };

struct TextStyle {
    QString family = QStringLiteral("Arial");
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Height of one line of this font, in thousandths of an inch.
    int lineHeight() const { return int(pointSize * 1000.0 / 72.0 + 0.5); }
    bool operator==(const TextStyle &) const = default;
};

enum class HAlign { Left, Center, Right };

// Sets a page or band item's kind and box (for a line: its start and its extent).
template <class Item>
Item &placeItem(Item &item, typename Item::Kind kind, int x, int y, int width, int height)
{
    item.kind = kind;
    item.x = x;
    item.y = y;
    item.width = width;
    item.height = height;
    return item;
}

struct PageItem {
    enum class Kind { Text, Line, Box, Image };

    Kind kind = Kind::Text;
    // Text, box, image: the item's box. Line: from (x, y) to (x + width, y + height).
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Text items.
    QString text;
    TextStyle font;
    HAlign align = HAlign::Left;
    // Set when the text shows a number: the value as shown (already rounded to `decimals`), so
    // that a spreadsheet gets a numeric cell. `grouped` tells that the text groups thousands.
    std::optional<double> number;
    int decimals = 0;
    bool grouped = false;

    // Lines and boxes.
    int penWidth = 10;
    QColor color = Qt::black;
    QColor fill; // invalid: not filled

    // Image items.
    QImage image;

    static PageItem makeText(int x, int y, int width, int height, const QString &text,
                             const TextStyle &font = {}, HAlign align = HAlign::Left);
    static PageItem makeNumber(int x, int y, int width, int height, const QString &text, double value,
                               int decimals, const TextStyle &font = {}, HAlign align = HAlign::Right);
    static PageItem makeLine(int x1, int y1, int x2, int y2, int penWidth = 10);
    static PageItem makeBox(int x, int y, int width, int height, int penWidth = 10,
                            const QColor &fill = QColor());
    static PageItem makeImage(int x, int y, int width, int height, const QImage &image);
};

struct ReportPage {
    QSize paper = PaperA4; // portrait size of the sheet
    PageOrientation orientation = PageOrientation::Portrait;
    std::vector<PageItem> items;

    // The page as it is laid out: the paper turned by the orientation.
    int width() const { return orientation == PageOrientation::Portrait ? paper.width() : paper.height(); }
    int height() const { return orientation == PageOrientation::Portrait ? paper.height() : paper.width(); }

    // The texts of the page in reading order (top to bottom, then left to right), for search.
    QStringList texts() const;
};

using PageList = std::vector<ReportPage>;

} // namespace vsk

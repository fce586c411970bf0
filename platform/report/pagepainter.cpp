/*
 * Draws a report page's items with a QPainter, scaled from page units onto a target rectangle.
 * paintPage walks the items in list order, so later items cover earlier ones. renderPage paints
 * into a white image sized from the dots per inch. pageLayoutFor describes the paper to a paged
 * device with no margins.
 */
#include "report/pagepainter.h"

#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPen>

namespace vsk {

namespace {

QFont fontFor(const TextStyle &style)
{
    QFont font(style.family);
    // Sizes are in page units (thousandths of an inch); the painter's scale makes them real.
    font.setPixelSize(std::max(1, style.lineHeight()));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    // Without hinting the text keeps the same proportions at every zoom and on every device.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

Qt::Alignment alignmentFor(HAlign align)
{
    switch (align) {
    case HAlign::Center:
        return Qt::AlignHCenter;
    case HAlign::Right:
        return Qt::AlignRight;
    case HAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

QPen penFor(const PageItem &item)
{
    QPen pen(item.color);
    // The pen is at least one page unit wide; the flat cap ends a line exactly at its end points.
    pen.setWidthF(std::max(1, item.penWidth));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void paintPage(QPainter &painter, const ReportPage &page, const QRectF &target)
{
    // An empty page would make the scale divide by zero, so nothing is drawn.
    if (page.width() <= 0 || page.height() <= 0)
        return;
    // The transform, hints, pen, brush and font set below are undone by the restore at the end,
    // leaving the caller's painter as it was.
    painter.save();
    painter.translate(target.topLeft());
    // For example, a page 8500 wide painted onto an 850-pixel target is scaled by 0.1.
    painter.scale(target.width() / page.width(), target.height() / page.height());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (const PageItem &item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Text: {
            if (item.text.isEmpty())
                break;
            painter.setFont(fontFor(item.font));
            painter.setPen(QPen(item.color));
            // The box is at least one line high so text in a zero-height item still has room;
            // TextDontClip lets text run past its box.
            const QRectF box(item.x, item.y, item.width, std::max(item.height, item.font.lineHeight()));
            painter.drawText(box, int(alignmentFor(item.align)) | Qt::AlignTop | Qt::TextDontClip
                                      | Qt::TextSingleLine,
                             item.text);
            break;
        }
        case PageItem::Kind::Line:
            painter.setPen(penFor(item));
            // A line runs from (x, y) to (x + width, y + height).
            painter.drawLine(QLineF(item.x, item.y, item.x + item.width, item.y + item.height));
            break;
        case PageItem::Kind::Box:
            // A pen width of 0 or less draws no outline, and an invalid fill colour draws no fill.
            painter.setPen(item.penWidth > 0 ? penFor(item) : QPen(Qt::NoPen));
            painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(QRectF(item.x, item.y, item.width, item.height));
            painter.setBrush(Qt::NoBrush);
            break;
        case PageItem::Kind::Image:
            if (!item.image.isNull())
                painter.drawImage(QRectF(item.x, item.y, item.width, item.height), item.image);
            break;
        }
    }
    painter.restore();
}

QImage renderPage(const ReportPage &page, double dpi)
{
    // A page 8500 wide at 300 dpi gives 8500 * 300 / 1000 = 2550 pixels, rounded, at least 1.
    const QSize size(std::max(1, int(page.width() * dpi / 1000.0 + 0.5)),
                     std::max(1, int(page.height() * dpi / 1000.0 + 0.5)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Dots per metre are dpi / 0.0254: 300 dpi gives 11811.
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    QPainter painter(&image);
    paintPage(painter, page, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QPageLayout pageLayoutFor(const ReportPage &page)
{
    // Page units are thousandths of an inch; dividing by 1000 gives inches.
    const QPageSize size(QSizeF(page.paper.width() / 1000.0, page.paper.height() / 1000.0), QPageSize::Inch);
    QPageLayout layout(size,
                       page.orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
    // Full-page mode puts the painter's origin at the paper's corner, so page coordinates land
    // where the page places them.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

} // namespace vsk

/*
 * Bands are lists of items placed relative to the band's top-left corner, and BandReport lays them
 * out on pages. Each print() puts one band at the running vertical position and starts a new page
 * when the band does not fit. startPage places the header band, closePage places the footer at the
 * page's foot, and finish() fills in the page count and hands the pages over. Fields are formatted
 * by the picture formatter as they are placed, so their values are read at that moment.
 */
#include "report/bandreport.h"

#include <QRegularExpression>
#include <algorithm>

namespace vsk {

namespace {

// Characters a picture shows, for fields placed without a width.
int pictureChars(const QString &picture)
{
    // For example, "@n9.2" gives 9 and "@S-20" gives 20; a picture starting with @d counts 10, and
    // any other gives 0.
    static const QRegularExpression digits(QStringLiteral("^@[nNsS][-0*]?(\\d+)"));
    const QRegularExpressionMatch m = digits.match(picture.trimmed());
    if (m.hasMatch())
        return m.captured(1).toInt();
    if (picture.trimmed().startsWith(QLatin1String("@d"), Qt::CaseInsensitive))
        return 10;
    return 0;
}

bool isNumericPicture(const QString &picture)
{
    return picture.trimmed().startsWith(QLatin1String("@n"), Qt::CaseInsensitive);
}

} // namespace

Band::Band(QString name, int height) : m_name(std::move(name)), m_height(height) {}

BandItem &Band::addText(int x, int y, int width, int height, const QString &text, const TextStyle &font,
                        HAlign align)
{
    BandItem &item = m_items.emplace_back();
    placeItem(item, BandItem::Kind::Text, x, y, width, height);
    item.text = text;
    item.font = font;
    item.align = align;
    return item;
}

// A width of 0 means the picture's width. For example, a picture of 10 characters with a line
// height of 125 gives int(695.0 + 0.5) = 695, while a picture of unknown width gives 0.
BandItem &Band::addField(int x, int y, int width, int height, const QString &picture,
                         std::function<QVariant()> value, const TextStyle &font,
                         std::optional<HAlign> align)
{
    BandItem &item = m_items.emplace_back();
    item.kind = BandItem::Kind::Field;
    item.x = x;
    item.y = y;
    // Digits are about 0.556 of the font's size wide in the usual report fonts.
    item.width = width > 0 ? width : int(pictureChars(picture) * font.lineHeight() * 0.556 + 0.5);
    item.height = height;
    item.picture = picture;
    item.value = std::move(value);
    item.font = font;
    // Without an explicit alignment, numeric pictures stand right and all others left.
    item.align = align.value_or(isNumericPicture(picture) ? HAlign::Right : HAlign::Left);
    return item;
}

BandItem &Band::addPageNumber(int x, int y, int width, int height, const QString &format,
                              const TextStyle &font, HAlign align)
{
    // The format's %1 becomes the page number when the item is placed, and %2 becomes the page
    // count when the report finishes.
    BandItem &item = addText(x, y, width, height, format, font, align);
    item.kind = BandItem::Kind::PageNumber;
    return item;
}

BandItem &Band::addLine(int x1, int y1, int x2, int y2, int penWidth)
{
    BandItem &item = m_items.emplace_back();
    // Width and height hold the end point's offsets and may be negative; place() adds them back to
    // get the second point.
    placeItem(item, BandItem::Kind::Line, x1, y1, x2 - x1, y2 - y1);
    item.penWidth = penWidth;
    return item;
}

BandItem &Band::addBox(int x, int y, int width, int height, int penWidth, const QColor &fill)
{
    BandItem &item = m_items.emplace_back();
    placeItem(item, BandItem::Kind::Box, x, y, width, height);
    item.penWidth = penWidth;
    item.fill = fill;
    return item;
}

BandItem *Band::item(const QString &name)
{
    // Gives the first item with that name, or null when no item has it.
    for (BandItem &item : m_items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

BandReport::BandReport()
    : m_formatter(&reportpicture::format),
      m_header(QStringLiteral("PageHeader")),
      m_footer(QStringLiteral("PageFooter"))
{
}

void BandReport::setPaper(QSize portraitSize, PageOrientation orientation)
{
    m_paper = portraitSize;
    m_orientation = orientation;
}

void BandReport::setMargins(int left, int top, int right, int bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

int BandReport::bodyHeight() const
{
    // In landscape the portrait width is the page's height. For example, 8500 by 11000 with top
    // and bottom margins of 500, a header of 1000 and a footer of 500 leaves 8500 - 2500 = 6000.
    const int height = m_orientation == PageOrientation::Portrait ? m_paper.height() : m_paper.width();
    return height - m_top - m_bottom - m_header.height() - m_footer.height();
}

void BandReport::setPictureFormatter(PictureFormatter formatter)
{
    // An empty formatter puts the default back, so m_formatter is never empty when a field is
    // placed.
    m_formatter = formatter ? std::move(formatter) : PictureFormatter(&reportpicture::format);
}

Band &BandReport::addBand(const QString &name, int height)
{
    return m_bands.emplace_back(name, height);
}

Band *BandReport::band(const QString &name)
{
    for (Band &b : m_bands) {
        if (b.name() == name)
            return &b;
    }
    return nullptr;
}

std::vector<BandItem *> BandReport::items()
{
    // The header comes first, then the bands in the order they were added, then the footer.
    std::vector<BandItem *> all;
    auto take = [&all](Band &b) {
        for (BandItem &item : b.items())
            all.push_back(&item);
    };
    take(m_header);
    for (Band &b : m_bands)
        take(b);
    take(m_footer);
    return all;
}

ControlList BandReport::controls()
{
    ControlList list(ControlList::Numbering::Down);
    Control self;
    self.type = CT_REPORT;
    // The controls read and write through this report and its items, so the list is only usable
    // while they live.
    self.text = [this] { return m_title; };
    self.setText = [this](const QString &t) { m_title = t; };
    list.setSelf(self);
    for (BandItem *item : items()) {
        Control c;
        c.useName = item->name;
        switch (item->kind) {
        case BandItem::Kind::Text:
        case BandItem::Kind::PageNumber:
            c.type = CT_STRING;
            c.text = [item] { return item->text; };
            c.setText = [item](const QString &t) { item->text = t; };
            break;
        // A field's text comes from its value when printed, so it gets no text accessors.
        case BandItem::Kind::Field: c.type = CT_STRING; break;
        case BandItem::Kind::Line: c.type = CT_LINE; break;
        case BandItem::Kind::Box: c.type = CT_BOX; break;
        case BandItem::Kind::Image: c.type = CT_IMAGE; break;
        }
        list.add(std::move(c));
    }
    return list;
}

int BandReport::remaining() const
{
    // No page is open before the first print() or after finish().
    if (!m_pageOpen)
        return 0;
    const ReportPage &page = m_pages.back();
    return std::max(0, page.height() - m_bottom - m_footer.height() - m_y);
}

void BandReport::print(const Band &band)
{
    // A break asked for by newPage() takes effect only here, so a newPage() after the last band
    // leaves no empty page.
    if (m_pageOpen && m_breakPending)
        closePage();
    m_breakPending = false;
    if (!m_pageOpen)
        startPage();
    const ReportPage &page = m_pages.back();
    const int bodyTop = m_top + m_header.height();
    const int limit = page.height() - m_bottom - m_footer.height();
    // On a page that holds nothing but its header the band goes in even when too tall; anything
    // else would start empty pages for ever.
    if (m_y + band.height() > limit && m_y > bodyTop) {
        // Otherwise a band that does not fit closes this page, and the next page starts with its
        // header before the band.
        closePage();
        startPage();
    }
    place(band, m_y);
    m_y += band.height();
}

void BandReport::newPage()
{
    // Without an open page there is nothing to break, so a newPage() before the first band is
    // ignored.
    if (m_pageOpen)
        m_breakPending = true;
}

PageList BandReport::finish()
{
    if (m_pageOpen)
        closePage();
    const QString count = QString::number(m_pages.size());
    // Each pending item is found again by its page and item index, which stay valid because items
    // are only ever appended.
    for (const PendingCount &p : m_pendingCounts) {
        PageItem &item = m_pages[p.page].items[p.item];
        // p.format already has %1 filled in, so only the count is added. For example, "Page 3 of
        // %2" in a 5-page report becomes "Page 3 of 5".
        item.text = QString(p.format).replace(QLatin1String("%2"), count);
    }
    m_pendingCounts.clear();
    m_breakPending = false;
    // Hands the pages over and leaves the report empty, so another run starts again from page 1.
    PageList pages = std::move(m_pages);
    m_pages.clear();
    return pages;
}

void BandReport::startPage()
{
    ReportPage page;
    page.paper = m_paper;
    page.orientation = m_orientation;
    m_pages.push_back(std::move(page));
    m_pageOpen = true;
    m_y = m_top;
    place(m_header, m_y);
    m_y += m_header.height();
}

void BandReport::closePage()
{
    ReportPage &page = m_pages.back();
    // The footer always sits at the page's foot, however much of the body was used.
    place(m_footer, page.height() - m_bottom - m_footer.height());
    m_pageOpen = false;
}

void BandReport::place(const Band &band, int top)
{
    ReportPage &page = m_pages.back();
    const size_t pageIndex = m_pages.size() - 1;
    for (const BandItem &src : band.items()) {
        if (!src.visible)
            continue;
        const int x = m_left + src.x;
        const int y = top + src.y;
        switch (src.kind) {
        case BandItem::Kind::Text:
            if (!src.text.isEmpty())
                page.items.push_back(PageItem::makeText(x, y, src.width, src.height, src.text, src.font, src.align));
            break;
        case BandItem::Kind::Field: {
            const reportpicture::FormattedValue fv =
                m_formatter(src.picture, src.value ? src.value() : QVariant());
            // For example, "   12.50" right-aligned becomes "12.50", while a left-aligned number
            // keeps its blanks.
            QString text = fv.text;
            // A number's leading blanks only fill its width; the item's alignment does that here.
            if (fv.number && src.align != HAlign::Left)
                text = text.trimmed();
            if (text.isEmpty())
                break;
            PageItem item = PageItem::makeText(x, y, src.width, src.height, text, src.font, src.align);
            // The number, its decimals and its grouping go along with the text, so a spreadsheet
            // writer can store the value as a number.
            if (fv.number) {
                item.number = fv.number;
                item.decimals = fv.decimals;
                item.grouped = fv.grouped;
            }
            page.items.push_back(std::move(item));
            break;
        }
        case BandItem::Kind::PageNumber: {
            QString text = src.text;
            text.replace(QLatin1String("%1"), QString::number(pageIndex + 1));
            // The item's index is page.items.size() taken before the push, which is the position
            // the item is about to fill.
            if (text.contains(QLatin1String("%2")))
                m_pendingCounts.push_back({pageIndex, page.items.size(), text});
            page.items.push_back(PageItem::makeText(x, y, src.width, src.height, text, src.font, src.align));
            break;
        }
        case BandItem::Kind::Line: {
            PageItem item = PageItem::makeLine(x, y, x + src.width, y + src.height, src.penWidth);
            item.color = src.color;
            page.items.push_back(std::move(item));
            break;
        }
        case BandItem::Kind::Box: {
            PageItem item = PageItem::makeBox(x, y, src.width, src.height, src.penWidth, src.fill);
            item.color = src.color;
            page.items.push_back(std::move(item));
            break;
        }
        case BandItem::Kind::Image:
            if (!src.image.isNull())
                page.items.push_back(PageItem::makeImage(x, y, src.width, src.height, src.image));
            break;
        }
    }
}

} // namespace vsk

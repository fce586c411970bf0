#pragma once
// A report built of bands, as the reports of the system are designed: a page header printed at
// the top of every page, a page footer at the bottom of every page, and bands (detail lines,
// totals, closing lines) that the report prints one after another. Items are placed in
// thousandths of an inch from the band's top-left corner, which lies on the left margin. A band
// that does not fit on the page starts a new page, below the page header.
//
// Fields are evaluated when their band is printed, so a band prints the values that its
// providers hold at that moment; a page-number item may also show the page count ("%2"), which
// is filled in when the report finishes.

#include "controls/controls.h"
#include "report/reportpage.h"
#include "report/reportpicture.h"

#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vsk {

struct BandItem {
    enum class Kind { Text, Field, PageNumber, Line, Box, Image };

    Kind kind = Kind::Text;
    QString name; // the control's name, for the translator and for tests
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Text: the text shown. PageNumber: "%1" the page number, "%2" the page count.
    QString text;
    // Field: shown through the picture when the band prints.
    QString picture;
    std::function<QVariant()> value;
    TextStyle font;
    HAlign align = HAlign::Left;
    int penWidth = 10;
    QColor color = Qt::black;
    QColor fill;
    QImage image;
    bool visible = true;
};

class Band {
public:
    explicit Band(QString name = QString(), int height = 0);

    const QString &name() const { return m_name; }
    int height() const { return m_height; }
    void setHeight(int height) { m_height = height; }

    // Each returns the item, which stays valid as long as the band lives.
    BandItem &addText(int x, int y, int width, int height, const QString &text,
                      const TextStyle &font = {}, HAlign align = HAlign::Left);
    // A value shown through a picture. Numeric pictures align right unless told otherwise; a
    // width of 0 takes the picture's width in characters.
    BandItem &addField(int x, int y, int width, int height, const QString &picture,
                       std::function<QVariant()> value, const TextStyle &font = {},
                       std::optional<HAlign> align = std::nullopt);
    BandItem &addPageNumber(int x, int y, int width, int height,
                            const QString &format = QStringLiteral("%1"), const TextStyle &font = {},
                            HAlign align = HAlign::Right);
    BandItem &addLine(int x1, int y1, int x2, int y2, int penWidth = 10);
    BandItem &addBox(int x, int y, int width, int height, int penWidth = 10,
                     const QColor &fill = QColor());

    std::deque<BandItem> &items() { return m_items; }
    const std::deque<BandItem> &items() const { return m_items; }
    BandItem *item(const QString &name);

private:
    QString m_name;
    int m_height = 0;
    std::deque<BandItem> m_items;
};

class BandReport {
public:
    using PictureFormatter =
        std::function<reportpicture::FormattedValue(const QString &picture, const QVariant &value)>;

    BandReport();

    // Page set-up; takes effect from the next page started.
    void setPaper(QSize portraitSize, PageOrientation orientation = PageOrientation::Portrait);
    void setMargins(int left, int top, int right, int bottom);
    QSize paper() const { return m_paper; }
    PageOrientation orientation() const { return m_orientation; }
    // The height available to bands between the header and the footer of a page.
    int bodyHeight() const;

    // The formatter of field pictures; the engine's own small one unless replaced.
    void setPictureFormatter(PictureFormatter formatter);

    Band &pageHeader() { return m_header; }
    Band &pageFooter() { return m_footer; }
    // A band the report prints itself (detail, totals, ...), kept in the order added.
    Band &addBand(const QString &name, int height);
    Band *band(const QString &name);
    // The report's title: the translator's text of the report itself.
    void setTitle(const QString &title) { m_title = title; }
    const QString &title() const { return m_title; }
    // Every item of the report in the order the translator numbers them: page header, the
    // bands in the order added, page footer.
    std::vector<BandItem *> items();
    // The same items as the translator's control list: 0 the report (its title), then -1, -2,
    // ... each item by its name, texts, fields and page numbers as strings (a field's text is
    // empty: its picture is never translated), lines, boxes and images with no text.
    ControlList controls();

    // Prints `band` at the current position; when it does not fit, the page is closed (footer)
    // and a new page begins with the page header. A band taller than a whole page is placed on a
    // page of its own and cut at the page's edge.
    void print(const Band &band);
    // Makes the next band start on a new page.
    void newPage();
    // Closes the last page and hands over the pages; the report can then be printed anew.
    PageList finish();

    // The page being filled, from 1; 0 before the first band.
    int pageNumber() const { return int(m_pages.size()); }
    // Space left for bands on the current page (0 before the first band).
    int remaining() const;

private:
    void startPage();
    void closePage();
    void place(const Band &band, int top);

    QSize m_paper = PaperA4;
    PageOrientation m_orientation = PageOrientation::Portrait;
    int m_left = 500;
    int m_top = 500;
    int m_right = 500;
    int m_bottom = 500;
    PictureFormatter m_formatter;
    QString m_title;
    Band m_header;
    Band m_footer;
    std::deque<Band> m_bands;

    PageList m_pages;
    bool m_pageOpen = false;
    bool m_breakPending = false;
    int m_y = 0;
    struct PendingCount {
        size_t page;
        size_t item;
        QString format;
    };
    std::vector<PendingCount> m_pendingCounts;
};

} // namespace vsk

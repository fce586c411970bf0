/*
 * Turns the held report pages into an .xlsx file. PageGrid sorts each page's items into rows and
 * columns, and the workbook library writes the cells, formats, pictures and page setup to a file
 * in a private folder. That archive is then reopened as a zip to shorten the numbers and, with an
 * edit password, to put the hash into the read-only mark. With an open password the whole package
 * is encrypted last, and the bytes reach the target only through commitHeld.
 */
#include "office/xlsxpagewriter.h"

#include "office/officecrypt.h"
#include "office/textclean.h"
#include "report/pagegrid.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <list>

namespace vsk {

namespace {

// The most characters one cell takes; longer text is cut to this.
constexpr int MaxCellText = 32767;
constexpr size_t MaxPageBreaks = 1023;

// Sheet names may not hold [ ] : * ? / \, may not start or end with an apostrophe, and have at
// most 31 characters. For example "Q1/Q2" becomes "Q1_Q2", and a name left empty becomes "Sheet1".
QString sheetNameFrom(const QString &wanted)
{
    QString name = wanted;
    for (QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        name.replace(bad, QLatin1Char('_'));
    name = office::xmlSafeText(name).trimmed();
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        name.remove(QLatin1Char('\''));
    if (name.isEmpty())
        name = QStringLiteral("Sheet1");
    return name.left(31);
}

// Formats are shared by every cell that looks the same.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook *workbook) : m_workbook(workbook) {}

    lxw_format *get(const PageItem &item, bool numeric) { return get(item, numeric, item.align, 0); }
    lxw_format *get(const PageItem &item, bool numeric, HAlign align, int indent)
    {
        // The key holds every property that is set on the format below, so cells with equal keys
        // can share one format. A property added to the format must also join the key, or cells
        // would take the look of whichever came first. Text cells put -1 for decimals and false
        // for grouping, so their key does not vary with the item's number settings.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                                .arg(item.font.family)
                                .arg(item.font.pointSize)
                                .arg(item.font.bold)
                                .arg(item.font.italic)
                                .arg(item.font.underline)
                                .arg(int(align))
                                .arg(numeric)
                                .arg(numeric ? item.decimals : -1)
                                .arg(numeric && item.grouped)
                                .arg(indent);
        if (lxw_format *f = m_formats.value(key))
            return f;
        // Formats belong to the workbook, which frees them when it closes; the cache only holds
        // the pointers and must not outlive it.
        lxw_format *f = workbook_add_format(m_workbook);
        const QByteArray family = item.font.family.toUtf8();
        format_set_font_name(f, family.constData());
        format_set_font_size(f, item.font.pointSize);
        if (item.font.bold)
            format_set_bold(f);
        if (item.font.italic)
            format_set_italic(f);
        if (item.font.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        switch (align) {
        case HAlign::Right:
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case HAlign::Center:
            format_set_align(f, LXW_ALIGN_CENTER);
            break;
        case HAlign::Left:
            format_set_align(f, LXW_ALIGN_LEFT);
            break;
        }
        if (indent > 0)
            format_set_indent(f, uint8_t(indent));
        if (numeric) {
            // For example, grouped with 2 decimals gives "#,##0.00", and ungrouped with none gives
            // "0".
            QByteArray pattern = item.grouped ? "#,##0" : "0";
            if (item.decimals > 0)
                pattern += '.' + QByteArray(item.decimals, '0');
            format_set_num_format(f, pattern.constData());
        }
        m_formats.insert(key, f);
        return f;
    }

private:
    lxw_workbook *m_workbook;
    QHash<QString, lxw_format *> m_formats;
};

// The value as the report shows it: rounded to the decimals its picture shows, so that a sum
// such as 95.43000000000001 is stored as the 95.43 that is printed.
double shownValue(const PageItem &item)
{
    // The caller passes only items whose number is set and finite.
    const double v = *item.number;
    if (item.decimals < 0 || item.decimals > 15)
        return v;
    const double scale = std::pow(10.0, item.decimals);
    // For example, 95.430000000000007 with 2 decimals: 9543.0000000000007 rounds to 9543, and
    // dividing back gives 95.43. A product too large for a double becomes infinity, and the value
    // is then kept unrounded.
    const double rounded = std::round(v * scale) / scale;
    return std::isfinite(rounded) ? rounded : v;
}

// Each cell value written as the shortest text that reads back as the same number: the library
// writes 16 significant digits, which shows the 95.43 of a report as 95.43000000000001.
QByteArray shortestValues(const QByteArray &xml)
{
    QByteArray out;
    out.reserve(xml.size());
    qsizetype at = 0;
    // Copies everything up to and including each "<v>", then the rewritten value, and resumes at
    // the "</v>", so the closing tag goes out with the next stretch of text.
    while (true) {
        const qsizetype open = xml.indexOf("<v>", at);
        const qsizetype close = open < 0 ? -1 : xml.indexOf("</v>", open + 3);
        if (close < 0)
            break;
        out.append(xml.constData() + at, open + 3 - at);
        const char *first = xml.constData() + open + 3;
        const char *last = xml.constData() + close;
        double value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        char shortest[64];
        // A value that does not parse whole as a number is copied unchanged. A shared-string index
        // such as 3 parses and is written back as the same 3.
        const auto written = ec == std::errc() && end == last ? std::to_chars(shortest, shortest + sizeof shortest, value)
                                                               : std::to_chars_result{nullptr, std::errc::invalid_argument};
        if (written.ec == std::errc())
            out.append(shortest, written.ptr - shortest);
        else
            out.append(first, last - first);
        at = close;
    }
    out.append(xml.constData() + at, xml.size() - at);
    return out;
}

// How rewriting the parts of a written workbook went; which text a failure shows is the caller's.
enum class Rewrite { Done, NotOpened, NotRead, NotChanged, NotReplaced, NotClosed };

// Rewrites, in the written workbook at `path`, every part whose name `wanted` accepts by
// `change` (false: the part cannot take the change, and nothing is written), then writes the
// archive back. `zipError` gets the zip library's text of a failed replace or close.
Rewrite rewriteParts(const QByteArray &path, const std::function<bool(const QByteArray &)> &wanted,
                     const std::function<bool(QByteArray &)> &change, QString *zipError)
{
    int error = 0;
    zip_t *archive = zip_open(path.constData(), 0, &error);
    if (!archive)
        return Rewrite::NotOpened;
    // The archive holds pointers into these buffers until zip_close. A list never relocates its
    // elements as more are added, so each buffer stays where it was.
    std::list<QByteArray> parts; // the archive reads them when it closes
    Rewrite outcome = Rewrite::Done;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && outcome == Rewrite::Done; ++i) {
        const QByteArray name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!wanted(name))
            continue;
        zip_stat_t st;
        zip_file_t *file = zip_stat_index(archive, zip_uint64_t(i), 0, &st) == 0 ? zip_fopen_index(archive, zip_uint64_t(i), 0) : nullptr;
        QByteArray xml(file ? qsizetype(st.size) : 0, Qt::Uninitialized);
        const bool read = file && zip_fread(file, xml.data(), st.size) == zip_int64_t(st.size);
        if (file)
            zip_fclose(file);
        if (!read) {
            outcome = Rewrite::NotRead;
            break;
        }
        if (!change(xml)) {
            outcome = Rewrite::NotChanged;
            break;
        }
        parts.push_back(std::move(xml));
        zip_source_t *source = zip_source_buffer(archive, parts.back().constData(), zip_uint64_t(parts.back().size()), 0);
        // When the replace fails, the source still belongs to the caller and is freed here; on
        // success the archive owns it.
        if (!source || zip_file_replace(archive, zip_uint64_t(i), source, 0) < 0) {
            if (source)
                zip_source_free(source);
            *zipError = QString::fromUtf8(zip_strerror(archive));
            outcome = Rewrite::NotReplaced;
        }
    }
    // Discarding leaves the file at path exactly as the library wrote it, whichever step failed.
    if (outcome != Rewrite::Done) {
        zip_discard(archive);
        return outcome;
    }
    // A close that fails leaves the archive open, so it is discarded as well.
    if (zip_close(archive) < 0) {
        *zipError = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return Rewrite::NotClosed;
    }
    return Rewrite::Done;
}

bool shortenNumbers(const QByteArray &path, QString *why)
{
    QString zipError;
    // Matches sheet parts such as xl/worksheets/sheet1.xml; their relationship files under _rels
    // do not start this way.
    const Rewrite done = rewriteParts(
        path, [](const QByteArray &name) { return name.startsWith("xl/worksheets/sheet") && name.endsWith(".xml"); },
        [](QByteArray &xml) {
            xml = shortestValues(xml);
            return true;
        },
        &zipError);
    switch (done) {
    case Rewrite::Done:
        return true;
    case Rewrite::NotReplaced:
        *why = QStringLiteral("Cannot write the worksheet: %1").arg(zipError);
        break;
    case Rewrite::NotClosed:
        *why = QStringLiteral("Cannot write the workbook: %1").arg(zipError);
        break;
    // Covers a workbook that cannot be opened or a sheet that cannot be read; the change itself
    // always succeeds here.
    default:
        *why = QStringLiteral("Cannot read the written workbook");
    }
    return false;
}

QString lxwText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Gives the library's read-only-recommended mark of the written workbook at `path` the edit
// password's hash, so that only the password lifts it.
bool addEditPassword(const QByteArray &path, const QString &password, QString *why)
{
    const office::PasswordHash hash = office::passwordHash(password);
    if (hash.algorithmName.isEmpty()) {
        *why = QStringLiteral("Cannot protect the workbook with its password");
        return false;
    }
    bool marked = false;
    QString zipError;
    const Rewrite done = rewriteParts(
        path, [](const QByteArray &name) { return name == "xl/workbook.xml"; },
        [&](QByteArray &xml) {
            // end() has the library write this mark through workbook_read_only_recommended. If
            // this exact text is not found, the part is left alone and the call fails.
            const QByteArray mark = "<fileSharing readOnlyRecommended=\"1\"/>";
            const qsizetype at = xml.indexOf(mark);
            if (at < 0)
                return false;
            // The mark keeps readOnlyRecommended and gains the hash's four attributes, with the
            // base64 values inserted as they are.
            xml.replace(at, mark.size(),
                        "<fileSharing readOnlyRecommended=\"1\" algorithmName=\"" + hash.algorithmName.toLatin1()
                            + "\" hashValue=\"" + hash.hashValue + "\" saltValue=\"" + hash.saltValue
                            + "\" spinCount=\"" + QByteArray::number(hash.spinCount) + "\"/>");
            marked = true;
            return true;
        },
        &zipError);
    switch (done) {
    case Rewrite::Done:
        // Done without a mark means no part named xl/workbook.xml was found.
        if (marked)
            return true;
        *why = QStringLiteral("Cannot protect the workbook with its password");
        break;
    case Rewrite::NotOpened:
        *why = QStringLiteral("Cannot reopen the workbook to protect it");
        break;
    case Rewrite::NotClosed:
        *why = QStringLiteral("Cannot protect the workbook with its password: %1").arg(zipError);
        break;
    default:
        *why = QStringLiteral("Cannot protect the workbook with its password");
    }
    return false;
}

} // namespace

XlsxPageWriter::XlsxPageWriter(const QString &fileName, const XlsxOptions &options)
    : HeldPagesWriter(fileName, QStringLiteral("workbook")), m_options(options)
{
}

XlsxPageWriter::~XlsxPageWriter()
{
    abort();
}

bool XlsxPageWriter::end()
{
    if (!m_target.isOpen())
        return fail(QStringLiteral("The workbook was not begun"));
    if (m_held.empty()) {
        abort();
        return fail(QStringLiteral("The report has no pages"));
    }

    // The library writes to a named file; it goes to a private folder first and reaches the
    // target only through the target's temporary name.
    QTemporaryDir work;
    if (!work.isValid()) {
        abort();
        return fail(QStringLiteral("Cannot make a working folder: %1").arg(work.errorString()));
    }
    // The library writes the workbook to this path and its own temporary files to the same folder
    // through tmpdir, so all of them go when work goes out of scope.
    const QByteArray path = QFile::encodeName(work.filePath(QStringLiteral("report.xlsx")));
    QByteArray tmpdir = QFile::encodeName(work.path());
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();
    lxw_workbook *workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) {
        abort();
        return fail(QStringLiteral("Cannot create the workbook"));
    }

    const QByteArray title = office::xmlSafeText(m_options.title).toUtf8();
    const QByteArray author = office::xmlSafeText(m_options.author).toUtf8();
    lxw_doc_properties properties{};
    // An empty title or author is passed as null rather than as an empty string.
    properties.title = title.isEmpty() ? nullptr : const_cast<char *>(title.constData());
    properties.author = author.isEmpty() ? nullptr : const_cast<char *>(author.constData());
    workbook_set_properties(workbook, &properties);

    // This mark is what addEditPassword later finds and fills with the hash, so the two steps
    // belong together.
    if (!m_options.editPassword.isEmpty())
        workbook_read_only_recommended(workbook);

    const QByteArray sheetName = sheetNameFrom(m_options.sheetName).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, sheetName.constData());

    QString why;
    // Keeps only the first error's text, so later failures do not hide the cause; the result still
    // tells each step whether it worked.
    auto check = [&why](lxw_error error, const char *what) {
        if (error != LXW_NO_ERROR && why.isEmpty())
            why = QStringLiteral("Cannot write the %1: %2").arg(QLatin1String(what), lxwText(error));
        return error == LXW_NO_ERROR;
    };

    std::vector<const ReportPage *> pages;
    for (const ReportPage &p : m_held)
        pages.push_back(&p);
    const PageGrid grid(pages);
    FormatCache formats(workbook);
    std::vector<int> widths(grid.columns().size(), 0);
    std::vector<lxw_row_t> breaks;
    std::list<QByteArray> images; // the library reads image bytes when it closes the workbook
    lxw_row_t row = 0;
    // Columns whose numbers stand right-aligned: a heading in such a column stands over them the
    // same way.
    std::vector<bool> rightNumbers(grid.columns().size(), false);
    // Scans every page before any cell is written, so a heading above the first right-aligned
    // number in its column already stands right.
    for (const PageGrid::Page &gridPage : grid.pages())
        for (const PageGrid::Row &gridRow : gridPage.rows)
            for (size_t c = 0; c < gridRow.cells.size() && c < rightNumbers.size(); ++c)
                if (const PageItem *n = PageGrid::cellNumber(gridRow.cells[c]); n && n->align == HAlign::Right)
                    rightNumbers[c] = true;

    if (!sheet)
        why = QStringLiteral("Cannot add a worksheet");
    for (size_t p = 0; sheet && why.isEmpty() && p < grid.pages().size(); ++p) {
        // A break goes in before the first row of each page after the first, up to MaxPageBreaks.
        // For example, pages of 40 rows give breaks at 40, 80 and so on.
        if (p > 0 && breaks.size() < MaxPageBreaks)
            breaks.push_back(row);
        for (const PageGrid::Row &gridRow : grid.pages()[p].rows) {
            if (row >= LXW_ROW_MAX) {
                why = QStringLiteral("The report has more rows than a worksheet holds");
                break;
            }
            for (size_t c = 0; c < gridRow.cells.size() && why.isEmpty(); ++c) {
                const PageGrid::Cell &cell = gridRow.cells[c];
                if (cell.empty())
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                for (const PageItem *item : cell) {
                    if (item->kind != PageItem::Kind::Image)
                        continue;
                    // Each picture gets a fresh buffer in the list, so none is moved or
                    // overwritten before the workbook closes.
                    QByteArray &png = images.emplace_back();
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    item->image.save(&buffer, "PNG");
                    // The formula treats item sizes as thousandths of an inch. An item 2000 wide
                    // is 192 pixels, so an image 384 pixels wide gets x_scale 0.5; an image of
                    // zero width counts as 1 pixel.
                    lxw_image_options io{};
                    // Excel places pictures at 96 pixels to the inch.
                    io.x_scale = item->width * 96.0 / 1000.0 / std::max(1, item->image.width());
                    io.y_scale = item->height * 96.0 / 1000.0 / std::max(1, item->image.height());
                    check(worksheet_insert_image_buffer_opt(sheet, row, col,
                                                            reinterpret_cast<const unsigned char *>(png.constData()),
                                                            size_t(png.size()), &io),
                          "picture");
                }
                const PageItem *number = PageGrid::cellNumber(cell);
                // Only a finite number becomes a numeric cell; NaN or infinity falls through and
                // is written as the cell's text.
                if (number && std::isfinite(*number->number)) {
                    check(worksheet_write_number(sheet, row, col, shownValue(*number), formats.get(*number, true)),
                          "number");
                    // The column is sized by the number's printed text, so "1,234.50" counts 8,
                    // not by the stored value.
                    widths[c] = std::max(widths[c], int(number->text.size()));
                    // A number takes the whole cell, and the cell's other text items are not
                    // written.
                    continue;
                }
                // Cleaned before cutting, so the 32767 limit counts only the characters that stay.
                const QString text = office::xmlSafeText(PageGrid::cellText(cell)).left(MaxCellText);
                if (text.isEmpty())
                    continue;
                const QByteArray utf8 = text.toUtf8();
                // Only a lone item covering just this column is moved right; a title spanning
                // several columns keeps its own alignment.
                const bool overNumbers = c < rightNumbers.size() && rightNumbers[c] && cell.size() == 1
                                         && grid.columnsCovered(*cell.front(), c) == 1;
                const HAlign align = overNumbers ? HAlign::Right : cell.front()->align;
                // A text that starts where a right-aligned neighbour ends (a year beside a season's
                // total) keeps a space between them, as on the page.
                const PageGrid::Cell *before = c > 0 ? &gridRow.cells[c - 1] : nullptr;
                // Indent 1 gives the space. The indent is part of the format key, so such cells
                // get a format of their own.
                const bool touches = align == HAlign::Left && before && !before->empty() && before->back()->align == HAlign::Right;
                check(worksheet_write_string(sheet, row, col, utf8.constData(),
                                             formats.get(*cell.front(), false, align, touches ? 1 : 0)),
                      "text");
                // A title reaching over the next columns shows across them; it does not widen its own.
                if (cell.size() == 1 && grid.columnsCovered(*cell.front(), c) == 1)
                    widths[c] = std::max(widths[c], int(text.size()));
            }
            ++row;
        }
    }

    if (sheet && why.isEmpty()) {
        // For example, 10 characters give 10 * 0.9 + 1 = 10. An empty column gives 1, raised to 4,
        // and 100 characters give 91, cut to 80.
        for (size_t c = 0; c < widths.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths[c] * 0.9 + 1.0, 4.0, 80.0), nullptr);
        breaks.push_back(0); // the list ends with 0
        // Set only when at least one break comes before the terminating 0.
        if (breaks.size() > 1)
            check(worksheet_set_h_pagebreaks(sheet, breaks.data()), "page breaks");
        // One page wide, as many long as it takes.
        worksheet_fit_to_pages(sheet, 1, 0);
        const ReportPage &first = m_held.front();
        if (first.orientation == PageOrientation::Landscape)
            worksheet_set_landscape(sheet);
        // The sheet's paper codes: 9 for A4 and 1 for Letter; any other paper keeps the default.
        if (first.paper == PaperA4)
            worksheet_set_paper(sheet, 9);
        else if (first.paper == PaperLetter)
            worksheet_set_paper(sheet, 1);
    }

    // Closed even after an error, so the library frees the workbook; its result counts only when
    // nothing failed before.
    const lxw_error closed = workbook_close(workbook);
    if (why.isEmpty())
        check(closed, "workbook");
    if (why.isEmpty())
        shortenNumbers(path, &why);
    // The hash goes into a zip part, so this must come before the encryption below, which turns
    // the package into a compound file.
    if (why.isEmpty() && !m_options.editPassword.isEmpty())
        addEditPassword(path, m_options.editPassword, &why);
    if (!why.isEmpty()) {
        abort();
        return fail(why);
    }

    QFile written(QFile::decodeName(path));
    if (!written.open(QIODevice::ReadOnly)) {
        abort();
        return fail(QStringLiteral("Cannot read the written workbook: %1").arg(written.errorString()));
    }
    QByteArray data = written.readAll();
    // On failure encryptPackage gives empty data and puts the reason in why, and both go to
    // commitHeld.
    if (!m_options.openPassword.isEmpty())
        data = office::encryptPackage(data, m_options.openPassword, &why);
    return commitHeld(data, why);
}


} // namespace vsk

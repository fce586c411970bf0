/*
 * Moves queue rows to and from files and tables. Imports go through readLines, which hands each
 * line to a callback that clears the queue buffer, fills fields through setFromFile and adds the
 * row. Exports first build every line in memory and then hand them to writeLines, which commits
 * them through a QSaveFile. queueFileFields supplies the lowercase field names that serve as CSV
 * header columns, XML tags and import keys. COPYTOFILE and COPYFROMFILE copy fields by index once
 * rowHoldsRecord has matched the two layouts, and the viewer and widget helpers sit beside them.
 */
#include "datalib/proqclass.h"

#include "datalib/queueviewer.h"
#include "expr/evaluator.h"
#include "expr/exprvalue.h"
#include "expr/recordbinding.h"
#include "messages/messages.h"
#include "storage/connection.h"
#include "storage/errors.h"
#include "storage/savefile.h"
#include "storage/table.h"
#include "storage/values.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QWidget>
#include <functional>

using vsk::QueueBase;
using vsk::RecordRef;

namespace {

// Longest text a CSV column keeps before its quotes are removed in EXTRACTCOLUMNS.
constexpr int kCsvColumnSize = 512;
// The comma and quote scans both stop when either count reaches its cap, so everything after that
// point ends up in the last column.
constexpr int kMaxCommas = 256;
constexpr int kMaxQuotes = 256;
// EXPORTTOCSV writes at most this many fields; any further fields are dropped after a warning.
constexpr int kMaxCsvFields = 1024;
// Each CSV data line is cut to this many characters after its columns are joined; the title and
// header lines are not cut.
constexpr int kCsvLineSize = 1024;
// Applies to XML values after unescaping on import and after escaping on export.
constexpr int kXmlValueSize = 1024;
constexpr int kXmlNameSize = 64;
// Lock timeout passed to conn.logout when COPYTOFILE starts its transaction.
constexpr int kTableLockSeconds = 3;

// EXPORTTOXML writes this as its first line, and the second-form import skips a first line only
// when it matches this text exactly.
const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>");

// A text file's line: UTF-8 when it is valid UTF-8, else ISO-8859-1 (older files).
QString decodeLine(const QByteArray &bytes)
{
    // A stateless decoder treats each line on its own; for example, a lone 0xE9 byte is invalid
    // UTF-8, so the whole line falls back to Latin-1 and becomes é.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    return QString::fromLatin1(bytes);
}

// Missing means no regular file at the path and gets no message; Failed means an open or read
// error that has already been reported.
enum class ReadResult { Done, Missing, Failed };

// Reads a file in pieces of at most maxPiece bytes and hands each line (without its line end)
// to `line`; a line split across two pieces is joined. The last line needs no line end.
ReadResult readLines(const QString &fileName, const QByteArray &lineEnd, qint64 maxPiece,
                     const std::function<void(const QByteArray &)> &line)
{
    // The name is trimmed and its backslashes become slashes before the existence check, but
    // messages still show the name as given.
    QString name = fileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(name);
    if (!info.isFile())
        return ReadResult::Missing;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        vsk::message(fileName, QStringLiteral("Error Open"));
        return ReadResult::Failed;
    }
    const qint64 size = file.size();
    // A piece holds at least one byte; a 10-byte file with maxPiece 1048575 is read as one 10-byte
    // piece, and an empty file skips the loop entirely.
    const qint64 pieceSize = std::max<qint64>(1, std::min(size, maxPiece));
    QByteArray carry;
    qint64 done = 0;
    while (done < size) {
        QByteArray piece = file.read(std::min(pieceSize, size - done));
        if (piece.isEmpty()) {
            vsk::message(QStringLiteral("Error Reading"));
            return ReadResult::Failed;
        }
        done += piece.size();
        // A two-character line end is never split between two pieces.
        if (lineEnd.size() == 2 && piece.endsWith(lineEnd[0]) && done < size) {
            const QByteArray extra = file.read(1);
            if (extra.size() != 1) {
                vsk::message(QStringLiteral("Error Reading"));
                return ReadResult::Failed;
            }
            piece += extra;
            done += 1;
        }
        qsizetype pos = 0;
        qsizetype steps = 0;
        while (pos < piece.size()) {
            // Caps the inner loop at one pass per byte of the piece; with an empty lineEnd the
            // position would never advance, and this stops the loop with a message.
            if (++steps > piece.size()) {
                vsk::message(QStringLiteral("Loop"));
                return ReadResult::Failed;
            }
            const qsizetype at = piece.indexOf(lineEnd, pos);
            if (at < 0) {
                // Text after the last line end waits in carry and becomes the front of the next
                // line, which may start in the next piece.
                carry += piece.mid(pos);
                break;
            }
            // Two line ends in a row deliver an empty line, but a line end at the very end of the
            // file adds no empty line after it.
            line(carry + piece.mid(pos, at - pos));
            carry.clear();
            pos = at + lineEnd.size();
        }
    }
    // A final line without a line end is delivered here.
    if (!carry.isEmpty())
        line(carry);
    return ReadResult::Done;
}

// Writes the lines, each followed by CR+LF, to a temporary file that replaces fileName only
// when everything was written.
bool writeLines(const QString &fileName, const QList<QByteArray> &lines)
{
    QString name = fileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // QSaveFile writes to a temporary file; cancelWriting discards it and leaves any existing file
    // untouched.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        vsk::message(fileName, QStringLiteral("Error Open"));
        return false;
    }
    for (const QByteArray &l : lines) {
        // Every line gets CR+LF, the last one included. An empty list still commits, leaving an
        // empty file.
        if (file.write(l) != l.size() || file.write("\r\n", 2) != 2) {
            file.cancelWriting();
            vsk::message(QStringLiteral("Error WriteFile"));
            return false;
        }
    }
    if (!vsk::commitSaveFile(file)) {
        vsk::message(QStringLiteral("Error WriteFile"));
        return false;
    }
    return true;
}

// Code 1 and every unlisted code give CR+LF; code 2 is LF followed by CR, in that order.
QByteArray lineEndOf(uint8_t lineEnd)
{
    switch (lineEnd) {
    case 2: return QByteArrayLiteral("\n\r");
    case 3: return QByteArrayLiteral("\r");
    case 4: return QByteArrayLiteral("\n");
    case 5: return QByteArrayLiteral("\t");
    case 6: return QByteArrayLiteral("|");
    default: return QByteArrayLiteral("\r\n");
    }
}

// Sets a field from a file's text: a text field takes what fits, any other its converted value.
void setFromFile(RecordRef rec, int field, int element, const QString &value)
{
    // A text field gets the clipped value cut to its size, so a 5-character field takes "Hello"
    // from "Hello world". Other types get the trimmed text and setText converts it.
    const vsk::FieldDef &f = rec.field(field);
    if (f.isText())
        rec.setText(field, vsk::clipped(value).left(f.size), element);
    else
        rec.setText(field, value.trimmed(), element);
}

// True when a row of q can hold a record of the table: the table's fields, in order, come first.
bool rowHoldsRecord(const vsk::TableDef &queue, const vsk::TableDef &table)
{
    // Compares fields index by index: same type, at least as many dims, text at least as long, and
    // decimals with at least the digits and scale. A table Decimal(7,2) fits a queue Decimal(9,2)
    // but not Decimal(9,1).
    if (queue.fields.size() < table.fields.size())
        return false;
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const vsk::FieldDef &q = queue.fields[i];
        const vsk::FieldDef &t = table.fields[i];
        if (q.type != t.type || q.dims < t.dims || (t.isText() && q.size < t.size)
            || (t.type == vsk::FieldType::Decimal && (q.digits < t.digits || q.scale < t.scale)))
            return false;
    }
    return true;
}

int recordSize(const vsk::TableDef &def)
{
    // A declared record size wins; otherwise size times dims is summed, with dims 0 counted as 1.
    // The result is used only in the layout-mismatch message.
    if (def.recordSize > 0)
        return def.recordSize;
    int size = 0;
    for (const vsk::FieldDef &f : def.fields)
        size += f.size * std::max(1, f.dims);
    return size;
}

// The rows of an XML import, driven line by line.
class XmlReader {
public:
    // The field name list is built once per import and reused for every field tag.
    XmlReader(QueueBase &q, const QString &root, const QString &row, bool secondForm)
        : m_q(q), m_root(root), m_row(row), m_secondForm(secondForm), m_fields(queueFileFields(q))
    {
    }

    enum class Step { Next, Stop, Fail };

    // Handles one decoded line: it returns Next to go on, Stop to end the import with success, or
    // Fail to end it with failure. Rows already added stay in the queue in every case.
    Step line(const QString &raw, bool first)
    {
        QString line = raw;
        // The first form strips leading blanks and tabs, so indented files read fine. The second
        // form takes lines as they are, so an indented tag counts as Illegal.
        if (!m_secondForm) {
            qsizetype lead = 0;
            while (lead < line.size() && (line[lead] == QLatin1Char(' ') || line[lead] == QLatin1Char('\t')))
                ++lead;
            line = line.mid(lead);
        }
        const qsizetype close = line.indexOf(QLatin1Char('>'));
        // A line must start with '<' and have its first '>' at index 2 or later, which guarantees
        // a tag name of at least one character.
        if (!line.startsWith(QLatin1Char('<')) || close < 2) {
            vsk::message(line, QStringLiteral("Illegal"));
            return Step::Stop;
        }
        // The name runs from after '<' to the first '>': "<Name>x</Name>" gives "Name". Attributes
        // stay part of the name.
        const QString name = line.mid(1, close - 1).left(kXmlNameSize);
        // Only the first line may be skipped as a declaration. A first line that is not one goes
        // through the state checks below.
        if (first) {
            const bool declaration = m_secondForm ? QLatin1Char('<') + name + QLatin1Char('>') == kXmlDeclaration
                                                  : name.left(4).compare(QLatin1String("?xml"), Qt::CaseInsensitive) == 0;
            if (declaration)
                return Step::Next;
        }
        QString value;
        const QString endTag = QStringLiteral("</") + name + QLatin1Char('>');
        // A value exists only when the matching end tag follows the open tag with text in between,
        // so "<a></a>" and an open tag alone both give an empty value.
        const qsizetype end = line.indexOf(endTag, close + 1);
        if (end > close + 1)
            value = line.mid(close + 1, end - close - 1);
        if (value.contains(QLatin1Char('&')))
            value = xmlUnescape(value);
        value = value.left(kXmlValueSize);

        // The number tells which check failed (1 to 5, in the order below). Fail makes importXml
        // return 0.
        auto wrong = [&](int n) {
            vsk::message(vsk::clipped(line), QStringLiteral("Err %1").arg(n));
            return Step::Fail;
        };
        // Root may open only while Outside and close only while InRoot. Rows open and close only
        // inside the root, and field tags are accepted only inside a row.
        if (name == m_root) {
            if (m_state != State::Outside)
                return wrong(1);
            m_state = State::InRoot;
        } else if (name == QLatin1Char('/') + m_root) {
            if (m_state != State::InRoot)
                return wrong(2);
            m_state = State::Outside;
        } else if (name == m_row) {
            if (m_state != State::InRoot)
                return wrong(3);
            // A row starts from a cleared buffer, so fields the file leaves out keep their cleared
            // values.
            m_q.clearBuffer();
            m_state = State::InRow;
        } else if (name == QLatin1Char('/') + m_row) {
            if (m_state != State::InRow)
                return wrong(4);
            // The closing row tag adds the buffer as a new row; rows are never added on any other
            // tag.
            m_q.add();
            m_q.clearBuffer();
            m_state = State::InRoot;
        } else {
            if (m_state != State::InRow)
                return wrong(5);
            // Names are matched in lowercase against the queueFileFields names. Unknown tags and
            // empty values are ignored.
            if (!value.isEmpty()) {
                const QString wanted = name.toLower();
                for (const QueueFileField &f : m_fields) {
                    if (f.name == wanted) {
                        setFromFile(m_q.current(), f.field, f.element, value);
                        break;
                    }
                }
            }
        }
        return Step::Next;
    }

private:
    enum class State { Outside, InRoot, InRow };
    QueueBase &m_q;
    QString m_root;
    QString m_row;
    bool m_secondForm;
    std::vector<QueueFileField> m_fields;
    State m_state = State::Outside;
};

// The encoding an XML file's declaration names; ISO-8859-1 when it names none we know.
QStringDecoder xmlDecoder(const QByteArray &firstLine)
{
    // The encoding name is the text between the quote character just after "encoding=" and the
    // next matching quote. For encoding="UTF-8" that gives UTF-8, which QStringDecoder accepts.
    const qsizetype at = firstLine.indexOf("encoding=");
    if (firstLine.startsWith("<?xml") && at > 0 && at + 10 < firstLine.size()) {
        const char quote = firstLine[at + 9];
        const qsizetype end = firstLine.indexOf(quote, at + 10);
        if (end > at + 10) {
            const QByteArray name = firstLine.mid(at + 10, end - at - 10);
            QStringDecoder d(name.constData());
            if (d.isValid())
                return d;
        }
    }
    return QStringDecoder(QStringDecoder::Latin1);
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString plainFieldName(const QString &name)
{
    // Only the text after the first colon is kept: "abc:Name" gives "name". The result is cut to
    // 80 characters.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return (colon >= 0 ? name.mid(colon + 1) : name).toLower().left(80);
}

std::vector<QueueFileField> queueFileFields(const QueueBase &q)
{
    std::vector<QueueFileField> out;
    // The record has no data behind it and is used only for its definition and names.
    const RecordRef rec(q.def(), nullptr);
    for (int i = 0; i < rec.fieldCount(); ++i) {
        const vsk::FieldDef &f = rec.field(i);
        // Listing stops at the first field that has an empty reflection name or an empty
        // definition name.
        if (rec.name(i).isEmpty() || f.name.isEmpty())
            break;
        if (!vsk::holdsValue(f))
            continue;
        const QString plain = plainFieldName(rec.name(i));
        if (f.dims <= 1) {
            out.push_back({i, 0, plain});
            continue;
        }
        // An array with dims 3 named "x" gives "x_1", "x_2" and "x_3" for elements 0 to 2; dims 0
        // or 1 gives a single entry.
        for (int e = 0; e < f.dims; ++e)
            out.push_back({i, e, plain + QLatin1Char('_') + QString::number(e + 1)});
    }
    return out;
}

QString xmlEscape(const QString &value)
{
    QString out;
    // Trailing blanks are clipped first, so they never reach the file.
    const QString v = vsk::clipped(value);
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); continue;
        case '<': out += QStringLiteral("&lt;"); continue;
        case '>': out += QStringLiteral("&gt;"); continue;
        case '"': out += QStringLiteral("&quot;"); continue;
        case '\'': out += QStringLiteral("&apos;"); continue;
        default: break;
        }
        // Control characters become decimal references: a tab gives "&#9;" and a line feed
        // "&#10;". Characters from 0x20 to 0xFF stay as they are, which lets EXPORTTOXML write
        // Latin-1 without loss.
        if (c.unicode() < 0x20) {
            out += QStringLiteral("&#%1;").arg(c.unicode());
        } else if (c.unicode() > 0xFF) {
            char32_t code = c.unicode();
            // A surrogate pair becomes one reference to the full code point, so U+1F600 gives
            // "&#128512;". An unpaired surrogate is written as its own value.
            if (c.isHighSurrogate() && i + 1 < v.size() && v[i + 1].isLowSurrogate())
                code = QChar::surrogateToUcs4(c, v[++i]);
            out += QStringLiteral("&#%1;").arg(uint(code));
        } else {
            out += c;
        }
    }
    return out;
}

QString xmlUnescape(const QString &text)
{
    static const struct {
        QLatin1StringView name;
        QChar c;
    } entities[] = {{QLatin1StringView("amp"), u'&'},
                    {QLatin1StringView("lt"), u'<'},
                    {QLatin1StringView("gt"), u'>'},
                    {QLatin1StringView("quot"), u'"'},
                    {QLatin1StringView("apos"), u'\''}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // An '&' starts a reference only when a ';' follows within 12 characters; otherwise it is
        // copied as plain text.
        const qsizetype semi = c == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i + 1) : -1;
        if (semi < 0 || semi - i > 12) {
            out += c;
            continue;
        }
        const QStringView name = QStringView(text).mid(i + 1, semi - i - 1);
        bool done = false;
        for (const auto &e : entities) {
            if (name == e.name) {
                out += e.c;
                done = true;
                break;
            }
        }
        // Numeric references may be decimal or hex ("&#65;" and "&#x41;" both give 'A'). A value
        // that does not parse, or one above 0x10FFFF, leaves the '&' as plain text, and copying
        // goes on from the next character.
        if (!done && name.size() > 1 && name[0] == QLatin1Char('#')) {
            bool ok = false;
            const uint code = (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')) ? name.mid(2).toUInt(&ok, 16)
                                                                                             : name.mid(1).toUInt(&ok, 10);
            if (ok && code <= 0x10FFFF) {
                const char32_t c32 = code;
                out += QString::fromUcs4(&c32, 1);
                done = true;
            }
        }
        // Jumps to the ';', and the loop's increment then moves past it.
        if (done)
            i = semi;
        else
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

void PROQCLASS::VIEW(QueueBase &q, const QString &title)
{
    // The viewer runs modally, and only when canShow allows it.
    QueueViewer viewer(q, title);
    if (viewer.canShow())
        viewer.exec();
}

void PROQCLASS::VIEWRECORD(const RecordRef &record, const QString &title, uint8_t stripPrefix)
{
    // A local queue of name/value rows is filled and shown, and it goes away when the call
    // returns.
    vsk::Queue<RecordViewRow> rows;
    for (const auto &[name, value] : recordViewRows(record, stripPrefix != 0)) {
        rows.rec.PFIELDNAME = name;
        rows.rec.FIELDVALUE = value;
        rows.add();
    }
    // An empty title still shows as "Record".
    VIEW(rows, title.isEmpty() ? QStringLiteral("Record") : title);
}

uint8_t PROQCLASS::IMPORTFROMASC(const QString &fileName, QueueBase &q, uint8_t lineEnd)
{
    // Existence is checked before q is freed, so a missing file returns 1 and leaves q untouched.
    QString name = fileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(name).isFile())
        return 1;
    // This import always replaces q's rows; it has no append mode.
    q.free();
    const ReadResult r = readLines(fileName, lineEndOf(lineEnd), MAXBUFSIZE, [&q](const QByteArray &line) {
        q.clearBuffer();
        // Each decoded line fills the row's whole text, not individual fields.
        q.current().setWholeText(decodeLine(line));
        q.add();
    });
    // Missing still gives 1, for example when the file disappears between the two checks.
    return r == ReadResult::Failed ? 0 : 1;
}

uint8_t PROQCLASS::IMPORTFROMCSV(const QString &fileName, QueueBase &q, int32_t dropRows, uint8_t append)
{
    if (!append)
        q.free();
    const std::vector<QueueFileField> fields = queueFileFields(q);
    vsk::Queue<CsvColumnRow> columns;
    // The line length used is at least 1, even when MAXLINESIZE is zero or negative.
    const qsizetype lineSize = std::max(1, MAXLINESIZE);
    const ReadResult r = readLines(fileName, QByteArrayLiteral("\r\n"), MAXBUFSIZE, [&](const QByteArray &raw) {
        // The column queue is refilled for every line. Column c goes to the c-th file field; extra
        // columns are ignored, and fields without a column stay cleared.
        EXTRACTCOLUMNS(decodeLine(raw).left(lineSize), columns);
        q.clearBuffer();
        for (qsizetype c = 0; c < columns.count() && size_t(c) < fields.size(); ++c)
            setFromFile(q.current(), fields[size_t(c)].field, fields[size_t(c)].element, columns[c].COLUMN.str());
        q.add();
    });
    // Rows are removed from the front of q after the read. With append set, those are q's oldest
    // rows rather than the file's first lines.
    for (int32_t i = 0; i < dropRows && q.count() > 0; ++i)
        q.remove(0);
    return r == ReadResult::Failed ? 0 : 1;
}

static uint8_t importXml(PROQCLASS &self, const QString &fileName, QueueBase &q, const QString &rootName,
                         const QString &rowName, uint8_t append, bool secondForm)
{
    // A missing file returns 1 after q has already been freed when append is 0.
    if (!append)
        q.free();
    QList<QByteArray> lines;
    const ReadResult r = readLines(fileName, QByteArrayLiteral("\r\n"), self.MAXBUFSIZE,
                                   [&lines](const QByteArray &l) { lines << l; });
    if (r == ReadResult::Failed)
        return 0;
    if (lines.isEmpty())
        return 1;
    // The decoder comes from the raw bytes of the first line and is applied to every line, the
    // first one included.
    QStringDecoder decoder = xmlDecoder(lines.front());
    XmlReader reader(q, rootName, rowName, secondForm);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const XmlReader::Step step = reader.line(decoder(lines[i]), i == 0);
        if (step == XmlReader::Step::Fail)
            return 0;
        if (step == XmlReader::Step::Stop)
            break;
    }
    return 1;
}

uint8_t PROQCLASS::IMPORTFROMXML(const QString &fileName, QueueBase &q, const QString &rootName, const QString &rowName,
                                 uint8_t append)
{
    return importXml(*this, fileName, q, rootName, rowName, append, false);
}

uint8_t PROQCLASS::IMPORTFROMXML(const QString &fileName, QueueBase &q, const QString &rootName, uint8_t append)
{
    // The second form fixes the row tag to "Entry" and takes lines without stripping indentation.
    return importXml(*this, fileName, q, rootName, QStringLiteral("Entry"), append, true);
}

uint8_t PROQCLASS::EXPORTTOASC(QueueBase &q, const QString &fileName, uint8_t clip)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < q.count(); ++i) {
        const QString text = q.row(i).wholeText();
        // Each row's whole text is clipped when clip is set and written as UTF-8.
        lines << (clip ? vsk::clipped(text) : text).toUtf8();
    }
    return writeLines(fileName, lines) ? 1 : 0;
}

uint8_t PROQCLASS::EXPORTTOCSV(QueueBase &q, const QString &title, const QString &fileName, uint8_t withHeader)
{
    QStringList lines;
    // The title line appears only when a header is asked for and the title is not empty.
    if (withHeader && !title.isEmpty())
        lines << title;
    std::vector<QueueFileField> fields = queueFileFields(q);
    if (fields.size() > size_t(kMaxCsvFields)) {
        vsk::message(QStringLiteral("%1 more than max %2").arg(fields.size()).arg(kMaxCsvFields),
                     QStringLiteral("Too many fields"), vsk::Icon::Exclamation);
        fields.resize(size_t(kMaxCsvFields));
    }
    if (withHeader) {
        QStringList header;
        for (const QueueFileField &f : fields)
            header << QLatin1Char('"') + f.name + QLatin1Char('"');
        lines << header.join(QLatin1Char(','));
    }
    // A column counts as numeric only when every row's text passes isNumericText. Numeric columns
    // are written trimmed without quotes, all others through inQuotes.
    std::vector<bool> numeric(fields.size(), true);
    for (qsizetype r = 0; r < q.count(); ++r) {
        const RecordRef row = q.row(r);
        for (size_t c = 0; c < fields.size(); ++c)
            if (numeric[c] && !vsk::isNumericText(row.text(fields[c].field, fields[c].element)))
                numeric[c] = false;
    }
    for (qsizetype r = 0; r < q.count(); ++r) {
        const RecordRef row = q.row(r);
        QStringList values;
        for (size_t c = 0; c < fields.size(); ++c) {
            const QString v = vsk::clipped(row.text(fields[c].field, fields[c].element));
            values << (numeric[c] ? v.trimmed() : vsk::inQuotes(v));
        }
        lines << values.join(QLatin1Char(',')).left(kCsvLineSize);
    }
    QList<QByteArray> bytes;
    for (const QString &l : std::as_const(lines))
        bytes << vsk::clipped(l).toUtf8();
    return writeLines(fileName, bytes) ? 1 : 0;
}

uint8_t PROQCLASS::EXPORTTOXML(QueueBase &q, const QString &rootName, const QString &fileName, const QString &rowName)
{
    QString row = vsk::clipped(rowName);
    // An empty row name falls back to "Entry", but the root name gets no default.
    if (row.isEmpty())
        row = QStringLiteral("Entry");
    const QString root = vsk::clipped(rootName);
    const std::vector<QueueFileField> fields = queueFileFields(q);
    QStringList lines{kXmlDeclaration, QLatin1Char('<') + root + QLatin1Char('>')};
    for (qsizetype r = 0; r < q.count(); ++r) {
        const RecordRef rec = q.row(r);
        lines << QLatin1Char('<') + row + QLatin1Char('>');
        for (const QueueFileField &f : fields) {
            const QString value = vsk::clipped(rec.text(f.field, f.element));
            // Empty values are left out; the import leaves their fields cleared, so they come back
            // empty.
            if (value.isEmpty())
                continue;
            QString escaped = xmlEscape(value);
            // Cut long values before an entity, never inside one.
            if (escaped.size() > kXmlValueSize) {
                // For example, with 1030 escaped characters and "&amp;" starting at 1021, its ';'
                // at 1025 lies past the cut, so the value is cut at 1021 and the entity is dropped
                // whole.
                qsizetype cut = kXmlValueSize;
                const qsizetype amp = escaped.lastIndexOf(QLatin1Char('&'), cut - 1);
                if (amp >= 0 && escaped.indexOf(QLatin1Char(';'), amp) >= cut)
                    cut = amp;
                escaped.truncate(cut);
            }
            lines << QLatin1Char('<') + f.name + QLatin1Char('>') + escaped + QStringLiteral("</") + f.name
                         + QLatin1Char('>');
        }
        lines << QStringLiteral("</") + row + QLatin1Char('>');
    }
    lines << QStringLiteral("</") + root + QLatin1Char('>');
    // Every character outside ISO-8859-1 is a character reference by now.
    QList<QByteArray> bytes;
    for (const QString &l : std::as_const(lines))
        bytes << vsk::clipped(l).toLatin1();
    return writeLines(fileName, bytes) ? 1 : 0;
}

void PROQCLASS::EXTRACTCOLUMNS(const QString &line, QueueBase &columns)
{
    // Columns are freed first, so an empty or blank line yields no columns.
    columns.free();
    const QString text = vsk::clipped(line);
    if (text.isEmpty())
        return;
    std::vector<qsizetype> commas;
    std::vector<qsizetype> quotes;
    // One pass collects comma and quote positions; reaching either cap ends the scan.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(',')) {
            commas.push_back(i);
            if (commas.size() == size_t(kMaxCommas)) {
                vsk::message(QStringLiteral("Max number of commas: %1").arg(kMaxCommas));
                break;
            }
        } else if (text[i] == QLatin1Char('"')) {
            quotes.push_back(i);
            if (quotes.size() == size_t(kMaxQuotes)) {
                vsk::message(QStringLiteral("Max number of \": %1").arg(kMaxQuotes));
                break;
            }
        }
    }
    // An odd quote count is only reported. The unpaired last quote protects no comma, and
    // splitting goes on.
    if (quotes.size() % 2 == 1)
        vsk::message(QStringLiteral("Un-even number of \" in record: %1|%2").arg(quotes.size()).arg(text),
                     text.left(30) + QStringLiteral(".."));
    // Quotes pair up in order (0,1), (2,3) and so on. In `a,"b,c",d` the quotes sit at 2 and 6, so
    // the comma at 4 is skipped, giving the columns a, b,c and d.
    auto quoted = [&quotes](qsizetype pos) {
        for (size_t p = 0; p + 1 < quotes.size(); p += 2)
            if (pos > quotes[p] && pos < quotes[p + 1])
                return true;
        return false;
    };
    // Each column is cut to 512 characters, loses its quotes, and is stored in the first field,
    // cut to that field's size when it is text.
    auto addColumn = [&columns](const QString &raw) {
        QString column = raw.left(kCsvColumnSize);
        if (!column.isEmpty())
            REMOVEQUOTES(column);
        columns.clearBuffer();
        RecordRef rec = columns.current();
        if (rec.fieldCount() > 0)
            rec.setText(0, column.left(rec.field(0).isText() ? rec.field(0).size : column.size()));
        columns.add();
    };
    qsizetype start = 0;
    for (qsizetype comma : commas) {
        if (quoted(comma))
            continue;
        addColumn(text.mid(start, comma - start));
        start = comma + 1;
    }
    // A trailing comma adds no empty last column ("a,b," gives two columns), while a leading comma
    // gives an empty first one.
    if (start < text.size())
        addColumn(text.mid(start));
}

void PROQCLASS::REMOVEQUOTES(QString &text)
{
    // The text is changed only when quoted: then trailing blanks go along with the quotes. Leading
    // blanks before the opening quote stop the quotes from being recognised.
    const QString clipped = vsk::clipped(text);
    if (clipped.size() > 1 && clipped.startsWith(QLatin1Char('"')) && clipped.endsWith(QLatin1Char('"'))) {
        text = clipped.mid(1, clipped.size() - 2);
        text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
}

void PROQCLASS::LEGALIZEFILENAME(QString &name)
{
    // Trailing blanks are dropped first, then each listed character is replaced in place.
    name = vsk::clipped(name);
    for (QChar &c : name) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': c = QLatin1Char('_'); break;
        default: break;
        }
    }
}

uint8_t PROQCLASS::COPYTOFILE(vsk::Table &table, QueueBase &q, uint8_t emptyFirst)
{
    const QString name = table.name();
    vsk::Connection &conn = table.connection();
    // The layouts are checked before anything is opened, so a mismatch returns 0 without touching
    // the table.
    if (!rowHoldsRecord(q.def(), table.def())) {
        vsk::message(QStringLiteral("FileQ Size less than %1").arg(recordSize(table.def())), name);
        return 0;
    }
    bool opened = false;
    // fail closes the table only when this call opened it, and it reads the error text before
    // closing.
    auto fail = [&](const QString &label) {
        const QString text = label + conn.errorText();
        if (opened)
            table.close();
        vsk::message(text, name);
        return uint8_t(0);
    };
    // An open that reports ERR_ALREADY_OPEN is accepted only when the table really is open; it
    // then stays open afterwards, because opened stays false.
    if (table.open(vsk::OpenMode::Exclusive)) {
        opened = true;
    } else {
        switch (conn.errorCode()) {
        case vsk::ERR_ALREADY_OPEN:
            if (!table.isOpen())
                return fail(QStringLiteral("Open File:"));
            break;
        case vsk::ERR_FILE_NOT_FOUND: {
            const bool creates = table.creates();
            // Creating is switched on just for this open and then set back to its earlier value.
            table.setCreate(true);
            opened = table.open(vsk::OpenMode::Exclusive);
            table.setCreate(creates);
            if (!opened)
                return fail(QStringLiteral("Open File:"));
            break;
        }
        case vsk::ERR_INVALID_RECORD_DECLARATION:
            // The file holds another layout of the table: it is replaced by a new one.
            if (!table.drop() || !table.open(vsk::OpenMode::Exclusive))
                return fail(QStringLiteral("Open File:"));
            opened = true;
            break;
        default: return fail(QStringLiteral("Open File:"));
        }
    }
    // Emptying and adding form one transaction, so a failed copy leaves the table as it was.
    // A memory table inside a caller's transaction goes with that one.
    const bool ownTransaction = !(table.driver() == vsk::Driver::Memory && conn.inTransaction());
    // logout starts the transaction and locks the table, waiting up to kTableLockSeconds.
    if (ownTransaction && !conn.logout(kTableLockSeconds, {&table}))
        return fail(QStringLiteral("Logout:"));
    // The current error is saved before rolling back and set again afterwards, so the message
    // reports the failure that caused the rollback.
    auto rollback = [&] {
        const int code = conn.errorCode();
        const QString text = conn.fileErrorText();
        if (ownTransaction)
            conn.rollback();
        conn.setError(code, text);
    };
    if (emptyFirst && !table.empty()) {
        rollback();
        return fail(QStringLiteral("Empty File:"));
    }
    // Fields are copied by index into the table's record buffer, which rowHoldsRecord has made
    // sound: the queue's leading fields match the table's in order and type.
    RecordRef record(table.def(), table.record());
    for (qsizetype i = 0; i < q.count(); ++i) {
        const RecordRef row = q.row(i);
        record.clear();
        for (int f = 0; f < record.fieldCount(); ++f)
            record.copyField(f, row, f);
        // On a failed add the work is rolled back, the table is closed if opened here, and the
        // failing row is shown with its 1-based number and with prefixes stripped.
        if (!table.add()) {
            const QString error = conn.errorText();
            rollback();
            if (opened)
                table.close();
            VIEWRECORD(row, QStringLiteral("#%1 Add File %2 - %3").arg(i + 1).arg(name, error), 1);
            return 0;
        }
    }
    if (ownTransaction && !conn.commit()) {
        rollback();
        return fail(QStringLiteral("Commit:"));
    }
    if (opened)
        table.close();
    return 1;
}

uint8_t PROQCLASS::COPYFROMFILE(vsk::Table &table, QueueBase &q, uint8_t append, const QString &filter)
{
    const QString name = table.name();
    vsk::Connection &conn = table.connection();
    // The layouts are checked before q is freed, so a mismatch leaves q as it was.
    if (!rowHoldsRecord(q.def(), table.def())) {
        vsk::message(QStringLiteral("FileQ Size less than %1").arg(recordSize(table.def())), name);
        return 0;
    }
    if (!append)
        q.free();
    bool opened = false;
    const bool creates = table.creates();
    // Creating is switched off so a missing file is not created by this open; the earlier setting
    // is then restored.
    table.setCreate(false);
    const bool ok = table.open(vsk::OpenMode::Share);
    table.setCreate(creates);
    if (ok) {
        opened = true;
    } else if (conn.errorCode() == vsk::ERR_FILE_NOT_FOUND) {
        // A missing file gives 1 with no rows; q is already freed unless append is set.
        return 1;
    } else if (!(conn.errorCode() == vsk::ERR_ALREADY_OPEN && table.isOpen())) {
        vsk::message(QStringLiteral("Open File:") + conn.errorText(), name);
        return 0;
    }

    vsk::Evaluator evaluator;
    vsk::Expression expression;
    const bool filtered = !filter.trimmed().isEmpty();
    uint8_t result = 1;
    auto evaluateError = [&](const QString &error) {
        vsk::message(error + QLatin1Char('|') + filter, QStringLiteral("Evaluate Error"), vsk::Icon::Exclamation);
        result = 0;
    };
    if (filtered) {
        // The filter names the table's fields with or without its prefix.
        vsk::bindRecordFields(evaluator, table.def(), table.record(), vsk::AllNames);
        expression = evaluator.compile(filter);
        // A compile error sets the result to 0, so no records are read, but the table is still
        // closed below.
        if (!expression.isValid())
            evaluateError(expression.compileError().error());
    }
    if (result) {
        const RecordRef record(table.def(), table.record());
        // Records are read in physical order. An evaluation error stops the loop and keeps the
        // rows added so far.
        table.setPhysical();
        while (table.next()) {
            if (filtered) {
                const vsk::EvalResult r = expression.evaluate();
                if (!r.ok()) {
                    evaluateError(r.error());
                    break;
                }
                if (!r.value().isTrue())
                    continue;
            }
            q.clearBuffer();
            RecordRef row = q.current();
            for (int f = 0; f < record.fieldCount(); ++f)
                row.copyField(f, record, f);
            q.add();
        }
    }
    if (opened)
        table.close();
    return result;
}

void PROQCLASS::MOVEX(QWidget *control, int dx)
{
    MOVEXY(control, dx, 0);
}

void PROQCLASS::MOVEY(QWidget *control, int dy)
{
    MOVEXY(control, 0, dy);
}

void PROQCLASS::MOVEXY(QWidget *control, int dx, int dy)
{
    // A null control is ignored; both coordinates are moved in one call.
    if (control)
        control->move(control->x() + dx, control->y() + dy);
}

void PROQCLASS::RESIZEX(QWidget *control, int dw)
{
    RESIZEXY(control, dw, 0);
}

void PROQCLASS::RESIZEY(QWidget *control, int dh)
{
    RESIZEXY(control, 0, dh);
}

void PROQCLASS::RESIZEXY(QWidget *control, int dw, int dh)
{
    // Sizes never go below 0: a width of 30 with dw -50 gives 0.
    if (control)
        control->resize(std::max(0, control->width() + dw), std::max(0, control->height() + dh));
}

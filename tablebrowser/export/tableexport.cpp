/*
 * Turns browse rows into a CSV, XML or JSON file. runExport opens a QSaveFile, wraps it in a
 * SaveFileSink and builds the format's ExportWriter through ExportWriter::make. readRows then
 * feeds each row to the writer's record, either from a snapshot of row ids or by scanning the
 * table in key order. Every writer appends text to a shared buffer that spill hands to the sink
 * once it reaches the block size. Calls go begin, record for each row, then end; the file is
 * committed only after all of them succeed, and any failure or stop cancels it.
 */
#include "tablebrowser/export/tableexport.h"

#include "classlib/workerrun.h"
#include "expr/picture.h"
#include "storage/connection.h"
#include "storage/savefile.h"
#include "storage/table.h"
#include "storage/values.h"

#include <QFileInfo>
#include <QSaveFile>
#include <charconv>

namespace {

// Rows read under one read lock; writers of the table get in between.
constexpr int kChunk = 5000;

// Every format ends its lines with CR LF, the header and the XML declaration included.
const char kLineEnd[] = "\r\n";

// Drops trailing spaces only; leading ones stay, and a string of nothing but spaces gives an empty
// view.
QStringView clipped(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return QStringView(s).left(n);
}

// The code point at i (a surrogate pair as one); -1 for a lone surrogate. Moves i past it.
int codePoint(QStringView s, qsizetype &i)
{
    // The caller must keep i below s.size(); the code reads s[i] before any bounds check.
    const QChar c = s[i++];
    if (!c.isSurrogate())
        return c.unicode();
    if (c.isHighSurrogate() && i < s.size() && s[i].isLowSurrogate())
        return int(QChar::surrogateToUcs4(c, s[i++]));
    return -1;
}

// Encodes one code point as UTF-8; codePoint never yields more than U+10FFFF, so four bytes is the
// longest case.
void appendUtf8(std::string &out, int cp)
{
    // A lone surrogate, reported as -1, is written as the replacement character U+FFFD.
    if (cp < 0)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void appendNumber(std::string &out, qint64 n)
{
    // Twenty-four bytes hold any qint64, whose longest form is a sign and 19 digits.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr - buf);
}

void appendDecimal(std::string &out, qint64 units, int scale)
{
    if (scale <= 0) {
        appendNumber(out, units);
        return;
    }
    if (units < 0)
        out += '-';
    // Takes the magnitude without negating the value directly, so the most negative qint64 does
    // not overflow.
    const quint64 a = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    const quint64 div = quint64(vsk::pow10(scale));
    char buf[24];
    // The quotient a / div goes before the point and the remainder after it, padded on the left
    // with zeros to scale digits; a remainder of 5 at scale 2 is written as "05".
    auto r = std::to_chars(buf, buf + sizeof buf, a / div);
    out.append(buf, r.ptr - buf);
    out += '.';
    r = std::to_chars(buf, buf + sizeof buf, a % div);
    for (qsizetype pad = scale - (r.ptr - buf); pad > 0; --pad)
        out += '0';
    out.append(buf, r.ptr - buf);
}

// A number as plain text: digits, sign, point (and an exponent for reals) only.
inline void appendPlain(std::string &out, vsk::FieldType type, int scale, const vsk::BrowseCell &cell)
{
    switch (type) {
    case vsk::FieldType::Decimal: appendDecimal(out, cell.i, scale); break;
    // Reals use up to 15 significant digits, the same precision valueText gives them.
    case vsk::FieldType::Real: out += QByteArray::number(cell.d, 'g', 15).toStdString(); break;
    default: appendNumber(out, cell.i); break;
    }
}

// Every double quote inside the value is doubled, so a value of a"b is written as "a""b".
void appendCsvQuoted(std::string &out, QStringView v)
{
    out += '"';
    for (qsizetype i = 0; i < v.size();) {
        const int cp = codePoint(v, i);
        if (cp == '"')
            out += '"';
        appendUtf8(out, cp);
    }
    out += '"';
}

// True when characters had to be left out.
bool appendXml(std::string &out, QStringView v)
{
    bool cut = false;
    for (qsizetype i = 0; i < v.size();) {
        const int cp = codePoint(v, i);
        switch (cp) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        // Kept as references so that a reader gives them back as they were (a bare CR would
        // come back as a line feed).
        case '\t': out += "&#9;"; continue;
        case '\n': out += "&#10;"; continue;
        case '\r': out += "&#13;"; continue;
        default: break;
        }
        // Characters XML 1.0 cannot hold at all, not even as references.
        if (cp < 0 || cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) {
            cut = true;
            continue;
        }
        // Code points up to 0xFF go out as single bytes, matching the ISO-8859-1 encoding declared
        // in begin; higher ones become decimal character references such as &#8364;.
        if (cp <= 0xFF) {
            out += char(cp);
        } else {
            out += "&#";
            appendNumber(out, cp);
            out += ';';
        }
    }
    return cut;
}

void appendJson(std::string &out, QStringView v)
{
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < v.size();) {
        const int cp = codePoint(v, i);
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '/': out += "\\/"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        // A lone surrogate (-1) skips this escape and reaches appendUtf8, which writes U+FFFD.
        if (cp >= 0 && (cp < 0x20 || cp == 0x7F)) {
            out += "\\u00";
            out += hex[(cp >> 4) & 0xF];
            out += hex[cp & 0xF];
            continue;
        }
        appendUtf8(out, cp);
    }
}

// Writes through a QSaveFile; the first failure is kept.
class SaveFileSink : public ExportSink {
public:
    explicit SaveFileSink(QSaveFile &file) : m_file(file) {}
    bool write(const char *data, qint64 size) override
    {
        // The failure is sticky: once set, no more bytes are written and every later call returns
        // false.
        if (m_failed)
            return false;
        qint64 done = 0;
        // QSaveFile may take only part of a block per call, so the loop goes on until all size
        // bytes are written; a result of zero or less counts as failure.
        while (done < size) {
            const qint64 n = m_file.write(data + done, size - done);
            if (n <= 0) {
                m_failed = true;
                return false;
            }
            done += n;
        }
        // QSaveFile buffers; a full disk shows only when the buffer goes out.
        if (!m_file.flush()) {
            m_failed = true;
            return false;
        }
        return true;
    }
    bool failed() const { return m_failed; }

private:
    QSaveFile &m_file;
    bool m_failed = false;
};

class CsvWriter : public ExportWriter {
public:
    CsvWriter(const vsk::TableDef &def, std::vector<ExportField> fields, ExportSink &sink, const QString &separator,
              bool header)
        : ExportWriter(def, std::move(fields), sink), m_header(header)
    {
        // The separator is compared byte by byte, so a separator of several characters marks each
        // of its bytes as special.
        m_separator = separator.toStdString();
        // Bytes that would end a bare value early: the separator's, quotes and line breaks.
        for (const unsigned char c : m_separator)
            m_special[c] = true;
        for (const unsigned char c : {'"', '\r', '\n'})
            m_special[c] = true;
        // Numbers are written with these only; a separator of none of them never needs a look.
        for (const unsigned char c : std::string("0123456789.-+eEinfa"))
            m_numbersNeedLook = m_numbersNeedLook || m_special[c];
    }
    // With the header on, every column name is written quoted, separated the same way as the
    // values, before any row.
    bool begin() override
    {
        if (!m_header)
            return true;
        bool first = true;
        for (const ExportField &f : m_fields) {
            if (!first)
                m_out += m_separator;
            first = false;
            appendCsvQuoted(m_out, f.name);
        }
        m_out += kLineEnd;
        return spill();
    }
    bool record(const std::vector<vsk::BrowseCell> &cells) override
    {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const ExportField &f = m_fields[i];
            if (i > 0)
                m_out += m_separator;
            // cells is indexed by the table field number, not by the export position, so each row
            // must hold a cell for every field of the definition.
            const vsk::BrowseCell &cell = cells[size_t(f.field)];
            if (f.text) {
                // Text values, formatted ones included, are always quoted after their trailing
                // spaces are cut.
                appendCsvQuoted(m_out, clipped(valueText(f, cell)));
                continue;
            }
            const size_t at = m_out.size();
            appendPlain(m_out, m_types[i], m_scales[i], cell);
            // A plain value is bare unless it holds what would end it early.
            if (m_numbersNeedLook && hasSpecial(at)) {
                const QString plain = QString::fromStdString(m_out.substr(size_t(at)));
                m_out.resize(size_t(at));
                appendCsvQuoted(m_out, plain);
            }
        }
        m_out += kLineEnd;
        return spill();
    }
    bool end() override { return spill(true); }

private:
    bool hasSpecial(size_t from) const
    {
        for (size_t i = from; i < m_out.size(); ++i)
            if (m_special[static_cast<unsigned char>(m_out[i])])
                return true;
        return false;
    }

    bool m_header;
    std::string m_separator;
    bool m_special[256] = {};
    bool m_numbersNeedLook = false;
};

class XmlWriter : public ExportWriter {
public:
    XmlWriter(const vsk::TableDef &def, std::vector<ExportField> fields, ExportSink &sink, const QString &root)
        : ExportWriter(def, std::move(fields), sink)
    {
        // The root and field names are escaped once here; each field's open and close tags are
        // kept in the same order as m_fields.
        appendXml(m_root, clipped(root));
        for (const ExportField &f : m_fields) {
            std::string name;
            appendXml(name, clipped(f.name));
            m_open.push_back('<' + name + '>');
            m_close.push_back("</" + name + '>' + kLineEnd);
        }
    }
    bool begin() override
    {
        m_out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>";
        m_out += kLineEnd;
        m_out += '<' + m_root + '>' + kLineEnd;
        return spill();
    }
    bool record(const std::vector<vsk::BrowseCell> &cells) override
    {
        m_out += "<Record>";
        m_out += kLineEnd;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const ExportField &f = m_fields[i];
            const vsk::BrowseCell &cell = cells[size_t(f.field)];
            if (!f.text) {
                // A number for which isZero holds gets no element at all, and neither does an
                // empty text value below; such a record has fewer child elements.
                if (isZero(i, cell))
                    continue;
                m_out += m_open[i];
                appendPlain(m_out, m_types[i], m_scales[i], cell);
                m_out += m_close[i];
                continue;
            }
            const QString v = valueText(f, cell);
            if (v.isEmpty())
                continue;
            m_out += m_open[i];
            // m_valuesCut counts values, not characters; names that lose characters when escaped
            // in the constructor are not counted.
            if (appendXml(m_out, v))
                ++m_valuesCut;
            m_out += m_close[i];
        }
        m_out += "</Record>";
        m_out += kLineEnd;
        return spill();
    }
    bool end() override
    {
        m_out += "</" + m_root + '>' + kLineEnd;
        return spill(true);
    }

    qint64 valuesCut() const override { return m_valuesCut; }

private:
    qint64 m_valuesCut = 0;
    std::string m_root;
    std::vector<std::string> m_open;
    std::vector<std::string> m_close;
};

class JsonWriter : public ExportWriter {
public:
    JsonWriter(const vsk::TableDef &def, std::vector<ExportField> fields, ExportSink &sink, const QString &root)
        : ExportWriter(def, std::move(fields), sink)
    {
        appendJson(m_root, clipped(root));
        for (const ExportField &f : m_fields) {
            std::string name = "\"";
            appendJson(name, clipped(f.name));
            // Each prefix ends in an opening quote, so every value, numbers included, is written
            // as a JSON string closed by the quote at the end of the loop.
            m_names.push_back(name + "\": \"");
        }
    }
    bool begin() override
    {
        m_out += "{\r\n\"" + m_root + "\": {\r\n\"Record\": [\r\n";
        return spill();
    }
    bool record(const std::vector<vsk::BrowseCell> &cells) override
    {
        // A comma goes before every record but the first. Inside a record, first plays the same
        // part for fields that are left out.
        if (m_records++ > 0)
            m_out += ",\r\n";
        m_out += "{\r\n";
        bool first = true;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const ExportField &f = m_fields[i];
            const vsk::BrowseCell &cell = cells[size_t(f.field)];
            QString v;
            if (f.text) {
                v = valueText(f, cell);
                if (v.isEmpty())
                    continue;
            } else if (isZero(i, cell)) {
                continue;
            }
            if (!first)
                m_out += ",\r\n";
            first = false;
            m_out += m_names[i];
            if (f.text)
                appendJson(m_out, v);
            else
                appendPlain(m_out, m_types[i], m_scales[i], cell);
            m_out += '"';
        }
        // A record whose values were all left out is written as an empty object.
        if (!first)
            m_out += kLineEnd;
        m_out += "}\r\n";
        return spill();
    }
    bool end() override
    {
        m_out += "]\r\n}\r\n}\r\n";
        return spill(true);
    }

private:
    std::string m_root;
    std::vector<std::string> m_names;
    qint64 m_records = 0;
};

bool readRows(const ExportSource &source, vsk::WorkerRun *run, const std::function<bool(const vsk::BrowseRow &)> &take,
              QString *error)
{
    // Each call opens its own connection and table over source.tablePath. setCreate(false) means a
    // missing table fails the open instead of being made.
    vsk::Connection connection;
    // The reader never touches a record buffer: the table needs none.
    vsk::Table table(connection, *source.def, nullptr);
    table.setName(source.tablePath);
    table.setCreate(false);
    if (!table.open()) {
        *error = connection.errorText();
        return false;
    }
    vsk::KeyReader reader(table);
    reader.setColumns(source.order);
    // An empty lower bound means the whole key order is read; otherwise only rows between lower
    // and upper.
    if (!source.lower.empty())
        reader.setRange(source.lower, source.upper);
    auto failed = [&] {
        *error = connection.errorText() + QLatin1Char(' ') + connection.fileErrorText();
        return false;
    };
    // With a snapshot, rows are fetched one by one by id in snapshot order, kChunk ids at a time,
    // and a stop is noticed only between chunks.
    if (source.snapshot) {
        const qint64 n = source.snapshot->count();
        for (qint64 at = 0; at < n; at += kChunk) {
            // A stop returns true, as if all went well; runExport checks stopping itself
            // afterwards and cancels the file.
            if (run && run->stopping())
                return true;
            for (qint64 position : source.snapshot->ids(at, kChunk)) {
                vsk::BrowseRow row;
                bool found = false;
                if (!reader.fetch(position, &row, &found))
                    return failed();
                // A row deleted since the list was made is not written.
                if (found && !take(row))
                    return true;
            }
        }
        return true;
    }
    // In the browse's order, a chunk at a time, each chunk going on after the last row read.
    vsk::BrowseRow last;
    bool ended = false;
    int inChunk = 0;
    auto visit = [&](const vsk::BrowseRow &row) {
        if (!take(row)) {
            ended = true;
            return false;
        }
        // Only the chunk's kChunk-th row is kept as last, and scanAfter resumes just past it. If a
        // chunk ends early, the loop stops before last would be used.
        if (++inChunk == kChunk)
            last = row;
        return true;
    };
    for (bool first = true;; first = false) {
        if (run && run->stopping())
            return true;
        int count = 0;
        inChunk = 0;
        if (!(first ? reader.scanFirst(kChunk, visit, &count) : reader.scanAfter(last, kChunk, visit, &count)))
            return failed();
        // A chunk of fewer than kChunk rows means the range is used up. A refused row also ends
        // the scan.
        if (ended || count < kChunk)
            break;
    }
    return true;
}

} // namespace

std::vector<ExportField> exportFields(const RecordFieldQ &recordFields, const ColumnNameQ &columns,
                                      const vsk::TableDef &def, bool formatted)
{
    std::vector<ExportField> out;
    for (qsizetype r = 0; r < recordFields.count(); ++r) {
        const RECORDFIELDQTYPE &rf = recordFields[r];
        // Group and over entries are never exported, nor fields whose definition is a group.
        if (rf.ISGROUP || rf.ISOVER)
            continue;
        // FIELDNO counts from 1; a number outside the definition's fields is skipped and does not
        // stop the loop.
        const int field = rf.FIELDNO - 1;
        if (field < 0 || field >= int(def.fields.size()) || def.fields[size_t(field)].isGroup)
            continue;
        const COLUMNNAMEQTYPE *column = nullptr;
        // A column belongs to the record field whose 1-based position r + 1 equals COLFIELDNO.
        // Without one, the field is still exported under its FIELDNAME.
        for (const COLUMNNAMEQTYPE &c : columns)
            if (c.COLFIELDNO == r + 1) {
                column = &c;
                break;
            }
        if (column && column->HIDECOL)
            continue;
        ExportField f;
        f.field = field;
        f.name = column ? clipped(column->EXPORTFIELDNAME.str()).toString() : clipped(rf.FIELDNAME.str()).toString();
        f.text = rf.ISSTRINGFIELD != 0 || def.fields[size_t(field)].isText();
        // Only a formatted export with a column that has both FORMATCOL and FORMATFOREXPORT uses
        // the column's picture, and that value is then always treated as text.
        if (formatted && column && column->FORMATCOL && column->FORMATFOREXPORT) {
            f.picture = column->FIELDPICTURE.str().trimmed();
            f.text = true;
        }
        out.push_back(f);
    }
    return out;
}

ExportWriter::ExportWriter(const vsk::TableDef &def, std::vector<ExportField> fields, ExportSink &sink)
    : m_def(def), m_fields(std::move(fields)), m_sink(sink)
{
    // Type and scale are cached for each exported field at the same index as m_fields, so the
    // writers can read m_types[i] and m_scales[i] per row.
    for (const ExportField &f : m_fields) {
        m_types.push_back(def.fields[size_t(f.field)].type);
        m_scales.push_back(def.fields[size_t(f.field)].scale);
    }
}

std::unique_ptr<ExportWriter> ExportWriter::make(ExportFormat format, const vsk::TableDef &def,
                                                 std::vector<ExportField> fields, ExportSink &sink,
                                                 const QString &rootName, const QString &separator, bool header)
{
    switch (format) {
    case ExportFormat::Xml: return std::make_unique<XmlWriter>(def, std::move(fields), sink, rootName);
    case ExportFormat::Json: return std::make_unique<JsonWriter>(def, std::move(fields), sink, rootName);
    // ExportFormat::Csv, and any value not listed, falls through to the CSV writer, the only one
    // that uses separator and header.
    case ExportFormat::Csv: break;
    }
    return std::make_unique<CsvWriter>(def, std::move(fields), sink, separator, header);
}

bool ExportWriter::flush()
{
    return spill(true);
}

bool ExportWriter::spill(bool force)
{
    // Without force, the buffer is held until it reaches m_blockSize bytes; end and flush force
    // out whatever is left.
    if (!force && qint64(m_out.size()) < m_blockSize)
        return true;
    // An empty buffer is never passed to the sink. The buffer is cleared even when the write
    // fails, so a failed block is not sent again.
    const bool ok = m_out.empty() || m_sink.write(m_out.data(), qint64(m_out.size()));
    // The block's memory is kept for the next one.
    m_out.clear();
    return ok;
}

QString ExportWriter::valueText(const ExportField &f, const vsk::BrowseCell &cell) const
{
    const vsk::FieldDef &d = m_def.fields[size_t(f.field)];
    // A picture, when set, takes precedence over the field type; its result is clipped of trailing
    // spaces like a plain string.
    if (!f.picture.isEmpty())
        return clipped(vsk::formatPicture(vsk::cellValue(d, cell), f.picture)).toString();
    switch (d.type) {
    case vsk::FieldType::String: return clipped(cell.s).toString();
    case vsk::FieldType::Decimal: return vsk::Decimal(cell.i, d.scale).toString(d.scale);
    case vsk::FieldType::Real: return QString::number(cell.d, 'g', 15);
    default: return QString::number(cell.i);
    }
}

ExportOutcome runExport(const ExportRequest &request, vsk::WorkerRun *run)
{
    ExportOutcome outcome;
    QSaveFile file(request.fileName);
    // The target name is only opened here. QSaveFile writes elsewhere until it is committed, so
    // cancelWriting on any later failure leaves an existing file with that name as it was.
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.kind = ExportOutcome::CreateFailed;
        outcome.error = file.errorString();
        return outcome;
    }
    SaveFileSink sink(file);
    std::unique_ptr<ExportWriter> writer = ExportWriter::make(request.format, *request.source.def, request.fields, sink,
                                                              request.rootName, request.separator, request.header);
    // The block size comes from the request; ExportWriter's own default, if any, is not shown
    // here.
    writer->setBlockSize(request.blockSize);
    auto writeFailed = [&] {
        outcome.kind = ExportOutcome::WriteFailed;
        outcome.error = file.errorString();
        file.cancelWriting();
        return outcome;
    };
    if (!writer->begin())
        return writeFailed();
    bool writeOk = true;
    QString readError;
    const bool readOk = readRows(request.source, run, [&](const vsk::BrowseRow &row) {
        if (!writer->record(row.cells)) {
            writeOk = false;
            return false;
        }
        // The count goes out now and then: a report costs more than a row.
        if (++outcome.records % 256 == 0 && run)
            run->report(outcome.records);
        return true;
    }, &readError);
    if (run)
        run->report(outcome.records);
    // The checks run in a fixed order: write failure, then read failure, then stop, then the
    // closing write and the commit. A write failure therefore wins over a read error met on the
    // same run.
    if (!writeOk)
        return writeFailed();
    if (!readOk) {
        file.cancelWriting();
        outcome.kind = ExportOutcome::ReadFailed;
        outcome.error = readError;
        return outcome;
    }
    if (run && run->stopping()) {
        file.cancelWriting();
        outcome.kind = ExportOutcome::Stopped;
        return outcome;
    }
    QString why;
    if (!writer->end()) {
        outcome.kind = ExportOutcome::WriteFailed;
        outcome.error = file.errorString();
        file.cancelWriting();
        return outcome;
    }
    // valuesCut is taken before the commit, so a failing commit still reports how many values were
    // cut.
    outcome.valuesCut = writer->valuesCut();
    if (!vsk::commitSaveFile(file, &why)) {
        outcome.kind = ExportOutcome::WriteFailed;
        outcome.error = why;
        return outcome;
    }
    return outcome;
}

QString elapsedText(qint64 milliseconds)
{
    // Negative times are shown as zero. Hours do not wrap, so 3,725,000 ms gives s = 3725 and
    // shows as "01:02:05", and a hundred hours or more takes three digits.
    const qint64 s = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The table browse's export of 1,000,000 readings (KDL06, in R06:TRANNOKEY order) as CSV, XML
// and JSON, each beside hand-written SQLite reading the same rows in one statement and writing
// the same text (checked byte for byte before timing) to a temporary file flushed to disk and
// renamed into place.

#include "datalib/dictionary.h"
#include "ratio.h"
#include "storage/dates.h"
#include "storage/table.h"
#include "support/exportrequests.h"
#include "tablebrowser/export/tableexport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 1000000;
QTemporaryDir *g_dir = nullptr;

QString path(const char *name)
{
    return g_dir->filePath(QString::fromLatin1(name));
}

void writeReadings()
{
    vsk::Connection c;
    Kdl06Record r;
    vsk::Table t(c, KDL06_DEF(), &r);
    t.setName(path("KDL06"));
    if (!t.open() || !c.logout(10, {&t}))
        qFatal("open failed: %s", qPrintable(c.fileErrorText()));
    const int32_t first = vsk::dayNumber(1998, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        // TRANNO runs from 1 upward, the order both exports read the rows in.
        r.TRANNO = i + 1;
        // PLEKNO goes from 1 to 10 and MEETPUNTNO from 1 to 100; each day has 100 readings, so
        // 1,000,000 rows span 10,000 days; WEEKNO cycles from 1 to 73.
        r.PLEKNO = uint16_t(i % 100 / 10 + 1);
        r.MEETPUNTNO = uint16_t(i % 100 + 1);
        r.VESKTIPENO = uint16_t(i % 4); // a zero in a quarter of the rows: left out of XML and JSON
        r.VESKDATUM = first + i / 100;
        r.VESKLESING = vsk::Decimal(i % 997, 1);
        r.WEEKNO = uint16_t(i / 100 % 73 + 1);
        if (!t.add())
            qFatal("add failed");
    }
    // Every row is added first and then committed once.
    if (!c.commit())
        qFatal("commit failed");
}

// Fails unless the export finishes and reports every row.
void ours(ExportFormat format, const QString &file)
{
    const ExportOutcome o = runExport(fixture::readingsExport(format, file, path("KDL06.tps")), nullptr);
    if (o.kind != ExportOutcome::Done || o.records != kRows)
        qFatal("export failed: %s", qPrintable(o.error));
}

// ---- The reference: one statement, the text made by hand.

const char *kNames[] = {"TranNo", "PlekNo", "MeetpuntNo", "VeskTipeNo", "VeskDatum", "VeskLesing", "WeekNo"};
constexpr int kLesing = 5; // the decimal column, 3 digits after the point

// Writes v as an integer, or for the decimal column as v / 1000, a point and the remainder in
// three digits, e.g. -12345 gives "-12.345" and 7 gives "0.007".
void number(std::string &out, sqlite3_int64 v, bool decimal)
{
    char buf[32];
    if (!decimal) {
        // Thirty-two bytes hold any 64-bit value, so to_chars cannot run out of room.
        out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
        return;
    }
    if (v < 0) {
        out += '-';
        v = -v;
    }
    out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v / 1000).ptr - buf));
    out += '.';
    const sqlite3_int64 f = v % 1000;
    out += char('0' + f / 100);
    out += char('0' + f / 10 % 10);
    out += char('0' + f % 10);
}

void reference(ExportFormat format, const QString &file)
{
    sqlite3 *db = bench::openReference(path("KDL06.tps"), true);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT TRANNO, PLEKNO, MEETPUNTNO, VESKTIPENO, VESKDATUM, VESKLESING, WEEKNO FROM KDL06 "
                           "ORDER BY TRANNO",
                           -1, &st, nullptr)
        != SQLITE_OK)
        qFatal("prepare failed");
    const QByteArray name = QFile::encodeName(file);
    // The text goes to a ".part" file first, which takes the final name only once it is complete
    // and on disk.
    const std::string temp = name.toStdString() + ".part";
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f)
        qFatal("create failed");
    std::string out;
    // Reserved just above the spill threshold, so the row that crosses it does not grow the
    // buffer.
    out.reserve(10100000);
    // Writes and empties the buffer once it holds 10,000,000 bytes, or at the end when forced.
    auto spill = [&](bool force) {
        if (!force && out.size() < 10000000)
            return;
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size())
            qFatal("write failed");
        out.clear();
    };
    if (format == ExportFormat::Csv) {
        // The header's names are quoted; the values in the rows below are not.
        for (int c = 0; c < 7; ++c)
            out += (c ? ",\"" : "\"") + std::string(kNames[c]) + '"';
        out += "\r\n";
    } else if (format == ExportFormat::Xml) {
        out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\r\n<KDL06>\r\n";
    } else {
        out += "{\r\n\"KDL06\": {\r\n\"Record\": [\r\n";
    }
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (format == ExportFormat::Csv) {
            for (int c = 0; c < 7; ++c) {
                if (c)
                    out += ',';
                number(out, sqlite3_column_int64(st, c), c == kLesing);
            }
            out += "\r\n";
        } else if (format == ExportFormat::Xml) {
            out += "<Record>\r\n";
            for (int c = 0; c < 7; ++c) {
                const sqlite3_int64 v = sqlite3_column_int64(st, c);
                // A zero in any column writes no element, so the text matches ours byte for byte.
                if (v == 0)
                    continue;
                out += '<';
                out += kNames[c];
                out += '>';
                number(out, v, c == kLesing);
                out += "</";
                out += kNames[c];
                out += ">\r\n";
            }
            out += "</Record>\r\n";
        } else {
            // Records are separated by ",\r\n" before every one but the first; first does the same
            // for the fields within a record.
            if (rows)
                out += ",\r\n";
            out += "{\r\n";
            bool first = true;
            for (int c = 0; c < 7; ++c) {
                const sqlite3_int64 v = sqlite3_column_int64(st, c);
                if (v == 0)
                    continue;
                if (!first)
                    out += ",\r\n";
                first = false;
                out += '"';
                out += kNames[c];
                out += "\": \"";
                number(out, v, c == kLesing);
                out += '"';
            }
            // A record with no nonzero field is written as just "{\r\n}\r\n".
            if (!first)
                out += "\r\n";
            out += "}\r\n";
        }
        ++rows;
        spill(false);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The closing tags follow the last row, after the statement is finished.
    if (format == ExportFormat::Xml)
        out += "</KDL06>\r\n";
    else if (format == ExportFormat::Json)
        out += "]\r\n}\r\n}\r\n";
    spill(true);
    // On disk before it takes the file's name, as the export's save does.
    if (std::fflush(f) != 0 || ::fdatasync(fileno(f)) != 0 || std::fclose(f) != 0
        || std::rename(temp.c_str(), name.constData()) != 0)
        qFatal("close failed");
    if (rows != kRows)
        qFatal("reference read %ld rows", rows);
}

QByteArray contents(const QString &file)
{
    QFile f(file);
    // Returns an empty array if the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    writeReadings();
    std::printf("KDL06: %d readings\n", kRows);

    std::vector<bench::Pair> pairs;
    const std::pair<const char *, ExportFormat> formats[] = {
        {"csv", ExportFormat::Csv}, {"xml", ExportFormat::Xml}, {"json", ExportFormat::Json}};
    for (const auto &[name, format] : formats) {
        const QString mine = path("ours.") + QString::fromLatin1(name);
        const QString theirs = path("reference.") + QString::fromLatin1(name);
        // Each format is exported once by both sides and compared before any timing; the timed
        // runs write over the same two files.
        ours(format, mine);
        reference(format, theirs);
        if (contents(mine) != contents(theirs))
            qFatal("the %s files differ", name);
        // Copied to a plain variable because structured bindings cannot be captured by a lambda
        // before C++20.
        const ExportFormat f = format;
        pairs.push_back({std::string("export-kdl06-") + name, [f, mine] { ours(f, mine); },
                         [f, theirs] { reference(f, theirs); }, 1.5, bench::Pair::Ratio, "1,000,000 rows"});
    }
    return bench::runPairs(argc, argv, pairs);
}

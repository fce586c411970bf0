// The export of a browse's rows: hostile values read back by parsers that are not ours, the
// exact lines of each format, a failing write or a Stop that keeps the old file, and the
// export window from the browse (file first, format by extension, formatted columns).

#include "browse/browseview.h"
#include "classlib/workerrun.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "fixture.h"
#include "storage/dates.h"
#include "storage/table.h"
#include "support/exportrequests.h"
#include "support/files.h"
#include "support/shippedtexts.h"
#include "tablebrowser/export/exportwindow.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>

using namespace fixture;

namespace {

constexpr int kKdl03 = 3, kKdl06 = 6;

// Values that break careless writers; each fits the place name's 25 characters.
const QString kHostile[] = {
    QStringLiteral("He said \"hi\""),
    QStringLiteral("a,b;c\"\""),
    QStringLiteral("one\r\ntwo\nthree\rfour"),
    QStringLiteral("tab\there\x01\x08\x1f" "end"),
    QString::fromUtf8("Ĳssel ñ € \xF0\x9D\x84\x9E 日本"),
    QStringLiteral("<&>'\"/\\ </Record>"),
    QStringLiteral("0"),
    QString(),
};

// What XML 1.0 can carry of a value: the control characters other than tab and line breaks go.
QString xmlCarried(const QString &v)
{
    // Any character at or above 0x20 is kept whole, so only C0 controls other than tab, LF and CR
    // are dropped; for example "tab\there\x01\x08\x1fend" becomes "tab\thereend".
    QString out;
    for (const QChar c : v)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

// A CSV reader of its own, by RFC 4180: quoted fields may hold separators, quotes (doubled)
// and line breaks; a record ends at CR LF outside quotes.
std::vector<QStringList> readCsv(const QByteArray &bytes, const QString &separator)
{
    // The whole file is decoded as UTF-8 before parsing, so the separator and the quote are
    // matched as characters, not bytes.
    const QString text = QString::fromUtf8(bytes);
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    // wasQuoted stops a second opening quote in the same field; after a closing quote, any further
    // characters are appended to the field as they stand.
    bool inQuotes = false, wasQuoted = false;
    qsizetype i = 0;
    auto endField = [&] {
        record << field;
        field.clear();
        wasQuoted = false;
    };
    while (i < text.size()) {
        if (inQuotes) {
            if (text[i] == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    i += 2;
                } else {
                    inQuotes = false;
                    ++i;
                }
            } else {
                field += text[i++];
            }
            continue;
        }
        // A quote opens quoting only at the very start of a field; a quote in the middle of an
        // unquoted field is kept as text.
        if (text[i] == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            inQuotes = wasQuoted = true;
            ++i;
        } else if (text.mid(i, separator.size()) == separator) {
            endField();
            i += separator.size();
        } else if (text.mid(i, 2) == QLatin1String("\r\n")) {
            endField();
            records.push_back(record);
            record.clear();
            i += 2;
        } else {
            field += text[i++];
        }
    }
    EXPECT_FALSE(inQuotes) << "unterminated quote";
    // Every record must end in CR LF, so a final line without one leaves text in field or record
    // and fails here.
    EXPECT_TRUE(record.isEmpty() && field.isEmpty()) << "last line without CR LF";
    return records;
}

// Files in the folder other than the tables and the given ones: temporary leftovers.
QStringList strayFiles(const QString &folder, const QStringList &expected)
{
    QStringList out;
    // QDir::Hidden also lists names that start with a point, so a hidden temporary file beside the
    // target counts as a stray too.
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!f.endsWith(QLatin1String(".tps"), Qt::CaseInsensitive) && !expected.contains(f))
            out << f;
    return out;
}

// A request over KDL03 (places): number, name, mark; in key order.
ExportRequest placesRequest(ExportFormat format, const QString &file)
{
    const vsk::TableDef &def = KDL03_DEF();
    // The last argument is the absolute path of KDL03.tps in the current folder, so the caller
    // must first make the data folder current, as the fixture folders are expected to do.
    ExportRequest r = tableExport(def, QStringLiteral("KDL03"), format, file,
                                  QDir::current().absoluteFilePath(QStringLiteral("KDL03.tps")));
    // Semicolons, not commas, separate the fields, so kHostile's "a,b;c" entry puts a separator
    // inside a quoted value.
    r.separator = QStringLiteral(";");
    // Only the name has its flag set, and in the expected CSV lines only the name is written in
    // quotes; the numbers are bare.
    r.fields = {{def.fieldIndex(QStringLiteral("PLEKNO")), QStringLiteral("PlekNo"), false, {}},
                {def.fieldIndex(QStringLiteral("PLEKBESKRYWING")), QStringLiteral("PlekBeskrywing"), true, {}},
                {def.fieldIndex(QStringLiteral("PLEKMERK")), QStringLiteral("PlekMerk"), false, {}}};
    return r;
}

// A request over KDL06 (readings) of the current folder, every field plain, in key order.
ExportRequest readingsRequest(ExportFormat format, const QString &file)
{
    return readingsExport(format, file, QDir::current().absoluteFilePath(QStringLiteral("KDL06.tps")));
}

// Each test gets a fresh folder with places 1 to 8 named by kHostile in order, plus place 0; that
// makes nine records, all with mark 0.
class HostilePlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Place numbers start at 1, so name(no) can index kHostile[no - 1]; the eighth entry, an
        // empty QString, becomes place 8 with an empty name.
        for (size_t i = 0; i < std::size(kHostile); ++i)
            data.addPlace(quint16(i + 1), kHostile[i]);
        data.addPlace(0, QStringLiteral("zero number"));
        // done() is called after every place is added, before any export reads the folder.
        data.done();
    }
    // The place name by number, as stored (trailing blanks cut).
    static QString name(int no) { return no == 0 ? QStringLiteral("zero number") : kHostile[no - 1]; }
    DataFolder data;
};

// Browses table number `table` of the list, lets `before` set up the open window, then exports
// from it with the export window's own choices and closes the browse.
void exportFromBrowse(TableListState &state, int table, const std::function<void(BrowseWindow *)> &before = {})
{
    // The timer is queued before exportRows, which opens the export window modally; it fires
    // inside that modal loop, where activeModalWidget is the export window.
    browseWith(state, table, [&](BrowseWindow *w) {
        if (before)
            before(w);
        QTimer::singleShot(0, [&] {
            auto *ew = qobject_cast<ExportWindow *>(QApplication::activeModalWidget());
            ASSERT_NE(ew, nullptr);
            // The loop gives the window up to 50 rounds of events to enable its button; if it
            // stays disabled, the click does nothing and the test's own checks must catch that.
            for (int i = 0; i < 50 && !ew->exportButton()->isEnabled(); ++i)
                QCoreApplication::processEvents();
            ew->exportButton()->click();
        });
        w->exportRows();
        // The browse is closed only after exportRows returns, that is, after the export window has
        // shut.
        w->close();
    });
    // kill() runs after browseWith returns and tears down the list state that the browse used.
    state.kill();
}

} // namespace

TEST_F(HostilePlaces, CsvReadsBackEveryValueWithItsQuotesDoubled)
{
    const QString file = data.path() + QStringLiteral("/out.csv");
    const ExportOutcome o = runExport(placesRequest(ExportFormat::Csv, file), nullptr);
    ASSERT_EQ(o.kind, ExportOutcome::Done) << o.error.toStdString();
    // Nine records: the eight kHostile places plus place 0; the header line is not counted.
    EXPECT_EQ(o.records, qint64(std::size(kHostile) + 1));
    EXPECT_EQ(o.valuesCut, 0); // CSV holds every character
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.startsWith("\"PlekNo\";\"PlekBeskrywing\";\"PlekMerk\"\r\n"));
    const std::vector<QStringList> rows = readCsv(bytes, QStringLiteral(";"));
    // One row more than the records, because the header line is the first row.
    ASSERT_EQ(rows.size(), std::size(kHostile) + 2);
    for (size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 3) << r;
        // Rows are matched by number rather than by position, so the check does not depend on the
        // order of the rows.
        const int no = rows[r][0].toInt();
        EXPECT_EQ(rows[r][1], name(no)) << no;
        EXPECT_EQ(rows[r][2], QStringLiteral("0"));
    }
    // The number 0 and the empty text are written to CSV, as 0 and two quotes.
    EXPECT_TRUE(bytes.contains("\r\n0;\"zero number\";0\r\n"));
    // Place 8 holds the empty QString from kHostile.
    EXPECT_TRUE(bytes.contains("\r\n8;\"\";0\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n1;\"He said \"\"hi\"\"\";0\r\n"));
    // Only the target file may be left beside the tables; a temporary file from the write would
    // show up here.
    EXPECT_TRUE(strayFiles(data.path(), {QStringLiteral("out.csv")}).isEmpty());
}

TEST_F(HostilePlaces, XmlIsWellFormedInItsDeclaredEncodingAndLeavesOutZeroAndEmpty)
{
    const QString file = data.path() + QStringLiteral("/out.xml");
    const ExportOutcome o = runExport(placesRequest(ExportFormat::Xml, file), nullptr);
    ASSERT_EQ(o.kind, ExportOutcome::Done);
    // One value lost its control characters, and says so.
    EXPECT_EQ(o.valuesCut, 1);
    const QByteArray bytes = readFile(file);
    // The declaration names ISO-8859-1, so the parser below decodes by it; a writer emitting UTF-8
    // bytes would fail the n-with-tilde check.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\r\n<KDL03>\r\n"));
    // Letters beyond Latin-1 are character references; those within are single bytes.
    EXPECT_TRUE(bytes.contains("&#8364;")) << "euro sign";
    EXPECT_TRUE(bytes.contains("\xF1")) << "n with tilde as one byte";
    EXPECT_TRUE(bytes.contains("<PlekBeskrywing>&lt;&amp;&gt;&apos;&quot;/\\ &lt;/Record&gt;</PlekBeskrywing>"));

    QXmlStreamReader xml(bytes);
    std::map<int, std::map<QString, QString>> records;
    std::map<QString, QString> current;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each Record start clears the fields gathered so far; any other start element except the
        // root is read as one field, with its text.
        if (xml.isStartElement() && xml.name() == QLatin1String("Record")) {
            current.clear();
        } else if (xml.isStartElement() && xml.name() != QLatin1String("KDL03")) {
            const QString n = xml.name().toString();
            current[n] = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("Record")) {
            // A record with no PlekNo element is filed under 0, the place whose number is 0 and so
            // is left out.
            records[current.count(QStringLiteral("PlekNo")) ? current[QStringLiteral("PlekNo")].toInt() : 0] = current;
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    // The map is keyed by number, so two records with the same number would collapse and fail this
    // count.
    ASSERT_EQ(records.size(), std::size(kHostile) + 1);
    for (auto &[no, fields] : records) {
        // The mark is 0 everywhere and so never written; place 0 has no number element.
        EXPECT_EQ(fields.count(QStringLiteral("PlekMerk")), 0u) << no;
        EXPECT_EQ(fields.count(QStringLiteral("PlekNo")), no == 0 ? 0u : 1u);
        // The expected name is the stored one less what XML cannot carry; when nothing is left, as
        // for place 8, the element must be missing.
        const QString expected = xmlCarried(name(no));
        if (expected.isEmpty())
            EXPECT_EQ(fields.count(QStringLiteral("PlekBeskrywing")), 0u) << no;
        else
            EXPECT_EQ(fields[QStringLiteral("PlekBeskrywing")], expected) << no;
    }
}

TEST_F(HostilePlaces, JsonParsesAndEveryControlCharacterIsEscaped)
{
    const QString file = data.path() + QStringLiteral("/out.json");
    ASSERT_EQ(runExport(placesRequest(ExportFormat::Json, file), nullptr).kind, ExportOutcome::Done);
    const QByteArray bytes = readFile(file);
    // Only CR and LF may appear raw, as the layout's line breaks; every other control character in
    // a value must be escaped.
    for (char c = 0; c < 0x20; ++c) {
        if (c != '\r' && c != '\n') {
            EXPECT_FALSE(bytes.contains(c)) << int(c);
        }
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " at " << error.offset;
    // The export nests the records as an object named after the table, holding a Record array.
    const QJsonArray records = doc.object().value(QStringLiteral("KDL03")).toObject().value(QStringLiteral("Record")).toArray();
    ASSERT_EQ(records.size(), qsizetype(std::size(kHostile) + 1));
    for (const QJsonValue &v : records) {
        const QJsonObject o = v.toObject();
        EXPECT_FALSE(o.contains(QStringLiteral("PlekMerk")));
        // Numbers are written as JSON strings, so the value is read with toString; a missing
        // PlekNo gives 0 here.
        const int no = o.value(QStringLiteral("PlekNo")).toString().toInt();
        EXPECT_EQ(o.contains(QStringLiteral("PlekNo")), no != 0);
        // Place 8's empty name is left out, as XML leaves it out.
        if (name(no).isEmpty())
            EXPECT_FALSE(o.contains(QStringLiteral("PlekBeskrywing")));
        else
            EXPECT_EQ(o.value(QStringLiteral("PlekBeskrywing")).toString(), name(no)) << no;
    }
    // Place 0 has no number: its object starts with the name, without a comma before it.
    EXPECT_TRUE(bytes.contains("{\r\n\"PlekBeskrywing\": \"zero number\"\r\n}\r\n,\r\n{\r\n\"PlekNo\": \"1\",\r\n"));
}

TEST(ExportLines, EachFormatsLinesAsTheFilesAreSpecified)
{
    DataFolder data;
    // Two places, one with a quote and one with markup characters, are enough to show each
    // format's escaping in exact bytes.
    data.addPlace(7, QStringLiteral("a\"b"));
    data.addPlace(8, QStringLiteral("<&<"));
    data.done();
    struct Case {
        ExportFormat format;
        bool header;
        const char *expected;
    } cases[] = {
        {ExportFormat::Csv, true, "\"PlekNo\";\"PlekBeskrywing\";\"PlekMerk\"\r\n7;\"a\"\"b\";0\r\n8;\"<&<\";0\r\n"},
        {ExportFormat::Csv, false, "7;\"a\"\"b\";0\r\n8;\"<&<\";0\r\n"},
        {ExportFormat::Xml, true,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\r\n<KDL03>\r\n<Record>\r\n<PlekNo>7</PlekNo>\r\n"
         "<PlekBeskrywing>a&quot;b</PlekBeskrywing>\r\n</Record>\r\n<Record>\r\n<PlekNo>8</PlekNo>\r\n"
         "<PlekBeskrywing>&lt;&amp;&lt;</PlekBeskrywing>\r\n</Record>\r\n</KDL03>\r\n"},
        {ExportFormat::Json, true,
         "{\r\n\"KDL03\": {\r\n\"Record\": [\r\n{\r\n\"PlekNo\": \"7\",\r\n\"PlekBeskrywing\": \"a\\\"b\"\r\n}\r\n,\r\n"
         "{\r\n\"PlekNo\": \"8\",\r\n\"PlekBeskrywing\": \"<&<\"\r\n}\r\n]\r\n}\r\n}\r\n"},
    };
    for (const Case &c : cases) {
        // Every case writes the same file, so each run replaces the previous case's output.
        const QString file = data.path() + QStringLiteral("/lines.out");
        ExportRequest r = placesRequest(c.format, file);
        r.header = c.header;
        ASSERT_EQ(runExport(r, nullptr).kind, ExportOutcome::Done);
        // The CSV cases differ only in the header; the XML and JSON lines have no PlekMerk
        // element, because the mark is 0.
        EXPECT_EQ(readFile(file), QByteArray(c.expected)) << int(c.format) << c.header;
    }
}

TEST(ExportFields, HiddenColumnsGroupsAndFormattedColumns)
{
    const vsk::TableDef &def = KDL06_DEF();
    RecordFieldQ fields;
    ColumnNameQ columns;
    for (int i = 0; i < int(def.fields.size()); ++i) {
        RECORDFIELDQTYPE rf;
        // Field numbers are 1-based in both queues, while ExportField.field is read back below as
        // a 0-based index into def.fields.
        rf.FIELDNO = i + 1;
        rf.FIELDNAME = def.fields[size_t(i)].label;
        fields.add(rf);
        COLUMNNAMEQTYPE c;
        c.COLFIELDNO = i + 1;
        // Two trailing blanks are added so the test can check that exportFields trims them from
        // the names.
        c.EXPORTFIELDNAME = def.fields[size_t(i)].label + QStringLiteral("  ");
        c.FIELDPICTURE = def.fields[size_t(i)].picture;
        // Every date field is marked for formatting; the checks below expect text and a picture
        // only on VESKDATUM.
        c.FORMATCOL = def.fields[size_t(i)].isDate() ? 1 : 0;
        c.FORMATFOREXPORT = c.FORMATCOL;
        // WEEKNO is the one hidden column, so one field fewer comes out.
        c.HIDECOL = def.fields[size_t(i)].name == QLatin1String("WEEKNO") ? 1 : 0;
        columns.add(c);
    }
    const int date = def.fieldIndex(QStringLiteral("VESKDATUM"));
    for (bool formatted : {false, true}) {
        const std::vector<ExportField> out = exportFields(fields, columns, def, formatted);
        ASSERT_EQ(out.size(), def.fields.size() - 1);
        for (const ExportField &f : out) {
            EXPECT_NE(def.fields[size_t(f.field)].name, QStringLiteral("WEEKNO"));
            EXPECT_FALSE(f.name.endsWith(QLatin1Char(' ')));
            // Even a column marked for formatting exports raw text when formatted is false.
            EXPECT_EQ(f.text, formatted && f.field == date) << f.name.toStdString();
            EXPECT_EQ(!f.picture.isEmpty(), formatted && f.field == date);
        }
    }
}

// The file chosen with "..." sets the format by its extension, and "Export header" shows for CSV
// only. A point in a folder's name, or a name that is all extension, is no extension.
TEST(ExportFile, ExtensionChoosesTheFormat)
{
    // The cases repeat "a.json" and mix the letter case of extensions. "a.txt", a bare "json",
    // ".xml" and a folder named "d.xml" all fall back to CSV.
    const std::pair<const char *, ExportFormat> cases[] = {
        {"a.XML", ExportFormat::Xml},     {"a.csv", ExportFormat::Csv},     {"x.y/a.Json", ExportFormat::Json},
        {"a.txt", ExportFormat::Csv},     {"a.json", ExportFormat::Json},   {"json", ExportFormat::Csv},
        {"a.xml", ExportFormat::Xml},     {".xml", ExportFormat::Csv},      {"a.json", ExportFormat::Json},
        {"d.xml/name", ExportFormat::Csv},
    };
    vsk::RecordingMessages ui;
    // The list is built with 3 records, as in the other small window tests.
    TableList setup(3);
    auto &[data, ctx, state] = setup;
    bool ran = false;
    // The timer fires inside state.browse's loop once the browse window is the session's last
    // window.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<BrowseWindow *>(state.session().windows.back().data());
        ASSERT_NE(w, nullptr);
        {
            // The export window is built in its own block, so it is destroyed before the browse
            // window closes.
            ExportWindow ew(w->state(), w);
            // show() is needed for isVisible below; a widget that was never shown reports false
            // even when it is not hidden.
            ew.show();
            auto *select = ew.findChild<QPushButton *>(QStringLiteral("?SELECTFILEBUTTON"));
            ASSERT_NE(select, nullptr);
            for (const auto &[name, format] : cases) {
                const QString file = data.path() + QLatin1Char('/') + QString::fromLatin1(name);
                // The recorded file answer stands in for the file dialog that the "..." button
                // opens.
                ui.answerFile(file);
                QTest::mouseClick(select, Qt::LeftButton);
                EXPECT_EQ(ew.fileEntry()->text(), file);
                EXPECT_TRUE(ew.formatButton(format)->isChecked()) << name;
                EXPECT_EQ(ew.headerBox()->isVisible(), format == ExportFormat::Csv) << name;
            }
            ran = true;
        }
        w->close();
    });
    state.browse(kKdl06);
    state.kill();
    EXPECT_TRUE(ran);
    // Read as milliseconds, 3723999 is 1 hour, 2 minutes and 3.999 seconds; the expected
    // "01:02:03" shows the fraction is dropped, not rounded.
    EXPECT_EQ(elapsedText(3723999), QStringLiteral("01:02:03"));
}

// A file size limit on the process makes a write fail part of the way; the export ends, the
// temporary file goes and the file that was there stays as it was.
TEST(ExportFailure, AFailingWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // The threadsafe style re-runs the test in the child, so the file limit set there never
    // reaches the parent process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FilledFolder data(6000);
    const QString file = data.path() + QStringLiteral("/readings.csv");
    writeFile(file, "the old export\r\n");
    ExportRequest r = readingsRequest(ExportFormat::Csv, file);
    // With 4096-byte blocks and 6000 rows, the data passes the 64 KiB limit well before the last
    // row.
    r.blockSize = 4096;
    auto child = [&] {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error, instead of the signal
        // killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        const ExportOutcome o = runExport(r, nullptr);
        // Ended at the failure, long before the last row, and told as a failed write.
        const ExportMessage m = exportFailureMessage(o, file, QStringLiteral("Kdl06"));
        const bool told = m.caption == QLatin1String("WriteExportBuffer") && m.text.startsWith(QStringLiteral("Error WriteFile|") + file);
        // The exit code sorts the outcome: 0 when the write failed early and the message says so,
        // 9 when only the message is wrong, and 10 plus the kind for any other outcome.
        std::_Exit(o.kind == ExportOutcome::WriteFailed && o.records < 6000 ? (told ? 0 : 9) : 10 + int(o.kind));
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    // These checks run in the parent, after the child has ended.
    EXPECT_EQ(readFile(file), QByteArray("the old export\r\n"));
    EXPECT_TRUE(strayFiles(data.path(), {QStringLiteral("readings.csv")}).isEmpty())
        << strayFiles(data.path(), {QStringLiteral("readings.csv")}).join(QLatin1Char(' ')).toStdString();
}

TEST(ExportFailure, AFileThatCannotBeCreatedWritesNothing)
{
    FilledFolder data;
    // The parent folder does not exist, so the file cannot be created at all.
    const QString file = data.path() + QStringLiteral("/no such folder/out.csv");
    const ExportOutcome o = runExport(readingsRequest(ExportFormat::Csv, file), nullptr);
    EXPECT_EQ(o.kind, ExportOutcome::CreateFailed);
    EXPECT_FALSE(QFile::exists(file));
    const ExportMessage m = exportFailureMessage(o, file, QStringLiteral("Kdl06"));
    EXPECT_EQ(m.caption, QStringLiteral("Error Creating"));
    // The message text starts with the file name followed by '|'.
    EXPECT_TRUE(m.text.startsWith(file + QLatin1Char('|'))) << m.text.toStdString();
}

TEST(ExportStop, StopEndsTheRunAndKeepsTheOldFile)
{
    // 10000 rows make sure that progress is reported before the export could finish.
    FilledFolder data(10000);
    const QString file = data.path() + QStringLiteral("/readings.json");
    writeFile(file, "{}");
    vsk::WorkerRun run;
    // Stopped at the first report, on the worker itself: the run ends at its next chunk.
    QObject::connect(&run, &vsk::WorkerRun::progress, &run, [&] { run.stop(); }, Qt::DirectConnection);
    ExportOutcome outcome;
    const ExportRequest r = readingsRequest(ExportFormat::Json, file);
    // The job returns true only for Done, so a stopped run makes exec() return false.
    ASSERT_TRUE(run.start([&](vsk::WorkerRun &w) {
        outcome = runExport(r, &w);
        return outcome.kind == ExportOutcome::Done;
    }));
    EXPECT_FALSE(run.exec());
    EXPECT_EQ(outcome.kind, ExportOutcome::Stopped);
    EXPECT_LT(outcome.records, 10000);
    EXPECT_EQ(readFile(file), QByteArray("{}"));
    EXPECT_TRUE(strayFiles(data.path(), {QStringLiteral("readings.json")}).isEmpty());
}

TEST(ExportWindowTest, FromTheBrowseFileFirstThenFormattedColumnsAndTheCount)
{
    vsk::RecordingMessages ui;
    // 300 readings in the list, matched by the record count in the closing message.
    TableList setup(300);
    auto &[data, ctx, state] = setup;
    // The .txt extension is no format of its own, so the window should choose CSV.
    const QString file = data.path() + QStringLiteral("/readings.txt");
    ui.answerFile(file);
    bool formattedEnabled = false, headerShown = false, csvChosen = false, exportEnabled = false, tagCancelled = false;
    QString proposed;
    QTimer::singleShot(0, [&] {
        auto &windows = state.session().windows;
        auto *w = qobject_cast<BrowseWindow *>(windows.back().data());
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->button(QStringLiteral("?EXPORTBUTTON"))->isEnabled());
        // The week number column is hidden; the date column is formatted on export.
        ColumnNameQ &columns = w->state().columns();
        int dateColumn = -1;
        for (qsizetype i = 0; i < columns.count(); ++i) {
            // The columns are edited in place before the export window opens, so the window reads
            // the hidden and formatted flags from this state.
            if (columns[i].RECORDFIELDNAME.str().compare(QLatin1String("WeekNo"), Qt::CaseInsensitive) == 0)
                columns[i].HIDECOL = 1;
            if (columns[i].RECORDFIELDNAME.str().compare(QLatin1String("VeskDatum"), Qt::CaseInsensitive) == 0)
                dateColumn = int(i);
        }
        ASSERT_GE(dateColumn, 0);
        ASSERT_TRUE(columns[dateColumn].FORMATCOL);
        // This timer is queued from inside the browse's timer and fires inside the export window's
        // modal loop; dateColumn is captured by value.
        QTimer::singleShot(0, [&, dateColumn] {
            auto *ew = qobject_cast<ExportWindow *>(QApplication::activeModalWidget());
            ASSERT_NE(ew, nullptr);
            for (int i = 0; i < 50 && !ew->exportButton()->isEnabled(); ++i)
                QCoreApplication::processEvents();
            exportEnabled = ew->exportButton()->isEnabled();
            csvChosen = ew->formatButton(ExportFormat::Csv)->isChecked();
            headerShown = !ew->headerBox()->isHidden();
            formattedEnabled = ew->formattedButton()->isEnabled();
            // A cancelled column choice goes back to Raw.
            QTimer::singleShot(0, [&] {
                if (QWidget *tag = QApplication::activeModalWidget(); tag && tag != ew)
                    qobject_cast<QDialog *>(tag)->reject();
            });
            ew->formattedButton()->click();
            // The click returns once the rejected choice has closed, so the state read here is the
            // state after the cancel.
            tagCancelled = ew->rawButton()->isChecked() && ew->tagButton()->isHidden();
            // FORMATFOREXPORT is set directly and the formatted button is checked without a click,
            // so no column choice opens this time.
            w->state().columns()[dateColumn].FORMATFOREXPORT = 1;
            ew->formattedButton()->setChecked(true);
            ew->exportButton()->click();
        });
        w->exportRows();
        // The first file request's proposed name is the one the export offered before the recorded
        // answer took its place.
        proposed = ui.fileRequests.empty() ? QString() : ui.fileRequests.front().fileName;
        w->close();
    });
    state.browse(kKdl06);
    state.kill();
    EXPECT_EQ(proposed, QStringLiteral("KDL06")) << "the settings file's base name, without an extension";
    EXPECT_TRUE(exportEnabled);
    EXPECT_TRUE(csvChosen);
    EXPECT_TRUE(headerShown);
    EXPECT_TRUE(formattedEnabled);
    EXPECT_TRUE(tagCancelled);
    ASSERT_FALSE(ui.shown.empty());
    const vsk::MessageRequest &done = ui.shown.back();
    EXPECT_EQ(done.caption, QStringLiteral("Export completed"));
    // The duration is only checked up to the minutes, since the export takes under a minute.
    EXPECT_TRUE(done.text.contains(QStringLiteral("||Number of records exported: 300||Time taken: 00:00:")))
        << done.text.toStdString();
    // The window's CSV uses a comma, unlike the semicolon set by placesRequest.
    const std::vector<QStringList> rows = readCsv(readFile(file), QStringLiteral(","));
    // 301 rows: the header and the 300 readings.
    ASSERT_EQ(rows.size(), 301u);
    EXPECT_FALSE(rows[0].contains(QStringLiteral("WeekNo"), Qt::CaseInsensitive));
    const int date = int(rows[0].indexOf(QRegularExpression(QStringLiteral("VeskDatum"), QRegularExpression::CaseInsensitiveOption)));
    ASSERT_GE(date, 0);
    // A slash in the first date shows the column was written formatted, not raw.
    EXPECT_TRUE(rows[1][date].contains(QLatin1Char('/'))) << rows[1][date].toStdString();
}

// A file in a folder that does not exist: the window tells it with the file's name under
// "Error Creating" and writes nothing.
TEST(ExportWindowTest, AFileThatCannotBeCreatedIsToldByName)
{
    vsk::RecordingMessages ui;
    TableList setup(5);
    auto &[data, ctx, state] = setup;
    // The missing folder makes creation fail through the window path, as in
    // AFileThatCannotBeCreatedWritesNothing.
    const QString file = data.path() + QStringLiteral("/no such folder/readings.csv");
    ui.answerFile(file);
    exportFromBrowse(state, kKdl06);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().caption, QStringLiteral("Error Creating"));
    EXPECT_TRUE(ui.shown.back().text.startsWith(file + QLatin1Char('|'))) << ui.shown.back().text.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ExportWindowTest, ShippedTextsMatchTheWindow)
{
    langsource::Source source;
    // The texts are read from the shipped language file into source.
    fixture::readShippedTexts(source, false);
    vsk::RecordingMessages ui;
    TableList setup(3);
    auto &[data, ctx, state] = setup;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<BrowseWindow *>(state.session().windows.back().data());
        ASSERT_NE(w, nullptr);
        {
            ExportWindow ew(w->state(), w);
            const langsource::Structure *s =
                source.find(QStringLiteral("KDL01"), QStringLiteral("ExportFile"), QStringLiteral("ExportWindow"));
            ASSERT_NE(s, nullptr);
            // The window's controls are read back as rows up to the highest control number, to be
            // set against the shipped structure.
            const auto rows = readControlRows(ew.controls(), ew.controls().lastNumber());
            const auto shipped = langsource::structureRows(*s, 0);
            ASSERT_EQ(rows.size(), shipped.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].type, shipped[i].type) << i;
                EXPECT_EQ(rows[i].text, shipped[i].text) << i;
            }
            // Set 1 of the shipped structure must differ in the first row's text, so set 0 is not
            // simply copied for every set.
            EXPECT_NE(langsource::structureRows(*s, 1)[0].text, rows[0].text);
        }
        w->close();
    });
    state.browse(kKdl06);
    state.kill();
}

TEST(ExportWindowTest, AFilteredBrowseExportsTheRowsItShows)
{
    vsk::RecordingMessages ui;
    TableList setup(300);
    auto &[data, ctx, state] = setup;
    // A file deep enough for a path of more than 512 characters: the entry keeps it whole.
    const QString folder = data.path() + QLatin1Char('/') + QString(200, QLatin1Char('d')) + QLatin1Char('/') +
                           QString(200, QLatin1Char('e')) + QLatin1Char('/') + QString(150, QLatin1Char('f'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/filtered.json");
    // More than 512 characters, so a fixed-size path buffer would cut the name.
    ASSERT_GT(file.size(), 512);
    ui.answerFile(file);
    exportFromBrowse(state, kKdl06, [](BrowseWindow *w) {
        // An empty return from setFilterText means the filter was accepted.
        ASSERT_TRUE(w->state().view().setFilterText(QStringLiteral("R06:PlekNo = 3")).isEmpty());
        ASSERT_NE(w->state().view().builder(), nullptr);
        // Waiting for the builder and then handling events lets the filtered view settle before
        // the export reads its rows.
        w->state().view().builder()->wait();
        QCoreApplication::processEvents();
    });
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(file), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // The root is the browse's table label.
    const QJsonArray records = doc.object().value(QStringLiteral("Kdl06")).toObject().value(QStringLiteral("Record")).toArray();
    // Readings i with i % 10 == 2 lie on place 3: 30 of the 300, in number order.
    ASSERT_EQ(records.size(), 30);
    int previous = 0;
    for (const QJsonValue &v : records) {
        const QJsonObject o = v.toObject();
        // Keys are compared without regard to case, so the check does not depend on the case of
        // the labels.
        auto field = [&](const char *name) {
            for (const QString &k : o.keys())
                if (k.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return o.value(k).toString();
            return QString();
        };
        EXPECT_EQ(field("PlekNo"), QStringLiteral("3"));
        const int no = field("TranNo").toInt();
        // TranNo must strictly increase, so the filtered rows keep number order and none is
        // repeated.
        EXPECT_GT(no, previous);
        previous = no;
    }
}

TEST(ExportWindowTest, TheClosingMessageCountsTheValuesThatLostControlCharacters)
{
    struct Case {
        int language;
        QString format; // the file's extension
        QString said;   // what the closing message adds; empty: nothing
    };
    // Places 1 and 3 hold control characters, so XML reports 2; the JSON case expects no extra
    // line.
    const Case cases[] = {
        {1, QStringLiteral("xml"), QStringLiteral("||Values written without control characters that XML cannot hold: 2")},
        {2, QStringLiteral("xml"), QString::fromUtf8("||Waardes geskryf sonder beheerkarakters wat XML nie kan bevat nie: 2")},
        {1, QStringLiteral("json"), QString()},
    };
    // The shipped language file, for the Afrikaans text.
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    QTemporaryDir folder;
    // startAfrikaans loads the shipped texts into the language machinery, so language 2 can give
    // the Afrikaans message.
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format.toStdString() + " " + std::to_string(c.language));
        // STELTAAL selects the language for the texts, while GLO_LANGUAGENO, saved and restored
        // around the export, carries the same number.
        PROTAALCLASS::STELTAAL(int16_t(c.language));
        DataFolder data;
        // BEL and ESC both fall below 0x20 and are not tab or line breaks, so XML drops them;
        // "plain" keeps everything.
        data.addPlace(1, QStringLiteral("bell\x07here"));
        data.addPlace(2, QStringLiteral("plain"));
        data.addPlace(3, QStringLiteral("esc\x1b[0m"));
        data.done();
        const int language = GLO_LANGUAGENO;
        GLO_LANGUAGENO = c.language;
        ThreadContext ctx;
        vsk::RecordingMessages ui;
        TableListState state(ctx);
        state.init();
        const QString file = data.path() + QStringLiteral("/places.") + c.format;
        ui.answerFile(file);
        exportFromBrowse(state, kKdl03);
        GLO_LANGUAGENO = language;
        ASSERT_FALSE(ui.shown.empty());
        const QString text = ui.shown.back().text;
        // The "3" is the count of exported records, which appears in every language.
        EXPECT_TRUE(text.contains(QStringLiteral("3"))) << text.toStdString();
        if (c.said.isEmpty())
            EXPECT_FALSE(text.contains(QStringLiteral("XML"))) << text.toStdString();
        else
            EXPECT_TRUE(text.endsWith(c.said)) << text.toStdString();
    }
    // KILL ends the language state that startAfrikaans set up, after every case has run.
    PROTAALCLASS::KILL();
}

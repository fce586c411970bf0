// The queue utilities: CSV splitting, plain-line, CSV and XML files, copies between queues and tables.

#include "datalib/proqclass.h"
#include "datalib/queueviewer.h"
#include "fixtures.h"
#include "storage/errors.h"
#include "storage/table.h"

using namespace vsk;

namespace {

// Column texts in queue order, for comparing with a whole list at once.
QStringList columnsOf(const Queue<CsvColumnRow> &q)
{
    QStringList out;
    for (const CsvColumnRow &r : q)
        out << r.COLUMN.str();
    return out;
}

QStringList linesOf(const Queue<LineRow> &q)
{
    QStringList out;
    for (const LineRow &r : q)
        out << r.LINE.str();
    return out;
}

struct SplitCase {
    const char *name;
    QString line;
    QStringList columns;
    // An empty message means the split must show nothing.
    QString message; // empty: none
};

TEST(ExtractColumns, TableOfCases)
{
    const SplitCase cases[] = {
        {"quoted comma and empty column", QStringLiteral("1,\"Smith, John\",,x"),
         {QStringLiteral("1"), QStringLiteral("Smith, John"), QString(), QStringLiteral("x")}, {}},
        {"trailing separator", QStringLiteral("a,b,"), {QStringLiteral("a"), QStringLiteral("b")}, {}},
        {"trailing blanks ignored", QStringLiteral("a,b   "), {QStringLiteral("a"), QStringLiteral("b")}, {}},
        {"leading separator", QStringLiteral(",a"), {QString(), QStringLiteral("a")}, {}},
        {"doubled quotes undone", QStringLiteral("a,\"say \"\"hi\"\", ok\",c"),
         {QStringLiteral("a"), QStringLiteral("say \"hi\", ok"), QStringLiteral("c")}, {}},
        {"pair of quotes is empty", QStringLiteral("\"\",x"), {QString(), QStringLiteral("x")}, {}},
        {"empty line", QString(), {}, {}},
        {"odd quotes are reported and still split", QStringLiteral("\"a\",\"b,c"),
         {QStringLiteral("a"), QStringLiteral("\"b"), QStringLiteral("c")},
         QStringLiteral("Un-even number of \" in record: 3|\"a\",\"b,c")},
    };
    for (const SplitCase &c : cases) {
        RecordingMessages messages;
        PROQCLASS q;
        Queue<CsvColumnRow> columns;
        // A row left in the queue beforehand; no expected list contains it, so the split must
        // empty the queue before filling it.
        columns.rec.COLUMN = QStringLiteral("left over");
        columns.add();
        q.EXTRACTCOLUMNS(c.line, columns);
        EXPECT_EQ(columnsOf(columns), c.columns) << c.name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.shown.empty()) << c.name;
        } else {
            ASSERT_EQ(messages.shown.size(), 1u) << c.name;
            EXPECT_EQ(messages.shown[0].text, c.message) << c.name;
            // The caption is the line's first 30 characters followed by "..".
            EXPECT_EQ(messages.shown[0].caption, c.line.left(30) + QStringLiteral("..")) << c.name;
        }
    }

    // One pair of surrounding quotes is removed after trailing blanks, doubled quotes inside are
    // undone, and a lone or unmatched quote is left as it is.
    struct Quotes {
        QString in;
        QString out;
    } quotes[] = {
        {QStringLiteral("\"abc\""), QStringLiteral("abc")},   {QStringLiteral("\""), QStringLiteral("\"")},
        {QStringLiteral("\"\""), QString()},                  {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("\"a\"\"b\""), QStringLiteral("a\"b")}, {QStringLiteral("\"abc\"  "), QStringLiteral("abc")},
        {QStringLiteral("\"abc"), QStringLiteral("\"abc")},
    };
    for (const Quotes &c : quotes) {
        QString t = c.in;
        PROQCLASS::REMOVEQUOTES(t);
        EXPECT_EQ(t, c.out) << c.in.toStdString();
    }
}

TEST(ExtractColumns, TooManyCommasStopTheScan)
{
    RecordingMessages messages;
    PROQCLASS q;
    Queue<CsvColumnRow> columns;
    q.EXTRACTCOLUMNS(QStringLiteral(",").repeated(300) + QStringLiteral("end"), columns);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Max number of commas: 256"));
    // 256 separators; the rest of the line is the last column.
    EXPECT_EQ(columns.count(), 257);
    // Columns 0 to 255 are empty; the last holds the 300 - 256 = 44 commas left over plus "end".
    EXPECT_EQ(columns[256].COLUMN.str(), QStringLiteral(",").repeated(44) + QStringLiteral("end"));
}

TEST(LegalizeFileName, ForbiddenCharactersBecomeUnderscores)
{
    QString name = QStringLiteral("a/b\\c:d*e?f\"g<h>i|j 42   ");
    PROQCLASS::LEGALIZEFILENAME(name);
    // Each forbidden character becomes "_", blanks inside stay and trailing blanks are trimmed.
    EXPECT_EQ(name, QStringLiteral("a_b_c_d_e_f_g_h_i_j 42"));
}

using PlainLines = TempFolder;

TEST_F(PlainLines, LineEndSplitAcrossPiecesAtEveryPieceSize)
{
    // Line ends are CR LF, one line is empty and the last line has no line end.
    writeFile(path("lines.txt"), "one\r\ntwo\r\n\r\nthree");
    // Piece sizes of 1 to 20 make the CR and LF fall into different reads at some sizes; each size
    // must give the same four lines.
    for (int piece = 1; piece <= 20; ++piece) {
        PROQCLASS q;
        q.MAXBUFSIZE = piece;
        Queue<LineRow> lines;
        ASSERT_EQ(q.IMPORTFROMASC(path("lines.txt"), lines, 1), 1) << piece;
        EXPECT_EQ(linesOf(lines), (QStringList{"one", "two", "", "three"})) << "piece size " << piece;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PlainLines, LineEndsMissingFileAndExportBack)
{
    PROQCLASS q;
    Queue<LineRow> lines;
    writeFile(path("bars.txt"), "alpha|beta|gamma");
    // This file pairs the third argument 6 with "|" between lines; the LF file below pairs it with
    // 4.
    ASSERT_EQ(q.IMPORTFROMASC(path("bars.txt"), lines, 6), 1);
    EXPECT_EQ(linesOf(lines), (QStringList{"alpha", "beta", "gamma"}));
    writeFile(path("lf.txt"), "x\ny\n");
    ASSERT_EQ(q.IMPORTFROMASC(path("lf.txt"), lines, 4), 1);
    // The second import leaves only x and y, so importing replaces the queue's rows, and the final
    // LF adds no empty row.
    EXPECT_EQ(linesOf(lines), (QStringList{"x", "y"}));

    // A missing file is no error and leaves the queue as it was.
    ASSERT_EQ(q.IMPORTFROMASC(path("none.txt"), lines, 1), 1);
    EXPECT_EQ(lines.count(), 2);

    // With 1 trailing blanks are cut; with 0 each line is the whole 100-character field, "x" plus
    // 99 spaces.
    ASSERT_EQ(q.EXPORTTOASC(lines, path("out.txt"), 1), 1);
    EXPECT_EQ(readAll(path("out.txt")), QByteArray("x\r\ny\r\n"));
    ASSERT_EQ(q.EXPORTTOASC(lines, path("full.txt"), 0), 1);
    EXPECT_EQ(readAll(path("full.txt")), QByteArray("x") + QByteArray(99, ' ') + "\r\n" + "y" + QByteArray(99, ' ') + "\r\n");

    // A file that cannot be written is reported and the old one stays.
    ASSERT_EQ(q.EXPORTTOASC(lines, path("nofolder/out.txt"), 1), 0);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Error Open"));
}

using CsvFiles = TempFolder;

TEST_F(CsvFiles, RoundTripKeepsQuotesCommasAndNumbers)
{
    PROQCLASS q;
    Queue<PersonRow> people;
    addPerson(people, 1, QStringLiteral("Smith, John"), QStringLiteral("He said \"hi\""));
    addPerson(people, 22, QStringLiteral("\""), QString());
    addPerson(people, 333, QStringLiteral("Ann"), QStringLiteral("x,\"y\",z"));
    // The file gets the title line, a header of quoted lower-case field names, numbers unquoted,
    // and texts quoted with inner quotes doubled.
    ASSERT_EQ(q.EXPORTTOCSV(people, QStringLiteral("People"), path("p.csv"), 1), 1);
    EXPECT_EQ(readAll(path("p.csv")), QByteArray("People\r\n"
                                                 "\"no\",\"name\",\"note\"\r\n"
                                                 "1,\"Smith, John\",\"He said \"\"hi\"\"\"\r\n"
                                                 "22,\"\"\"\",\"\"\r\n"
                                                 "333,\"Ann\",\"x,\"\"y\"\",z\"\r\n"));
    Queue<PersonRow> back;
    // The third argument drops rows from the queue's front after reading: the title and header
    // lines are read as 5 rows and dropping 2 leaves 3.
    ASSERT_EQ(q.IMPORTFROMCSV(path("p.csv"), back, 2, 0), 1);
    ASSERT_EQ(back.count(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].NO, people[i].NO);
        EXPECT_EQ(back[i].NAME.str(), people[i].NAME.str());
        EXPECT_EQ(back[i].NOTE.str(), people[i].NOTE.str());
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CsvFiles, MixedColumnIsQuotedEverywhereAndDropRowsComeFromTheFront)
{
    PROQCLASS q;
    Queue<PersonRow> people;
    // A name that looks like a number is still quoted, because its column also holds words.
    addPerson(people, 1, QStringLiteral("12"), QString());
    addPerson(people, 2, QStringLiteral("word"), QString());
    // With an empty title and 0, the file has neither a title line nor a header.
    ASSERT_EQ(q.EXPORTTOCSV(people, QString(), path("m.csv"), 0), 1);
    EXPECT_EQ(readAll(path("m.csv")), QByteArray("1,\"12\",\"\"\r\n2,\"word\",\"\"\r\n"));

    // The last line needs no line end; an empty line gives an empty row; with append the
    // dropped rows are the queue's first rows, whatever their origin.
    writeFile(path("in.csv"), "7,\"x\"\r\n\r\n8,y");
    Queue<PersonRow> rows;
    addPerson(rows, 99, QStringLiteral("old"), QString());
    // Appending adds 7, an empty row and 8 after the existing 99, 4 rows in all; dropping 1 from
    // the front removes 99 and leaves 3.
    ASSERT_EQ(q.IMPORTFROMCSV(path("in.csv"), rows, 1, 1), 1);
    ASSERT_EQ(rows.count(), 3);
    EXPECT_EQ(rows[0].NO, 7);
    EXPECT_EQ(rows[1].NO, 0);
    EXPECT_EQ(rows[1].NAME.str(), QString());
    EXPECT_EQ(rows[2].NAME.str(), QStringLiteral("y"));
    // A missing file still drops rows.
    ASSERT_EQ(q.IMPORTFROMCSV(path("none.csv"), rows, 1, 1), 1);
    // Nothing is read, yet one more row goes from the front: 3 becomes 2.
    EXPECT_EQ(rows.count(), 2);
}

// A row with a group over two fields, declared by hand.
struct GroupedRecord {
    Str<10> CODE;
    int32_t AMOUNT = 0;
    Str<200> TEXT;
};

// Built once on first use; the group comes first and the three fields are bound to the struct's
// members by member pointers.
const TableDef &groupedDef()
{
    static const TableDef def = [] {
        using RecordType = GroupedRecord;
        TableDef d;
        d.label = QStringLiteral("GroupedRecord");
        d.prefix = QStringLiteral("GR");
        d.fields.push_back(makeGroup("KEYPART", "KeyPart"));
        d.fields.push_back(makeField<RecordType, Str<10>, &RecordType::CODE>("CODE", "Code", "@s10", ""));
        d.fields.push_back(makeField<RecordType, int32_t, &RecordType::AMOUNT>("AMOUNT", "Amount", "@n6", ""));
        d.fields.push_back(makeField<RecordType, Str<200>, &RecordType::TEXT>("TEXT", "Text", "@s200", ""));
        return d;
    }();
    return def;
}

using XmlFiles = TempFolder;

TEST_F(XmlFiles, RoundTripEscapesEveryCharacterAndStaysInItsEncoding)
{
    PROQCLASS q;
    // GroupedRecord has no VSK_QUEUE declaration, so the queue is given its definition directly.
    Queue<GroupedRecord> rows(groupedDef());
    // Covers the five XML special characters, CR LF and a lone LF, text that already looks
    // escaped, a character outside ISO-8859-1 and one inside it.
    const QString tricky = QStringLiteral("a & b < c > d \"e\" 'f'\r\nline two\nliteral &lt; and &amp;amp; \u20AC \u00EB");
    rows.rec.CODE = QStringLiteral("<&>");
    rows.rec.AMOUNT = -5;
    rows.rec.TEXT = tricky;
    rows.add();
    rows.rec = GroupedRecord();
    rows.rec.CODE = QStringLiteral("second"); // empty text and zero amount
    rows.add();
    // "Row" names each row's element; the other form below uses the default.
    ASSERT_EQ(q.EXPORTTOXML(rows, QStringLiteral("Root"), path("q.xml"), QStringLiteral("Row")), 1);

    const QByteArray bytes = readAll(path("q.xml"));
    // Splitting on LF leaves each line's CR at its end.
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_EQ(lines[0], QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r"));
    EXPECT_EQ(lines[1], QByteArray("<Root>\r"));
    EXPECT_EQ(lines[2], QByteArray("<Row>\r"));
    // The group holds no value of its own and is not written; its members are.
    EXPECT_FALSE(bytes.contains("keypart"));
    // Fields are written in definition order as lower-case elements, one per line: code, amount,
    // then text.
    EXPECT_EQ(lines[3], QByteArray("<code>&lt;&amp;&gt;</code>\r"));
    // CR and LF inside a value become character references, so they cannot break the file's own
    // lines.
    EXPECT_TRUE(lines[5].startsWith("<text>a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;&#13;&#10;line two&#10;"));
    // ISO-8859-1 as declared: ë is one byte, the euro sign a character reference.
    EXPECT_TRUE(lines[5].contains("&#8364; \xEB</text>"));
    // Every LF in the file belongs to a CR LF pair.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));

    // An ASSERT failure here returns from the lambda only, not from the test.
    auto same = [&](Queue<GroupedRecord> &back, const char *form) {
        ASSERT_EQ(back.count(), 2) << form;
        EXPECT_EQ(back[0].CODE.str(), QStringLiteral("<&>")) << form;
        EXPECT_EQ(back[0].AMOUNT, -5) << form;
        EXPECT_EQ(back[0].TEXT.str(), tricky) << form;
        EXPECT_EQ(back[1].CODE.str(), QStringLiteral("second")) << form;
        EXPECT_EQ(back[1].TEXT.str(), QString()) << form;
    };
    Queue<GroupedRecord> first(groupedDef());
    ASSERT_EQ(q.IMPORTFROMXML(path("q.xml"), first, QStringLiteral("Root"), QStringLiteral("Row"), 0), 1);
    same(first, "named rows");
    // The second form reads rows named "Entry", the export's default.
    ASSERT_EQ(q.EXPORTTOXML(rows, QStringLiteral("Root"), path("e.xml")), 1);
    Queue<GroupedRecord> second(groupedDef());
    ASSERT_EQ(q.IMPORTFROMXML(path("e.xml"), second, QStringLiteral("Root"), 0), 1);
    same(second, "Entry rows");
    EXPECT_TRUE(messages.shown.empty());
}

TEST(XmlText, DecodingIsOnePassFromTheLeft)
{
    // Samples include escaped-looking text, control characters and a character beyond the 16-bit
    // range.
    const QString samples[] = {QStringLiteral("&lt;"), QStringLiteral("<<&"), QStringLiteral("&amp;lt;&#10;"),
                               QStringLiteral("a\tb\x01"), QStringLiteral("\U0001F600 smile")};
    for (const QString &s : samples)
        EXPECT_EQ(xmlUnescape(xmlEscape(s)), s) << s.toStdString();
    EXPECT_EQ(xmlEscape(QStringLiteral("<<")), QStringLiteral("&lt;&lt;"));
    EXPECT_EQ(xmlEscape(QStringLiteral("<&")), QStringLiteral("&lt;&amp;"));
    // Decoding is one pass from the left, so "&amp;lt;" becomes "&lt;", not "<".
    EXPECT_EQ(xmlUnescape(QStringLiteral("&amp;lt;")), QStringLiteral("&lt;"));
    // A bare "&" and an unknown entity stay as they are; a hex character reference is decoded.
    EXPECT_EQ(xmlUnescape(QStringLiteral("& &unknown; &#x41;")), QStringLiteral("& &unknown; A"));
}

struct XmlErrorCase {
    const char *name;
    QByteArray file;
    int result;
    int rows;
    QString caption; // of the one message
};

TEST_F(XmlFiles, ImporterErrors)
{
    // Each file starts with a declaration and an open Root; a row is one Entry holding no = 1.
    const QByteArray head = "<?xml version=\"1.0\"?>\r\n<Root>\r\n";
    const QByteArray row = "<Entry>\r\n<no>1</no>\r\n</Entry>\r\n";
    const XmlErrorCase cases[] = {
        {"blank line stops after the rows so far", head + row + "\r\n" + row, 1, 1, QStringLiteral("Illegal")},
        {"field outside a row", head + "<no>3</no>\r\n", 0, 0, QStringLiteral("Err 5")},
        {"second root", head + row + "<Root>\r\n", 0, 1, QStringLiteral("Err 1")},
        {"row closed outside a row", head + "</Entry>\r\n", 0, 0, QStringLiteral("Err 4")},
        {"root closed outside the root", "</Root>\r\n", 0, 0, QStringLiteral("Err 2")},
        {"row outside the root", "<Entry>\r\n", 0, 0, QStringLiteral("Err 3")},
        {"unclosed root is accepted", head + row, 1, 1, QString()},
    };
    for (const XmlErrorCase &c : cases) {
        // Each case records into its own recorder, so the one-message check cannot see earlier
        // cases' messages.
        RecordingMessages local;
        writeFile(path("e.xml"), c.file);
        PROQCLASS q;
        Queue<PersonRow> people;
        EXPECT_EQ(q.IMPORTFROMXML(path("e.xml"), people, QStringLiteral("Root"), QStringLiteral("Entry"), 0), c.result)
            << c.name;
        EXPECT_EQ(people.count(), c.rows) << c.name;
        if (c.caption.isEmpty()) {
            EXPECT_TRUE(local.shown.empty()) << c.name;
        } else {
            ASSERT_EQ(local.shown.size(), 1u) << c.name;
            EXPECT_EQ(local.shown[0].caption, c.caption) << c.name;
        }
    }
}

// ---- copies between queues and tables ------------------------------------------------------

#define ITEM_FIELDS(F)                          \
    F(ID, int32_t, "Id", "@n6", "")             \
    F(NAME, vsk::Str<20>, "Name", "@s20", "")
struct ItemRecord {
    ITEM_FIELDS(VSK_MEMBER)
};
// A queue whose rows begin with the table's record and carry one more field.
#define ITEMQ_FIELDS(F) ITEM_FIELDS(F) F(EXTRA, vsk::Str<5>, "Extra", "@s5", "")
VSK_QUEUE(ItemRow, "ITM", ITEMQ_FIELDS)

TableDef makeItemDef(bool otherLayout)
{
    using RecordType = ItemRecord;
    // With otherLayout the definition gets a second key, which gives the older file used in the
    // layout test.
    TableDef def;
    def.label = QStringLiteral("ITEMS");
    def.prefix = QStringLiteral("ITM");
    // The field macro expands here, in the scope where RecordType names ItemRecord.
    ITEM_FIELDS(VSK_FIELDDEF)
    addKey(def, "IDKEY", "ITM:IdKey", KEY_PRIMARY, "ID");
    if (otherLayout)
        addKey(def, "NAMEKEY", "ITM:NameKey", KEY_DUP | KEY_NOCASE, "NAME");
    return def;
}

const TableDef &itemDef()
{
    static const TableDef def = makeItemDef(false);
    return def;
}

void addItem(Queue<ItemRow> &q, int id, const QString &name)
{
    // Resetting rec keeps EXTRA empty and no field carried over from the previous row.
    q.rec = ItemRow();
    q.rec.ID = id;
    q.rec.NAME = name;
    q.add();
}

QStringList tableRows(Table &t, ItemRecord &r)
{
    QStringList out;
    // Opens only a closed table and closes only what it opened, so the caller's open state stays
    // as it was.
    const bool opened = !t.isOpen() && t.open();
    t.set(0);
    while (t.next())
        out << QStringLiteral("%1 %2").arg(r.ID).arg(r.NAME.str());
    if (opened)
        t.close();
    return out;
}

using TableCopies = TempFolder;

TEST_F(TableCopies, CopyToFileRollsBackOnADuplicateKey)
{
    Connection conn;
    ItemRecord r;
    Table table(conn, itemDef(), &r);
    PROQCLASS q;
    Queue<ItemRow> first;
    addItem(first, 1, QStringLiteral("one"));
    addItem(first, 2, QStringLiteral("two"));
    ASSERT_EQ(q.COPYTOFILE(table, first, 0), 1);
    // The copy opened the table itself and leaves it closed.
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(tableRows(table, r), (QStringList{"1 one", "2 two"}));

    // Emptying and adding are one transaction: the duplicate undoes both.
    Queue<ItemRow> clash;
    addItem(clash, 7, QStringLiteral("seven"));
    addItem(clash, 7, QStringLiteral("again"));
    QStringList shownRows;
    QStringList rowsWhileShown;
    // The callback runs while the copy still waits on its modal window, so its checks see the
    // table at that moment.
    ModalCloser closer([&](QWidget *w) {
        auto *viewer = qobject_cast<QueueViewer *>(w);
        if (viewer)
            for (int row = 0; row < 2; ++row)
                shownRows << viewer->cellText(row, 0) + QLatin1Char('=') + viewer->cellText(row, 1);
        // By the time anything is shown the table is back as it was, and free for others.
        Connection other;
        ItemRecord o;
        Table look(other, itemDef(), &o);
        rowsWhileShown = tableRows(look, o);
    });
    EXPECT_EQ(q.COPYTOFILE(table, clash, 1), 0);
    ASSERT_EQ(closer.titles.size(), 1);
    // The title names the second queue row, the one whose ID repeats the first.
    EXPECT_TRUE(closer.titles[0].startsWith(QStringLiteral("#2 Add File ITEMS - "))) << closer.titles[0].toStdString();
    // The viewer lists the failing row's fields as name and value, one per line.
    EXPECT_EQ(shownRows, (QStringList{"Id=7", "Name=again"}));
    EXPECT_EQ(rowsWhileShown, (QStringList{"1 one", "2 two"}));
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(tableRows(table, r), (QStringList{"1 one", "2 two"}));

    // A queue whose rows cannot hold the table's record is refused.
    Queue<LineRow> lines;
    // LineRow's record is smaller than ItemRecord, so the copy is refused before the table is
    // touched.
    EXPECT_EQ(q.COPYTOFILE(table, lines, 0), 0);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("FileQ Size less than 24"));
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("ITEMS"));
}

TEST_F(TableCopies, CopyToFileReplacesAnOlderLayoutAndWorksInMemory)
{
    Connection conn;
    ItemRecord r;
    const TableDef older = makeItemDef(true);
    {
        Table old(conn, older, &r);
        ASSERT_TRUE(old.open());
        r.ID = 5;
        r.NAME = QStringLiteral("old");
        ASSERT_TRUE(old.add());
    }
    PROQCLASS q;
    Queue<ItemRow> rows;
    addItem(rows, 1, QStringLiteral("new"));
    Table table(conn, itemDef(), &r);
    ASSERT_EQ(q.COPYTOFILE(table, rows, 0), 1);
    // The older file was replaced: its row with ID 5 is gone.
    EXPECT_EQ(tableRows(table, r), (QStringList{"1 new"}));

    Table memory(conn, itemDef(), &r);
    // A memory table opened before the copy stays open afterwards.
    memory.setDriver(Driver::Memory);
    ASSERT_TRUE(memory.open());
    ASSERT_EQ(q.COPYTOFILE(memory, rows, 0), 1);
    EXPECT_TRUE(memory.isOpen()); // it was open before: it stays open
    Queue<ItemRow> clash;
    addItem(clash, 3, QStringLiteral("dup"));
    addItem(clash, 3, QStringLiteral("dup"));
    // No callback: it only dismisses the error window so the call can return.
    ModalCloser closer;
    EXPECT_EQ(q.COPYTOFILE(memory, clash, 1), 0);
    // The duplicate is undone here too, leaving the previous contents.
    EXPECT_EQ(tableRows(memory, r), (QStringList{"1 new"}));
}

TEST_F(TableCopies, CopyFromFileWithAndWithoutFilter)
{
    Connection conn;
    ItemRecord r;
    Table table(conn, itemDef(), &r);
    PROQCLASS q;
    Queue<ItemRow> rows;
    // A missing file gives no rows and creates nothing.
    addItem(rows, 9, QStringLiteral("stale"));
    // The stale row is removed even though the file does not exist, and no file is created.
    ASSERT_EQ(q.COPYFROMFILE(table, rows, 0), 1);
    EXPECT_EQ(rows.count(), 0);
    EXPECT_FALSE(QFile::exists(path("ITEMS.tps")));

    for (int i = 1; i <= 4; ++i)
        addItem(rows, i, QStringLiteral("n%1").arg(i));
    ASSERT_EQ(q.COPYTOFILE(table, rows, 0), 1);

    Queue<ItemRow> back;
    // Rows with ID 3 and 4 and the one named n1 match, 3 in all; both the prefixed field name and
    // the label "Name" are accepted.
    ASSERT_EQ(q.COPYFROMFILE(table, back, 0, QStringLiteral("ITM:ID > 2 OR Name = 'n1'")), 1);
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(back[0].ID, 1);
    EXPECT_EQ(back[2].NAME.str(), QStringLiteral("n4"));
    // The queue's extra field has no column in the table and stays empty.
    EXPECT_EQ(back[2].EXTRA.str(), QString());
    ASSERT_EQ(q.COPYFROMFILE(table, back, 1), 1);
    // Appending all four rows to the three already there gives 7.
    EXPECT_EQ(back.count(), 7);

    // An incomplete filter fails with one message ending in "|" and the filter text, and the table
    // is left closed.
    EXPECT_EQ(q.COPYFROMFILE(table, back, 0, QStringLiteral("ID >")), 0);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Evaluate Error"));
    EXPECT_TRUE(messages.shown.back().text.endsWith(QStringLiteral("|ID >")));
    EXPECT_FALSE(table.isOpen());
}

} // namespace

// Checksums and the path and list helpers. Expected CRCs were computed with zlib's crc32.

#include "datalib/proutilclass.h"
#include "fixtures.h"
#include "storage/table.h"

using namespace vsk;

namespace {

TEST(Crc32, KnownVectors)
{
    struct Vector {
        QByteArray bytes;
        uint32_t crc;
    } vectors[] = {
        {QByteArray("abc"), 0x352441C2u},
        {QByteArray(), 0u},
        {QByteArray("123456789"), 0xCBF43926u},
        {QByteArray("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
    };
    for (const Vector &v : vectors)
        EXPECT_EQ(PROUTILCLASS::CRC32BYTE(v.bytes), v.crc) << v.bytes.constData();
    // Every byte value 0 to 255 once, in order.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(PROUTILCLASS::CRC32BYTE(all), 0x29058C73u);

    // The text form stops at the last non-space character; the byte form does not.
    EXPECT_EQ(PROUTILCLASS::CRC32STR(QStringLiteral("abc   ")), 0x352441C2u);
    // A blank string trims to nothing and gives 0, the same as the empty byte string.
    EXPECT_EQ(PROUTILCLASS::CRC32STR(QStringLiteral("    ")), 0u);
    EXPECT_NE(PROUTILCLASS::CRC32BYTE("abc "), 0x352441C2u);
    // The running form starts from all ones and is complemented at the end; fed byte by byte it
    // must match the one-call result for "abc".
    uint32_t running = 0xFFFFFFFFu;
    for (char c : QByteArray("abc"))
        running = PROUTILCLASS::CALCCRC(uint8_t(c), running);
    EXPECT_EQ(~running, 0x352441C2u);
}

using CrcFiles = TempFolder;

TEST_F(CrcFiles, FilesPatternsAndMissingFiles)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    // Only 1.TPS in folder a matches *.tps, so note.txt must not change the combined value.
    writeFile(path("a/1.TPS"), "first file\n");
    writeFile(path("a/note.txt"), "not matched");
    writeFile(path("b/X.INI"), "second");
    writeFile(path("empty"), "");
    EXPECT_EQ(PROUTILCLASS::CRC32FILE(path("a/1.TPS")), 0xF4DB30DFu);
    EXPECT_EQ(PROUTILCLASS::CRC32FILE(path("empty")), 0u);
    // One running value over the matches of each pattern in turn ("\" is a folder separator).
    EXPECT_EQ(PROUTILCLASS::CRC32WILDFILES(path("a") + QStringLiteral("\\*.tps;") + path("b/X.INI")), 0xB7CEE281u);
    // Relative patterns resolve against the fixture's folder, and matching ignores case: *.TPS
    // finds 1.TPS and *.ini finds X.INI, giving the same value as the absolute form above.
    EXPECT_EQ(PROUTILCLASS::CRC32WILDFILES(QStringLiteral("a/*.TPS b/*.ini")), 0xB7CEE281u);
    EXPECT_TRUE(messages.shown.empty());

    // A missing file gives 0 like an empty one, but unlike it shows exactly one message.
    EXPECT_EQ(PROUTILCLASS::CRC32FILE(path("missing")), 0u);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("CalcFileCrc32"));
    // The message text starts with "Open ", the path and a "|" separator.
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Open ") + path("missing") + QLatin1Char('|')));
}

TEST_F(CrcFiles, RecordsOfATableInPhysicalOrder)
{
    Connection conn;
    Queue<LineRow> buffer;
    const TableDef &def = LineRow::definition();
    // The table reads and writes through buffer.rec, so setting that record and calling add stores
    // it.
    Table table(conn, def, &buffer.rec);
    table.setName(QStringLiteral("lines"));
    ASSERT_TRUE(table.open());
    buffer.rec.LINE = QStringLiteral("abc");
    ASSERT_TRUE(table.add());
    // Each record runs through as its whole text: "abc" padded to the field's 100 characters.
    EXPECT_EQ(PROUTILCLASS::CRC32FILERECORDS(table), PROUTILCLASS::CRC32BYTE(QByteArray("abc") + QByteArray(97, ' ')));
}

// A trailing separator after text gives an empty last field, but trailing blanks are dropped
// first, so "p q  " split on spaces gives only two fields; empty and blank text give none.
TEST(ExtractFieldsToQ, TableOfCases)
{
    struct Case {
        QString text;
        QString separator;
        QStringList fields;
    } cases[] = {
        {QStringLiteral("a,,b,"), QStringLiteral(","), {"a", "", "b", ""}},
        {QStringLiteral("a,b"), QStringLiteral(","), {"a", "b"}},
        {QString(), QStringLiteral(","), {}},
        {QStringLiteral("   "), QStringLiteral(","), {}},
        {QStringLiteral("one"), QStringLiteral(","), {"one"}},
        {QStringLiteral("x::y::"), QStringLiteral("::"), {"x", "y", ""}},
        {QStringLiteral("p q  "), QStringLiteral(" "), {"p", "q"}},
    };
    for (const Case &c : cases) {
        // A fresh queue per case, so rows never carry over.
        Queue<LineRow> q;
        PROUTILCLASS::EXTRACTFIELDSTOQ(c.text, c.separator, q);
        QStringList got;
        for (const LineRow &r : q)
            got << r.LINE.str();
        EXPECT_EQ(got, c.fields) << c.text.toStdString();
    }
}

TEST(AddSlashToPath, TableOfCases)
{
    // A bare drive and a path already ending in "\" or "/" stay as they are; otherwise trailing
    // blanks go and "/" is added; a blank path is left untouched.
    const QString cases[][2] = {
        {QStringLiteral("C:"), QStringLiteral("C:")},
        {QStringLiteral("C:\\DATA\\"), QStringLiteral("C:\\DATA\\")},
        {QStringLiteral("C:\\DATA"), QStringLiteral("C:\\DATA/")},
        {QStringLiteral("/opt/vesk  "), QStringLiteral("/opt/vesk/")},
        {QStringLiteral("/opt/vesk/"), QStringLiteral("/opt/vesk/")},
        {QStringLiteral("   "), QStringLiteral("   ")},
    };
    for (const auto &c : cases) {
        QString folder = c[0];
        PROUTILCLASS::ADDSLASHTOPATH(folder);
        EXPECT_EQ(folder, c[1]) << c[0].toStdString();
    }
}

} // namespace

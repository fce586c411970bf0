/*
 * Computes the standard reflected CRC-32 from a 256-entry table built at compile time. Each
 * checksum pushes bytes through the shared run() with a running value that starts at all ones and
 * is complemented only at the end. Because CALCFILECRC32 neither starts nor finishes that value,
 * CRC32WILDFILES can chain many files into one checksum. The wildcard list is first split by
 * EXTRACTFIELDSTOQ into a queue of pattern rows. ADDSLASHTOPATH is a separate path helper.
 */
#include "datalib/proutilclass.h"

#include "messages/messages.h"
#include "storage/queue.h"
#include "storage/table.h"
#include "storage/values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

// The CRC-32 polynomial in its bit-reversed form, matching bits shifted out at the low end of the
// value.
constexpr uint32_t kPolynomial = 0xEDB88320u;
// Bytes asked for per read while checksumming a file.
constexpr int kReadPiece = 32768;

// Each entry is the remainder of one byte value after eight shift-and-xor steps, so run() can
// consume a whole byte with one lookup.
constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

// No starting value and no final complement here: callers supply both, which lets one value carry
// across read pieces, records and files.
uint32_t run(const char *data, qsizetype size, uint32_t crc)
{
    for (qsizetype i = 0; i < size; ++i)
        crc = (crc >> 8) ^ kTable[(uint8_t(data[i]) ^ crc) & 0xFF];
    return crc;
}

uint32_t whole(const QByteArray &bytes)
{
    // An empty array leaves 0xFFFFFFFF unchanged, and the complement turns it into 0.
    return ~run(bytes.constData(), bytes.size(), 0xFFFFFFFFu);
}

} // namespace

uint32_t PROUTILCLASS::CALCCRC(uint32_t byte, uint32_t crc)
{
    // Only the low 8 bits of byte count because of the mask. The caller starts the value and
    // complements it at the end.
    return (crc >> 8) ^ kTable[(byte ^ crc) & 0xFF];
}

uint32_t PROUTILCLASS::CRC32STR(const QString &text)
{
    return CRC32STR(text.toUtf8());
}

uint32_t PROUTILCLASS::CRC32STR(const QByteArray &text)
{
    qsizetype n = text.size();
    // Trailing spaces are dropped, so "ab  " gives the same checksum as "ab".
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return n == 0 ? 0 : whole(text.left(n));
}

uint32_t PROUTILCLASS::CRC32BYTE(const QByteArray &bytes)
{
    return whole(bytes);
}

uint32_t PROUTILCLASS::CRC32FILERECORDS(vsk::Table &table)
{
    uint32_t crc = 0xFFFFFFFFu;
    // The reference views the table's own record buffer, so each next() refills what wholeText()
    // reads.
    const vsk::RecordRef record(table.def(), table.record());
    table.setPhysical();
    while (table.next()) {
        const QByteArray bytes = record.wholeText().toUtf8();
        crc = run(bytes.constData(), bytes.size(), crc);
    }
    return ~crc;
}

void PROUTILCLASS::CALCFILECRC32(const QString &fileName, uint32_t &crc)
{
    QString name = fileName.trimmed();
    // Backslashes become forward slashes before opening, so Windows-style names work on every
    // platform.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile file(name);
    // On failure crc is left untouched, so CRC32FILE returns the complement of all ones, which is
    // 0, and a file in a wildcard list that cannot be opened adds nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        vsk::message(QStringLiteral("Open ") + fileName + QLatin1Char('|') + file.errorString(),
                     QStringLiteral("CalcFileCrc32"), vsk::Icon::Information);
        return;
    }
    QByteArray piece(kReadPiece, Qt::Uninitialized);
    qint64 got;
    uint32_t running = crc;
    // The loop stops on 0 at end of file or -1 on a read error; pieces read before an error stay
    // in the value.
    while ((got = file.read(piece.data(), piece.size())) > 0)
        running = run(piece.constData(), got, running);
    crc = running;
}

uint32_t PROUTILCLASS::CRC32FILE(const QString &fileName)
{
    uint32_t crc = 0xFFFFFFFFu;
    CALCFILECRC32(fileName, crc);
    return ~crc;
}

namespace {

#define PATTERN_FIELDS(F) F(PATTERN, vsk::Str<260>, "Pattern", "@s255", "")
VSK_QUEUE(PatternRow, "", PATTERN_FIELDS)

} // namespace

uint32_t PROUTILCLASS::CRC32WILDFILES(const QString &patterns)
{
    QString separator = QStringLiteral(" ");
    // The first separator found in this order wins: "a.txt;b,c" splits on the comma only, giving
    // "a.txt;b" and "c".
    if (patterns.contains(QLatin1Char(',')))
        separator = QStringLiteral(",");
    else if (patterns.contains(QLatin1Char(';')))
        separator = QStringLiteral(";");
    else if (patterns.contains(QLatin1Char('|')))
        separator = QStringLiteral("|");
    vsk::Queue<PatternRow> list;
    EXTRACTFIELDSTOQ(patterns, separator, list);

    QStringList files;
    for (const PatternRow &row : list) {
        QString pattern = row.PATTERN.str().trimmed();
        if (pattern.isEmpty())
            continue;
        pattern.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The folder part, kept as the prefix of every match.
        qsizetype cut = pattern.lastIndexOf(QLatin1Char('/'));
        // Without a slash, a drive colon ends the folder part. "C:*.dat" gives prefix "C:" and
        // mask "*.dat". With neither, cut stays -1, the prefix is empty and the current folder is
        // listed.
        if (cut < 0)
            cut = pattern.indexOf(QLatin1Char(':'));
        const QString prefix = pattern.left(cut + 1);
        const QString mask = pattern.mid(cut + 1);
        const QDir folder(prefix.isEmpty() ? QDir::currentPath() : prefix);
        // Only files, hidden ones included, are matched; folders are not. Matches are sorted by
        // name.
        const QStringList found = folder.entryList(QStringList{mask}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &f : found)
            files << prefix + f;
    }
    // Every matched file goes through one running value. When no file matches, the result is 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (const QString &f : std::as_const(files))
        CALCFILECRC32(f, crc);
    return ~crc;
}

void PROUTILCLASS::EXTRACTFIELDSTOQ(const QString &text, const QString &separator, vsk::QueueBase &queue)
{
    // The queue is emptied even when the text turns out to be empty.
    queue.free();
    const QString clipped = vsk::clipped(text);
    const qsizetype length = clipped.size();
    const qsizetype sepLength = separator.size();
    auto addField = [&queue](const QString &field) {
        // Each row starts from a cleared buffer before its whole text is set.
        queue.clearBuffer();
        queue.current().setWholeText(field);
        queue.add();
    };
    if (length == 0)
        return;
    if (sepLength == 0) {
        addField(clipped);
        return;
    }
    qsizetype pos = 0;
    // With "a,,b," the loop adds "a" (separator at 1), "" (at 2) and "b" (at 4). pos then reaches
    // 5, the length, which adds the final empty field.
    while (pos < length) {
        const qsizetype at = clipped.indexOf(separator, pos);
        if (at < 0) {
            addField(clipped.mid(pos));
            return;
        }
        addField(clipped.mid(pos, at - pos));
        pos = at + sepLength;
        // Without this, a text ending in a separator would lose its last empty field, because the
        // loop ends when pos reaches length.
        if (pos == length)
            addField(QString());
    }
}

void PROUTILCLASS::ADDSLASHTOPATH(QString &folder)
{
    const QString clipped = vsk::clipped(folder);
    // In these cases the folder is returned exactly as given, trailing blanks included.
    if (clipped.isEmpty() || clipped.endsWith(QLatin1Char('\\')) || clipped.endsWith(QLatin1Char('/'))
        || clipped.endsWith(QLatin1Char(':')))
        return;
    folder = clipped + QLatin1Char('/');
}

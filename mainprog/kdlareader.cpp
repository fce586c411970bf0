/*
 * Decodes and checks the older program's file of fixed 64-byte records, read through a flat file
 * into a record buffer shared with the caller. The free functions decode whatever record is in
 * that buffer: little-endian words, day words, the year-and-point word, and counted texts widened
 * to their field. Reader::open must succeed before kind() or read() mean anything, and every
 * failed check goes through fail.
 */
#include "mainprog/kdlareader.h"

#include "storage/flatfile.h"

#include <cstring>

namespace kdla {

namespace {

// Code page 437, bytes 0x80 to 0xFF.
const char16_t kDosHigh[129] =
    u"ÇüéâäàåçêëèïîìÄÅ"
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    u"áíóúñÑªº¿⌐¬½¼¡«»"
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    u"αßΓπΣσµτΦΘΩδ∞φε∩"
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

} // namespace

int16_t word(const QByteArray &record, int offset)
{
    // An offset that would reach past the record gives 0 instead of reading outside it, e.g.
    // offset 63 of a 64-byte record.
    if (offset < 0 || offset + 2 > record.size())
        return 0;
    const auto lo = uint8_t(record[offset]);
    const auto hi = uint8_t(record[offset + 1]);
    // Low byte first: bytes 0x34, 0x12 give 0x1234; going through uint16_t makes 0xFFFF come out
    // as -1.
    return int16_t(uint16_t(lo | (hi << 8)));
}

DayWord decodeDay(uint16_t w)
{
    // Example: 0x3064 gives tenths 0x064 = 100 (10.0 mm) and type 3.
    return {int(w & 0x0FFF), int(w >> 12)};
}

uint16_t dayWord(const QByteArray &record, int day)
{
    // Day 1 is at offset 2 and day 31 at 62; offset 0 holds the year-and-point word.
    return uint16_t(word(record, 2 * day));
}

int jaarPunt(const QByteArray &record)
{
    return word(record, 0);
}

QString fromDos(const char *bytes, int size)
{
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        const auto b = uint8_t(bytes[i]);
        // Bytes below 0x80 are the same code unit; higher ones index the table at b - 0x80, so
        // 0xFF is its last entry.
        out += QChar(b < 0x80 ? char16_t(b) : kDosHigh[b - 0x80]);
    }
    return out;
}

CountedText expandText(QByteArray &record, int width)
{
    // Padding a short record with zeros (and cutting a long one) to 64 bytes keeps every slice
    // below, and the width bytes read from offset 2, inside the buffer.
    record.resize(kRecordSize, '\0');
    CountedText out;
    // The length as unsigned: a negative length is a text far too long, never one before the record.
    out.length = uint16_t(word(record, 0));
    if (out.length > width) {
        out.tooLong = true;
    } else if (out.length < width) {
        // Example: width 17, length 5: bytes 0 to 6 stay, 12 blanks follow, then the rest from
        // byte 7; the truncate drops the last 12 bytes.
        QByteArray expanded = record.left(2 + out.length);
        expanded += QByteArray(width - out.length, ' ');
        expanded += record.mid(2 + out.length);
        expanded.truncate(kRecordSize);
        record = expanded;
    }
    QString text = fromDos(record.constData() + 2, width);
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QChar(0)))
        text.chop(1);
    out.text = text;
    return out;
}

Reader::Problem Reader::fail(Problem p, const QString &detail)
{
    // A failed open also reports 0 records, so nothing reads on from a half-checked file.
    m_detail = detail;
    m_file.close();
    m_records = 0;
    return p;
}

Reader::Problem Reader::open(const QString &path)
{
    m_detail.clear();
    // Cleared first so a failure leaves no counts from a file opened before.
    m_counts = {};
    m_records = 0;
    if (!m_file.open(path))
        return fail(Problem::CannotOpen, m_file.errorText());
    if (!m_file.wholeRecords() || m_file.records() < 3)
        return fail(Problem::WrongSize, QStringLiteral("its size is not a whole number of 64-byte records"));
    m_records = m_file.records();
    if (!m_file.read(3, m_record))
        return fail(Problem::CannotRead, m_file.errorText());
    m_counts.headers = word(m_record, 0);
    m_counts.points = word(m_record, 2);
    m_counts.types = word(m_record, 4);
    const qint64 fixed = qint64(m_counts.headers) + m_counts.types + m_counts.points;
    // The header count includes the three fixed records, so it must be at least 3.
    if (m_counts.headers < 3 || m_counts.types < 0 || m_counts.points < 0 || fixed > m_records)
        return fail(Problem::BadCounts, QStringLiteral("its counts point past its end"));
    // Example: 100 records with 28 fixed leave 72 month records, six years of 12.
    if ((m_records - fixed) % 12 != 0)
        return fail(Problem::BadMonth, QStringLiteral("its month records are not whole years"));
    // Only the first record of each year is checked: fixed + 1, fixed + 13, and so on.
    for (qint64 n = fixed + 1; n <= m_records; n += 12) {
        if (!m_file.read(n, m_record))
            return fail(Problem::CannotRead, m_file.errorText());
        const int jp = jaarPunt(m_record);
        // Example: 8503 is year 1985 at point 3, accepted when the file has at least 3 points.
        if (jp < 0 || jp % 100 < 1 || jp % 100 > m_counts.points)
            return fail(Problem::BadMonth, QStringLiteral("record %1 names no year and measuring point").arg(n));
    }
    return Problem::None;
}

void Reader::close()
{
    m_file.close();
}

RecordKind Reader::kind(qint64 n) const
{
    if (n == 1)
        return RecordKind::Header;
    if (n == 2)
        return RecordKind::PrinterCodes;
    if (n == 3)
        return RecordKind::Counts;
    // Example with 5 headers, 4 types and 10 points: records 4 and 5 are headers, 6 to 9 rain
    // types, 10 to 19 points and 20 on months.
    const qint64 h = m_counts.headers, t = m_counts.types, p = m_counts.points;
    if (n <= h)
        return RecordKind::Header;
    if (n <= h + t)
        return RecordKind::RainType;
    if (n <= h + t + p)
        return RecordKind::Point;
    return RecordKind::Month;
}

bool Reader::read(qint64 n)
{
    // Unlike fail, a failed read keeps the file open and only records the reason.
    if (!m_file.read(n, m_record)) {
        m_detail = m_file.errorText();
        return false;
    }
    return true;
}

} // namespace kdla

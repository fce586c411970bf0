#pragma once
// The older DOS program's data file ("KDLA11.DTA"): 64-byte records in six layouts, told apart
// by their position. The reader checks that a file is of that layout before anything uses it,
// and decodes its records: counted texts widened to their fixed width, and the month records'
// day words.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vsk {
class FlatFile;
}

namespace kdla {

constexpr int kRecordSize = 64;
// Widths of the counted texts in the fixed layouts.
constexpr int kHeaderNameWidth = 40;
constexpr int kTypeNameWidth = 17;
constexpr int kPointNameWidth = 25;
constexpr int kDaysPerRecord = 31;

enum class RecordKind { Header, PrinterCodes, Counts, RainType, Point, Month };

// The counts record (record 3).
struct Counts {
    int headers = 0; // RA1:AANTALKOP
    int points = 0;  // RA1:AANTALMEETPUNTE
    int types = 0;   // RA1:AANTALTIPES
};

// A 16-bit signed number, least significant byte first, at `offset` of the record.
int16_t word(const QByteArray &record, int offset);

// One day of a month record: the low 12 bits are tenths of a millimetre, the high 4 the rain type.
struct DayWord {
    int tenths = 0;
    int type = 0;
};
DayWord decodeDay(uint16_t word);
// The word of day 1..31 of a month record.
uint16_t dayWord(const QByteArray &record, int day);
// RA1:JAARPUNT of a month record: (year - 1900) x 100 + point.
int jaarPunt(const QByteArray &record);

// Text of the older program's character set (the DOS code page 437).
QString fromDos(const char *bytes, int size);

// What expanding a counted text found.
struct CountedText {
    QString text;          // the fixed field, trailing blanks clipped
    int length = 0;        // the length the record gives
    bool tooLong = false;  // longer than the field: the text is cut to the field's width
};

// Expands the counted text at the start of `record` (a 16-bit length, then the characters) to
// the fixed width `width`: the bytes behind the text move right and the gap fills with blanks;
// whatever moves past byte 64 falls away. A text longer than its field is left as read and cut
// to the field; it is never read past the record's 64 bytes.
CountedText expandText(QByteArray &record, int width);

// The reader over a flat file whose records go into `record` (the RA1 buffer).
class Reader {
public:
    Reader(vsk::FlatFile &file, QByteArray &record) : m_file(file), m_record(record) {}

    enum class Problem { None, CannotOpen, WrongSize, BadCounts, BadMonth, CannotRead };

    // Opens the file at `path` and checks its layout: a whole number of records, at least the
    // three fixed ones, counts that stay inside the file, month records in whole years whose
    // first record names a year from 1900 and a point among the file's points.
    Problem open(const QString &path);
    void close();
    // The reason of the last failure, for the message (the file system's text or what is wrong).
    QString detail() const { return m_detail; }

    qint64 records() const { return m_records; }
    Counts counts() const { return m_counts; }
    RecordKind kind(qint64 n) const;
    // Reads record n (from 1) into the record buffer.
    bool read(qint64 n);

private:
    Problem fail(Problem p, const QString &detail);

    vsk::FlatFile &m_file;
    QByteArray &m_record;
    qint64 m_records = 0;
    Counts m_counts;
    QString m_detail;
};

} // namespace kdla

/*
 * Packs rows of control texts (number, type, text, help, tip) into a fixed-size buffer padded with
 * spaces, and reads them back. The buffer holds a 10-byte header (entry count, end position,
 * CRC32), then a directory of four bytes per entry (1-based offset, length), then the entries,
 * with every number little-endian. The single-text form, the header list text and the field
 * conversions are smaller helpers for the same stored definitions.
 */
#include "datalib/taaldefinition.h"

#include "datalib/proutilclass.h"
#include "messages/messages.h"

#include <QtEndian>

namespace taal {

namespace {

constexpr int kHeaderSize = 10;
// Two bytes of number, two of type, then one length byte each for text, help and tip.
constexpr int kEntryFixed = 7;

// The UTF-8 of a text without trailing spaces, cut to whole characters within `limit` bytes.
QByteArray fitted(const QString &text, int limit)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    QByteArray bytes = text.left(n).toUtf8();
    if (bytes.size() <= limit)
        return bytes;
    qsizetype cut = limit;
    // bytes[cut] is the first byte dropped; stepping back past continuation bytes (10xxxxxx) drops
    // the whole character. Example: "abé" is 61 62 C3 A9; with limit 3, bytes[3] is A9, so cut
    // becomes 2 and the result is "ab".
    while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80) // never inside a character
        --cut;
    return bytes.left(cut);
}

void put16(QByteArray &b, qsizetype at, int v)
{
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}

int get16u(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

int get16s(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<qint16>(b.constData() + at);
}

QByteArray trimmedRight(const QByteArray &b)
{
    qsizetype n = b.size();
    while (n > 0 && b[n - 1] == ' ')
        --n;
    return b.left(n);
}

} // namespace

QByteArray buildDefinition(const std::vector<ControlRow> &rows, const Reporter &report)
{
    const Reporter show = report ? report : [](const QString &text, const QString &caption) {
        vsk::message(text, caption);
    };
    struct Entry {
        QByteArray bytes;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlRow &r = rows[i];
        // A row that is too long is only reported; it is still stored, with each part cut by
        // fitted.
        if (r.text.size() + r.help.size() + r.tip.size() > kLongEntryChars)
            show(QStringLiteral("Veld: %1 Tipe: %2|Teks (%3): %4|Help (%5): %6|Tip (%7): %8")
                     .arg(r.number)
                     .arg(r.type)
                     .arg(r.text.size())
                     .arg(r.text)
                     .arg(r.help.size())
                     .arg(r.help)
                     .arg(r.tip.size())
                     .arg(r.tip),
                 QStringLiteral("Veld te lank: %1").arg(i + 1));
        const QByteArray text = fitted(r.text, kMaxTextBytes);
        const QByteArray help = fitted(r.help, kMaxTextBytes);
        const QByteArray tip = fitted(r.tip, kMaxTextBytes);
        QByteArray e(kEntryFixed, '\0');
        put16(e, 0, r.number);
        put16(e, 2, r.type);
        e[4] = char(text.size());
        e[5] = char(help.size());
        e[6] = char(tip.size());
        entries.push_back({e + text + help + tip});
    }
    // As many entries as fit together with their directory entries.
    size_t n = entries.size();
    qsizetype used = kHeaderSize;
    for (size_t i = 0; i < entries.size(); ++i) {
        const qsizetype need = 4 + entries[i].bytes.size();
        // The first entry that does not fit ends the definition: it and every entry after it are
        // left out, even smaller ones that would fit.
        if (used + need > kDefinitionSize) {
            n = i;
            const qsizetype start = used + 4 + 1;
            show(QStringLiteral("Pos: %1 : %2").arg(start).arg(start + entries[i].bytes.size() - 1),
                 QStringLiteral("Buffer >%1").arg(kDefinitionSize));
            break;
        }
        used += need;
    }
    QByteArray def(kDefinitionSize, ' ');
    put16(def, 0, int(n));
    // Entries start right after the directory. Example: two entries of 20 and 30 bytes get
    // directory slots at 10 and 14 and are placed at 18 and 38, recorded as offsets 19 and 39, and
    // the end position is 68.
    qsizetype pos = kHeaderSize + 4 * qsizetype(n);
    for (size_t i = 0; i < n; ++i) {
        const QByteArray &b = entries[i].bytes;
        put16(def, kHeaderSize + 4 * qsizetype(i), int(pos + 1));
        put16(def, kHeaderSize + 4 * qsizetype(i) + 2, int(b.size()));
        def.replace(pos, b.size(), b);
        pos += b.size();
    }
    put32(def, 2, quint32(pos));
    put32(def, 6, PROUTILCLASS::CRC32STR(def)); // taken while bytes 6-9 hold spaces
    return def;
}

int definitionEntries(const QByteArray &definition)
{
    return definition.size() >= 2 ? get16u(definition, 0) : 0;
}

std::vector<ControlRow> parseDefinition(const QByteArray &def)
{
    std::vector<ControlRow> rows;
    if (def.size() < kHeaderSize)
        return rows;
    const int n = get16u(def, 0);
    for (int i = 0; i < n; ++i) {
        const qsizetype dir = kHeaderSize + 4 * qsizetype(i);
        if (dir + 4 > def.size())
            break;
        // Offsets are stored 1-based; a zero offset gives -1 and the entry is skipped, as is one
        // too short for its fixed part or one reaching past the buffer.
        const qsizetype at = get16u(def, dir) - 1;
        const int length = get16u(def, dir + 2);
        if (at < 0 || length < kEntryFixed || at + length > def.size())
            continue;
        ControlRow r;
        // Read as signed 16-bit, so a number written as -1 (stored as FFFF) comes back as -1.
        r.number = get16s(def, at);
        r.type = get16s(def, at + 2);
        const int lt = uint8_t(def[at + 4]);
        const int lh = uint8_t(def[at + 5]);
        const int lp = uint8_t(def[at + 6]);
        // An entry whose three lengths need more bytes than its directory length is skipped, not
        // cut.
        if (kEntryFixed + lt + lh + lp > length)
            continue;
        r.text = QString::fromUtf8(def.mid(at + kEntryFixed, lt));
        r.help = QString::fromUtf8(def.mid(at + kEntryFixed + lt, lh));
        r.tip = QString::fromUtf8(def.mid(at + kEntryFixed + lt + lh, lp));
        rows.push_back(r);
    }
    return rows;
}

QByteArray buildTextDefinition(const QString &text)
{
    const QByteArray bytes = fitted(text, kMaxTextBytes);
    QByteArray def(kDefinitionSize, ' ');
    // Byte 0 holds the length, the text follows, and the rest of the buffer stays spaces.
    def[0] = char(bytes.size());
    def.replace(1, bytes.size(), bytes);
    return def;
}

QString parseTextDefinition(const QByteArray &def)
{
    if (def.isEmpty())
        return QString();
    const int length = uint8_t(def[0]);
    return QString::fromUtf8(def.mid(1, length));
}

QString headerText(const QStringList &headers)
{
    QString out;
    for (const QString &h : headers)
        out += QLatin1Char('~') + h;
    return out + QLatin1Char('~');
}

ListText splitListText(const QString &text)
{
    ListText out;
    const qsizetype tilde = text.indexOf(QLatin1Char('~'));
    if (tilde < 0) {
        out.own = text;
        return out;
    }
    out.own = text.left(tilde);
    const QString rest = text.mid(tilde);
    if (rest.size() <= 1)
        return out;
    out.hasHeaders = true;
    // The texts between pairs of "~"; a last part without its closing "~" counts too.
    const QStringList parts = rest.mid(1).split(QLatin1Char('~'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == parts.size() - 1 && parts[i].isEmpty())
            break;
        out.headers << parts[i];
    }
    return out;
}

QString toField(const QByteArray &definition)
{
    // Each byte becomes one Latin-1 character, so fromField with the original size gives the same
    // bytes back, with the stripped trailing spaces restored by the padding.
    return QString::fromLatin1(trimmedRight(definition));
}

QByteArray fromField(const QString &field, int size)
{
    QByteArray b = field.toLatin1();
    // A field longer than `size` is not cut; only shorter ones are padded.
    if (b.size() < size)
        b.append(QByteArray(size - b.size(), ' '));
    return b;
}

bool sameDefinition(const QByteArray &a, const QByteArray &b)
{
    return trimmedRight(a) == trimmedRight(b);
}

} // namespace taal

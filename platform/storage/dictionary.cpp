/*
 * Lookups and builders over a table declaration. addKey and addCoveringIndex turn comma-separated
 * field names into field indexes through fieldIndex, and addCoveringIndex finds its key through
 * keyIndex. So a table's fields must be pushed before its keys, and its keys before its covering
 * indexes. clearRecord and the layout signature then walk those same vectors.
 */
#include "storage/dictionary.h"

#include <algorithm>
#include <limits>

namespace vsk {

const char *typeName(FieldType type)
{
    switch (type) {
    case FieldType::Byte: return "BYTE";
    case FieldType::Short: return "SHORT";
    case FieldType::UShort: return "USHORT";
    case FieldType::Long: return "LONG";
    case FieldType::ULong: return "ULONG";
    case FieldType::Real: return "REAL";
    case FieldType::String: return "STRING";
    case FieldType::Decimal: return "DECIMAL";
    case FieldType::Group: return "GROUP";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Anything up to and including the first colon is dropped without comparing it to the prefix, so
// "R06:VeskDatum" finds the field named or labelled VeskDatum. The first match in field order
// wins.
int TableDef::fieldIndex(const QString &name) const
{
    QString n = name;
    const int colon = n.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        n = n.mid(colon + 1);
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(n, Qt::CaseInsensitive) == 0 || fields[i].label.compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Unlike fieldIndex, a prefixed name matches only with this table's own prefix: with prefix "R06",
// "R06:VESKDATUMKEY" finds key VESKDATUMKEY.
int TableDef::keyIndex(const QString &name) const
{
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyDef &k = keys[i];
        if (k.name.compare(name, Qt::CaseInsensitive) == 0 || k.text.compare(name, Qt::CaseInsensitive) == 0
            || (prefix + QLatin1Char(':') + k.name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Field order, types, sizes, digits, scale, dimensions and each key's components and flags all
// count. Pictures, descriptions, field labels and covering indexes do not. A LONG field VESKDATUM
// of one element adds "VESKDATUM:LONG:4:0:0:1;".
QString TableDef::layoutSignature() const
{
    QString s = label + QLatin1Char('|');
    for (const FieldDef &f : fields)
        s += QStringLiteral("%1:%2:%3:%4:%5:%6;")
                 .arg(f.name, QLatin1String(typeName(f.type)))
                 .arg(f.size)
                 .arg(f.digits)
                 .arg(f.scale)
                 .arg(f.dims);
    s += QLatin1Char('|');
    for (const KeyDef &k : keys) {
        s += k.name + QLatin1Char(':');
        for (int c : k.fields)
            s += fields[size_t(c)].name + QLatin1Char(',');
        // Unique or duplicate, case-insensitive or case-sensitive, primary or not: "UNP;" for a
        // primary key without regard to case.
        s += QStringLiteral("%1%2%3;").arg(k.unique ? 'U' : 'D').arg(k.noCase ? 'N' : 'C').arg(k.primary ? 'P' : '-');
    }
    return s;
}

FieldDef makeGroup(const char *name, const char *label)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.label = QString::fromLatin1(label ? label : name);
    f.type = FieldType::Group;
    f.isGroup = true;
    return f;
}

void addKey(TableDef &def, const char *name, const char *text, unsigned flags, const char *components)
{
    KeyDef k;
    k.name = QString::fromLatin1(name);
    k.text = QString::fromLatin1(text);
    k.unique = flags & KEY_UNIQUE;
    // KEY_PRIMARY holds both bits, so KEY_UNIQUE alone makes a unique key that is not primary.
    k.primary = (flags & KEY_PRIMARY) == KEY_PRIMARY;
    // Overwrites the struct's default of true: flags without KEY_NOCASE give a case-sensitive key.
    k.noCase = flags & KEY_NOCASE;
    k.autoNumber = flags & KEY_AUTO;
    const QStringList parts = QString::fromLatin1(components).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const int i = def.fieldIndex(p.trimmed());
        Q_ASSERT_X(i >= 0, "addKey", "key component is not a field");
        k.fields.push_back(i);
    }
    def.keys.push_back(k);
}

void addCoveringIndex(TableDef &def, const char *key, const char *fields)
{
    CoveringIndex c;
    c.key = def.keyIndex(QString::fromLatin1(key));
    Q_ASSERT_X(c.key >= 0, "addCoveringIndex", "no such key");
    for (const QString &p : QString::fromLatin1(fields).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int i = def.fieldIndex(p.trimmed());
        Q_ASSERT_X(i >= 0, "addCoveringIndex", "not a field");
        c.fields.push_back(i);
    }
    def.coveringIndexes.push_back(c);
}

void clearRecord(const TableDef &def, void *record)
{
    // A table's own clear function, when set, replaces the generic walk entirely.
    if (def.clear) {
        def.clear(record);
        return;
    }
    for (const FieldDef &f : def.fields) {
        if (!f.address || f.isGroup)
            continue;
        // Each element of an array field lies stride bytes after the previous one. The std::max
        // makes dims of 0 still clear one element.
        for (int e = 0; e < std::max(1, f.dims); ++e) {
            void *p = static_cast<char *>(f.address(record)) + qsizetype(e) * f.stride;
            if (f.isQueueRef) {
                static_cast<QueueRef *>(p)->queue = nullptr;
                continue;
            }
            switch (f.type) {
            case FieldType::Byte: *static_cast<uint8_t *>(p) = 0; break;
            case FieldType::Short: *static_cast<int16_t *>(p) = 0; break;
            case FieldType::UShort: *static_cast<uint16_t *>(p) = 0; break;
            case FieldType::Long: *static_cast<int32_t *>(p) = 0; break;
            case FieldType::ULong: *static_cast<uint32_t *>(p) = 0; break;
            case FieldType::Real: *static_cast<double *>(p) = 0; break;
            case FieldType::String: static_cast<StringFieldBase *>(p)->text.clear(); break;
            case FieldType::Decimal: static_cast<DecimalFieldBase *>(p)->raw = 0; break;
            case FieldType::Group: break;
            }
        }
    }
}

qint64 fieldMaximum(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::Byte: return std::numeric_limits<uint8_t>::max();
    case FieldType::Short: return std::numeric_limits<int16_t>::max();
    case FieldType::UShort: return std::numeric_limits<uint16_t>::max();
    case FieldType::Long: return std::numeric_limits<int32_t>::max();
    case FieldType::ULong: return std::numeric_limits<uint32_t>::max();
    // The largest whole part: for digits 7 and scale 2 it is pow10(5) - 1. Real and string fields
    // fall to the default 0.
    case FieldType::Decimal: return pow10(f.digits - f.scale) - 1;
    default: return 0;
    }
}

} // namespace vsk

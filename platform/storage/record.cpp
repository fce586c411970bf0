/*
 * Moves record fields in and out through their FieldDef. readFieldCell and writeFieldCell carry a
 * field's first element to and from a FieldCell by its type. RecordRef turns fields into text and
 * back, checks decimals, packs a record into fixed-width text and copies a field from another
 * record. Every element access goes through element(), which bounds the index by dims and steps by
 * stride.
 */
#include "storage/record.h"

#include "storage/queue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vsk {

namespace {

// The text is trimmed, and a value outside T's range is refused with the field unchanged: for
// uint8_t, "256" and "-1" both return false.
template <class T>
bool setInteger(void *p, const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < qlonglong(std::numeric_limits<T>::min()) || v > qlonglong(std::numeric_limits<T>::max()))
        return false;
    *static_cast<T *>(p) = T(v);
    return true;
}

// Fields without an address, groups and queue references hold no value, so setText, width, valid
// and copyField skip them.
bool holdsValue(const FieldDef &f)
{
    return f.address && !f.isGroup && !f.isQueueRef;
}

} // namespace

// Integer types widen into c.i, decimals give their raw scaled units in c.i, reals go to c.d and
// strings to c.s. A group leaves the cell at its defaults.
FieldCell readFieldCell(const FieldDef &f, const void *record)
{
    const void *v = f.address(const_cast<void *>(record));
    FieldCell c;
    switch (f.type) {
    case FieldType::Byte: c.i = *static_cast<const uint8_t *>(v); break;
    case FieldType::Short: c.i = *static_cast<const int16_t *>(v); break;
    case FieldType::UShort: c.i = *static_cast<const uint16_t *>(v); break;
    case FieldType::Long: c.i = *static_cast<const int32_t *>(v); break;
    case FieldType::ULong: c.i = *static_cast<const uint32_t *>(v); break;
    case FieldType::Real: c.d = *static_cast<const double *>(v); break;
    case FieldType::Decimal: c.i = static_cast<const DecimalFieldBase *>(v)->raw; break;
    case FieldType::String: c.s = static_cast<const StringFieldBase *>(v)->text; break;
    case FieldType::Group: break;
    }
    return c;
}

// Integers are narrowed by plain conversion with no range check, so 300 written to a Byte field
// becomes 44.
void writeFieldCell(const FieldDef &f, const FieldCell &c, void *record)
{
    void *v = f.address(record);
    switch (f.type) {
    case FieldType::Byte: *static_cast<uint8_t *>(v) = uint8_t(c.i); break;
    case FieldType::Short: *static_cast<int16_t *>(v) = int16_t(c.i); break;
    case FieldType::UShort: *static_cast<uint16_t *>(v) = uint16_t(c.i); break;
    case FieldType::Long: *static_cast<int32_t *>(v) = int32_t(c.i); break;
    case FieldType::ULong: *static_cast<uint32_t *>(v) = uint32_t(c.i); break;
    case FieldType::Real: *static_cast<double *>(v) = c.d; break;
    case FieldType::Decimal: static_cast<DecimalFieldBase *>(v)->raw = c.i; break;
    case FieldType::String: static_cast<StringFieldBase *>(v)->text = c.s; break;
    case FieldType::Group: break;
    }
}


void *RecordRef::element(int i, int e) const
{
    const FieldDef &f = field(i);
    // An index outside 0 to dims - 1 yields null. A field with dims 0 counts as one element.
    if (!f.address || e < 0 || e >= std::max(1, f.dims))
        return nullptr;
    return static_cast<char *>(f.address(m_record)) + qsizetype(e) * f.stride;
}

QString RecordRef::name(int i) const
{
    const FieldDef &f = field(i);
    // The label is used when it is set, else the name. A prefix is joined with a colon, so prefix
    // P and name X give P:X.
    const QString n = f.label.isEmpty() ? f.name : f.label;
    return m_def->prefix.isEmpty() ? n : m_def->prefix + QLatin1Char(':') + n;
}

QueueBase *RecordRef::queueRef(int i) const
{
    if (!field(i).isQueueRef)
        return nullptr;
    const void *p = element(i, 0);
    return p ? static_cast<const QueueRef *>(p)->queue : nullptr;
}

QString RecordRef::text(int i, int e) const
{
    const FieldDef &f = field(i);
    const void *p = element(i, e);
    // Groups and elements out of range read as empty text. A queue reference reads as its queue's
    // row count, or 0 when no queue is set.
    if (!p || f.isGroup)
        return QString();
    if (f.isQueueRef) {
        const QueueBase *q = static_cast<const QueueRef *>(p)->queue;
        return QString::number(q ? q->count() : 0);
    }
    switch (f.type) {
    case FieldType::Byte: return QString::number(*static_cast<const uint8_t *>(p));
    case FieldType::Short: return QString::number(*static_cast<const int16_t *>(p));
    case FieldType::UShort: return QString::number(*static_cast<const uint16_t *>(p));
    case FieldType::Long: return QString::number(*static_cast<const int32_t *>(p));
    case FieldType::ULong: return QString::number(*static_cast<const uint32_t *>(p));
    case FieldType::Real: return QString::number(*static_cast<const double *>(p), 'g', 15);
    case FieldType::String: return static_cast<const StringFieldBase *>(p)->text;
    case FieldType::Decimal: return Decimal(static_cast<const DecimalFieldBase *>(p)->raw, f.scale).toString(f.scale);
    case FieldType::Group: break;
    }
    return QString();
}

bool RecordRef::setText(int i, const QString &text, int e)
{
    const FieldDef &f = field(i);
    void *p = element(i, e);
    if (!p || !holdsValue(f))
        return false;
    switch (f.type) {
    case FieldType::Byte: return setInteger<uint8_t>(p, text);
    case FieldType::Short: return setInteger<int16_t>(p, text);
    case FieldType::UShort: return setInteger<uint16_t>(p, text);
    case FieldType::Long: return setInteger<int32_t>(p, text);
    case FieldType::ULong: return setInteger<uint32_t>(p, text);
    case FieldType::Real: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok)
            *static_cast<double *>(p) = v;
        return ok;
    }
    case FieldType::String:
        // Text longer than the field is taken only when the part past the size is blank; any other
        // excess refuses the whole value.
        if (text.size() > f.size && !text.mid(f.size).trimmed().isEmpty())
            return false;
        static_cast<StringFieldBase *>(p)->text = StringFieldBase::fit(text, f.size);
        return true;
    case FieldType::Decimal: {
        const auto d = Decimal::parse(text);
        // A decimal that does not parse, or exceeds the field's digits and scale, is refused.
        // Otherwise it is rescaled, so raw holds units at f.scale.
        if (!d || !d->fits(f.digits, f.scale))
            return false;
        static_cast<DecimalFieldBase *>(p)->raw = d->rescaled(f.scale).units();
        return true;
    }
    case FieldType::Group: break;
    }
    return false;
}

// Only decimal fields are checked, each element of each, because raw can be set unchecked, as
// writeFieldCell does. The first bad field's index goes to badField.
bool RecordRef::valid(int *badField) const
{
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &f = field(i);
        if (f.type != FieldType::Decimal || !holdsValue(f))
            continue;
        for (int e = 0; e < std::max(1, f.dims); ++e) {
            const qint64 raw = static_cast<const DecimalFieldBase *>(element(i, e))->raw;
            if (!Decimal(raw, f.scale).fits(f.digits, f.scale)) {
                if (badField)
                    *badField = i;
                return false;
            }
        }
    }
    return true;
}

// This is the fixed text width of one element. Each integer type gets the widest print of its
// range (Short 6 for -32768, Long 11 for -2147483648). A string gets its size, and a decimal gets
// its digits plus sign and point.
int RecordRef::width(const FieldDef &f)
{
    if (!holdsValue(f))
        return 0;
    switch (f.type) {
    case FieldType::Byte: return 3;
    case FieldType::Short: return 6;
    case FieldType::UShort: return 5;
    case FieldType::Long: return 11;
    case FieldType::ULong: return 10;
    case FieldType::Real: return 24;
    case FieldType::String: return f.size;
    case FieldType::Decimal: return f.digits + 2; // sign and point
    case FieldType::Group: break;
    }
    return 0;
}

QString RecordRef::wholeText() const
{
    QString out;
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &f = field(i);
        const int w = width(f);
        if (w == 0)
            continue;
        for (int e = 0; e < std::max(1, f.dims); ++e) {
            const QString t = text(i, e);
            // Each element is truncated or padded to exactly w characters, so fields sit at fixed
            // offsets that setWholeText reads back.
            out += f.isText() ? t.leftJustified(w, QLatin1Char(' '), true) : t.rightJustified(w, QLatin1Char(' '), true);
        }
    }
    return out;
}

void RecordRef::setWholeText(const QString &text)
{
    clear();
    qsizetype at = 0;
    for (int i = 0; i < fieldCount() && at < text.size(); ++i) {
        const FieldDef &f = field(i);
        const int w = width(f);
        if (w == 0)
            continue;
        for (int e = 0; e < std::max(1, f.dims) && at < text.size(); ++e) {
            const QString part = text.mid(at, w);
            at += w;
            // The record was cleared first, so a blank numeric slice and any field past a short
            // text keep their cleared values. A slice that does not parse is skipped silently.
            if (f.isText())
                setText(i, part, e);
            else if (!part.trimmed().isEmpty())
                setText(i, part.trimmed(), e);
        }
    }
}

bool RecordRef::copyField(int to, const RecordRef &source, int from)
{
    const FieldDef &t = field(to);
    const FieldDef &s = source.field(from);
    // When either side holds no value, nothing is copied. The result is true only when both agree
    // in being a group and in being a queue reference.
    if (!holdsValue(t) || !holdsValue(s))
        return t.isGroup == s.isGroup && t.isQueueRef == s.isQueueRef;
    // Only the elements both fields have are copied: dims 3 into dims 5 fills elements 0 to 2.
    const int elements = std::min(std::max(1, t.dims), std::max(1, s.dims));
    bool ok = true;
    for (int e = 0; e < elements; ++e) {
        void *dst = element(to, e);
        const void *src = source.element(from, e);
        // Equal plain types copy bytes, and decimals of equal digits and scale copy raw units.
        // Every other pair goes through text, so a refused element leaves ok false while the loop
        // continues.
        if (t.type == s.type && t.type != FieldType::String && t.type != FieldType::Decimal) {
            std::memcpy(dst, src, size_t(t.size));
            continue;
        }
        if (t.type == FieldType::Decimal && s.type == FieldType::Decimal && t.digits == s.digits && t.scale == s.scale) {
            static_cast<DecimalFieldBase *>(dst)->raw = static_cast<const DecimalFieldBase *>(src)->raw;
            continue;
        }
        ok = setText(to, source.text(from, e), e) && ok;
    }
    return ok;
}

} // namespace vsk

/*
 * Converts between a table record's raw field storage and BrowseCell values, and between cells and
 * expression values. captureRecord reads every field through fieldCell into a row tagged with its
 * position, and storeRecord writes a row back field by field through storeField. cellValue turns a
 * cell into an ExprValue for expressions. cellFromValue does the reverse, refusing values that do
 * not fit the field's type, size or range.
 */
#include "classlib/browserow.h"

#include "expr/exprvalue.h"

#include <limits>

namespace vsk {

namespace {

// Gives the inclusive range of each integer field type through the out-parameters, for example
// -32768 to 32767 for Short. It returns false for Real, Decimal, String and Group, which have no
// such range.
bool integerRange(FieldType type, qint64 *low, qint64 *high)
{
    switch (type) {
    case FieldType::Byte: *low = 0; *high = std::numeric_limits<uint8_t>::max(); return true;
    case FieldType::Short: *low = std::numeric_limits<int16_t>::min(); *high = std::numeric_limits<int16_t>::max(); return true;
    case FieldType::UShort: *low = 0; *high = std::numeric_limits<uint16_t>::max(); return true;
    case FieldType::Long: *low = std::numeric_limits<int32_t>::min(); *high = std::numeric_limits<int32_t>::max(); return true;
    case FieldType::ULong: *low = 0; *high = std::numeric_limits<uint32_t>::max(); return true;
    default: return false;
    }
}

} // namespace

// Integer types are widened into c.i, a Decimal's raw scaled count also goes into c.i, Real goes
// into c.d and String into c.s. A Group leaves the cell default-constructed.
BrowseCell fieldCell(const TableDef &def, int field, const void *record)
{
    const FieldDef &f = def.fields[size_t(field)];
    // The const_cast only lets the record pass to address(), which takes a non-const pointer; the
    // value is only read here.
    const void *v = f.address(const_cast<void *>(record));
    BrowseCell c;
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

// Narrows c.i to the field's width by plain conversion; the range check is in cellFromValue, not
// here.
void storeField(const TableDef &def, int field, const BrowseCell &c, void *record)
{
    const FieldDef &f = def.fields[size_t(field)];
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

// Reserves one cell per field and fills them in field order, so cells[i] always belongs to
// def.fields[i].
BrowseRow captureRecord(const TableDef &def, const void *record, qint64 position)
{
    BrowseRow row;
    row.position = position;
    row.cells.reserve(def.fields.size());
    for (size_t i = 0; i < def.fields.size(); ++i)
        row.cells.push_back(fieldCell(def, int(i), record));
    return row;
}

// Stops at the shorter of the field list and the row, so a row with fewer cells leaves the
// remaining fields of the record unchanged.
void storeRecord(const TableDef &def, const BrowseRow &row, void *record)
{
    for (size_t i = 0; i < def.fields.size() && i < row.cells.size(); ++i)
        storeField(def, int(i), row.cells[i], record);
}

ExprValue cellValue(const FieldDef &field, const BrowseCell &cell)
{
    switch (field.type) {
    case FieldType::String: return ExprValue::text(cell.s);
    // The raw count is read at the field's scale: raw 12345 with scale 2 becomes 123.45.
    case FieldType::Decimal: return ExprValue::number(ExactDecimal::fromScaled(cell.i, field.scale));
    case FieldType::Real: {
        const auto d = ExactDecimal::fromDouble(cell.d);
        // A double that ExactDecimal cannot represent becomes integer 0 instead of an empty value.
        return d ? ExprValue::number(*d) : ExprValue::integer(0);
    }
    case FieldType::Group: return ExprValue();
    default: return ExprValue::integer(cell.i);
    }
}

// Returns false and leaves *cell untouched when the value cannot be stored in the field.
bool cellFromValue(const FieldDef &field, const ExprValue &value, BrowseCell *cell)
{
    if (field.type == FieldType::String) {
        const QString t = value.toText();
        // Text longer than the field is accepted only when the overflow is blank: with size 5,
        // "abcde   " passes and is fitted to "abcde", but "abcdefg" is refused.
        if (t.size() > field.size && !t.mid(field.size).trimmed().isEmpty())
            return false;
        cell->s = StringFieldBase::fit(t, field.size);
        return true;
    }
    if (field.type == FieldType::Group)
        return false;
    const auto n = value.numeric();
    if (!n)
        return false;
    if (field.type == FieldType::Real) {
        cell->d = n->toDouble();
        return true;
    }
    if (field.type == FieldType::Decimal) {
        qint64 units = 0;
        // The number is first scaled to whole units, so 1.5 at scale 2 gives 150, and then it must
        // fit the field's digits.
        if (!n->toScaled(field.scale, &units) || !Decimal(units, field.scale).fits(field.digits, field.scale))
            return false;
        cell->i = units;
        return true;
    }
    qint64 low = 0, high = 0;
    const auto whole = n->toInt64();
    // Refuses fractions, numbers beyond qint64 and values outside the type's range: 300 fails for
    // a Byte and 2.5 fails for any integer type.
    if (!n->isInteger() || !whole || !integerRange(field.type, &low, &high) || *whole < low || *whole > high)
        return false;
    cell->i = *whole;
    return true;
}

} // namespace vsk

/*
 * Converts a table's field values between record buffers, BrowseCell cells, expression values and
 * SQLite values. A cell holds text in s, reals in d and every other type in the integer i, with
 * decimals as scaled units. Each conversion switches on the field type to pick the member.
 * cellFromValue is where typed values are checked against a field's size, digits and integer
 * range.
 */
#include "browsedata/browserow.h"

#include "expr/exprvalue.h"

#include <limits>
#include <sqlite3.h>

namespace vsk {

namespace {

// Gives the value limits of the fixed-width integer types; any other type yields false, and
// cellFromValue then refuses the value.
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

BrowseCell fieldCell(const TableDef &def, int field, const void *record)
{
    return readFieldCell(def.fields[size_t(field)], record);
}

void storeField(const TableDef &def, int field, const BrowseCell &c, void *record)
{
    writeFieldCell(def.fields[size_t(field)], c, record);
}

BrowseRow captureRecord(const TableDef &def, const void *record, qint64 position)
{
    BrowseRow row;
    row.position = position;
    row.cells.reserve(def.fields.size());
    // One cell per field, in the table's order, so cells[i] is field i.
    for (size_t i = 0; i < def.fields.size(); ++i)
        row.cells.push_back(fieldCell(def, int(i), record));
    return row;
}

void storeRecord(const TableDef &def, const BrowseRow &row, void *record)
{
    // Stops at the shorter of the fields and the cells; fields past the row's cells keep what the
    // record already held.
    for (size_t i = 0; i < def.fields.size() && i < row.cells.size(); ++i)
        storeField(def, int(i), row.cells[i], record);
}

ExprValue cellValue(const FieldDef &field, const BrowseCell &cell)
{
    switch (field.type) {
    case FieldType::String: return ExprValue::text(cell.s);
    case FieldType::Decimal: return ExprValue::number(ExactDecimal::fromScaled(cell.i, field.scale));
    case FieldType::Real: {
        const auto d = ExactDecimal::fromDouble(cell.d);
        // A double that fromDouble cannot express as an exact decimal reads as integer 0.
        return d ? ExprValue::number(*d) : ExprValue::integer(0);
    }
    case FieldType::Group: return ExprValue();
    default: return ExprValue::integer(cell.i);
    }
}

bool cellFromValue(const FieldDef &field, const ExprValue &value, BrowseCell *cell)
{
    if (field.type == FieldType::String) {
        const QString t = value.toText();
        // Text longer than the field passes only when the overflow is blank: with size 3, "ab  "
        // is taken but "abcd" is refused.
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
        // Refused when scaling fails or when the units need more digits than the field declares.
        if (!n->toScaled(field.scale, &units) || !Decimal(units, field.scale).fits(field.digits, field.scale))
            return false;
        cell->i = units;
        return true;
    }
    qint64 low = 0, high = 0;
    const auto whole = n->toInt64();
    // The value must be a whole number inside the type's range: 256 for a Byte, or 2.5 for any
    // integer field, is refused.
    if (!n->isInteger() || !whole || !integerRange(field.type, &low, &high) || *whole < low || *whole > high)
        return false;
    cell->i = *whole;
    return true;
}

bool decimalsFit(const FieldDef &field, const ExprValue &value)
{
    if (field.type != FieldType::Decimal)
        return true;
    const auto n = value.numeric();
    qint64 units = 0;
    if (!n || !n->toScaled(field.scale, &units))
        return true; // not a number or out of range: refused for that
    // Scaling back and comparing detects dropped digits: 1.234 held with two places does not come
    // back as 1.234, so the result is false.
    return ExactDecimal::fromScaled(units, field.scale) == *n;
}

void readSqlCell(const FieldDef &f, sqlite3_value *v, BrowseCell *c)
{
    switch (f.type) {
    case FieldType::String: {
        const void *t = sqlite3_value_text16(v);
        // The byte count is read after the UTF-16 text and halved to give QChar units; a NULL text
        // gives an empty string.
        const int bytes = sqlite3_value_bytes16(v);
        c->s = t ? QString(reinterpret_cast<const QChar *>(t), bytes / 2) : QString();
        break;
    }
    case FieldType::Real: c->d = sqlite3_value_double(v); break;
    default: c->i = sqlite3_value_int64(v); break;
    }
}

void bindSqlCell(sqlite3_stmt *stmt, int p, const FieldDef &f, const BrowseCell &c)
{
    switch (f.type) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the QString's buffer need not outlive the
    // statement.
    case FieldType::String: sqlite3_bind_text16(stmt, p, c.s.utf16(), int(c.s.size() * 2), SQLITE_TRANSIENT); break;
    case FieldType::Real: sqlite3_bind_double(stmt, p, c.d); break;
    default: sqlite3_bind_int64(stmt, p, c.i); break;
    }
}

void bindNamed(sqlite3_stmt *stmt, const char *name, qint64 value)
{
    // An index of 0 means the statement has no parameter of that name, and nothing is bound.
    if (const int at = sqlite3_bind_parameter_index(stmt, name); at > 0)
        sqlite3_bind_int64(stmt, at, value);
}

} // namespace vsk

/*
 * Maps a table's field definitions to evaluator bindings under the names fieldNames builds.
 * bindRecordFields points each binding at the field's storage inside one record buffer, so the
 * buffer must outlive the bindings. bindFieldValues instead routes each read through a caller's
 * callback keyed by field index.
 */
#include "expr/recordbinding.h"

#include <QStringList>

namespace vsk {

// Checked in order: any text field is Text, then Decimal stays Decimal, and every other type
// becomes Date or Integer by isDate.
ExprType exprTypeOf(const FieldDef &f)
{
    if (f.isText())
        return ExprType::Text;
    if (f.type == FieldType::Decimal)
        return ExprType::Decimal;
    return f.isDate() ? ExprType::Date : ExprType::Integer;
}

bool holdsValue(const FieldDef &f)
{
    return !f.isGroup && !f.isQueueRef && f.address;
}

// The label joins only when non-empty and different from the name ignoring case: name "A", label
// "a" gives just "A"; with prefix "R06" and both flags, name "A", label "B" gives A, B, R06:A,
// R06:B.
QStringList fieldNames(const TableDef &def, const FieldDef &f, unsigned names)
{
    QStringList plain{f.name};
    if (!f.label.isEmpty() && f.label.compare(f.name, Qt::CaseInsensitive) != 0)
        plain << f.label;
    QStringList bound;
    if (names & BareNames)
        bound << plain;
    if ((names & PrefixedNames) && !def.prefix.isEmpty())
        for (const QString &n : std::as_const(plain))
            bound << def.prefix + QLatin1Char(':') + n;
    return bound;
}

void bindFieldValues(Evaluator &ev, const TableDef &def, unsigned names, const std::function<ExprValue(int field)> &value)
{
    for (int i = 0; i < int(def.fields.size()); ++i) {
        const FieldDef &f = def.fields[size_t(i)];
        if (!holdsValue(f))
            continue;
        ExprBinding b;
        b.type = exprTypeOf(f);
        // i counts every field, skipped ones included, so the callback receives the field's
        // position in def.fields; value is captured by copy and outlives this call.
        b.get = [value, i] { return value(i); };
        for (const QString &n : fieldNames(def, f, names))
            ev.bind(n, b);
    }
}

void bindRecordFields(Evaluator &ev, const TableDef &def, void *record, unsigned names)
{
    for (const FieldDef &f : def.fields) {
        if (!holdsValue(f))
            continue;
        const QStringList bound = fieldNames(def, f, names);
        void *p = f.address(record);
        // Computed once per field; only the integer cases use it, so a date stored as an integer
        // reads as a Date.
        const ExprType numberType = f.isDate() ? ExprType::Date : ExprType::Integer;
        for (const QString &n : std::as_const(bound)) {
            switch (f.type) {
            case FieldType::Byte: ev.bindInteger(n, static_cast<uint8_t *>(p), numberType); break;
            case FieldType::Short: ev.bindInteger(n, static_cast<int16_t *>(p), numberType); break;
            case FieldType::UShort: ev.bindInteger(n, static_cast<uint16_t *>(p), numberType); break;
            case FieldType::Long: ev.bindInteger(n, static_cast<int32_t *>(p), numberType); break;
            case FieldType::ULong: ev.bindInteger(n, static_cast<uint32_t *>(p), numberType); break;
            case FieldType::Decimal:
                ev.bindScaled(n, &static_cast<DecimalFieldBase *>(p)->raw, f.digits, f.scale);
                break;
            case FieldType::String: ev.bindText(n, &static_cast<StringFieldBase *>(p)->text, f.size); break;
            case FieldType::Real: {
                ExprBinding b;
                b.type = ExprType::Decimal;
                const double *d = static_cast<const double *>(p);
                // Read-only binding: the double is rendered as text with six decimals each time it
                // is read.
                b.get = [d] { return ExprValue::text(QString::number(*d, 'f', 6)); };
                ev.bind(n, std::move(b));
                break;
            }
            case FieldType::Group: break;
            }
        }
    }
}

} // namespace vsk

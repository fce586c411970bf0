#include "storage/record.h"

#include <limits>

namespace vsk {

namespace {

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

} // namespace

QString RecordRef::text(int i) const
{
    const FieldDef &f = field(i);
    const void *p = f.address(m_record);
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

bool RecordRef::setText(int i, const QString &text)
{
    const FieldDef &f = field(i);
    void *p = f.address(m_record);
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
        if (text.size() > f.size && !text.mid(f.size).trimmed().isEmpty())
            return false;
        static_cast<StringFieldBase *>(p)->text = StringFieldBase::fit(text, f.size);
        return true;
    case FieldType::Decimal: {
        const auto d = Decimal::parse(text);
        if (!d || !d->fits(f.digits, f.scale))
            return false;
        static_cast<DecimalFieldBase *>(p)->raw = d->rescaled(f.scale).units();
        return true;
    }
    case FieldType::Group: break;
    }
    return false;
}

bool RecordRef::valid(int *badField) const
{
    for (int i = 0; i < fieldCount(); ++i) {
        const FieldDef &f = field(i);
        if (f.type != FieldType::Decimal)
            continue;
        const qint64 raw = static_cast<const DecimalFieldBase *>(f.address(m_record))->raw;
        if (!Decimal(raw, f.scale).fits(f.digits, f.scale)) {
            if (badField)
                *badField = i;
            return false;
        }
    }
    return true;
}

} // namespace vsk

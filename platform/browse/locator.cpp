/*
 * Turns text typed into a browse list into a key prefix and moves the model's highlight to it.
 * valueFor converts the text for the first key component that the order leaves free, and puts the
 * lower bounds of the fixed components in front of it. locate and the TAKEKEY overrides pass that
 * prefix to the model. m_shadow holds what has been typed so far: the incremental locator extends
 * it, the step locator replaces it with the last character, and backspace shortens it.
 */
#include "browse/locator.h"

#include "expr/exactdecimal.h"
#include "expr/picture.h"

#include <limits>

namespace vsk {

LOCATORCLASS::~LOCATORCLASS() = default;

bool LOCATORCLASS::valueFor(const QString &text, std::vector<BrowseCell> *prefix) const
{
    if (!m_model)
        return false;
    const KeyReader &reader = m_model->reader();
    const int component = reader.fixedComponents();
    // Every key component is fixed by the range, so there is nothing left to type into.
    if (component >= reader.components())
        return false;
    const FieldDef &f = m_model->def().fields[size_t(reader.componentField(component))];
    BrowseCell cell;
    if (f.isText()) {
        cell.s = text;
    } else if (f.isDate()) {
        const DeformatResult r = deformatPicture(text, f.picture);
        if (!r.ok || !r.value.isNumeric())
            return false;
        cell.i = r.value.toNumber().toInt64().value_or(0);
    } else {
        const auto n = ExactDecimal::parse(text);
        if (!n)
            return false;
        if (f.type == FieldType::Real) {
            cell.d = n->toDouble();
        } else if (f.type == FieldType::Decimal) {
            qint64 units = 0;
            // A value too large for the field is clamped to the lowest or highest value instead of
            // being refused, so the highlight goes to the start or end of the list.
            if (!n->toScaled(f.scale, &units))
                units = n->sign() < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
            cell.i = units;
        } else {
            // Whole-number fields drop the fraction, so 12.7 locates at 12; a value beyond 64 bits
            // clamps the same way decimals do.
            const auto whole = n->truncated().toInt64();
            cell.i = whole ? *whole : (n->sign() < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max());
        }
    }
    // The prefix is the fixed components' lower bounds in key order, then the typed value: with
    // one fixed component it holds two cells.
    prefix->assign(reader.lower().begin(), reader.lower().begin() + component);
    prefix->push_back(cell);
    return true;
}

bool LOCATORCLASS::locate(const QString &text)
{
    if (!m_model)
        return false;
    // Nothing typed, as after backspacing the last character, goes back to the first row.
    if (text.isEmpty()) {
        m_model->toStart();
        return true;
    }
    std::vector<BrowseCell> prefix;
    if (!valueFor(text, &prefix))
        return false;
    m_model->locate(prefix);
    return true;
}

bool LOCATORCLASS::TAKEBACKSPACE()
{
    if (m_shadow.isEmpty())
        return false;
    m_shadow.chop(1);
    // A part of a date that no longer reads as one keeps the highlight where it is.
    locate(m_shadow);
    return true;
}

bool INCREMENTALLOCATORCLASS::TAKEKEY(const QString &chars)
{
    if (chars.isEmpty())
        return false;
    const QString typed = m_shadow + chars;
    std::vector<BrowseCell> prefix;
    // The new characters are appended to what was typed before, so typing 1 and then 2 locates at
    // 12.
    if (!valueFor(typed, &prefix)) {
        // The start of a date is kept until it reads as one; anything else is refused.
        if (!m_model || m_model->reader().fixedComponents() >= m_model->reader().components())
            return false;
        const FieldDef &f =
            m_model->def().fields[size_t(m_model->reader().componentField(m_model->reader().fixedComponents()))];
        if (!f.isDate())
            return false;
        m_shadow = typed;
        return true;
    }
    m_shadow = typed;
    m_model->locate(prefix);
    return true;
}

bool STEPLOCATORCLASS::TAKEKEY(const QString &chars)
{
    if (chars.isEmpty())
        return false;
    // Only the last character counts: "ab" arriving in one call locates at "b".
    const QString typed = chars.right(1);
    std::vector<BrowseCell> prefix;
    if (!valueFor(typed, &prefix))
        return false;
    m_shadow = typed;
    m_model->locate(prefix);
    return true;
}

} // namespace vsk

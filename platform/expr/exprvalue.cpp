/*
 * Implements ExprValue, which holds either a text or an ExactDecimal as chosen by m_isNumber,
 * along with the runtime's numeric test and comparison. A text becomes a number only on request,
 * through ExactDecimal::parse, so it keeps its characters until arithmetic or a comparison needs
 * its value.
 */
#include "expr/exprvalue.h"

namespace vsk {

namespace {

QStringView clipped(QStringView s)
{
    qsizetype n = s.size();
    // Only trailing blanks are dropped, so " a" and "a" still differ.
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

} // namespace

// "-.5" and "5." pass while "." and "1.2.3" do not; unlike parse, this test sets no limit on the
// number of digits.
bool isNumericText(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] == u'.') {
            if (point)
                return false;
            point = true;
        } else if (text[i] >= u'0' && text[i] <= u'9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

ExprValue ExprValue::text(const QString &text)
{
    ExprValue v;
    v.m_text = text;
    return v;
}

ExprValue ExprValue::number(const ExactDecimal &number)
{
    ExprValue v;
    v.m_isNumber = true;
    v.m_number = number;
    return v;
}

ExprValue ExprValue::integer(qint64 value)
{
    return number(ExactDecimal(value));
}

QString ExprValue::toText() const
{
    return m_isNumber ? m_number.toString() : m_text;
}

bool ExprValue::isNumeric() const
{
    return numeric().has_value();
}

std::optional<ExactDecimal> ExprValue::numeric() const
{
    if (m_isNumber)
        return m_number;
    return ExactDecimal::parse(m_text); // same rule as isNumericText, with blanks around
}

ExactDecimal ExprValue::toNumber() const
{
    return numeric().value_or(ExactDecimal());
}

bool ExprValue::isTrue() const
{
    if (m_isNumber)
        return !m_number.isZero();
    if (const auto n = ExactDecimal::parse(m_text))
        return !n->isZero();
    // "0.00" is false as a zero number, "abc" is true, and a blank text is false.
    return !m_text.trimmed().isEmpty();
}

bool operator==(const ExprValue &a, const ExprValue &b)
{
    // The text "1" never equals the number 1 here, although compareValues finds them equal.
    if (a.m_isNumber != b.m_isNumber)
        return false;
    return a.m_isNumber ? a.m_number == b.m_number : a.m_text == b.m_text;
}

int compareValues(const ExprValue &a, const ExprValue &b)
{
    if (a.isNumber() && b.isNumber())
        return a.toNumber().compare(b.toNumber());
    if (a.isNumber() != b.isNumber()) {
        const ExprValue &text = a.isNumber() ? b : a;
        // The number 10 against the text " 9 " compares 10 with 9; against "abc" it falls through
        // and compares "10" with "abc" as texts.
        if (const auto n = text.numeric())
            return a.isNumber() ? a.toNumber().compare(*n) : n->compare(b.toNumber());
    }
    const QString ta = a.toText();
    const QString tb = b.toText();
    // Two numeric texts also compare as texts, so "10" sorts before "9".
    const int c = clipped(ta).compare(clipped(tb), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace vsk

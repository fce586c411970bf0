/*
 * Implements the exact decimal, a signed 64-bit count of units with a scale of digits after the
 * point, and the blank trimming of string fields. Comparison, arithmetic, fits and toString all go
 * through rescaled, which brings values to one scale before their units are combined. pow10
 * supplies each power of ten they need. clipped is fit with no length limit.
 */
#include "storage/values.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vsk {

// Powers of ten from 10^0 to 10^18, the largest that fits a qint64. Any other n gives 0, so
// rescaled checks the scale difference before each call.
qint64 pow10(int n)
{
    static constexpr qint64 table[] = {1LL,
                                       10LL,
                                       100LL,
                                       1000LL,
                                       10000LL,
                                       100000LL,
                                       1000000LL,
                                       10000000LL,
                                       100000000LL,
                                       1000000000LL,
                                       10000000000LL,
                                       100000000000LL,
                                       1000000000000LL,
                                       10000000000000LL,
                                       100000000000000LL,
                                       1000000000000000LL,
                                       10000000000000000LL,
                                       100000000000000000LL,
                                       1000000000000000000LL};
    return (n >= 0 && n <= 18) ? table[n] : 0;
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    qint64 units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool anyDigit = false;
    bool roundUp = false;
    bool dropping = false; // digits past the most that a value keeps after the point
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        // isDigit also accepts digits of other scripts, and the test against '9' keeps only ASCII
        // 0 to 9. A second point fails here too, as it is not a digit.
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
        anyDigit = true;
        // Past 18 decimals only the first dropped digit counts: 5 or more adds one to the kept
        // units. The sign is applied last, so the rounding is away from zero.
        if (point && scale >= kMaxScale) {
            if (!dropping)
                roundUp = c.unicode() >= '5';
            dropping = true;
            continue;
        }
        // Leading zeros do not count toward the 18-digit limit, so "0.000123" uses three digits
        // though its scale is 6.
        if (units != 0 || c != QLatin1Char('0'))
            ++digits;
        if (digits > 18)
            return std::nullopt;
        units = units * 10 + (c.unicode() - '0');
        if (point)
            ++scale;
    }
    if (!anyDigit)
        return std::nullopt; // "-" or "." alone
    if (roundUp)
        ++units; // at most 18 digits, so this cannot overflow
    return Decimal(negative ? -units : units, scale);
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale == m_scale)
        return *this;
    if (m_units == 0)
        return Decimal(0, scale);
    if (scale > m_scale) {
        // A value too large for the finer scale keeps the largest units of its sign, which no
        // field fits, rather than wrapping.
        qint64 out = 0;
        if (scale - m_scale > 18 || __builtin_mul_overflow(m_units, pow10(scale - m_scale), &out))
            out = m_units < 0 ? -std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::max();
        return Decimal(out, scale);
    }
    if (m_scale - scale > 18)
        return Decimal(0, scale); // below half a unit of the coarser scale
    const qint64 div = pow10(m_scale - scale);
    qint64 q = m_units / div;
    const qint64 r = m_units % div;
    // Rounds half away from zero without doubling r, which could overflow. For 125 at scale 2
    // going to scale 1, div is 10, q 12 and r 5, so q becomes 13. For -125, r is -5, the second
    // test holds and q becomes -13.
    if (r >= div - r || -r >= div + r)
        q += m_units < 0 ? -1 : 1;
    return Decimal(q, scale);
}

bool Decimal::fits(int digits, int scale) const
{
    const Decimal r = rescaled(scale);
    // Compares the magnitude after rounding to the field's scale: 123.456 at scale 2 is 12346,
    // which fits 5 digits but not 4.
    return std::llabs(r.m_units) < pow10(digits);
}

QString Decimal::toString(int decimals) const
{
    const Decimal v = decimals < 0 ? *this : rescaled(decimals);
    const qint64 div = pow10(v.m_scale);
    const qint64 a = std::llabs(v.m_units);
    QString out = QString::number(a / div);
    // The digits come from the magnitude and the sign is added last, so units -5 at scale 2 print
    // as "-0.05", with the fraction zero-padded to the scale.
    if (v.m_scale > 0)
        out += QLatin1Char('.') + QString::number(a % div).rightJustified(v.m_scale, QLatin1Char('0'));
    if (v.m_units < 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

double Decimal::toDouble() const
{
    return double(m_units) / double(pow10(m_scale));
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    return Decimal(a.rescaled(s).m_units + b.rescaled(s).m_units, s);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + (-b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    // Scales add under multiplication: 1.5 (15, scale 1) times 0.25 (25, scale 2) is 375 at scale
    // 3. A result finer than 9 decimals is rounded to 9.
    Decimal r(a.m_units * b.m_units, a.m_scale + b.m_scale);
    return r.m_scale > 9 ? r.rescaled(9) : r;
}

int compare(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    const qint64 x = a.rescaled(s).m_units;
    const qint64 y = b.rescaled(s).m_units;
    return x < y ? -1 : (x > y ? 1 : 0);
}

QString clipped(const QString &text)
{
    return StringFieldBase::fit(text, std::numeric_limits<int>::max());
}

QString StringFieldBase::fit(const QString &s, int size)
{
    // Cuts to size characters first, then drops trailing spaces only (not tabs), so fit("ab  c ",
    // 4) gives "ab". When nothing is cut, s itself is returned.
    qsizetype n = std::min<qsizetype>(s.size(), size);
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return n == s.size() ? s : s.left(n);
}

} // namespace vsk

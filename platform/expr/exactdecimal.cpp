/*
 * Implements ExactDecimal as a signed 128-bit count of units plus a scale, and never wraps:
 * scaleUp and the checked builtins turn each overflow into a refusal that reaches the caller as
 * nullopt. Operands are first brought to a common scale, and every loss of digits goes through
 * divideRounded, so rounding is half away from zero. mul trims digits after the point until the
 * product fits, and div starts at its widest scale and narrows until the operands fit. power
 * multiplies through mul for whole exponents up to 4096 in size, and goes through double
 * otherwise.
 */
#include "expr/exactdecimal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vsk {

namespace {

using Units = __int128;
using UUnits = unsigned __int128;

// scaleUp refuses any factor above 10^38, the largest power of ten below the signed 128-bit limit;
// pow10 has no check of its own and relies on this.
constexpr int kMaxDigits = 38; // 10^38 still fits a signed 128-bit integer

Units pow10(int n)
{
    Units p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Writes units times 10^digits, e.g. 5 with 2 digits gives 500, or returns false on overflow; past
// 38 digits only zero can be scaled.
bool scaleUp(Units units, int digits, Units *out)
{
    if (digits > kMaxDigits)
        return units == 0 ? (*out = 0, true) : false;
    return !__builtin_mul_overflow(units, pow10(digits), out);
}

// units / divisor, the quotient rounded half away from zero.
Units divideRounded(Units units, Units divisor)
{
    // The quotient truncates toward zero and the remainder takes the dividend's sign, so one more
    // step away from zero is needed when the remainder is at least half the divisor.
    Units q = units / divisor;
    Units r = units % divisor;
    UUnits ar = r < 0 ? UUnits(-r) : UUnits(r);
    UUnits ad = divisor < 0 ? UUnits(-divisor) : UUnits(divisor);
    // This tests 2|r| >= |d| without doubling r: -25 / 10 gives q -2 and r -5, and 5 >= 5 moves q
    // to -3.
    if (ar >= ad - ar)
        q += ((units < 0) != (divisor < 0)) ? -1 : 1;
    return q;
}

QString digitsOf(Units units)
{
    UUnits u = units < 0 ? UUnits(-units) : UUnits(units);
    if (u == 0)
        return QStringLiteral("0");
    QString s;
    while (u != 0) {
        s.prepend(QChar(char16_t(u'0' + int(u % 10))));
        u /= 10;
    }
    return s;
}

} // namespace

// "-12.50" gives units -1250 at scale 2; an empty text, a lone sign or a lone point has no digit
// and fails.
std::optional<ExactDecimal> ExactDecimal::parse(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    Units units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool roundUp = false;
    bool dropping = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ++digits;
        if (dropping)
            continue;
        // After 18 digits past the point, only the next digit decides the rounding; any later
        // digits are still checked but dropped.
        if (point && scale == kMaxScale) {
            // Half away from zero needs only the first dropped digit.
            roundUp = c >= u'5';
            dropping = true;
            continue;
        }
        // More whole digits than 128 bits can hold make the text fail rather than round.
        if (__builtin_mul_overflow(units, Units(10), &units)
            || __builtin_add_overflow(units, Units(c.unicode() - u'0'), &units))
            return std::nullopt;
        if (point)
            ++scale;
    }
    if (digits == 0)
        return std::nullopt;
    // The unit is added before the sign is applied, so negatives round away from zero too.
    if (roundUp)
        ++units;
    return ExactDecimal(negative ? -units : units, scale);
}

ExactDecimal ExactDecimal::fromScaled(qint64 units, int scale)
{
    // A negative scale multiplies into a whole number, and the result is 0 when that does not fit.
    if (scale < 0) {
        Units u = units;
        if (scaleUp(u, -scale, &u))
            return ExactDecimal(u, 0);
        return ExactDecimal(0);
    }
    // 12345 at scale 20 becomes 123 at scale 18.
    if (scale > kMaxScale)
        return ExactDecimal(divideRounded(units, pow10(scale - kMaxScale)), kMaxScale);
    return ExactDecimal(Units(units), scale);
}

std::optional<ExactDecimal> ExactDecimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // When Qt falls back to exponent notation, fixed notation is used instead (no decimals from 1
    // up, 18 below 1), because parse accepts no exponent.
    QString s = QString::number(value, 'g', 15);
    if (s.contains(u'e') || s.contains(u'E'))
        s = QString::number(value, 'f', std::fabs(value) >= 1 ? 0 : kMaxScale);
    return parse(s);
}

bool ExactDecimal::isInteger() const
{
    return m_scale == 0 || m_units % pow10(m_scale) == 0;
}

QString ExactDecimal::toString() const
{
    // 1.50 prints as "1.5" and 2.00 as "2".
    return normalized().toString(normalized().m_scale);
}

QString ExactDecimal::toString(int decimals) const
{
    decimals = std::max(decimals, 0);
    Units units = m_units;
    // The sign is taken from the rounded units, so -0.004 at 2 decimals prints "0.00".
    if (decimals < m_scale) {
        units = divideRounded(units, pow10(m_scale - decimals));
    } else if (decimals > m_scale) {
        // 7 at 2 decimals prints "7" with a point and then "00".
        QString s = toString(m_scale);
        if (m_scale == 0)
            s += u'.';
        return s + QString(decimals - m_scale, u'0');
    }
    QString digits = digitsOf(units);
    if (decimals > 0) {
        // Units 5 at 2 decimals become "005" and then "0.05", so a digit always stands before the
        // point.
        if (digits.size() <= decimals)
            digits = QString(decimals - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - decimals, u'.');
    }
    if (units < 0)
        digits.prepend(u'-');
    return digits;
}

double ExactDecimal::toDouble() const
{
    return toString().toDouble();
}

bool ExactDecimal::toScaled(int scale, qint64 *units) const
{
    Units u = m_units;
    // 12.345 at scale 2 gives units 1235; the call fails when scaling up overflows or the result
    // leaves the 64-bit range.
    if (scale < m_scale)
        u = divideRounded(u, pow10(m_scale - scale));
    else if (scale > m_scale && !scaleUp(u, scale - m_scale, &u))
        return false;
    if (u > Units(std::numeric_limits<qint64>::max()) || u < Units(std::numeric_limits<qint64>::min()))
        return false;
    *units = qint64(u);
    return true;
}

std::optional<qint64> ExactDecimal::toInt64() const
{
    const Units whole = m_units / pow10(m_scale);
    if (whole > Units(std::numeric_limits<qint64>::max()) || whole < Units(std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return qint64(whole);
}

ExactDecimal ExactDecimal::rounded(int decimals) const
{
    decimals = std::max(decimals, 0);
    // The value never gains digits here; 2.345 at 2 decimals gives 2.35.
    if (decimals >= m_scale)
        return *this;
    return ExactDecimal(divideRounded(m_units, pow10(m_scale - decimals)), decimals);
}

ExactDecimal ExactDecimal::truncated() const
{
    return ExactDecimal(m_units / pow10(m_scale), 0);
}

ExactDecimal ExactDecimal::abs() const
{
    return m_units < 0 ? -*this : *this;
}

ExactDecimal ExactDecimal::operator-() const
{
    return ExactDecimal(-m_units, m_scale);
}

ExactDecimal ExactDecimal::normalized() const
{
    ExactDecimal d = *this;
    while (d.m_scale > 0 && d.m_units % 10 == 0) {
        d.m_units /= 10;
        --d.m_scale;
    }
    return d;
}

std::optional<ExactDecimal> ExactDecimal::add(const ExactDecimal &a, const ExactDecimal &b)
{
    // 1.5 + 0.25 becomes 150 + 25 at scale 2, which is 1.75.
    const int scale = std::max(a.m_scale, b.m_scale);
    Units ua = 0;
    Units ub = 0;
    Units sum = 0;
    if (!scaleUp(a.m_units, scale - a.m_scale, &ua) || !scaleUp(b.m_units, scale - b.m_scale, &ub)
        || __builtin_add_overflow(ua, ub, &sum))
        return std::nullopt;
    return ExactDecimal(sum, scale);
}

std::optional<ExactDecimal> ExactDecimal::sub(const ExactDecimal &a, const ExactDecimal &b)
{
    return add(a, -b);
}

std::optional<ExactDecimal> ExactDecimal::mul(const ExactDecimal &a, const ExactDecimal &b)
{
    // Normalizing keeps trailing zeros from using up digits: 0.5 * 0.25 is 5 * 25 at scale 3,
    // which is 0.125.
    ExactDecimal x = a.normalized();
    ExactDecimal y = b.normalized();
    Units product = 0;
    // Beyond 38 significant digits the digits furthest after the point give way first.
    while (__builtin_mul_overflow(x.m_units, y.m_units, &product)) {
        // Each pass takes one digit from the operand with more decimals, x on a tie; once that
        // operand has none, the overflow lies in the whole digits.
        ExactDecimal &finer = x.m_scale >= y.m_scale ? x : y;
        if (finer.m_scale == 0)
            return std::nullopt;
        finer = finer.rounded(finer.m_scale - 1);
    }
    ExactDecimal result(product, x.m_scale + y.m_scale);
    if (result.m_scale > kMaxScale)
        result = result.rounded(kMaxScale);
    return result;
}

std::optional<ExactDecimal> ExactDecimal::div(const ExactDecimal &a, const ExactDecimal &b)
{
    if (b.isZero())
        return std::nullopt;
    const ExactDecimal x = a.normalized();
    const ExactDecimal y = b.normalized();
    // 1 / 3 is 10^12 / 3 at scale 12, giving 0.333333333333; 2 / 4 comes out as 0.5 after
    // normalizing.
    int scale = std::min(kMaxScale, std::max({kDivisionScale, x.m_scale, y.m_scale}));
    for (; scale >= 0; --scale) {
        // x / y at `scale` = x.units * 10^(scale + y.scale - x.scale) / y.units
        const int e = scale + y.m_scale - x.m_scale;
        Units n = x.m_units;
        Units d = y.m_units;
        // When the scaled operand overflows, the next pass tries one digit fewer; if even scale 0
        // overflows, the division fails.
        if (e >= 0 ? !scaleUp(n, e, &n) : !scaleUp(d, -e, &d))
            continue;
        return ExactDecimal(divideRounded(n, d), scale).normalized();
    }
    return std::nullopt;
}

std::optional<ExactDecimal> ExactDecimal::mod(const ExactDecimal &a, const ExactDecimal &b)
{
    if (b.isZero())
        return std::nullopt;
    const int scale = std::max(a.m_scale, b.m_scale);
    Units ua = 0;
    Units ub = 0;
    if (!scaleUp(a.m_units, scale - a.m_scale, &ua) || !scaleUp(b.m_units, scale - b.m_scale, &ub))
        return std::nullopt;
    // 7.5 % 2 is 75 % 20 at scale 1, which is 1.5; -7 % 3 is -1.
    return ExactDecimal(ua % ub, scale);
}

std::optional<ExactDecimal> ExactDecimal::power(const ExactDecimal &base, const ExactDecimal &exponent)
{
    constexpr qint64 kMaxExactExponent = 4096;
    if (exponent.isInteger()) {
        const std::optional<qint64> n = exponent.toInt64();
        if (n && *n >= -kMaxExactExponent && *n <= kMaxExactExponent) {
            if (*n < 0 && base.isZero())
                return std::nullopt;
            ExactDecimal result(1);
            ExactDecimal factor = base;
            // For 1.1^3, the first pass sets result to 1.1 and factor to 1.21, and the second sets
            // result to 1.331.
            for (qint64 k = *n < 0 ? -*n : *n; k != 0; k >>= 1) {
                if (k & 1) {
                    const auto r = mul(result, factor);
                    if (!r)
                        return std::nullopt;
                    result = *r;
                }
                // The factor is not squared after the last bit, so a square that would go unused
                // cannot overflow the power.
                if (k > 1) {
                    const auto f = mul(factor, factor);
                    if (!f)
                        return std::nullopt;
                    factor = *f;
                }
            }
            // A negative exponent is the reciprocal of the positive power, limited to div's
            // digits.
            return *n < 0 ? div(ExactDecimal(1), result) : result;
        }
    }
    // NaN or infinity from std::pow fails in fromDouble, as does a finite result with too many
    // digits for parse.
    const double value = std::pow(base.toDouble(), exponent.toDouble());
    return fromDouble(value);
}

int ExactDecimal::compare(const ExactDecimal &other) const
{
    const int sa = sign();
    const int sb = other.sign();
    if (sa != sb)
        return sa < sb ? -1 : 1;
    const int scale = std::max(m_scale, other.m_scale);
    Units ua = 0;
    Units ub = 0;
    // A failed scale-up marks the larger magnitude, which is the larger value when positive and
    // the smaller when negative.
    const bool fitA = scaleUp(m_units, scale - m_scale, &ua);
    const bool fitB = scaleUp(other.m_units, scale - other.m_scale, &ub);
    // A side that overflows when scaled up is the larger in size; only one can.
    if (!fitA)
        return sa;
    if (!fitB)
        return -sa;
    return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

} // namespace vsk

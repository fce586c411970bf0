#pragma once
// An exact decimal number for the expression evaluator and the display pictures: a 128-bit
// integer of units and a scale (digits after the point). Addition, subtraction, multiplication,
// modulus and rounding are exact; division keeps kDivisionScale digits after the point. No binary
// floating point is involved except for a power with a fractional exponent.

#include <QString>
#include <QStringView>
#include <optional>

namespace vsk {

class ExactDecimal {
public:
    // Most digits after the point that a result keeps (a longer product is rounded to this).
    static constexpr int kMaxScale = 18;
    // Digits after the point of a quotient that does not come out exact sooner.
    static constexpr int kDivisionScale = 12;

    ExactDecimal() = default;
    explicit ExactDecimal(qint64 integer) : m_units(integer) {}

    // "12.5", "-0.001", "+7", ".5", "5." with blanks around; nullopt for anything else (no
    // grouping, no exponent). Digits beyond kMaxScale after the point are rounded.
    static std::optional<ExactDecimal> parse(QStringView text);
    // units / 10^scale, scale 0..kMaxScale.
    static ExactDecimal fromScaled(qint64 units, int scale);
    // The double as its 15 significant digits; nullopt for infinities and NaN.
    static std::optional<ExactDecimal> fromDouble(double value);

    int scale() const { return m_scale; }
    int sign() const { return m_units < 0 ? -1 : (m_units > 0 ? 1 : 0); }
    bool isZero() const { return m_units == 0; }
    bool isInteger() const;

    // Plain text: "-12.5"; no trailing zeros after the point, no point for whole numbers.
    QString toString() const;
    // Text with exactly `decimals` digits after the point, rounded half away from zero.
    QString toString(int decimals) const;
    double toDouble() const;
    // The value scaled to `scale` digits (rounded half away from zero) as 64-bit units;
    // false when it does not fit.
    bool toScaled(int scale, qint64 *units) const;
    // The whole part (truncated toward zero) when it fits 64 bits.
    std::optional<qint64> toInt64() const;

    ExactDecimal rounded(int decimals) const; // half away from zero; decimals >= 0
    ExactDecimal truncated() const;           // toward zero
    ExactDecimal abs() const;
    ExactDecimal operator-() const;

    // nullopt on overflow. The caller refuses a zero divisor before calling div or mod.
    static std::optional<ExactDecimal> add(const ExactDecimal &a, const ExactDecimal &b);
    static std::optional<ExactDecimal> sub(const ExactDecimal &a, const ExactDecimal &b);
    static std::optional<ExactDecimal> mul(const ExactDecimal &a, const ExactDecimal &b);
    static std::optional<ExactDecimal> div(const ExactDecimal &a, const ExactDecimal &b);
    static std::optional<ExactDecimal> mod(const ExactDecimal &a, const ExactDecimal &b);
    // Whole exponents are exact (to kMaxScale digits); others go through double. nullopt on
    // overflow or an undefined power (a negative base with a fractional exponent, 0 to a
    // negative power).
    static std::optional<ExactDecimal> power(const ExactDecimal &base, const ExactDecimal &exponent);

    int compare(const ExactDecimal &other) const;
    friend bool operator==(const ExactDecimal &a, const ExactDecimal &b) { return a.compare(b) == 0; }
    friend bool operator!=(const ExactDecimal &a, const ExactDecimal &b) { return a.compare(b) != 0; }
    friend bool operator<(const ExactDecimal &a, const ExactDecimal &b) { return a.compare(b) < 0; }
    friend bool operator>(const ExactDecimal &a, const ExactDecimal &b) { return a.compare(b) > 0; }
    friend bool operator<=(const ExactDecimal &a, const ExactDecimal &b) { return a.compare(b) <= 0; }
    friend bool operator>=(const ExactDecimal &a, const ExactDecimal &b) { return a.compare(b) >= 0; }

private:
    using Units = __int128;
    ExactDecimal(Units units, int scale) : m_units(units), m_scale(scale) {}
    ExactDecimal normalized() const; // trailing zeros after the point dropped

    Units m_units = 0;
    int m_scale = 0;
};

} // namespace vsk

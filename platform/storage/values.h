#pragma once
// Value types of record buffers: exact decimals, fixed-width strings, day-number dates.

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

namespace vsk {

// An exact decimal: units / 10^scale, held in a 64-bit integer. Never floating point.
class Decimal {
public:
    constexpr Decimal() = default;
    constexpr Decimal(int value) : m_units(value) {} // NOLINT: ints convert implicitly, as in the runtime
    constexpr Decimal(qint64 value) : m_units(value) {} // NOLINT
    constexpr Decimal(qint64 units, int scale) : m_units(units), m_scale(scale) {}

    // Most digits after the point that a value keeps; parse rounds any further ones.
    static constexpr int kMaxScale = 18;

    // "12.5", "-0.001", "7" (blanks around are ignored); nullopt when not a number or more
    // than 18 digits.
    static std::optional<Decimal> parse(QStringView text);

    constexpr qint64 units() const { return m_units; }
    constexpr int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }

    // The value at another scale; extra digits are rounded half away from zero.
    Decimal rescaled(int scale) const;
    // True when the value fits a field of `digits` digits with `scale` after the point.
    bool fits(int digits, int scale) const;

    // Text with exactly `decimals` digits after the point (-1: the value's own scale).
    QString toString(int decimals = -1) const;
    double toDouble() const;

    Decimal operator-() const { return Decimal(-m_units, m_scale); }
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    friend int compare(const Decimal &a, const Decimal &b);
    friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
    friend bool operator<(const Decimal &a, const Decimal &b) { return compare(a, b) < 0; }
    friend bool operator>(const Decimal &a, const Decimal &b) { return compare(a, b) > 0; }
    friend bool operator<=(const Decimal &a, const Decimal &b) { return compare(a, b) <= 0; }
    friend bool operator>=(const Decimal &a, const Decimal &b) { return compare(a, b) >= 0; }

private:
    qint64 m_units = 0;
    int m_scale = 0;
};

qint64 pow10(int n);

// Storage of a decimal field of a record: the value scaled by 10^Scale. A value wider than
// Digits can be held in memory; the table layer refuses to write it.
struct DecimalFieldBase {
    qint64 raw = 0;
};

template <int Digits, int Scale>
struct Dec : DecimalFieldBase {
    static constexpr int digits = Digits;
    static constexpr int scale = Scale;
    Dec() = default;
    Dec(const Decimal &d) { raw = d.rescaled(Scale).units(); } // NOLINT
    Dec(int v) { raw = v * pow10(Scale); }                      // NOLINT
    Dec &operator=(const Decimal &d) { raw = d.rescaled(Scale).units(); return *this; }
    Dec &operator=(int v) { raw = v * pow10(Scale); return *this; }
    operator Decimal() const { return Decimal(raw, Scale); } // NOLINT
    Decimal value() const { return Decimal(raw, Scale); }
    bool inRange() const { return value().fits(Digits, Scale); }
    QString toString() const { return value().toString(Scale); }
    friend bool operator==(const Dec &a, const Dec &b) { return a.raw == b.raw; }
};

// The text without its trailing blanks, as a STRING field keeps it.
QString clipped(const QString &text);

// A STRING(n) field: at most n characters; trailing blanks are not kept.
struct StringFieldBase {
    QString text;
    static QString fit(const QString &s, int size);
};

template <int N>
struct Str : StringFieldBase {
    static constexpr int size = N;
    Str() = default;
    Str(const QString &s) { text = fit(s, N); } // NOLINT
    Str(const char *s) { text = fit(QString::fromUtf8(s), N); } // NOLINT
    Str &operator=(const QString &s) { text = fit(s, N); return *this; }
    Str &operator=(const char *s) { text = fit(QString::fromUtf8(s), N); return *this; }
    operator const QString &() const { return text; } // NOLINT
    const QString &str() const { return text; }
    bool isEmpty() const { return text.isEmpty(); }
    void clear() { text.clear(); }
    friend bool operator==(const Str &a, const QString &b) { return a.text == fit(b, N); }
    friend bool operator==(const Str &a, const Str &b) { return a.text == b.text; }
};

// A text that is never cut: the paths the process-wide globals hold (a cut program folder would
// put the register and the settings into its parent folder under another name).
inline constexpr int Unlimited = std::numeric_limits<int>::max();
using WholeText = Str<Unlimited>;

class QueueBase;

// A queue field that refers to another queue (the queue viewer can open it).
struct QueueRef {
    QueueBase *queue = nullptr;
};

} // namespace vsk

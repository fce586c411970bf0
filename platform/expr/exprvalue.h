#pragma once
// A value of the expression evaluator and of the display pictures: a text or an exact number.
// Dates and times are numbers (day numbers, clock numbers), as the runtime keeps them.

#include "expr/exactdecimal.h"

#include <QString>
#include <optional>

namespace vsk {

// The runtime's numeric test: blanks around, an optional sign, digits with at most one point
// (".5" and "5." count); an empty or blank text is not numeric.
bool isNumericText(QStringView text);

class ExprValue {
public:
    ExprValue() = default; // the empty text
    static ExprValue text(const QString &text);
    static ExprValue number(const ExactDecimal &number);
    static ExprValue integer(qint64 value);
    static ExprValue boolean(bool value) { return integer(value ? 1 : 0); }

    bool isText() const { return !m_isNumber; }
    bool isNumber() const { return m_isNumber; }

    // A number as its plain text ("12.5", "-3"), a text as it is.
    QString toText() const;
    // A number, or a text that passes the numeric test.
    bool isNumeric() const;
    std::optional<ExactDecimal> numeric() const;
    // The runtime's text-to-number rule: a text that is not numeric counts as 0.
    ExactDecimal toNumber() const;
    // A condition's truth: a number other than 0; a numeric text other than 0; any other text
    // that is not blank.
    bool isTrue() const;

    // Same kind and same content (the number 1.50 is the same as 1.5).
    friend bool operator==(const ExprValue &a, const ExprValue &b);

private:
    bool m_isNumber = false;
    QString m_text;
    ExactDecimal m_number;
};

// The runtime's comparison: two numbers compare by value; two texts compare without their
// trailing blanks, character by character, case included; a text and a number compare as numbers
// when the text is numeric, otherwise as texts (the number's plain text). <0, 0 or >0.
int compareValues(const ExprValue &a, const ExprValue &b);

} // namespace vsk

/*
 * Checks ExactDecimal, a fixed-capacity decimal number, through its static arithmetic functions,
 * parse, rounding, comparison and conversions. The dec helper parses every operand, so each test
 * also depends on parse accepting its inputs. Results are compared as the text toString gives,
 * which shows the shortest form without trailing zeros. Failed operations are expected to come
 * back as an empty optional rather than a wrapped or clamped value.
 */
#include "expr/exactdecimal.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using vsk::ExactDecimal;

namespace {

// Parses a literal that must be valid; on failure it records a test failure and still returns a
// value so the calling test keeps running.
ExactDecimal dec(const char *text)
{
    const auto d = ExactDecimal::parse(QString::fromUtf8(text));
    EXPECT_TRUE(d.has_value()) << text;
    // A default-constructed ExactDecimal stands in only after the EXPECT above has already failed.
    return d.value_or(ExactDecimal());
}

} // namespace

TEST(ExactDecimalParse, AcceptsPlainNumbersOnly)
{
    struct Case {
        const char *text;
        const char *plain; // nullptr: refused
    };
    // The 39-digit whole number parses and the 40-digit one is refused, so the capacity lies
    // between them; extra decimals are not refused but rounded half away at the 18th place, so the
    // trailing 89 becomes 9.
    const Case cases[] = {
        {"12.50", "12.5"},   {" -0.001 ", "-0.001"}, {"+7", "7"},        {".5", "0.5"},
        {"5.", "5"},         {"-0", "0"},            {"007", "7"},       {"", nullptr},
        {"  ", nullptr},     {"-", nullptr},         {".", nullptr},     {"1e3", nullptr},
        {"1,000", nullptr},  {"1.2.3", nullptr},     {"1 2", nullptr},   {"--1", nullptr},
        {"1234567890123456789012345678901234567890", nullptr}, // 40 digits do not fit
        {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"0.1234567890123456789", "0.123456789012345679"}, // rounded to 18 decimals
    };
    for (const Case &c : cases) {
        const auto d = ExactDecimal::parse(QString::fromUtf8(c.text));
        if (!c.plain) {
            EXPECT_FALSE(d.has_value()) << c.text;
        } else {
            ASSERT_TRUE(d.has_value()) << c.text;
            // Equality is on text, so "12.50" must lose its trailing zero and "-0" must lose its
            // sign.
            EXPECT_EQ(d->toString(), QString::fromUtf8(c.plain)) << c.text;
        }
    }
}

TEST(ExactDecimalArithmetic, ExactWhereBinaryFloatingPointIsNot)
{
    struct Case {
        const char *a;
        char op;
        const char *b;
        const char *result;
    };
    // Quotients that do not end are expected at 12 decimals, rounded half away (2/3 ends in 7).
    // The remainder takes the dividend's sign (-7 % 3 is -1), and a fractional exponent still
    // gives an exact root (4 ^ 0.5 is 2).
    const Case cases[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"1", '-', "0.9", "0.1"},
        {"0.1", '*', "3", "0.3"},
        {"1.10", '*', "1.10", "1.21"},
        {"-2.5", '*', "-4", "10"},
        {"1", '/', "3", "0.333333333333"},
        {"2", '/', "3", "0.666666666667"},
        {"10", '/', "4", "2.5"},
        {"-1", '/', "8", "-0.125"},
        {"7.5", '%', "2", "1.5"},
        {"-7", '%', "3", "-1"},
        {"2", '^', "10", "1024"},
        {"2", '^', "-2", "0.25"},
        {"1.1", '^', "2", "1.21"},
        {"4", '^', "0.5", "2"},
        {"0", '^', "0", "1"},
        {"123.123456789012345678", '*', "2", "246.246913578024691356"},
        {"99999999999999999999", '+', "1", "100000000000000000000"},
    };
    for (const Case &c : cases) {
        std::optional<ExactDecimal> r;
        switch (c.op) {
        case '+': r = ExactDecimal::add(dec(c.a), dec(c.b)); break;
        case '-': r = ExactDecimal::sub(dec(c.a), dec(c.b)); break;
        case '*': r = ExactDecimal::mul(dec(c.a), dec(c.b)); break;
        case '/': r = ExactDecimal::div(dec(c.a), dec(c.b)); break;
        case '%': r = ExactDecimal::mod(dec(c.a), dec(c.b)); break;
        case '^': r = ExactDecimal::power(dec(c.a), dec(c.b)); break;
        }
        // ASSERT stops the test at the first failed operation, so the dereference on the next line
        // never meets an empty optional.
        ASSERT_TRUE(r.has_value()) << c.a << c.op << c.b;
        EXPECT_EQ(r->toString(), QString::fromUtf8(c.result)) << c.a << c.op << c.b;
    }
}

TEST(ExactDecimalArithmetic, OverflowIsReportedNotWrapped)
{
    // Doubling this 38-digit value gives 39 digits, and a 39-digit number parses above, so the
    // limit is on magnitude rather than on digit count.
    const ExactDecimal big = dec("90000000000000000000000000000000000000");
    EXPECT_FALSE(ExactDecimal::add(big, big).has_value());
    EXPECT_FALSE(ExactDecimal::mul(dec("100000000000000000000"), dec("100000000000000000000")).has_value());
    EXPECT_FALSE(ExactDecimal::power(dec("10"), dec("39")).has_value());
    EXPECT_FALSE(ExactDecimal::power(dec("0"), dec("-1")).has_value());
    // Many decimals give way before the whole digits do.
    const auto product = ExactDecimal::mul(dec("1234567890.123456789012345678"), dec("1234567890.123456789012345678"));
    // The exact square would need 36 decimals on top of 19 whole digits, so decimals are dropped
    // to keep it; only the whole part is checked because the kept decimals depend on that
    // trimming.
    ASSERT_TRUE(product.has_value());
    EXPECT_TRUE(product->toString().startsWith(QStringLiteral("1524157875323883675.")));
}

TEST(ExactDecimalRounding, HalfAwayFromZero)
{
    struct Case {
        const char *value;
        int decimals;
        const char *text;
    };
    // toString(decimals) pads with zeros as well as rounding ("1" gives "1.00"). A carry can add a
    // whole digit (999.995 gives 1000.00), and a value that rounds to zero shows no minus ("-0.04"
    // gives "0.0").
    const Case cases[] = {
        {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"2.344", 2, "2.34"}, {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},    {"0.004", 2, "0.00"},   {"1", 2, "1.00"},     {"-1", 3, "-1.000"},
        {"0.05", 1, "0.1"},   {"-0.04", 1, "0.0"},   {"999.995", 2, "1000.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dec(c.value).toString(c.decimals), QString::fromUtf8(c.text)) << c.value << " " << c.decimals;
    // truncated drops the decimals toward zero, unlike the rounding above: -5.6 gives -5, not -6.
    EXPECT_EQ(dec("-5.6").truncated().toString(), QStringLiteral("-5"));
    EXPECT_EQ(dec("5.6").truncated().toString(), QStringLiteral("5"));
}

TEST(ExactDecimalCompare, ByValueAcrossScales)
{
    // Comparison is by value, so differing numbers of decimals do not make equal values unequal.
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_LT(dec("-2"), dec("-1.999"));
    EXPECT_GT(dec("0.1"), dec("0.099999999999999999"));
    // Scaling the whole number up to 18 decimals overflows; the comparison still holds.
    EXPECT_GT(dec("90000000000000000000000000000000000000"), dec("0.000000000000000001"));
    EXPECT_LT(dec("-90000000000000000000000000000000000000"), dec("-0.000000000000000001"));
}

TEST(ExactDecimalConversion, ScaledUnitsAndDoubles)
{
    qint64 units = 0;
    // toScaled rounds half away to the requested decimals before giving whole units: 12.345 at 2
    // decimals is 1234.5 units, stored as 1235.
    ASSERT_TRUE(dec("12.345").toScaled(2, &units));
    EXPECT_EQ(units, 1235);
    ASSERT_TRUE(dec("-1.5").toScaled(3, &units));
    EXPECT_EQ(units, -1500);
    // 10^20 units is more than a qint64 can hold, so toScaled reports false instead of truncating.
    EXPECT_FALSE(dec("100000000000000000000").toScaled(0, &units));
    EXPECT_EQ(ExactDecimal::fromScaled(12345, 3).toString(), QStringLiteral("12.345"));
    // fromDouble gives the short decimal "0.1", not the long exact expansion of the binary double,
    // and refuses infinity.
    EXPECT_EQ(ExactDecimal::fromDouble(0.1)->toString(), QStringLiteral("0.1"));
    EXPECT_FALSE(ExactDecimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    // toInt64 cuts toward zero: -12.9 gives -12.
    EXPECT_EQ(dec("-12.9").toInt64(), -12);
}

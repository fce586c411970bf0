// The report engine's own display pictures: what the report layouts print with.
#include "report/reportpicture.h"

#include <QDate>
#include <QLocale>
#include <gtest/gtest.h>

using vsk::reportpicture::dateFromDayNumber;
using vsk::reportpicture::format;

namespace {

// One picture case: the picture, the input value, the expected text, and the number the result
// carries. The number is nullopt when the picture blanks the value.
struct NumberCase {
    const char *picture;
    QVariant value;
    const char *text;
    std::optional<double> number;
};

// googletest finds this PrintTo by argument lookup and uses it to name a failing case by its
// picture and value.
void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.picture << " of " << c.value.toString().toStdString();
}

class NumberPicture : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberPicture, FormatsAndCarriesTheShownValue)
{
    const NumberCase &c = GetParam();
    const auto out = format(QString::fromLatin1(c.picture), c.value);
    EXPECT_EQ(out.text, QString::fromLatin1(c.text));
    // Presence is compared first, so the optional is dereferenced only when both hold a number.
    ASSERT_EQ(out.number.has_value(), c.number.has_value());
    if (c.number) {
        EXPECT_DOUBLE_EQ(*out.number, *c.number);
    }
}

// In "@n7.2" the 7 is the total width and the 2 the decimals, so 1.234 gives "   1.23". The
// carried number is the rounded value shown (1.005 becomes 1.01), and 999.995 rounds up to
// "1000.00", which still fits in seven characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberPicture,
    ::testing::Values(
        NumberCase{"@n7.2", 1.234, "   1.23", 1.23},
        // Halves round away from zero on the decimal digits, not on the binary approximation.
        NumberCase{"@n7.2", 1.005, "   1.01", 1.01},
        NumberCase{"@n7.2", -1.005, "  -1.01", -1.01},
        NumberCase{"@n7.2", QStringLiteral("12.345"), "  12.35", 12.35},
        NumberCase{"@n7.2", 0, "   0.00", 0.0},
        NumberCase{"@n7.2b", 0.0, "", std::nullopt},
        NumberCase{"@n7.2b", 0.004, "", std::nullopt}, // rounds to zero: blank too
        NumberCase{"@n7.2b", 0.005, "   0.01", 0.01},
        NumberCase{"@n-10.3", -12.5, "   -12.500", -12.5},
        NumberCase{"@n6", 12345, "12,345", 12345.0},
        // A value too wide for its grouped form loses the grouping, and is never hidden.
        NumberCase{"@n6", 123456, "123456", 123456.0},
        NumberCase{"@n7.2", 1234.5, "1234.50", 1234.5},
        NumberCase{"@n4", 2024, "2024", 2024.0},
        NumberCase{"@n4", 123456, "123456", 123456.0},
        NumberCase{"@n9_", 1234, "     1234", 1234.0},
        NumberCase{"@n10.2", 1234.5, "  1,234.50", 1234.5},
        NumberCase{"@n06", 7, "000007", 7.0},
        NumberCase{"@n2", 9.6, "10", 10.0},
        NumberCase{"@n7.2", QVariant(), "   0.00", 0.0},
        NumberCase{"@n7.2", 999.995, "1000.00", 1000.0}));

TEST(DatePicture, DayFirstFormsAndDayNumbers)
{
    const QDate d(2024, 3, 5);
    // "@d6" gives the day without a leading zero and "@d06" with one. "@d5" shortens the year to
    // two digits, and "@d2" puts the month first.
    EXPECT_EQ(format(QStringLiteral("@d6"), d).text, QStringLiteral("5/03/2024"));
    EXPECT_EQ(format(QStringLiteral("@d06"), d).text, QStringLiteral("05/03/2024"));
    EXPECT_EQ(format(QStringLiteral("@d5"), d).text, QStringLiteral("5/03/24"));
    EXPECT_EQ(format(QStringLiteral("@d2"), d).text, QStringLiteral("3/05/2024"));
    // "@d17" follows the current locale's short date format.
    EXPECT_EQ(format(QStringLiteral("@d17"), d).text, QLocale().toString(d, QLocale::ShortFormat));
    // Dates carry no number, unlike the numeric pictures.
    EXPECT_FALSE(format(QStringLiteral("@d6"), d).number.has_value());

    EXPECT_EQ(dateFromDayNumber(4), QDate(1801, 1, 1));
    // Day numbers count days from the date that day number 4 stands for, plus 4. Formatting the
    // computed number must give the later date back.
    const qint64 day = QDate(1801, 1, 1).daysTo(QDate(2024, 1, 5)) + 4;
    EXPECT_EQ(format(QStringLiteral("@d06"), day).text, QStringLiteral("05/01/2024"));
    // Day number 0 and an invalid date both give empty text.
    EXPECT_EQ(format(QStringLiteral("@d6"), 0).text, QString());
    EXPECT_EQ(format(QStringLiteral("@d6"), QDate()).text, QString());
}

TEST(TextPicture, CutsToItsLength)
{
    // "@s5" keeps the first five characters. A longer length leaves a short text unpadded.
    EXPECT_EQ(format(QStringLiteral("@s5"), QStringLiteral("abcdefgh")).text, QStringLiteral("abcde"));
    EXPECT_EQ(format(QStringLiteral("@s25"), QStringLiteral("Gauge 1")).text, QStringLiteral("Gauge 1"));
    // An empty picture passes the text through unchanged.
    EXPECT_EQ(format(QString(), QStringLiteral("as is")).text, QStringLiteral("as is"));
}

} // namespace

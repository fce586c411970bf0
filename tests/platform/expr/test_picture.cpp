/*
 * Checks Picture, which turns an ExprValue into display text through a picture string (format) and
 * reads typed text back into a value (deformat). Number, string, date, time and pattern pictures
 * are covered, as are invalid pictures. Most tables run both directions, so a value must show as
 * the expected text and that text must read back to the same value. Dates and times are passed as
 * integers from the days helpers, and month names are global state set by vsk::setMonthNames,
 * which one test changes and then restores.
 */
#include "expr/daynumber.h"
#include "expr/picture.h"
#include "support/printers.h"

#include <QLocale>
#include <gtest/gtest.h>

using vsk::DeformatResult;
using vsk::ExactDecimal;
using vsk::ExprValue;
using vsk::Picture;
namespace days = vsk::days;

namespace {

// Uses value(), so a literal that does not parse throws out of the test instead of becoming a
// default number.
ExprValue num(const char *text)
{
    return ExprValue::number(ExactDecimal::parse(QString::fromUtf8(text)).value());
}

// A fresh Picture is built from the picture text on every call; nothing is cached between cases.
QString fmt(const char *picture, const ExprValue &value)
{
    return Picture(QString::fromUtf8(picture)).format(value);
}

// Returns the whole DeformatResult so tests can check ok, value and the error text.
DeformatResult defmt(const char *picture, const QString &text)
{
    return Picture(QString::fromUtf8(picture)).deformat(text);
}

} // namespace

// Cases that hold both ways: the value shows as the text, and the text reads back as the value.
TEST(NumberPicture, FormatsAndReadsBack)
{
    struct Case {
        const char *picture;
        const char *value;
        const char *text;
    };
    // The number after @n is the total width, including sign, grouping and decimals. Grouping is
    // dropped when only the plain form fits: for @n11.2, "1,234,567.89" is 12 characters, so the
    // 10-character plain form is shown with one leading blank. Separators and marks follow the
    // picture's own characters: "_'" gives blank groups and a comma decimal mark.
    const Case cases[] = {
        {"@n6", "1234", " 1,234"},
        {"@n6", "0", "     0"},
        {"@n6", "65535", "65,535"},
        {"@n6", "123456", "123456"}, // grouping dropped when only the plain text fits
        {"@n-14", "-2147483648", "-2,147,483,648"},
        {"@n-14", "2147483647", " 2,147,483,647"},
        {"@n3", "255", "255"},
        {"@n2", "7", " 7"},
        {"@n4", "2026", "2026"},
        {"@n13", "5", "            5"},
        {"@n-10.3", "12.5", "    12.500"},
        {"@n-10.3", "-1234.567", "-1,234.567"},
        {"@n-10.3", "-0.001", "    -0.001"},
        {"@n7.2", "1234.56", "1234.56"},
        {"@n7.2", "-5", "  -5.00"}, // no sign in the picture, and still not shown positive
        {"@n6.2", "0.5", "  0.50"},
        {"@n11.2", "1234567.89", " 1234567.89"},
        {"@n11.2", "123456.7", " 123,456.70"},
        {"@N8", "1000", "   1,000"},
        {"@n06", "42", "000042"},
        {"@n-06", "-42", "-00042"},
        {"@n_6", "1234", "  1234"},
        {"@n*9.2", "12.5", "****12.50"},
        {"@n9.2-", "-2347.25", "2,347.25-"},
        {"@n9.2-", "2347.25", "2,347.25 "},
        {"@n(10.2)", "-2347.25", "(2,347.25)"},
        {"@n(10.2)", "2347.25", " 2,347.25 "},
        {"@n$10.2", "12.5", "    $12.50"},
        {"@n$-10.2", "-12.5", "   -$12.50"},
        {"@n~R ~10.2", "1234.5", "R 1,234.50"},
        {"@n10.2~ EUR~", "5", "  5.00 EUR"},
        {"@n12_'2", "1234567.89", "1 234 567,89"},
        {"@n9.'2", "4550.75", " 4.550,75"},
        {"@n9.", "4550000", "4.550.000"},
        {"@n6B", "12", "    12"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Padding blanks are part of the expected text, so the width must be filled exactly.
        EXPECT_EQ(fmt(c.picture, num(c.value)), text) << c.picture << " " << c.value;
        const DeformatResult r = defmt(c.picture, text);
        ASSERT_TRUE(r.ok) << c.picture << " " << c.text << ": " << r.error.toStdString();
        EXPECT_TRUE(r.value.isNumber());
        // Compared as numbers, so read-back text such as "(2,347.25)" must yield the same value as
        // -2347.25.
        EXPECT_EQ(r.value.toNumber(), num(c.value).toNumber()) << c.picture << " " << c.text;
    }
}

TEST(NumberPicture, RoundsHalfAwayFromZero)
{
    // Rounding happens before the width is checked, which is why a rounded carry can make a value
    // overflow, as with 99999.995 below.
    EXPECT_EQ(fmt("@n-10.3", num("1.23456")), QStringLiteral("     1.235"));
    EXPECT_EQ(fmt("@n6.2", num("-0.004")), QStringLiteral("  0.00")); // no minus before a zero
    EXPECT_EQ(fmt("@n6.2", num("-0.005")), QStringLiteral(" -0.01"));
    EXPECT_EQ(fmt("@n6", num("2.5")), QStringLiteral("     3"));
    EXPECT_EQ(fmt("@n6", num("-2.5")), QStringLiteral("    -3"));
    // 99999.995 rounds to 100000.00, which is 9 characters for a width of 7.
    EXPECT_EQ(fmt("@n7.2", num("99999.995")), QStringLiteral("#######"));
    // What is typed is kept to the picture's decimals the same way.
    EXPECT_EQ(defmt("@n-10.3", QStringLiteral("1.2345")).value.toText(), QStringLiteral("1.235"));
    // A picture without decimals rounds what is typed to a whole number: 12.5 reads as 13.
    EXPECT_EQ(defmt("@n6", QStringLiteral("12.5")).value.toText(), QStringLiteral("13"));
}

TEST(NumberPicture, OverflowShowsHashesAndIsRefused)
{
    // Overflow fills the whole width with '#', never a cut-off number.
    EXPECT_EQ(fmt("@n6", num("1234567")), QStringLiteral("######"));
    EXPECT_EQ(fmt("@n7.2", num("99999.99")), QStringLiteral("#######"));
    EXPECT_EQ(fmt("@n-6", num("-123456")), QStringLiteral("######"));
    EXPECT_EQ(fmt("@n2", num("100")), QStringLiteral("##"));
    // Typed text that would not fit the width is refused with a message that names both the text
    // and the picture.
    const DeformatResult r = defmt("@n6", QStringLiteral("1234567"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("1234567 does not fit the picture @n6"));
    // A field full of hashes is not read back as any number.
    EXPECT_FALSE(defmt("@n6", QStringLiteral("######")).ok);
}

TEST(NumberPicture, BlankZero)
{
    EXPECT_EQ(fmt("@n6B", num("0")), QStringLiteral("      "));
    EXPECT_EQ(fmt("@n6.2B", num("0.004")), QStringLiteral("      ")); // zero once rounded
    EXPECT_EQ(fmt("@n6", num("0")), QStringLiteral("     0"));
    // An all-blank field under a blank-zero picture reads back as zero.
    const DeformatResult r = defmt("@n6B", QStringLiteral("      "));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.toText(), QStringLiteral("0"));
}

TEST(NumberPicture, ReadsWhatUsersTypeAndRefusesTheRest)
{
    struct Case {
        const char *picture;
        const char *text;
        const char *value; // nullptr: refused
    };
    // Only the picture's own grouping and decimal marks are accepted. An empty field reads as 0, a
    // trailing minus and parentheses both mean negative, and under "_'2" a dot is refused because
    // the comma is the decimal mark.
    const Case cases[] = {
        {"@n-10.3", "-1,234.5", "-1234.5"},
        {"@n-10.3", "  -1234.5  ", "-1234.5"},
        {"@n-10.3", "+7", "7"},
        {"@n6", "", "0"},
        {"@n9.2-", "12-", "-12"},
        {"@n(10.2)", "(12)", "-12"},
        {"@n$10.2", "$12.50", "12.5"},
        {"@n12_'2", "1234,5", "1234.5"},
        {"@n6", "abc", nullptr},
        {"@n6", "12a", nullptr},
        {"@n6", "1.2.3", nullptr},
        {"@n6", "--5", nullptr},
        {"@n6", "-5-", nullptr},
        {"@n6", "1 234", nullptr},  // a blank is no grouping of this picture
        {"@n_6", "1,234", nullptr}, // nor is a comma of one without grouping
        {"@n12_'2", "1.5", nullptr},
    };
    for (const Case &c : cases) {
        const DeformatResult r = defmt(c.picture, QString::fromUtf8(c.text));
        if (!c.value) {
            EXPECT_FALSE(r.ok) << c.picture << " '" << c.text << "'";
            EXPECT_FALSE(r.error.isEmpty());
        } else {
            ASSERT_TRUE(r.ok) << c.picture << " '" << c.text << "': " << r.error.toStdString();
            EXPECT_EQ(r.value.toText(), QString::fromUtf8(c.value)) << c.picture << " '" << c.text << "'";
        }
    }
    // A refusal names the typed text in quotes and the picture.
    EXPECT_EQ(defmt("@n6", QStringLiteral("abc")).error, QStringLiteral("\"abc\" is not a number for the picture @n6"));
}

TEST(NumberPicture, NumericTextsAndOtherTexts)
{
    // Text that holds a number with blanks around it is formatted as that number; text that holds
    // no number formats as 0.
    EXPECT_EQ(fmt("@n6", ExprValue::text(QStringLiteral(" 1234 "))), QStringLiteral(" 1,234"));
    EXPECT_EQ(fmt("@n6", ExprValue::text(QStringLiteral("abc"))), QStringLiteral("     0"));
}

TEST(StringPicture, CutsAndRefusesLongerText)
{
    // Formatting cuts text to the width without an error.
    EXPECT_EQ(fmt("@s5", ExprValue::text(QStringLiteral("Hello world"))), QStringLiteral("Hello"));
    EXPECT_EQ(fmt("@s25", ExprValue::text(QStringLiteral("Demo"))), QStringLiteral("Demo"));
    // A number under a string picture shows in its shortest text form, without the trailing zero.
    EXPECT_EQ(fmt("@s25", num("12.50")), QStringLiteral("12.5"));
    // Reading back drops trailing blanks from the value.
    const DeformatResult shortText = defmt("@s5", QStringLiteral("Hi   "));
    ASSERT_TRUE(shortText.ok);
    EXPECT_EQ(shortText.value, ExprValue::text(QStringLiteral("Hi")));
    // Trailing blanks beyond the width are accepted: only the text left after trimming must fit.
    EXPECT_TRUE(defmt("@s5", QStringLiteral("Hello     ")).ok);
    // Unlike format, deformat refuses text that is too long instead of cutting it.
    const DeformatResult longText = defmt("@s5", QStringLiteral("Hello world"));
    EXPECT_FALSE(longText.ok);
    EXPECT_EQ(longText.error, QStringLiteral("Text longer than 5 characters for the picture @s5"));
}

TEST(DatePicture, EveryFormOfOneDate)
{
    // Every form is checked against one day number built by days::dayNumber, so the cases differ
    // only in layout.
    const ExprValue day = ExprValue::integer(days::dayNumber(2026, 1, 15));
    struct Case {
        const char *picture;
        const char *text;
    };
    // A 0 before the form number asks for a leading zero on the first field, a trailing '.', '-'
    // or '_' replaces the slash with a dot, dash or blank, and @D gives the same text as @d.
    const Case cases[] = {
        {"@d1", "1/15/26"},          {"@d2", "1/15/2026"},     {"@d3", "Jan 15, 2026"},
        {"@d4", "January 15, 2026"}, {"@d5", "15/01/26"},      {"@d6", "15/01/2026"},
        {"@d7", "15 Jan 26"},        {"@d8", "15 Jan 2026"},   {"@d9", "26/01/15"},
        {"@d10", "2026/01/15"},      {"@d11", "260115"},       {"@d12", "20260115"},
        {"@d13", "1/26"},            {"@d14", "1/2026"},       {"@d15", "26/01"},
        {"@d16", "2026/01"},         {"@d01", "01/15/26"},     {"@d6.", "15.01.2026"},
        {"@d6-", "15-01-2026"},      {"@d6_", "15 01 2026"},   {"@D6", "15/01/2026"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt(c.picture, day), QString::fromUtf8(c.text)) << c.picture;

    const QDate date(2026, 1, 15);
    // Forms 17 and 18 follow the current QLocale's short and long formats, so the expected text is
    // built with QLocale too.
    EXPECT_EQ(fmt("@d17", day), QLocale().toString(date, QLocale::ShortFormat));
    EXPECT_EQ(fmt("@d18", day), QLocale().toString(date, QLocale::LongFormat));
}

TEST(DatePicture, LeadingZeroOnlyWhenAsked)
{
    const ExprValue day = ExprValue::integer(days::dayNumber(2024, 1, 5));
    // Without the 0 the day in form 6 has no leading zero, but the month keeps its two digits.
    EXPECT_EQ(fmt("@d6", day), QStringLiteral("5/01/2024"));
    EXPECT_EQ(fmt("@d06", day), QStringLiteral("05/01/2024"));
    EXPECT_EQ(fmt("@d4", day), QStringLiteral("January 5, 2024"));
    EXPECT_EQ(fmt("@d04", day), QStringLiteral("January 05, 2024"));
    EXPECT_EQ(fmt("@d12", day), QStringLiteral("20240105"));
}

TEST(DatePicture, NoDateIsBlank)
{
    // Day numbers of zero or below the earliest supported day show as an empty string.
    EXPECT_EQ(fmt("@d6", ExprValue::integer(0)), QString());
    EXPECT_EQ(fmt("@d6", ExprValue::integer(2)), QString()); // before 1 January 1801
    EXPECT_EQ(fmt("@d17", ExprValue::integer(0)), QString());
    // Blank text reads back as day number 0, the same value that formats as blank.
    const DeformatResult r = defmt("@d6", QStringLiteral("   "));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.toText(), QStringLiteral("0"));
}

TEST(DatePicture, EveryFormReadsBackWhatItShows)
{
    // Includes a leap day and a year's last day so that day and month limits are read back too.
    for (const int d : {days::dayNumber(2026, 1, 15), days::dayNumber(2024, 2, 29), days::dayNumber(2010, 12, 31)}) {
        for (int form = 1; form <= 18; ++form) {
            for (const char *zero : {"", "0"}) {
                // Builds pictures such as "@d6" and "@d06" for forms 1 to 18, with and without the
                // leading-zero flag.
                const Picture picture(QStringLiteral("@d%1%2").arg(QString::fromLatin1(zero)).arg(form));
                ASSERT_TRUE(picture.isValid()) << picture.text().toStdString();
                const QString text = picture.format(ExprValue::integer(d));
                const DeformatResult r = picture.deformat(text);
                ASSERT_TRUE(r.ok) << picture.text().toStdString() << " " << text.toStdString() << ": " << r.error.toStdString();
                // Forms that show every field must read back the exact day number.
                int expected = d;
                if (form >= 13 && form <= 16) // month and year only: the first of the month
                    expected = days::dayNumber(days::dateOf(d).year(), days::dateOf(d).month(), 1);
                EXPECT_EQ(r.value.toText(), QString::number(expected)) << picture.text().toStdString() << " " << text.toStdString();
            }
        }
    }
}

TEST(DatePicture, ReadsTypedDatesAndRefusesDaysThatDoNotExist)
{
    // Two-digit years are read relative to the current year, so the expectations at the end use it
    // rather than fixed years.
    const int year = QDate::currentDate().year();
    struct Case {
        const char *picture;
        const char *text;
        int y, m, d; // y 0: refused
    };
    // Refused cases include days a month lacks, a non-leap century, month 13, day 0, a day before
    // the supported range, missing or extra fields and a name in a numeric form. Form 6 also
    // accepts single-digit fields, dashes or no separators, and the spelled-out forms accept any
    // letter case and a missing comma.
    const Case cases[] = {
        {"@d6", "29/02/2024", 2024, 2, 29},
        {"@d6", "29/02/2100", 0, 0, 0},
        {"@d6", "31/04/2026", 0, 0, 0},
        {"@d6", "0/01/2026", 0, 0, 0},
        {"@d6", "15/13/2026", 0, 0, 0},
        {"@d6", "15/1/2026", 2026, 1, 15},
        {"@d6", "15-1-2026", 2026, 1, 15},
        {"@d6", "15012026", 2026, 1, 15},
        {"@d6", "31/12/1800", 0, 0, 0},
        {"@d6", "1/1/1801", 1801, 1, 1},
        {"@d6", "15/01", 0, 0, 0},
        {"@d6", "15/01/2026/1", 0, 0, 0},
        {"@d6", "15/Jan/2026", 0, 0, 0},
        {"@d6", "abc", 0, 0, 0},
        {"@d2", "1/15/2026", 2026, 1, 15},
        {"@d2", "15/1/2026", 0, 0, 0},
        {"@d10", "2026/1/15", 2026, 1, 15},
        {"@d12", "20240229", 2024, 2, 29},
        {"@d4", "january 15, 2026", 2026, 1, 15},
        {"@d4", "Jan 15 2026", 2026, 1, 15},
        {"@d4", "Foo 15, 2026", 0, 0, 0},
        {"@d8", "15 JAN 2026", 2026, 1, 15},
    };
    for (const Case &c : cases) {
        const DeformatResult r = defmt(c.picture, QString::fromUtf8(c.text));
        if (c.y == 0) {
            EXPECT_FALSE(r.ok) << c.picture << " " << c.text;
        } else {
            ASSERT_TRUE(r.ok) << c.picture << " " << c.text << ": " << r.error.toStdString();
            EXPECT_EQ(r.value.toText(), QString::number(days::dayNumber(c.y, c.m, c.d))) << c.picture << " " << c.text;
        }
    }
    // A date that does not exist gets the same "is not a date" message as text that is no date at
    // all.
    EXPECT_EQ(defmt("@d6", QStringLiteral("29/02/2100")).error,
              QStringLiteral("\"29/02/2100\" is not a date for the picture @d6"));

    // Two-digit years fall within the 80 years before and the 20 after this year.
    const int soon = (year + 20) % 100;
    // One year further wraps back a century: if this year ended in 30, "50" would read as this
    // year plus 20 and "51" as this year minus 79.
    const int past = (year + 21) % 100;
    EXPECT_EQ(defmt("@d5", QStringLiteral("1/01/%1").arg(soon, 2, 10, QLatin1Char('0'))).value.toText(),
              QString::number(days::dayNumber(year + 20, 1, 1)));
    EXPECT_EQ(defmt("@d5", QStringLiteral("1/01/%1").arg(past, 2, 10, QLatin1Char('0'))).value.toText(),
              QString::number(days::dayNumber(year - 79, 1, 1)));
}

TEST(DatePicture, MonthNamesFollowTheLanguage)
{
    // Replaces the global full and short month names; every later format or deformat in the
    // process sees them until they are reset.
    vsk::setMonthNames({QStringLiteral("Januarie"), QStringLiteral("Februarie"), QStringLiteral("Maart"),
                        QStringLiteral("April"), QStringLiteral("Mei"), QStringLiteral("Junie"),
                        QStringLiteral("Julie"), QStringLiteral("Augustus"), QStringLiteral("September"),
                        QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Desember")},
                       {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mrt"),
                        QStringLiteral("Apr"), QStringLiteral("Mei"), QStringLiteral("Jun"),
                        QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                        QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Des")});
    const ExprValue day = ExprValue::integer(days::dayNumber(2026, 3, 4));
    EXPECT_EQ(fmt("@d4", day), QStringLiteral("Maart 4, 2026"));
    EXPECT_EQ(fmt("@d8", day), QStringLiteral("4 Mrt 2026"));
    EXPECT_EQ(defmt("@d4", QStringLiteral("Maart 4, 2026")).value, day);
    // English names are still read while other names are set.
    EXPECT_EQ(defmt("@d4", QStringLiteral("March 4, 2026")).value, day); // English still reads
    // Empty lists restore English names; without this the tests that run later would see the names
    // set above.
    vsk::setMonthNames({}, {});
    EXPECT_EQ(fmt("@d4", day), QStringLiteral("March 4, 2026"));
}

TEST(TimePicture, FormsBothWays)
{
    // Times are passed as integers from days::timeNumber, and picture forms 1 to 6 are checked
    // both ways against them.
    const int afternoon = days::timeNumber(QTime(17, 30, 5));
    const int morning = days::timeNumber(QTime(5, 30));
    struct Case {
        const char *picture;
        int clock;
        const char *text;
    };
    const Case cases[] = {
        {"@t1", afternoon, "17:30"},     {"@t2", afternoon, "1730"},       {"@t3", afternoon, "5:30PM"},
        {"@t4", afternoon, "17:30:05"},  {"@t5", afternoon, "173005"},     {"@t6", afternoon, "5:30:05PM"},
        {"@t4", morning, "5:30:00"},     {"@t04", morning, "05:30:00"},    {"@t2", morning, "0530"},
        {"@t3", days::timeNumber(QTime(0, 15)), "12:15AM"},
        {"@t3", days::timeNumber(QTime(12, 0)), "12:00PM"},
        {"@t4.", afternoon, "17.30.05"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fmt(c.picture, ExprValue::integer(c.clock)), QString::fromUtf8(c.text)) << c.picture;
        const DeformatResult r = defmt(c.picture, QString::fromUtf8(c.text));
        ASSERT_TRUE(r.ok) << c.picture << " " << c.text << ": " << r.error.toStdString();
        // pictures without seconds read back the whole minute
        const int minute = (c.clock - 1) / 6000 * 6000 + 1;
        // Forms 4, 5 and 6 carry seconds; finding their digit anywhere in the picture text also
        // covers "@t04" and "@t4.".
        const bool seconds = QByteArray(c.picture).contains('4') || QByteArray(c.picture).contains('5')
                             || QByteArray(c.picture).contains('6');
        EXPECT_EQ(r.value.toText(), QString::number(seconds ? c.clock : minute)) << c.picture << " " << c.text;
    }
    const QTime t(17, 30, 5);
    EXPECT_EQ(fmt("@t7", ExprValue::integer(afternoon)), QLocale().toString(t, QLocale::ShortFormat));
    EXPECT_EQ(fmt("@t8", ExprValue::integer(afternoon)), QLocale().toString(t, QLocale::LongFormat));
    // The long locale form includes seconds, so it reads back the exact clock value.
    EXPECT_EQ(defmt("@t8", QLocale().toString(t, QLocale::LongFormat)).value.toText(), QString::number(afternoon));
}

TEST(TimePicture, BlankElapsedAndRefused)
{
    // Clock 0 shows as blank, like day 0 under a date picture.
    EXPECT_EQ(fmt("@t4", ExprValue::integer(0)), QString());
    // an elapsed time of more than a day keeps counting hours
    EXPECT_EQ(fmt("@t4", ExprValue::integer(25 * 360000 + 1)), QStringLiteral("25:00:00"));
    // Empty text reads back as clock 0.
    EXPECT_EQ(defmt("@t4", QString()).value.toText(), QStringLiteral("0"));
    // Hours past 23, minutes past 59, AM/PM hours outside 1 to 12, four fields and too many digits
    // are all refused.
    for (const char *bad : {"24:00", "17:61", "13:00PM", "0:30AM", "abc", "1:2:3:4", "1234567"})
        EXPECT_FALSE(defmt("@t4", QString::fromUtf8(bad)).ok) << bad;
}

TEST(PatternPicture, DigitsIntoTheirPlaces)
{
    // Each '#' takes one digit from the right, and unused places on the left get zeros: 9 digits
    // in 10 places show as "012".
    EXPECT_EQ(fmt("@P(###)###-####P", num("123456789")), QStringLiteral("(012)345-6789"));
    // A '<' place shows a blank where a '#' place would show a leading zero.
    EXPECT_EQ(fmt("@p<<#p", num("5")), QStringLiteral("  5"));
    EXPECT_EQ(fmt("@p<<#p", num("0")), QStringLiteral("  0"));
    // Four digits cannot fit three places, so every place shows '#'.
    EXPECT_EQ(fmt("@p<<#p", num("1234")), QStringLiteral("###"));
    EXPECT_EQ(fmt("@p p", num("7")), QStringLiteral(" ")); // no digit places: the pattern alone
    EXPECT_EQ(fmt("@p p", ExprValue::text(QStringLiteral(" "))), QStringLiteral(" "));
    // Reading back keeps only the digits, so the padded zero is lost: "(012)345-6789" gives
    // 123456789.
    EXPECT_EQ(defmt("@P(###)###-####P", QStringLiteral("(012)345-6789")).value.toText(), QStringLiteral("123456789"));
    EXPECT_EQ(defmt("@p<<#p", QStringLiteral("  5")).value.toText(), QStringLiteral("5"));
    // A non-digit in a digit place refuses the text.
    EXPECT_FALSE(defmt("@p<<#p", QStringLiteral(" x5")).ok);
}

TEST(PictureParse, InvalidPicturesAndWidths)
{
    // A picture that does not parse gives plain text from format and refuses every deformat. The
    // list covers an unknown kind, a missing or zero width, a form outside 1 to 18 or 1 to 8, an
    // unclosed parenthesis or tilde, and text after the last flag.
    for (const char *bad : {"", "abc", "@", "@x5", "@n", "@n-", "@s", "@s0", "@sx", "@d0", "@d19", "@t9",
                            "@n(10.2", "@n5.2.3", "@n6-.", "@n~R10", "@n6Bx", "@p###"}) {
        const Picture p{QString::fromUtf8(bad)};
        EXPECT_FALSE(p.isValid()) << bad;
        // Formatting through an invalid picture falls back to the value's own text, so a field
        // still shows something.
        EXPECT_EQ(p.format(num("12")), QStringLiteral("12")) << bad;
        EXPECT_FALSE(p.deformat(QStringLiteral("12")).ok) << bad;
    }
    EXPECT_EQ(Picture(QStringLiteral("@n-10.3")).width(), 10);
    EXPECT_EQ(Picture(QStringLiteral("@n-10.3")).decimals(), 3);
    EXPECT_EQ(Picture(QStringLiteral("@s25")).width(), 25);
    // Date widths are the longest text the form can produce: 10 for form 6 and the longest
    // spelled-out month for form 4.
    EXPECT_EQ(Picture(QStringLiteral("@d6")).width(), 10);
    EXPECT_EQ(Picture(QStringLiteral("@d4")).width(), int(QStringLiteral("December 31, 2099").size()));
    EXPECT_EQ(Picture(QStringLiteral("@t4")).width(), 8);
    EXPECT_EQ(Picture(QStringLiteral("@s20")).kind(), Picture::Kind::String);
    // Blanks around the picture are ignored and an uppercase letter names the same kind.
    EXPECT_EQ(Picture(QStringLiteral(" @N-15.2 ")).kind(), Picture::Kind::Number);
}

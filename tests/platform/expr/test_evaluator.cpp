/*
 * Tests the expression evaluator as a browse uses it: names are bound to variables by pointer,
 * expressions arrive as text, and each result is compared as text, with truth shown as 1 or 0. The
 * fixture binds reading and place fields to its own members, so a test can change a member between
 * evaluations without rebinding. compile() yields an Expression that is evaluated again for each
 * record, mark() and release() scope later bindings, and assign() writes back through a binding.
 * The last test binds a whole record through a table definition rather than field by field.
 */
#include "expr/daynumber.h"
#include "expr/evaluator.h"
#include "expr/recordbinding.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using vsk::EvalErrorKind;
using vsk::EvalResult;
using vsk::Evaluator;
using vsk::ExprValue;
using vsk::ExprType;
namespace days = vsk::days;

namespace {

// A reading and its place, bound as a browse or a filter binds a record's fields.
class EvaluatorTest : public ::testing::Test {
protected:
    // Each binding holds the member's address, so evaluation reads the member's current value.
    // Date and Time mark plain integers as day and clock numbers for the date and picture
    // functions. The scaled binding stores thousandths with 7 digits in all, 3 of them after the
    // point: 12500 reads as 12.5. The text binding allows 25 characters.
    void SetUp() override
    {
        ev.bindInteger(QStringLiteral("R06:TRANNO"), &tranNo);
        ev.bindInteger(QStringLiteral("R06:PLEKNO"), &plekNo);
        ev.bindInteger(QStringLiteral("R06:VESKDATUM"), &veskDatum, ExprType::Date);
        ev.bindScaled(QStringLiteral("R06:VESKLESING"), &veskLesing, 7, 3);
        ev.bindText(QStringLiteral("R03:PLEKBESKRYWING"), &plekBeskrywing, 25);
        ev.bindInteger(QStringLiteral("T"), &clock, ExprType::Time);
    }

    // Returns the text even when evaluation fails, after recording a non-fatal failure that names
    // the expression and its error, so one bad row does not stop the rest of a table of cases.
    QString text(const QString &expression)
    {
        const EvalResult r = ev.evaluate(expression);
        EXPECT_TRUE(r.ok()) << expression.toStdString() << ": " << r.error().toStdString();
        return r.text();
    }

    qint32 tranNo = 17;
    quint16 plekNo = 3;
    qint32 veskDatum = days::dayNumber(2026, 1, 15);
    qint64 veskLesing = 12500; // 12.500 mm
    QString plekBeskrywing = QStringLiteral("Boplaas");
    // 17:30 as a clock number, 6300001, which @t4 formats back as 17:30:00.
    qint32 clock = days::timeNumber(QTime(17, 30));
    Evaluator ev;
};

struct Case {
    const char *expression;
    const char *result;
};

} // namespace

TEST_F(EvaluatorTest, Precedence)
{
    const Case cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},
        {"12 / 4 / 3", "1"},
        {"7 % 4 * 2", "6"},
        {"2 ^ 3 ^ 2", "64"},      // left to right
        {"-2 ^ 2", "4"},          // the sign belongs to the operand
        {"2 * -3", "-6"},
        {"2 ^ -1", "0.5"},
        {"- - 3", "3"},
        {"'a' & 1 + 2", "a3"},    // & after arithmetic
        {"1 & 2 = '12'", "1"},    // comparison after &
        {"1 + 2 = 3", "1"},
        {"NOT 1 = 2", "1"},       // NOT after comparison
        {"NOT NOT 3", "1"},
        {"~0", "1"},
        {"~ 5", "0"},
        {"1 = 1 OR 2 = 3 AND 4 = 5", "1"}, // AND before OR
        {"(1 = 1 OR 2 = 3) AND 4 = 5", "0"},
        {"0 AND 1 OR 1", "1"},
        {"1 XOR 1", "0"},
        {"1 XOR 0", "1"},
        {"1 OR 0 XOR 1", "0"},    // OR and XOR share a level, left to right
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
}

TEST_F(EvaluatorTest, ComparisonOperatorsAndTheirSpellings)
{
    // Each spelling maps to one comparison: ~= and NOT = mean not equal, =< and => are reversed
    // spellings of <= and >=, ~< means not less and ~> not greater, and NOT before an operator is
    // matched in any case.
    const Case cases[] = {
        {"3 = 3", "1"},   {"3 <> 4", "1"},  {"3 ~= 3", "0"},  {"3 < 4", "1"},   {"3 > 4", "0"},
        {"3 <= 3", "1"},  {"3 =< 3", "1"},  {"3 >= 4", "0"},  {"3 => 3", "1"},  {"3 ~< 2", "1"},
        {"3 ~> 2", "0"},  {"3 NOT = 3", "0"}, {"3 NOT < 2", "1"}, {"3 not > 2", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
}

TEST_F(EvaluatorTest, TextAndNumberComparisons)
{
    const Case cases[] = {
        {"'abc  ' = 'abc'", "1"},  // trailing blanks do not count
        {"'  abc' = 'abc'", "0"},  // leading ones do
        {"'abc' = 'ABC'", "0"},    // case counts
        {"'abc' < 'abd'", "1"},
        {"'10' = 10", "1"},        // a numeric text against a number: as numbers
        {"' 10 ' = 10.0", "1"},
        {"'10' < 9", "0"},
        {"'10' < '9'", "1"},       // two texts: as texts
        {"'abc' > 5", "1"},        // a word against a number: as texts
        {"'' = 0", "0"},           // a blank text is not zero
        {"R06:PLEKNO = '3'", "1"},
        {"R03:PLEKBESKRYWING = 'Boplaas   '", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
}

TEST_F(EvaluatorTest, DecimalArithmeticIsExact)
{
    // Results are exact decimals printed without trailing zeros, so 1.10 * 3 prints 3.3, and
    // division stops at twelve places. Text used in arithmetic counts as its number when it reads
    // as one and as 0 otherwise.
    const Case cases[] = {
        {"0.1 + 0.2", "0.3"},
        {"0.1 + 0.2 = 0.3", "1"},
        {"1 - 0.9", "0.1"},
        {"1.10 * 3", "3.3"},
        {"1 / 3", "0.333333333333"},
        {"10 / 4", "2.5"},
        {"R06:VESKLESING * 3", "37.5"},
        {"R06:VESKLESING + 0.001", "12.501"},
        {"'2.5' * 2", "5"},   // numeric text in arithmetic
        {"'abc' + 1", "1"},   // other text counts as 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
    // Changing the member after the table has run shows that the binding is read again: 100
    // thousandths is 0.100, and adding 0.2 prints 0.3.
    veskLesing = 100; // 0.100
    EXPECT_EQ(text(QStringLiteral("R06:VESKLESING + 0.2")), QStringLiteral("0.3"));
}

TEST_F(EvaluatorTest, TextFunctions)
{
    // With one argument, LEFT moves leading blanks to the end and RIGHT moves trailing blanks to
    // the front. With a length, they cut or pad with blanks. SUB counts a negative start from the
    // end, so -3 in 'abcdef' starts at 'd', and a start past the end gives empty text. INSTRING's
    // third argument is a step, and its result counts steps. MATCH mode 16 ignores case, and 17
    // adds this to mode 1's comparison without wildcards.
    const Case cases[] = {
        {"UPPER('abc')", "ABC"},
        {"LOWER('ÄBc')", "äbc"},
        {"CLIP('ab  ') & '|'", "ab|"},
        {"LEFT('  ab') & '|'", "ab  |"},
        {"LEFT('abcdef', 3)", "abc"},
        {"LEFT('ab', 4) & '|'", "ab  |"},
        {"RIGHT('ab  ') & '|'", "  ab|"},
        {"RIGHT('abcdef', 2)", "ef"},
        {"RIGHT('ab', 4) & '|'", "  ab|"},
        {"SUB('abcdef', 2, 3)", "bcd"},
        {"SUB('abcdef', -3, 2)", "de"},
        {"SUB('abcdef', 4)", "def"},
        {"SUB('abc', 5, 2)", ""},
        {"SUB('abc', 2, 0)", ""},
        {"LEN('abc')", "3"},
        {"LEN('')", "0"},
        {"INSTRING('c', 'abcabc')", "3"},
        {"INSTRING('c', 'abcabc', 1, 4)", "6"},
        {"INSTRING('x', 'abc')", "0"},
        {"INSTRING('ab', 'xxabab', 2)", "2"}, // found at the second step of two
        {"INSTRING('b', 'abab', -1)", "4"},   // from the right
        {"INSTRING('a', 'abc', 99999999999999999999)", "1"},
        {"INLIST('b', 'a', 'b', 'c')", "2"},
        {"INLIST('d', 'a', 'b')", "0"},
        {"INLIST(2, '1', '2')", "2"},
        {"NUMERIC('12.5')", "1"},
        {"NUMERIC('12a')", "0"},
        {"NUMERIC('')", "0"},
        {"CHR(65) & VAL('a')", "A97"},
        {"MATCH('Demo', 'D*')", "1"},
        {"MATCH('Demo', 'd*')", "0"},
        {"MATCH('Demo', 'd*', 16)", "1"},
        {"MATCH('abc  ', 'ABC', 17)", "1"},
        {"MATCH('abc', 'a?c', 1)", "0"}, // simple mode: no wildcards
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
}

TEST_F(EvaluatorTest, NumberFunctions)
{
    // INT cuts toward zero, so -5.6 becomes -5, while ROUND goes half away from zero, so -2.345
    // becomes -2.35. ROUND's second argument is a step, not a count of places: 7.3 to the nearest
    // 0.5 is 7.5, and 1250 to the nearest 100 rounds up to 1300.
    const Case cases[] = {
        {"ABS(-3.5)", "3.5"},
        {"INT(-5.6)", "-5"},
        {"INT(5.6)", "5"},
        {"ROUND(2.345, .01)", "2.35"},
        {"ROUND(-2.345, .01)", "-2.35"},
        {"ROUND(2.5)", "3"},
        {"ROUND(1250, 100)", "1300"},
        {"ROUND(1234, 100)", "1200"},
        {"ROUND(7.3, 0.5)", "7.5"},
        {"INRANGE(5, 1, 10)", "1"},
        {"INRANGE(11, 1, 10)", "0"},
        {"INRANGE('b', 'a', 'c')", "1"},
        {"NULL(R06:PLEKNO)", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
}

TEST_F(EvaluatorTest, DateFunctions)
{
    // DATE takes month, day and year, and normalises overflow: month 13 of 2025 is January 2026,
    // day 0 of March 2024 is 29 February, and 29 February 2100 rolls into 1 March. A year before
    // the range gives 0 rather than an error.
    EXPECT_EQ(text(QStringLiteral("DATE(1, 15, 2026)")), QString::number(days::dayNumber(2026, 1, 15)));
    EXPECT_EQ(text(QStringLiteral("DATE(13, 1, 2025)")), QString::number(days::dayNumber(2026, 1, 1)));
    EXPECT_EQ(text(QStringLiteral("DATE(3, 0, 2024)")), QString::number(days::dayNumber(2024, 2, 29)));
    EXPECT_EQ(text(QStringLiteral("DATE(2, 29, 2100)")), QString::number(days::dayNumber(2100, 3, 1)));
    EXPECT_EQ(text(QStringLiteral("DATE(1, 1, 1700)")), QStringLiteral("0"));
    EXPECT_EQ(text(QStringLiteral("YEAR(R06:VESKDATUM) & '-' & MONTH(R06:VESKDATUM) & '-' & DAY(R06:VESKDATUM)")),
              QStringLiteral("2026-1-15"));
    EXPECT_EQ(text(QStringLiteral("YEAR(0)")), QStringLiteral("0"));
    EXPECT_EQ(text(QStringLiteral("R06:VESKDATUM + 1 = DATE(1, 16, 2026)")), QStringLiteral("1"));
    // TODAY() is evaluated before days::today() is called, so if midnight passes in between, the
    // evaluator's value is one day behind; the second alternative accepts that.
    const QString t = text(QStringLiteral("TODAY()"));
    EXPECT_TRUE(t == QString::number(days::today()) || t == QString::number(days::today() - 1));
}

TEST_F(EvaluatorTest, FormatAndDeformatThroughPictures)
{
    // @d6 is day/month/year with leading zeros. @n-10.3 right-aligns in 10 places with 3 decimals.
    // @n(10.2) puts a negative in parentheses with thousands grouping. @t4 is hours, minutes and
    // seconds. A picture may also come as text, as '@n3' does.
    const Case cases[] = {
        {"FORMAT(R06:VESKDATUM, @d6)", "15/01/2026"},
        {"FORMAT(R06:VESKDATUM, @D4)", "January 15, 2026"},
        {"FORMAT(R06:VESKLESING, @n-10.3)", "    12.500"},
        {"FORMAT(-1234.5, @n(10.2))", "(1,234.50)"},
        {"FORMAT(5, '@n3')", "  5"},
        {"FORMAT(T, @t4)", "17:30:00"},
        {"DEFORMAT('15/01/2026', @d6) = R06:VESKDATUM", "1"},
        {"DEFORMAT('1,234.5', @n-10.3)", "1234.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;

    // Input that does not fit a picture fails during evaluation, with a message quoting both the
    // text and the picture. A malformed picture given as text is also an evaluation error, whereas
    // a malformed literal picture such as @x9 is a syntax error.
    const EvalResult bad = ev.evaluate(QStringLiteral("DEFORMAT('31/02/2026', @d6)"));
    EXPECT_EQ(bad.errorKind(), EvalErrorKind::Evaluation);
    EXPECT_EQ(bad.error(), QStringLiteral("\"31/02/2026\" is not a date for the picture @d6"));
    const EvalResult badText = ev.evaluate(QStringLiteral("FORMAT(1, 'bad')"));
    EXPECT_EQ(badText.errorKind(), EvalErrorKind::Evaluation);
    EXPECT_EQ(badText.error(), QStringLiteral("Invalid picture: bad"));
}

// The filters that the browse builds for its related tables and its query filter list.
TEST_F(EvaluatorTest, FiltersOfTheBrowse)
{
    // Two names are bound after SetUp, one in mixed case. The expression is compiled once and
    // evaluated again as pointPlace changes: ~R04:PlekNo is true while it is 0, so 0 and 3 pass
    // and 4 fails.
    quint16 pointPlace = 0;
    quint16 locPlace = 3;
    ev.bindInteger(QStringLiteral("R04:PLEKNO"), &pointPlace);
    ev.bindInteger(QStringLiteral("Loc:PlekNo"), &locPlace);
    const vsk::Expression points = ev.compile(QStringLiteral("(R04:PlekNo = Loc:PlekNo OR ~R04:PlekNo)"));
    ASSERT_TRUE(points.isValid());
    EXPECT_TRUE(points.evaluate().isTrue()); // a point of no place belongs to every place
    pointPlace = 3;
    EXPECT_TRUE(points.evaluate().isTrue());
    pointPlace = 4;
    EXPECT_FALSE(points.evaluate().isTrue());

    // Set before the table runs: UPPER turns 'Abcdorp' into 'ABCDORP', which the '*BCD*', '*DORP'
    // and INLIST rows rely on. The date and clock rows read 15 January 2026 and 17:30 from the
    // fixture.
    plekBeskrywing = QStringLiteral("Abcdorp");
    const Case cases[] = {
        {"( R06:PLEKNO = 3 AND R06:TRANNO = 17)", "1"},
        {"MATCH(upper(R03:PLEKBESKRYWING) , '*BCD*')", "1"},
        {"NOT MATCH(upper(R03:PLEKBESKRYWING) , 'X*')", "1"},
        {"MATCH(upper(R03:PLEKBESKRYWING) , '*DORP')", "1"},
        {"INLIST(upper(R03:PLEKBESKRYWING) , 'A','ABCDORP') <> 0", "1"},
        {"NOT (INLIST(R06:PLEKNO, 1,2) <> 0)", "1"},
        {"INRANGE(R06:PLEKNO, 1, 5)", "1"},
        {"upper(R03:PLEKBESKRYWING) >= 'A' AND upper(R03:PLEKBESKRYWING) <= 'B'", "1"},
        {"R06:VESKDATUM >= deformat('01/01/2026', @d6)", "1"},
        {"inrange(R06:VESKDATUM, deformat('1/01/2026', @d6), deformat('31/01/2026', @d6))", "1"},
        {"INLIST(left(format(R06:VESKDATUM, @d6)), '15/01/2026','16/01/2026') <> 0", "1"},
        {"format(T, @t4) = '17:30:00'", "1"},
        {"format(T, @t4) > '18:00:00'", "0"},
        {"NULL(R06:TRANNO) = 0", "1"},
        {"UPPER(R03:PLEKBESKRYWING) = UPPER('abcDORP')", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(QString::fromUtf8(c.expression)), QString::fromUtf8(c.result)) << c.expression;
}

// As a filter, a result passes when it is true. Text with anything but blanks passes, while '0'
// and '0.00' fail as numeric zero and an all-blank field fails.
TEST_F(EvaluatorTest, ATextResultAsAFilter)
{
    EXPECT_TRUE(ev.evaluate(QStringLiteral("R03:PLEKBESKRYWING")).isTrue());
    plekBeskrywing = QStringLiteral("   ");
    EXPECT_FALSE(ev.evaluate(QStringLiteral("R03:PLEKBESKRYWING")).isTrue());
    EXPECT_FALSE(ev.evaluate(QStringLiteral("'0'")).isTrue());
    EXPECT_FALSE(ev.evaluate(QStringLiteral("'0.00'")).isTrue());
    EXPECT_FALSE(ev.evaluate(QStringLiteral("1/0")).isTrue()); // an error passes nothing
}

TEST_F(EvaluatorTest, ErrorsAndTheirTexts)
{
    struct ErrorCase {
        const char *expression;
        EvalErrorKind kind;
        const char *error;
        int position;
    };
    // position() is zero-based while the message counts from one: '1 +' ends at position 3 and is
    // reported as 4. Empty input has position -1. An unknown name points at its first character,
    // 13 for R99:PLEKNO. Run-time errors point at their operator, such as 2 for '1 / 0' and 5 for
    // the ^ in '(-8) ^ 0.5'.
    const ErrorCase cases[] = {
        {"", EvalErrorKind::Syntax, "Empty expression", -1},
        {"   ", EvalErrorKind::Syntax, "Empty expression", -1},
        {"1 +", EvalErrorKind::Syntax, "Syntax error at position 4: unexpected end of expression", 3},
        {"(1 + 2", EvalErrorKind::Syntax, "Syntax error at position 7: ')' expected", 6},
        {"1 + 2)", EvalErrorKind::Syntax, "Syntax error at position 6: unexpected ')'", 5},
        {"1 2", EvalErrorKind::Syntax, "Syntax error at position 3: unexpected '2'", 2},
        {"'abc", EvalErrorKind::Syntax, "Syntax error at position 1: text not closed", 0},
        {"1 # 2", EvalErrorKind::Syntax, "Syntax error at position 3: unexpected character '#'", 2},
        {"12abc", EvalErrorKind::Syntax, "Syntax error at position 3: unexpected character 'a'", 2},
        {"1.2.3", EvalErrorKind::Syntax, "Syntax error at position 1: '1.2.3' is not a number", 0},
        {"LEFT()", EvalErrorKind::Syntax, "Syntax error at position 1: wrong number of arguments to LEFT", 0},
        {"upper('a', 'b')", EvalErrorKind::Syntax, "Syntax error at position 1: wrong number of arguments to UPPER", 0},
        {"FORMAT(1, @x9)", EvalErrorKind::Syntax, "Syntax error at position 11: invalid picture @x9", 10},
        {"FOO + 1", EvalErrorKind::UnknownName, "Unknown name: FOO", 0},
        {"R06:PLEKNO = R99:PLEKNO", EvalErrorKind::UnknownName, "Unknown name: R99:PLEKNO", 13},
        {"FOO(1)", EvalErrorKind::UnknownName, "Unknown function: FOO", 0},
        {"1 / 0", EvalErrorKind::Evaluation, "Division by zero", 2},
        {"5 % (R06:PLEKNO - 3)", EvalErrorKind::Evaluation, "Division by zero", 2},
        {"0 ^ -1", EvalErrorKind::Evaluation, "Division by zero", 2},
        {"(-8) ^ 0.5", EvalErrorKind::Evaluation, "Invalid power", 5},
        {"10 ^ 40", EvalErrorKind::Evaluation, "Numeric overflow", 3},
        {"MATCH('x', 'y', 2)", EvalErrorKind::Evaluation, "Match mode 2 is not supported", 0},
    };
    for (const ErrorCase &c : cases) {
        const EvalResult r = ev.evaluate(QString::fromUtf8(c.expression));
        EXPECT_FALSE(r.ok()) << c.expression;
        EXPECT_EQ(r.errorKind(), c.kind) << c.expression;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.expression;
        EXPECT_EQ(r.position(), c.position) << c.expression;
    }
}

TEST_F(EvaluatorTest, RunawayExpressionsAreRefusedNotCrashed)
{
    // Excess nesting is a syntax error rather than a crash: with 300 parentheses the error falls
    // at the 201st, while 100 levels evaluate to 1. A chain of 300 unary minus signs is refused
    // the same way.
    const QString deep = QString(300, u'(') + QStringLiteral("1") + QString(300, u')');
    EXPECT_EQ(ev.evaluate(deep).error(), QStringLiteral("Syntax error at position 201: expression too deeply nested"));
    const QString negations = QString(300, u'-') + QStringLiteral("1");
    EXPECT_EQ(ev.evaluate(negations).errorKind(), EvalErrorKind::Syntax);

    // Length is limited separately from nesting: 1500 terms joined by + are refused as too long,
    // while the first 500 of them sum to 500. A LEFT length of 2000000 fails during evaluation.
    QStringList terms(1500, QStringLiteral("1"));
    const EvalResult tooLong = ev.evaluate(terms.join(u'+'));
    EXPECT_EQ(tooLong.errorKind(), EvalErrorKind::Syntax);
    EXPECT_TRUE(tooLong.error().endsWith(QStringLiteral("expression too long")));
    terms.resize(500);
    EXPECT_EQ(text(terms.join(u'+')), QStringLiteral("500"));
    EXPECT_EQ(text(QString(100, u'(') + QStringLiteral("1") + QString(100, u')')), QStringLiteral("1"));
    EXPECT_EQ(ev.evaluate(QStringLiteral("LEFT('a', 2000000)")).error(), QStringLiteral("Length out of range"));
}

TEST_F(EvaluatorTest, NamesKeywordsAndFunctionsIgnoreCase)
{
    EXPECT_EQ(text(QStringLiteral("r06:plekno = 3 and not 0")), QStringLiteral("1"));
    EXPECT_EQ(text(QStringLiteral("Upper('a') & upper('b') & UPPER('c')")), QStringLiteral("ABC"));
    EXPECT_EQ(text(QStringLiteral("R06:PlekNo xor 0")), QStringLiteral("1"));
}

TEST_F(EvaluatorTest, CompiledOnceEvaluatedPerRecord)
{
    // Compiled once and evaluated again with the members changed in between: 12.5 * 2 + 3 gives
    // 28, then 1.25 * 2 + 7 gives 9.5.
    const vsk::Expression e = ev.compile(QStringLiteral("R06:VESKLESING * 2 + R06:PLEKNO"));
    ASSERT_TRUE(e.isValid());
    EXPECT_EQ(e.evaluate().text(), QStringLiteral("28"));
    veskLesing = 1250;
    plekNo = 7;
    EXPECT_EQ(e.evaluate().text(), QStringLiteral("9.5"));
    EXPECT_EQ(e.source(), QStringLiteral("R06:VESKLESING * 2 + R06:PLEKNO"));

    // A default Expression and one whose compilation failed are both invalid, and evaluating
    // either reports the error that compiling gave.
    const vsk::Expression empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.evaluate().error(), QStringLiteral("Empty expression"));
    const vsk::Expression broken = ev.compile(QStringLiteral("1 +"));
    EXPECT_FALSE(broken.isValid());
    EXPECT_EQ(broken.evaluate().error(), broken.compileError().error());
}

TEST_F(EvaluatorTest, ScopesHideAndWithdrawNames)
{
    QString other = QStringLiteral("inner");
    // Bindings made after mark() are withdrawn by release(mark). Because names match in any case,
    // the lowercase name hides the fixture's binding until then. An Expression compiled meanwhile
    // keeps its reference and reports the name, in the case it was bound with, as no longer bound.
    const int mark = ev.mark();
    ev.bindText(QStringLiteral("r03:plekbeskrywing"), &other);
    EXPECT_EQ(text(QStringLiteral("R03:PLEKBESKRYWING")), QStringLiteral("inner"));
    const vsk::Expression inner = ev.compile(QStringLiteral("R03:PLEKBESKRYWING"));
    ev.release(mark);
    EXPECT_EQ(text(QStringLiteral("R03:PLEKBESKRYWING")), QStringLiteral("Boplaas"));
    // an expression compiled while the inner name was bound does not read a withdrawn variable
    const EvalResult stale = inner.evaluate();
    EXPECT_EQ(stale.errorKind(), EvalErrorKind::Evaluation);
    EXPECT_EQ(stale.error(), QStringLiteral("Name no longer bound: r03:plekbeskrywing"));

    // unbind succeeds only for a bound name, so the second call returns false; clear() removes
    // every binding, including the fixture's.
    EXPECT_TRUE(ev.unbind(QStringLiteral("R06:TRANNO")));
    EXPECT_FALSE(ev.unbind(QStringLiteral("R06:TRANNO")));
    EXPECT_EQ(ev.evaluate(QStringLiteral("R06:TRANNO")).errorKind(), EvalErrorKind::UnknownName);
    ev.clear();
    EXPECT_FALSE(ev.isBound(QStringLiteral("R06:PLEKNO")));
}

TEST_F(EvaluatorTest, AssignmentsThroughBindings)
{
    // typeOf matches names in any case and returns no value for an unknown name. Assignment
    // converts to the binding's storage and refuses anything that does not fit, leaving the
    // variable unchanged. Text loses its trailing blanks and must fit in 25 characters. The 16-bit
    // field takes '12.9' as 12 but refuses 70000, -1 and 'abc'. The 7.3 decimal rounds 1234.5678
    // to 1234568 thousandths.
    EXPECT_EQ(ev.typeOf(QStringLiteral("r06:veskdatum")), ExprType::Date);
    EXPECT_EQ(ev.typeOf(QStringLiteral("R06:VESKLESING")), ExprType::Decimal);
    EXPECT_FALSE(ev.typeOf(QStringLiteral("nothing")).has_value());

    EXPECT_TRUE(ev.assign(QStringLiteral("R03:PLEKBESKRYWING"), ExprValue::text(QStringLiteral("Nuwe plaas   "))));
    EXPECT_EQ(plekBeskrywing, QStringLiteral("Nuwe plaas"));
    EXPECT_FALSE(ev.assign(QStringLiteral("R03:PLEKBESKRYWING"), ExprValue::text(QString(26, u'x'))));
    EXPECT_EQ(plekBeskrywing, QStringLiteral("Nuwe plaas"));

    EXPECT_TRUE(ev.assign(QStringLiteral("R06:PLEKNO"), ExprValue::text(QStringLiteral("12.9"))));
    EXPECT_EQ(plekNo, 12);
    EXPECT_FALSE(ev.assign(QStringLiteral("R06:PLEKNO"), ExprValue::integer(70000)));
    EXPECT_FALSE(ev.assign(QStringLiteral("R06:PLEKNO"), ExprValue::integer(-1)));
    EXPECT_FALSE(ev.assign(QStringLiteral("R06:PLEKNO"), ExprValue::text(QStringLiteral("abc"))));
    EXPECT_EQ(plekNo, 12);

    EXPECT_TRUE(ev.assign(QStringLiteral("R06:VESKLESING"), ev.evaluate(QStringLiteral("1234.5678")).value()));
    EXPECT_EQ(veskLesing, 1234568);
    EXPECT_FALSE(ev.assign(QStringLiteral("R06:VESKLESING"), ExprValue::integer(10000))); // 8 digits
    EXPECT_EQ(veskLesing, 1234568);
    EXPECT_EQ(ev.value(QStringLiteral("R06:VESKLESING"))->toText(), QStringLiteral("1234.568"));

    EXPECT_FALSE(ev.assign(QStringLiteral("nothing"), ExprValue::integer(1)));
    // A binding with only a get function can be read in expressions but cannot be assigned.
    vsk::ExprBinding readOnly;
    readOnly.get = [] { return ExprValue::integer(5); };
    ev.bind(QStringLiteral("FIVE"), readOnly);
    EXPECT_EQ(text(QStringLiteral("FIVE * 2")), QStringLiteral("10"));
    EXPECT_FALSE(ev.assign(QStringLiteral("FIVE"), ExprValue::integer(6)));
}

namespace {

// One field list is expanded twice: into the struct's members, and inside bindPlaceDef into the
// table definition's fields, where RecordType names the struct.
#define BINDPLACE_FIELDS(F)                           \
    F(PLEKNO, uint16_t, "PlekNo", "@n6", "")           \
    F(NAAM, vsk::Str<10>, "Naam", "@s10", "")
struct BindPlace {
    BINDPLACE_FIELDS(VSK_MEMBER)
};
const vsk::TableDef &bindPlaceDef(const char *prefix)
{
    // Two definitions are chosen by the prefix's third character: 'R03' uses slot 0, and any other
    // prefix, such as 'R04', uses slot 1. Each slot is filled on its first call and returned
    // unchanged afterwards, so a later prefix for the same slot keeps the first one.
    static vsk::TableDef defs[2];
    vsk::TableDef &def = defs[prefix[2] == '3' ? 0 : 1];
    if (def.fields.empty()) {
        using RecordType = BindPlace;
        def.prefix = QString::fromLatin1(prefix);
        BINDPLACE_FIELDS(VSK_FIELDDEF)
    }
    return def;
}

} // namespace

TEST(RecordBinding, PrefixedNamesOfTwoRecordsDoNotClash)
{
    // The two records share a field layout but differ in prefix, so R03: and R04: names bind side
    // by side. Only the child is bound with AllNames, so only its fields also get bare names such
    // as PlekNo. The second evaluator's default binding gives prefixed names only, and assigning
    // through it writes to the record.
    BindPlace parent, child;
    parent.PLEKNO = 3;
    parent.NAAM = "Plaas";
    child.PLEKNO = 5;
    Evaluator ev;
    vsk::bindRecordFields(ev, bindPlaceDef("R03"), &parent);
    vsk::bindRecordFields(ev, bindPlaceDef("R04"), &child, vsk::AllNames);
    EXPECT_EQ(ev.evaluate(QStringLiteral("R03:PLEKNO")).text(), QStringLiteral("3"));
    EXPECT_EQ(ev.evaluate(QStringLiteral("r04:plekno")).text(), QStringLiteral("5"));
    EXPECT_EQ(ev.evaluate(QStringLiteral("R03:Naam")).text(), QStringLiteral("Plaas"));
    // The bare names are the child's alone.
    EXPECT_EQ(ev.evaluate(QStringLiteral("PlekNo")).text(), QStringLiteral("5"));
    Evaluator prefixedOnly;
    vsk::bindRecordFields(prefixedOnly, bindPlaceDef("R03"), &parent);
    EXPECT_FALSE(prefixedOnly.isBound(QStringLiteral("PLEKNO")));
    EXPECT_TRUE(prefixedOnly.assign(QStringLiteral("R03:PLEKNO"), ExprValue::integer(9)));
    EXPECT_EQ(parent.PLEKNO, 9);
}

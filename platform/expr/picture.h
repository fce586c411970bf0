#pragma once
// The runtime's display pictures: a picture turns a value into display text (format) and display
// text back into a value (deformat). The subset kept here, letters in either case:
//
//   @n[$|~c~][-|(][0|_|*]W[g][.D|'D|`D][-|)][~c~][B]   numbers
//       W is the whole width, D the decimals (the value is rounded half away from zero).
//       Thousands are grouped with "," by default; the fills "0" (zeros) and "_" (blanks) switch
//       the default grouping off; a grouping character g right after W chooses it: "," "." "-"
//       or "_" (a blank). "." before D is a decimal point, "'" or "`" a decimal comma.
//       "-" in front: leading minus; "-" behind: trailing minus; "(" and ")": parentheses. A
//       picture without a sign still shows a leading minus, so a negative value never looks
//       positive. "$" or "~c~" in front, "~c~" behind: currency text. "B": zero shows blank.
//       When the grouped text is wider than W the plain text is shown if it fits; a value that
//       fits neither shows as W "#" characters, and deformat refuses a value that would.
//   @sN                    text, at most N characters (cut, not padded)
//   @d[0]K[sep][B]         dates from day numbers (0 shows blank):
//        1 mm/dd/yy   2 mm/dd/yyyy   3 Mmm d, yyyy   4 Month d, yyyy   5 dd/mm/yy   6 dd/mm/yyyy
//        7 d Mmm yy   8 d Mmm yyyy   9 yy/mm/dd   10 yyyy/mm/dd   11 yymmdd   12 yyyymmdd
//        13 mm/yy   14 mm/yyyy   15 yy/mm   16 yyyy/mm   17 the locale's short date   18 its long date
//       The first part has no leading zero unless "0" follows "@d" ("@d6" 5/01/2024, "@d06"
//       05/01/2024); the day after a month name likewise; later parts always have two digits.
//       sep replaces "/": "." "-" "_" (a blank) or "'"/"`" (a comma). Two-digit years read back
//       within the 80 years before and the 20 years after the current year.
//   @t[0]K[sep][B]         times from clock numbers (0 shows blank):
//        1 hh:mm   2 hhmm   3 hh:mmAM   4 hh:mm:ss   5 hhmmss   6 hh:mm:ssAM
//        7 the locale's short time   8 its long time
//       Hours have no leading zero unless "0" follows "@t"; the forms without separators always
//       have two-digit hours. sep replaces ":" as for dates.
//   @p<pattern>p           "#" a digit, "<" a digit shown blank while it is a leading zero, any
//                          other character stands for itself
//
// Month names are English unless setMonthNames gives others (a language switch does).

#include "expr/exprvalue.h"

#include <QString>
#include <QStringList>

namespace vsk {

struct DeformatResult {
    bool ok = false;
    ExprValue value;
    QString error; // set when !ok
};

class Picture {
public:
    enum class Kind { Invalid, Number, String, Date, Time, Pattern };

    Picture() = default; // invalid
    explicit Picture(const QString &text);

    bool isValid() const { return m_kind != Kind::Invalid; }
    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    // Why the picture is invalid; empty for a valid one.
    QString error() const;

    // Characters of the display text: W of a number, N of a text, the pattern's length, the
    // length of a late sample date or time.
    int width() const;
    int decimals() const { return m_kind == Kind::Number ? m_decimals : 0; }

    // A number (or numeric text) for @n and @p, a day number for @d, a clock number for @t, any
    // value as text for @s. A value that is not numeric counts as 0 for the numeric kinds. An
    // invalid picture gives the value's plain text.
    QString format(const ExprValue &value) const;
    // A number for @n, @p, @d (day number; blank text is 0) and @t (clock number), a text for @s.
    DeformatResult deformat(const QString &text) const;

private:
    enum class Sign { None, Leading, Trailing, Parens };
    enum class Fill { Blank, Zero, Star };

    bool parseNumber(QStringView s);
    bool parseDateOrTime(QStringView s, int maxForm);
    QString formatNumber(const ExactDecimal &value) const;
    QString formatDate(qint64 day) const;
    QString formatTime(qint64 clock) const;
    QString formatPattern(const ExprValue &value) const;
    DeformatResult deformatNumber(const QString &text) const;
    DeformatResult deformatDate(const QString &text) const;
    DeformatResult deformatTime(const QString &text) const;
    DeformatResult deformatPattern(const QString &text) const;
    DeformatResult failure(const QString &what, const QString &text) const;

    Kind m_kind = Kind::Invalid;
    QString m_text;
    // numbers, texts
    int m_width = 0;
    int m_decimals = 0;
    Sign m_sign = Sign::None;
    Fill m_fill = Fill::Blank;
    QChar m_group;            // null: no grouping
    QChar m_point = u'.';
    bool m_blankZero = false;
    QString m_currencyLead;
    QString m_currencyTrail;
    // dates, times
    int m_form = 0;
    bool m_leadingZero = false;
    QChar m_separator;
    // patterns
    QString m_pattern;
};

// Short forms that parse the picture each time.
QString formatPicture(const ExprValue &value, const QString &picture);
DeformatResult deformatPicture(const QString &text, const QString &picture);

// Twelve long and twelve short month names for the date pictures; empty lists restore English.
void setMonthNames(const QStringList &longNames, const QStringList &shortNames);

} // namespace vsk

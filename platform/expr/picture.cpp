/*
 * Turns a display picture, '@' followed by a kind letter (n, s, d, t or p) and its settings, into
 * Picture fields once; format then renders values and deformat reads typed text back, both by that
 * kind. The constructor sets m_kind only when the kind's parser uses up the whole rest; otherwise
 * format gives the value's plain text and deformat gives the picture error. Month names live in
 * one store behind g_monthMutex, which setMonthNames replaces and readers copy. Dates are days::
 * day numbers, and times are clock numbers: hundredths of a second since midnight plus one.
 */
#include "expr/picture.h"

#include "expr/daynumber.h"

#include <QLocale>
#include <algorithm>
#include <climits>
#include <mutex>

namespace vsk {

namespace {

// Layouts of the date pictures 1..16: d day, m month, y two-digit year, Y four-digit year,
// N short month name, L long month name, '/' the separator; anything else stands for itself.
const char *const kDateLayouts[] = {
    "",
    "m/d/y", "m/d/Y", "N d, Y", "L d, Y", "d/m/y", "d/m/Y", "d N y", "d N Y",
    "y/m/d", "Y/m/d", "ymd", "Ymd", "m/y", "m/Y", "y/m", "Y/m",
};
// Forms 17 and 18 use the system locale's short and long date formats instead of a layout; 18 is
// the highest date form.
constexpr int kLocaleShortDate = 17;
constexpr int kLocaleLongDate = 18;

// Layouts of the time pictures 1..6: h hours, m minutes, s seconds, X AM or PM, ':' the separator.
const char *const kTimeLayouts[] = {"", "h:m", "hm", "h:mX", "h:m:s", "hms", "h:m:sX"};
// Forms 7 and 8 do the same for times; 8 is the highest time form.
constexpr int kLocaleShortTime = 7;
constexpr int kLocaleLongTime = 8;

struct MonthNames {
    QStringList longNames;
    QStringList shortNames;
};

MonthNames englishMonths()
{
    return {{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
             QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
             QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
             QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")},
            {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
             QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
             QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
             QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")}};
}

std::mutex g_monthMutex;
// Starts as the English names on first use, and is read or written only under g_monthMutex.
MonthNames &monthStore()
{
    static MonthNames names = englishMonths();
    return names;
}

MonthNames currentMonths()
{
    std::lock_guard<std::mutex> lock(g_monthMutex);
    return monthStore();
}

// 1..12 for a long or short month name (the current names or English), any case; 0 otherwise.
int monthFromName(const QString &name)
{
    // Current names are searched before English, and only whole names match, so "Mar" is accepted
    // even when the current short names differ.
    const MonthNames lists[] = {currentMonths(), englishMonths()};
    for (const MonthNames &names : lists) {
        for (int m = 0; m < 12; ++m) {
            if (name.compare(names.longNames[m], Qt::CaseInsensitive) == 0
                || name.compare(names.shortNames[m], Qt::CaseInsensitive) == 0)
                return m + 1;
        }
    }
    return 0;
}

int windowedYear(int twoDigits)
{
    // The two digits go into the current century, moving back a hundred years when they would lie
    // more than 20 years ahead; the current year is read at each call.
    const int now = QDate::currentDate().year();
    int year = now / 100 * 100 + twoDigits;
    if (year > now + 20)
        year -= 100;
    return year;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QChar separatorFor(QChar c)
{
    // The character after a date or time form picks the separator: '_' gives a blank, an
    // apostrophe or backtick gives a comma, and a null QChar means none.
    switch (c.unicode()) {
    case u'.': return u'.';
    case u'-': return u'-';
    case u'_': return u' ';
    case u'\'':
    case u'`': return u',';
    default: return QChar();
    }
}

// Runs of digits and of letters in `s`; false when it holds anything but those, blanks and
// punctuation.
struct Runs {
    QStringList digits;
    QStringList letters;
};

bool splitRuns(const QString &s, Runs *runs)
{
    QString current;
    int kind = 0; // 1 digits, 2 letters
    auto flush = [&] {
        if (kind == 1)
            runs->digits << current;
        else if (kind == 2)
            runs->letters << current;
        current.clear();
        kind = 0;
    };
    for (QChar c : s) {
        const int k = c.isDigit() ? 1 : (c.isLetter() ? 2 : 0);
        // isDigit also accepts digits of other scripts, and only those make the split fail; any
        // other character that is not a letter just ends a run, so "12-Mar-24" gives digits 12 and
        // 24 and the letters Mar.
        if (k == 1 && (c < u'0' || c > u'9'))
            return false;
        if (k != kind)
            flush();
        kind = k;
        if (k != 0)
            current += c;
    }
    flush();
    return true;
}

qint64 wholeOf(const ExprValue &value)
{
    // A text that is not numeric, or a whole part beyond 64 bits, gives 0; any fraction is
    // truncated.
    return value.toNumber().toInt64().value_or(0);
}

QString groupDigits(const QString &whole, QChar group)
{
    QString out;
    const qsizetype n = whole.size();
    for (qsizetype i = 0; i < n; ++i) {
        // "1234567" becomes "1,234,567", while "123" is unchanged.
        if (i > 0 && (n - i) % 3 == 0)
            out += group;
        out += whole[i];
    }
    return out;
}

} // namespace

void setMonthNames(const QStringList &longNames, const QStringList &shortNames)
{
    std::lock_guard<std::mutex> lock(g_monthMutex);
    MonthNames english = englishMonths();
    // Each list is taken only when it has 12 names, otherwise the English list is used; the lock
    // makes a reader copy a matching pair.
    monthStore().longNames = longNames.size() == 12 ? longNames : english.longNames;
    monthStore().shortNames = shortNames.size() == 12 ? shortNames : english.shortNames;
}

Picture::Picture(const QString &text)
    : m_text(text.trimmed())
{
    if (m_text.size() < 2 || m_text[0] != u'@')
        return;
    const QChar k = m_text[1].toLower();
    const QStringView rest = QStringView(m_text).mid(2);
    bool ok = false;
    Kind kind = Kind::Invalid;
    switch (k.unicode()) {
    case u'n':
        ok = parseNumber(rest);
        kind = Kind::Number;
        break;
    case u's': {
        bool isNumber = false;
        m_width = rest.toInt(&isNumber);
        // The first character must be a digit because toInt would also accept a sign: "@s10" has
        // width 10, but "@s+10" is refused.
        ok = isNumber && m_width > 0 && rest[0].isDigit();
        kind = Kind::String;
        break;
    }
    case u'd':
        m_separator = u'/';
        ok = parseDateOrTime(rest, kLocaleLongDate);
        kind = Kind::Date;
        break;
    case u't':
        m_separator = u':';
        ok = parseDateOrTime(rest, kLocaleLongTime);
        kind = Kind::Time;
        break;
    case u'p':
        // The final p or P is not part of the pattern: "@p###-##p" keeps "###-##".
        ok = rest.size() >= 1 && rest.back().toLower() == u'p';
        m_pattern = rest.chopped(ok ? 1 : 0).toString();
        kind = Kind::Pattern;
        break;
    default:
        break;
    }
    if (ok)
        m_kind = kind;
}

QString Picture::error() const
{
    return isValid() ? QString() : QStringLiteral("Invalid picture: %1").arg(m_text);
}

// Reads, in order: a leading currency ($ or ~text~), a leading sign (- or an opening parenthesis),
// a fill (0 before a digit, _ or *), the width, a grouping character, a point and decimals, a
// trailing sign or the closing parenthesis, a trailing currency, and b for blank zero. The picture
// is valid only when every character is used.
bool Picture::parseNumber(QStringView s)
{
    qsizetype i = 0;
    auto at = [&](qsizetype k = 0) { return i + k < s.size() ? s[i + k] : QChar(); };
    auto isDigitAt = [&](qsizetype k) { const QChar c = at(k); return c >= u'0' && c <= u'9'; };
    auto readCurrency = [&](QString *out) {
        // The currency is the text between this '~' and the next one; without a closing '~' the
        // picture fails.
        const qsizetype end = s.indexOf(u'~', i + 1);
        if (end < 0)
            return false;
        *out = s.mid(i + 1, end - i - 1).toString();
        i = end + 1;
        return true;
    };
    auto readNumber = [&] {
        int n = 0;
        // Reading stops once the value reaches 1000, so it cannot overflow; the range checks that
        // follow refuse such values.
        while (isDigitAt(0) && n < 1000)
            n = n * 10 + (s[i++].unicode() - u'0');
        return n;
    };

    if (at() == u'$') {
        m_currencyLead = QStringLiteral("$");
        ++i;
    } else if (at() == u'~' && !readCurrency(&m_currencyLead)) {
        return false;
    }
    if (at() == u'-') {
        m_sign = Sign::Leading;
        ++i;
    } else if (at() == u'(') {
        m_sign = Sign::Parens;
        ++i;
    }
    bool groupingOff = false;
    // A 0 counts as zero fill only when a width digit follows it; like _, it turns off the default
    // grouping, so "@n010" is width 10 filled with zeros.
    if (at() == u'0' && isDigitAt(1)) {
        m_fill = Fill::Zero;
        groupingOff = true;
        ++i;
    } else if (at() == u'_') {
        groupingOff = true;
        ++i;
    } else if (at() == u'*') {
        m_fill = Fill::Star;
        ++i;
    }
    if (!isDigitAt(0))
        return false;
    m_width = readNumber();
    if (m_width < 1 || m_width > 255)
        return false;

    const QChar c = at();
    const QChar next = at(1);
    const bool nextIsPoint = next == u'.' || next == u'\'' || next == u'`';
    // A '.' right before a digit is the decimal point, and '-' groups only before a point
    // character, so a trailing minus is still read as a sign; "@n12.`2" groups with '.' and uses a
    // comma as the point.
    if (c == u',' || c == u'_' || (c == u'.' && !isDigitAt(1)) || (c == u'-' && nextIsPoint)) {
        m_group = c == u'_' ? QChar(u' ') : c;
        ++i;
    } else if (!groupingOff) {
        // Without a grouping character of its own, the number groups with commas unless zero fill
        // or _ came first.
        m_group = u',';
    }
    if ((at() == u'.' || at() == u'\'' || at() == u'`') && isDigitAt(1)) {
        m_point = at() == u'.' ? QChar(u'.') : QChar(u',');
        ++i;
        m_decimals = readNumber();
        // "@n10,'2" is refused because its grouping character and its point are both commas.
        if (m_decimals > ExactDecimal::kMaxScale || m_group == m_point)
            return false;
    }
    if (at() == u'-') {
        if (m_sign != Sign::None)
            return false;
        m_sign = Sign::Trailing;
        ++i;
    } else if (m_sign == Sign::Parens) {
        if (at() != u')')
            return false;
        ++i;
    }
    if (at() == u'~' && (!m_currencyLead.isEmpty() || !readCurrency(&m_currencyTrail)))
        return false;
    if (at() == u'b' || at() == u'B') {
        m_blankZero = true;
        ++i;
    }
    return i == s.size();
}

// An optional 0 asks for padded leading numbers, followed by a form of up to three digits, an
// optional separator and an optional b; "@d06." is form 6 with '.' separators and padding.
bool Picture::parseDateOrTime(QStringView s, int maxForm)
{
    qsizetype i = 0;
    if (i < s.size() && s[i] == u'0') {
        m_leadingZero = true;
        ++i;
    }
    int form = 0;
    int digits = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && digits < 3) {
        form = form * 10 + (s[i++].unicode() - u'0');
        ++digits;
    }
    if (form < 1 || form > maxForm)
        return false;
    m_form = form;
    if (i < s.size() && !separatorFor(s[i]).isNull()) {
        m_separator = separatorFor(s[i]);
        ++i;
    }
    if (i < s.size() && (s[i] == u'b' || s[i] == u'B'))
        ++i; // no date or time always shows blank
    return i == s.size();
}

int Picture::width() const
{
    switch (m_kind) {
    case Kind::Number:
    case Kind::String:
        return m_width;
    case Kind::Date:
        // The width of a fixed sample date, whose month is December; longer month names such as
        // September can make a date wider.
        return int(formatDate(days::dayNumber(2099, 12, 31)).size());
    case Kind::Time:
        return int(formatTime(days::timeNumber(QTime(23, 59, 59))).size());
    case Kind::Pattern:
        return int(m_pattern.size());
    case Kind::Invalid:
        break;
    }
    return 0;
}

QString Picture::format(const ExprValue &value) const
{
    switch (m_kind) {
    case Kind::Number:
        // A text that is not numeric shows as 0.
        return formatNumber(value.toNumber());
    case Kind::String:
        // The text is cut to the width but not padded.
        return value.toText().left(m_width);
    case Kind::Date:
        return formatDate(wholeOf(value));
    case Kind::Time:
        return formatTime(wholeOf(value));
    case Kind::Pattern:
        return formatPattern(value);
    case Kind::Invalid:
        break;
    }
    return value.toText();
}

DeformatResult Picture::deformat(const QString &text) const
{
    switch (m_kind) {
    case Kind::Number:
        return deformatNumber(text);
    case Kind::String: {
        // Trailing blanks do not count toward the width and are dropped; leading blanks are kept.
        qsizetype n = text.size();
        while (n > 0 && text[n - 1] == u' ')
            --n;
        if (n > m_width)
            return {false, {}, QStringLiteral("Text longer than %1 characters for the picture %2").arg(m_width).arg(m_text)};
        return {true, ExprValue::text(text.left(n)), {}};
    }
    case Kind::Date:
        return deformatDate(text);
    case Kind::Time:
        return deformatTime(text);
    case Kind::Pattern:
        return deformatPattern(text);
    case Kind::Invalid:
        break;
    }
    return {false, {}, error()};
}

DeformatResult Picture::failure(const QString &what, const QString &text) const
{
    return {false, {}, QStringLiteral("\"%1\" is not %2 for the picture %3").arg(text, what, m_text)};
}

// ---- numbers ----

QString Picture::formatNumber(const ExactDecimal &value) const
{
    // Rounding comes first so the zero test matches the digits: 0.004 with 2 decimals is zero and
    // shows blank under b.
    const ExactDecimal r = value.rounded(m_decimals);
    if (r.isZero() && m_blankZero)
        return QString(m_width, u' ');
    const bool negative = r.sign() < 0;
    const QString digits = r.abs().toString(m_decimals);
    QString whole = digits;
    QString fraction;
    if (m_decimals > 0) {
        whole = digits.left(digits.size() - m_decimals - 1);
        fraction = digits.right(m_decimals);
    }
    QString prefix;
    QString suffix;
    switch (m_sign) {
    case Sign::None:
    case Sign::Leading:
        if (negative)
            prefix = QStringLiteral("-");
        break;
    // Trailing and parenthesised signs leave blanks for positive values, so positive and negative
    // amounts line up.
    case Sign::Trailing:
        suffix = negative ? QStringLiteral("-") : QStringLiteral(" ");
        break;
    case Sign::Parens:
        prefix = negative ? QStringLiteral("(") : QStringLiteral(" ");
        suffix = negative ? QStringLiteral(")") : QStringLiteral(" ");
        break;
    }
    prefix += m_currencyLead;
    suffix.prepend(m_currencyTrail);

    // "@n8" shows 1234567 as a blank followed by "1234567", because "1,234,567" needs 9 places;
    // when neither form fits, the whole width is filled with '#'.
    for (const bool grouped : {true, false}) {
        if (grouped && m_group.isNull())
            continue;
        QString body = grouped ? groupDigits(whole, m_group) : whole;
        if (m_decimals > 0)
            body += m_point + fraction;
        const qsizetype used = prefix.size() + body.size() + suffix.size();
        if (used > m_width)
            continue;
        const qsizetype pad = m_width - used;
        // Zero and star fill go between the sign or currency and the digits, while blank padding
        // goes before them: "@n-06" shows -42 as "-00042".
        if (m_fill == Fill::Zero)
            return prefix + QString(pad, u'0') + body + suffix;
        if (m_fill == Fill::Star)
            return prefix + QString(pad, u'*') + body + suffix;
        return QString(pad, u' ') + prefix + body + suffix;
    }
    return QString(m_width, u'#');
}

DeformatResult Picture::deformatNumber(const QString &text) const
{
    QString s = text;
    // Currency texts are removed wherever they stand, and an empty remainder reads as 0.
    if (!m_currencyLead.isEmpty())
        s.remove(m_currencyLead);
    if (!m_currencyTrail.isEmpty())
        s.remove(m_currencyTrail);
    s = s.trimmed();
    if (s.isEmpty())
        return {true, ExprValue::integer(0), {}};
    bool negative = false;
    // Parentheses, a leading sign and a trailing minus can each mark the sign, but any two
    // together fail, as "(-5)" does.
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negative = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        if (negative)
            return failure(QStringLiteral("a number"), text);
        negative = s.startsWith(u'-');
        s = s.mid(1).trimmed();
    }
    if (s.endsWith(u'-')) {
        if (negative)
            return failure(QStringLiteral("a number"), text);
        negative = true;
        s.chop(1);
        s = s.trimmed();
    }
    if (m_fill == Fill::Star) {
        while (s.startsWith(u'*'))
            s.remove(0, 1);
    }
    // With group '.' and point ',', "1.234,5" becomes "1234,5" and then "1234.5"; a '.' left over
    // under a comma point fails.
    if (!m_group.isNull())
        s.remove(m_group);
    if (m_point == u',') {
        if (s.contains(u'.'))
            return failure(QStringLiteral("a number"), text);
        s.replace(u',', u'.');
    }
    // A second sign left over, as in "--5", fails here.
    if (s.startsWith(u'-') || s.startsWith(u'+') || !isNumericText(s))
        return failure(QStringLiteral("a number"), text);
    const std::optional<ExactDecimal> parsed = ExactDecimal::parse(s);
    if (!parsed)
        return failure(QStringLiteral("a number"), text);
    const ExactDecimal value = (negative ? -*parsed : *parsed).rounded(m_decimals);
    // The rounded value is formatted to test the width; a leading '#' means it does not fit.
    if (formatNumber(value).startsWith(u'#'))
        return {false, {}, QStringLiteral("%1 does not fit the picture %2").arg(value.toString(), m_text)};
    return {true, ExprValue::number(value), {}};
}

// ---- dates ----

QString Picture::formatDate(qint64 day) const
{
    // A day number outside int, or one that days::dateOf turns into an invalid date, shows as
    // empty text.
    if (day < INT_MIN || day > INT_MAX)
        return QString();
    const QDate date = days::dateOf(int(day));
    if (!date.isValid())
        return QString();
    if (m_form == kLocaleShortDate)
        return QLocale().toString(date, QLocale::ShortFormat);
    if (m_form == kLocaleLongDate)
        return QLocale().toString(date, QLocale::LongFormat);

    const QString layout = QString::fromLatin1(kDateLayouts[m_form]);
    const bool compact = !layout.contains(u'/') && !layout.contains(u' ');
    const bool named = layout.contains(u'N') || layout.contains(u'L');
    const MonthNames names = named ? currentMonths() : MonthNames();
    QString out;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const QChar c = layout[i];
        const bool first = i == 0;
        auto number = [&](int n) {
            // A number is padded when the layout is compact, when the leading-zero flag is set, or
            // when it is not first in a layout without month names; form 2 shows month 3 day 5 as
            // "3/05/" before the year.
            const bool pad = compact || m_leadingZero || (!first && !named);
            return pad ? twoDigits(n) : QString::number(n);
        };
        switch (c.unicode()) {
        case u'd': out += number(date.day()); break;
        case u'm': out += number(date.month()); break;
        case u'y': out += twoDigits(date.year() % 100); break;
        case u'Y': out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')); break;
        case u'N': out += names.shortNames[date.month() - 1]; break;
        case u'L': out += names.longNames[date.month() - 1]; break;
        case u'/': out += m_separator; break;
        default: out += c; break;
        }
    }
    return out;
}

DeformatResult Picture::deformatDate(const QString &text) const
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {true, ExprValue::integer(days::kNoDate), {}};
    const QString what = QStringLiteral("a date");

    if (m_form == kLocaleShortDate || m_form == kLocaleLongDate) {
        const QLocale locale;
        const QString fmt = locale.dateFormat(m_form == kLocaleShortDate ? QLocale::ShortFormat : QLocale::LongFormat);
        QDate date = locale.toDate(s, fmt);
        // A locale format with yy but no yyyy has its year placed again by windowedYear.
        if (date.isValid() && !fmt.contains(QStringLiteral("yyyy")) && fmt.contains(QStringLiteral("yy")))
            date = QDate(windowedYear(date.year() % 100), date.month(), date.day());
        const int day = days::dayNumber(date);
        if (day == days::kNoDate)
            return failure(what, text);
        return {true, ExprValue::integer(day), {}};
    }

    const QString layout = QString::fromLatin1(kDateLayouts[m_form]);
    Runs runs;
    if (!splitRuns(s, &runs))
        return failure(what, text);
    int year = 0;
    int month = 0;
    // The day defaults to 1, so the month-and-year forms 13 to 16 give the first of the month.
    int day = 1;
    auto yearOf = [&](const QString &digits, int *out) {
        // One or two digits are windowed, four are taken as they stand, and any other length
        // fails.
        if (digits.size() <= 2)
            *out = windowedYear(digits.toInt());
        else if (digits.size() == 4)
            *out = digits.toInt();
        else
            return false;
        return true;
    };

    // Named layouts need exactly one month name and two numbers, with the day first and at most
    // two digits, so "Mar 5, 24" and "5 Mar 24" both read.
    if (layout.contains(u'N') || layout.contains(u'L')) {
        // day then year, around one month name
        if (runs.letters.size() != 1 || runs.digits.size() != 2 || runs.digits[0].size() > 2)
            return failure(what, text);
        month = monthFromName(runs.letters[0]);
        day = runs.digits[0].toInt();
        if (month == 0 || !yearOf(runs.digits[1], &year))
            return failure(what, text);
    } else {
        if (!runs.letters.isEmpty())
            return failure(what, text);
        QStringList parts = runs.digits;
        QString fields;
        for (QChar c : layout) {
            if (c == u'd' || c == u'm' || c == u'y' || c == u'Y')
                fields += c;
        }
        if (parts.size() == 1 && fields.size() == 3) {
            // typed without separators: yymmdd or yyyymmdd for the compact forms, else by position
            const QString d = parts[0];
            const bool yearFirst = fields[0].toLower() == u'y';
            // Six digits hold a two-digit year and eight a four-digit one, each followed by two
            // digits apiece for the next two fields; other lengths stay a single part and fail the
            // count below.
            if (yearFirst && (d.size() == 6 || d.size() == 8)) {
                const int yl = d.size() - 4;
                parts = {d.left(yl), d.mid(yl, 2), d.right(2)};
            } else if (!yearFirst && (d.size() == 6 || d.size() == 8)) {
                parts = {d.left(2), d.mid(2, 2), d.mid(4)};
            }
        }
        // Each field needs its own number, so "5/3" fails for a d/m/Y picture.
        if (parts.size() != fields.size())
            return failure(what, text);
        for (int k = 0; k < fields.size(); ++k) {
            const QString &p = parts[k];
            switch (fields[k].unicode()) {
            case u'd':
                if (p.size() > 2)
                    return failure(what, text);
                day = p.toInt();
                break;
            case u'm':
                if (p.size() > 2)
                    return failure(what, text);
                month = p.toInt();
                break;
            default:
                if (!yearOf(p, &year))
                    return failure(what, text);
                break;
            }
        }
    }
    // Day and month ranges are not checked here; a kNoDate from days::dayNumber is what makes it
    // fail.
    const int number = days::dayNumber(year, month, day);
    if (number == days::kNoDate)
        return failure(what, text);
    return {true, ExprValue::integer(number), {}};
}

// ---- times ----

QString Picture::formatTime(qint64 clock) const
{
    // A clock number below 1 shows as empty text.
    if (clock < 1 || clock > INT_MAX)
        return QString();
    // Hundredths are dropped and hours do not wrap at 24, so an elapsed time can show more than 23
    // hours; clock 4500001 is 45000 seconds, which is 12:30:00.
    const qint64 seconds = (clock - 1) / 100;
    const int h = int(seconds / 3600);
    const int m = int(seconds / 60 % 60);
    const int sec = int(seconds % 60);
    int form = m_form;
    if (form == kLocaleShortTime || form == kLocaleLongTime) {
        if (h < 24)
            return QLocale().toString(QTime(h, m, sec), form == kLocaleShortTime ? QLocale::ShortFormat : QLocale::LongFormat);
        form = 4; // longer than a day: an elapsed time
    }
    const QString layout = QString::fromLatin1(kTimeLayouts[form]);
    const bool compact = !layout.contains(u':');
    const bool twelve = layout.contains(u'X');
    QString out;
    for (QChar c : layout) {
        switch (c.unicode()) {
        case u'h': {
            // Hours 0 and 12 show as 12, and AM or PM is taken from the hour within the day.
            const int hour = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
            // Hours are padded only in compact layouts or with the leading-zero flag; minutes and
            // seconds always have two digits.
            out += (compact || m_leadingZero) ? twoDigits(hour) : QString::number(hour);
            break;
        }
        case u'm': out += twoDigits(m); break;
        case u's': out += twoDigits(sec); break;
        case u'X': out += h % 24 < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        case u':': out += m_separator; break;
        default: out += c; break;
        }
    }
    return out;
}

DeformatResult Picture::deformatTime(const QString &text) const
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return {true, ExprValue::integer(days::kNoTime), {}};
    const QString what = QStringLiteral("a time");
    if (m_form == kLocaleShortTime || m_form == kLocaleLongTime) {
        const QLocale locale;
        const QTime t = locale.toTime(s, m_form == kLocaleShortTime ? QLocale::ShortFormat : QLocale::LongFormat);
        if (t.isValid())
            return {true, ExprValue::integer(days::timeNumber(t)), {}};
        // Qt does not read back the zone name that a long time shows; drop such words.
        QStringList words = s.split(u' ', Qt::SkipEmptyParts);
        // Only words made entirely of letters are removed, AM and PM excepted; what remains goes
        // through the generic reading below.
        words.removeIf([](const QString &w) {
            const QString u = w.toUpper();
            return u != QLatin1String("AM") && u != QLatin1String("PM")
                   && std::all_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); });
        });
        s = words.join(u' ');
    }
    int half = 0; // 1 AM, 2 PM
    const QString upper = s.toUpper();
    if (upper.endsWith(QStringLiteral("AM")) || upper.endsWith(QStringLiteral("PM"))) {
        half = upper.endsWith(QStringLiteral("AM")) ? 1 : 2;
        s.chop(2);
    }
    Runs runs;
    // The text may hold at most three numbers (hours, minutes, seconds) and no letters beyond the
    // AM or PM suffix.
    if (!splitRuns(s, &runs) || !runs.letters.isEmpty() || runs.digits.isEmpty() || runs.digits.size() > 3)
        return failure(what, text);
    QStringList parts = runs.digits;
    // A single run of 3 to 6 digits is split into pairs, after a one-digit hour when its length is
    // odd: "930" is 9:30, "1230" is 12:30 and "93015" is 9:30:15.
    if (parts.size() == 1 && parts[0].size() > 2) {
        const QString d = parts[0];
        if (d.size() > 6)
            return failure(what, text);
        const int hl = d.size() % 2 == 0 ? 2 : 1;
        parts = {d.left(hl)};
        for (int k = hl; k < d.size(); k += 2)
            parts << d.mid(k, 2);
    }
    int h = 0;
    int m = 0;
    int sec = 0;
    for (int k = 0; k < parts.size(); ++k) {
        if (parts[k].size() > 2)
            return failure(what, text);
        const int v = parts[k].toInt();
        (k == 0 ? h : (k == 1 ? m : sec)) = v;
    }
    if (half != 0) {
        if (h < 1 || h > 12)
            return failure(what, text);
        // In twelve-hour form, 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        h = h % 12 + (half == 2 ? 12 : 0);
    }
    if (h > 23 || m > 59 || sec > 59)
        return failure(what, text);
    // 12:30 is 45000 seconds, which gives clock number 4500001.
    return {true, ExprValue::integer(((h * 60 + m) * 60 + sec) * 100 + 1), {}};
}

// ---- patterns ----

QString Picture::formatPattern(const ExprValue &value) const
{
    // Only '#' and '<' are digit places; every other pattern character is shown as it stands.
    qsizetype positions = 0;
    for (QChar c : m_pattern)
        positions += (c == u'#' || c == u'<') ? 1 : 0;
    QString out = m_pattern;
    if (positions == 0)
        return out;
    // A non-numeric text fills the places from the left and blanks the rest, while a numeric text
    // is placed as a number below.
    if (!value.isNumeric()) {
        // a text fills the digit places from the left
        const QString t = value.toText();
        if (t.size() > positions)
            return QString(m_pattern.size(), u'#');
        qsizetype k = 0;
        for (QChar &c : out) {
            if (c == u'#' || c == u'<')
                c = k < t.size() ? t[k++] : QChar(u' ');
        }
        return out;
    }
    // Rounded to a whole number without its sign, the digits fill the places from the right, and
    // zeros fill the rest.
    const QString digits = value.toNumber().rounded(0).abs().toString(0);
    if (digits.size() > positions)
        return QString(m_pattern.size(), u'#');
    qsizetype k = digits.size();
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] == u'#' || out[i] == u'<')
            out[i] = k > 0 ? digits[--k] : QChar(u'0');
    }
    // Leading '<' places holding zeros turn blank up to the first '#' or the first nonzero '<':
    // 1234 in "<<<-##" becomes "012-34", then " 12-34".
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (m_pattern[i] == u'#' || (m_pattern[i] == u'<' && out[i] != u'0'))
            break;
        if (m_pattern[i] == u'<')
            out[i] = u' ';
    }
    return out;
}

DeformatResult Picture::deformatPattern(const QString &text) const
{
    QString digits;
    // At the pattern's own length, only the digit places are read, with blanks allowed only before
    // the first digit; literal characters are not compared.
    if (text.size() == m_pattern.size()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (m_pattern[i] != u'#' && m_pattern[i] != u'<')
                continue;
            if (text[i] >= u'0' && text[i] <= u'9')
                digits += text[i];
            else if (text[i] != u' ' || !digits.isEmpty())
                return failure(QStringLiteral("a number"), text);
        }
    } else {
        qsizetype positions = 0;
        for (QChar c : m_pattern)
            positions += (c == u'#' || c == u'<') ? 1 : 0;
        // Otherwise every digit counts in order and punctuation is skipped, while a letter, a
        // non-ASCII digit or more digits than places makes it fail.
        for (QChar c : text) {
            if (c >= u'0' && c <= u'9')
                digits += c;
            else if (c.isLetterOrNumber())
                return failure(QStringLiteral("a number"), text);
        }
        if (digits.size() > positions)
            return failure(QStringLiteral("a number"), text);
    }
    if (digits.isEmpty())
        return {true, ExprValue::integer(0), {}};
    const auto n = ExactDecimal::parse(digits);
    if (!n)
        return failure(QStringLiteral("a number"), text);
    return {true, ExprValue::number(*n), {}};
}

QString formatPicture(const ExprValue &value, const QString &picture)
{
    return Picture(picture).format(value);
}

DeformatResult deformatPicture(const QString &text, const QString &picture)
{
    return Picture(picture).deformat(text);
}

} // namespace vsk

/*
 * Formats a value by a picture that begins with @ and a kind letter: @n for numbers, @d for dates,
 * and @s for text cut to a length; any other picture gives the value's plain string. Numbers are
 * held as decimal digit strings so that rounding works on decimal digits. They are then padded to
 * the picture's width with spaces, zeros or asterisks, and thousands grouping is dropped when it
 * would not fit. The result carries the shown text and, for numbers, the rounded value, its
 * decimals and whether it was grouped, for outputs that want a numeric cell.
 */
#include "report/reportpicture.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace vsk::reportpicture {

namespace {

// A decimal number as sign and digit strings, so that rounding follows the decimal digits the
// value was meant to have rather than its binary approximation.
struct Decimal {
    bool negative = false;
    // After parsing, whole holds at least one digit and no leading zeros; fraction may be empty.
    QString whole = QStringLiteral("0");
    QString fraction;
};

bool isDigits(const QString &s)
{
    // An empty string counts as digits, which lets a number lack its whole part or its fraction,
    // as in ".5" or "5.".
    for (QChar c : s) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

std::optional<Decimal> parseDecimal(QString s)
{
    s = s.trimmed();
    Decimal d;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        d.negative = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? s : s.left(point);
    QString fraction = point < 0 ? QString() : s.mid(point + 1);
    // Rejects a lone sign or point, a second point, exponents and any other character: "1.2.3"
    // fails because its fraction "2.3" holds a point.
    if ((whole.isEmpty() && fraction.isEmpty()) || !isDigits(whole) || !isDigits(fraction))
        return std::nullopt;
    // Leading zeros are stripped but one digit is kept, so "007" becomes "7" and "000" becomes
    // "0"; trailing zeros of the fraction stay.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    d.whole = whole.isEmpty() ? QStringLiteral("0") : whole;
    d.fraction = fraction;
    return d;
}

Decimal decimalFromDouble(double v)
{
    // NaN and infinity become zero.
    if (!std::isfinite(v))
        return {};
    // 15 significant digits is what a double holds reliably; it turns 1.005 back into 1.005.
    QString s = QString::number(v, 'g', 15);
    // When 'g' gives an exponent, fixed notation is used instead: no decimals for magnitudes of 1
    // or more, 20 decimals below that.
    if (s.contains(QLatin1Char('e')) || s.contains(QLatin1Char('E')))
        s = QString::number(v, 'f', std::fabs(v) >= 1 ? 0 : 20);
    return parseDecimal(s).value_or(Decimal{});
}

Decimal toDecimal(const QVariant &value)
{
    // Integer types, bool and text go through their string form, so their digits never pass
    // through a double. Other types that convert to double go through decimalFromDouble. Anything
    // else, or text that does not parse, becomes zero.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return decimalFromDouble(value.toDouble());
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return parseDecimal(value.toString()).value_or(Decimal{});
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return parseDecimal(value.toString()).value_or(Decimal{});
    default:
        if (value.canConvert<double>())
            return decimalFromDouble(value.toDouble());
        return {};
    }
}

// Rounds half away from zero to `places` decimals.
Decimal roundTo(Decimal d, int places)
{
    // With no more digits than places there is nothing to round, only zeros to pad: 2.5 to 2
    // places is 2.50.
    if (d.fraction.size() <= places) {
        d.fraction = d.fraction.leftJustified(places, QLatin1Char('0'));
        return d;
    }
    // Only the first dropped digit decides: 1.2349 to 2 places looks at 4 and gives 1.23. The sign
    // is held apart from the digits, so rounding goes half away from zero.
    const bool up = d.fraction.at(places).unicode() >= '5';
    // The whole part and the kept fraction are joined so that a carry can run into the whole:
    // 9.995 to 2 places makes 999, which carries to 000, gains a leading 1, and splits as 10.00.
    QString digits = d.whole + d.fraction.left(places);
    if (up) {
        int i = int(digits.size()) - 1;
        while (i >= 0) {
            if (digits[i] == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    d.whole = digits.left(digits.size() - places);
    d.fraction = digits.right(places);
    if (d.whole.isEmpty())
        d.whole = QStringLiteral("0");
    return d;
}

bool isZero(const Decimal &d)
{
    for (QChar c : d.whole + d.fraction) {
        if (c != QLatin1Char('0'))
            return false;
    }
    return true;
}

// Puts a comma before each group of three digits counted from the right: "1234567" becomes
// "1,234,567".
QString groupThousands(const QString &whole)
{
    QString out;
    const int n = int(whole.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += whole[i];
    }
    return out;
}

// A parsed number picture; by default it fills with spaces, groups thousands and shows no
// decimals.
struct NumberPicture {
    bool sign = false;
    QChar fill = QLatin1Char(' ');
    int width = 0;
    bool group = true;
    int decimals = 0;
    bool blankZero = false;
};

// The spec is read in this order: an optional '-', an optional fill of '0' or '*', the required
// width digits, an optional '_' to turn grouping off, an optional '.' with decimals, and an
// optional 'b' or 'B'. Any character left over rejects it, so "-010_.2b" means fill '0', width 10,
// no grouping, 2 decimals and blank zero. A leading 0 is always taken as the fill, so "05" is zero
// fill with width 5.
std::optional<NumberPicture> parseNumberPicture(const QString &spec)
{
    NumberPicture p;
    int i = 0;
    const int n = int(spec.size());
    if (i < n && spec[i] == QLatin1Char('-')) {
        p.sign = true;
        ++i;
    }
    if (i < n && (spec[i] == QLatin1Char('0') || spec[i] == QLatin1Char('*'))) {
        p.fill = spec[i];
        ++i;
    }
    const int widthStart = i;
    while (i < n && spec[i].unicode() >= '0' && spec[i].unicode() <= '9')
        ++i;
    if (i == widthStart)
        return std::nullopt;
    p.width = spec.mid(widthStart, i - widthStart).toInt();
    if (i < n && spec[i] == QLatin1Char('_')) {
        p.group = false;
        ++i;
    }
    if (i < n && spec[i] == QLatin1Char('.')) {
        ++i;
        const int start = i;
        while (i < n && spec[i].unicode() >= '0' && spec[i].unicode() <= '9')
            ++i;
        // A point with no digits after it gives 0 decimals.
        p.decimals = spec.mid(start, i - start).toInt();
    }
    if (i < n && spec[i].toLower() == QLatin1Char('b')) {
        p.blankZero = true;
        ++i;
    }
    if (i != n)
        return std::nullopt;
    return p;
}

FormattedValue formatNumber(const NumberPicture &p, const QVariant &value)
{
    // A value that rounds to zero loses its sign, so -0.004 at 2 decimals shows 0.00.
    Decimal d = roundTo(toDecimal(value), p.decimals);
    if (isZero(d))
        d.negative = false;
    FormattedValue out;
    if (p.blankZero && isZero(d))
        return out;

    auto compose = [&](bool group) {
        QString s = group ? groupThousands(d.whole) : d.whole;
        if (p.decimals > 0)
            s += QLatin1Char('.') + d.fraction;
        return s;
    };
    QString body = compose(p.group);
    const int signWidth = d.negative ? 1 : 0;
    // Grouping counts only when the whole part has more than three digits. If the grouped text
    // plus a minus sign is wider than the width, the ungrouped text is used, and text still wider
    // is not cut: 1234567.891 at width 8 with 2 decimals shows 1234567.89.
    bool grouped = p.group && d.whole.size() > 3;
    if (grouped && body.size() + signWidth > p.width) {
        body = compose(false);
        grouped = false;
    }
    QString text;
    // Space fill pads on the left of the sign and the body together; the other fills pad only the
    // body and put the minus in front. At width 5, -42 is "  -42" with spaces and "-0042" with
    // zeros.
    if (p.fill == QLatin1Char(' ')) {
        text = (d.negative ? QStringLiteral("-") : QString()) + body;
        text = text.rightJustified(p.width, QLatin1Char(' '));
    } else {
        const int room = p.width - signWidth;
        text = (d.negative ? QStringLiteral("-") : QString()) + body.rightJustified(room, p.fill);
    }
    out.text = text;
    // The value is rebuilt from the rounded digits without commas, so it matches the number shown.
    QString plain = d.whole + (p.decimals > 0 ? QLatin1Char('.') + d.fraction : QString());
    out.number = (d.negative ? -1.0 : 1.0) * plain.toDouble();
    out.decimals = p.decimals;
    out.grouped = grouped;
    return out;
}

FormattedValue formatDate(const QString &spec, const QVariant &value)
{
    FormattedValue out;
    QString s = spec;
    bool pad = false;
    // An optional leading 0 pads the first part of the date to two digits; the rest must be an
    // integer choosing the layout, and otherwise the text is empty.
    if (s.startsWith(QLatin1Char('0'))) {
        pad = true;
        s = s.mid(1);
    }
    bool ok = false;
    const int kind = s.toInt(&ok);
    if (!ok)
        return out;

    // Accepts a date, the date of a date-time, or a positive integer taken as a day number;
    // anything else leaves the text empty.
    QDate date;
    if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else if (value.canConvert<qlonglong>() && value.toLongLong() > 0)
        date = dateFromDayNumber(value.toLongLong());
    if (!date.isValid())
        return out;

    auto part = [pad](int v) { return pad ? QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')) : QString::number(v); };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString yy = two(date.year() % 100);
    const QString yyyy = QString::number(date.year());
    // Kinds 1 and 2 put the month first and kinds 5 and 6 the day first, with two- or four-digit
    // years; 17 and 18 use the locale's short and long forms, and any other number gives ISO form.
    // Day 5 of month 3 is 3/05/yy with @d1 and 03/05/yy with @d01.
    switch (kind) {
    case 1:
        out.text = part(date.month()) + QLatin1Char('/') + two(date.day()) + QLatin1Char('/') + yy;
        break;
    case 2:
        out.text = part(date.month()) + QLatin1Char('/') + two(date.day()) + QLatin1Char('/') + yyyy;
        break;
    case 5:
        out.text = part(date.day()) + QLatin1Char('/') + two(date.month()) + QLatin1Char('/') + yy;
        break;
    case 6:
        out.text = part(date.day()) + QLatin1Char('/') + two(date.month()) + QLatin1Char('/') + yyyy;
        break;
    case 17:
        out.text = QLocale().toString(date, QLocale::ShortFormat);
        break;
    case 18:
        out.text = QLocale().toString(date, QLocale::LongFormat);
        break;
    default:
        out.text = date.toString(Qt::ISODate);
        break;
    }
    return out;
}

} // namespace

QDate dateFromDayNumber(qint64 day)
{
    // Days count from the base date in the code, so day 1 is the day after it; zero or a negative
    // number gives an invalid date, which formats as empty text.
    if (day <= 0)
        return {};
    return QDate(1800, 12, 28).addDays(day);
}

FormattedValue format(const QString &picture, const QVariant &value)
{
    const QString p = picture.trimmed();
    // The picture is trimmed and its kind letter is not case-sensitive. An @n spec that fails to
    // parse falls through to the plain string, while @d and @s always return from their own
    // branch.
    if (p.size() >= 2 && p[0] == QLatin1Char('@')) {
        const QChar kind = p[1].toLower();
        const QString spec = p.mid(2);
        if (kind == QLatin1Char('n')) {
            if (auto np = parseNumberPicture(spec))
                return formatNumber(*np, value);
        } else if (kind == QLatin1Char('d')) {
            return formatDate(spec, value);
        } else if (kind == QLatin1Char('s')) {
            FormattedValue out;
            out.text = value.toString();
            bool ok = false;
            const int n = spec.toInt(&ok);
            // Cuts the text to n characters, so "@s3" turns "Report" into "Rep"; a missing or
            // non-numeric length leaves the text whole.
            if (ok && n >= 0 && out.text.size() > n)
                out.text.truncate(n);
            return out;
        }
    }
    // A value without a recognised picture shows its plain string, with no number attached.
    FormattedValue out;
    out.text = value.toString();
    return out;
}

} // namespace vsk::reportpicture

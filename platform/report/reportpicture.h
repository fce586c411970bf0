#pragma once
// The report engine's own small display-picture formatter: just the numeric, date and text
// pictures that the reports print with. It sits behind BandReport::setPictureFormatter so that a
// fuller picture module can take its place without touching the reports.
//
//   @n[-][0|*]W[_][.D][b]   number, W characters wide, D decimals; thousands grouped with ","
//                           unless "_"; "0" or "*" fill; "b" blank when zero. A value that does
//                           not fit its width drops the grouping, and is never hidden.
//   @d[0]K                  date, K = 1 (m/dd/yy), 2 (m/dd/yyyy), 5 (d/mm/yy), 6 (d/mm/yyyy),
//                           17 (the locale's short form), 18 (its long form); "0" pads the first
//                           part to two digits. A value is a QDate or a day number (4 is
//                           1 January 1801); 0 or an invalid date is blank.
//   @sN                     text, at most N characters.

#include <QString>
#include <QVariant>
#include <optional>

namespace vsk::reportpicture {

struct FormattedValue {
    QString text;
    // Set for a numeric picture with a shown value: the value as shown.
    std::optional<double> number;
    int decimals = 0;
    bool grouped = false;
};

FormattedValue format(const QString &picture, const QVariant &value);

// Day numbers of the runtime: day 4 is 1 January 1801, 0 is no date.
QDate dateFromDayNumber(qint64 day);

} // namespace vsk::reportpicture

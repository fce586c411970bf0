/*
 * Keeps a page selection as ranges, where a last page of 0 means to the end. contains tests a
 * number against them, and resolve lists the selected pages of a report of known length.
 */
#include "report/pageselection.h"

#include <QStringList>

namespace vsk {

PageSelection PageSelection::of(const std::vector<int> &pageNumbers)
{
    PageSelection s;
    s.m_all = false;
    for (int n : pageNumbers) {
        // Numbers below 1 are dropped; a duplicate becomes another range, which contains
        // tolerates.
        if (n > 0)
            s.m_ranges.push_back({n, n});
    }
    return s;
}

std::optional<PageSelection> PageSelection::parse(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<PageSelection> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString compact = text;
    // Only spaces and tabs are removed.
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (compact.isEmpty())
        return all();

    PageSelection s;
    s.m_all = false;
    const QStringList parts = compact.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.isEmpty())
            return fail(QStringLiteral("Empty entry in the page list \"%1\"").arg(text));
        // Only the first dash splits a part, so "1-2-3" leaves "2-3" as its end, which does not
        // read as a number and fails; "4-" gives first 4 and last 0.
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        bool ok1 = true;
        bool ok2 = true;
        Range r{};
        if (dash < 0) {
            r.first = r.last = part.toInt(&ok1);
        } else {
            r.first = part.left(dash).toInt(&ok1);
            const QString tail = part.mid(dash + 1);
            r.last = tail.isEmpty() ? 0 : tail.toInt(&ok2);
            if (tail.isEmpty())
                ok2 = true;
        }
        // A first page below 1 fails, so "0" and "-5" are rejected.
        if (!ok1 || !ok2 || r.first < 1 || r.last < 0)
            return fail(QStringLiteral("\"%1\" is not a page or a range of pages").arg(part));
        if (r.last != 0 && r.last < r.first)
            return fail(QStringLiteral("The range \"%1\" runs backwards").arg(part));
        s.m_ranges.push_back(r);
    }
    return s;
}

bool PageSelection::contains(int pageNumber) const
{
    if (pageNumber < 1)
        return false;
    if (m_all)
        return true;
    for (const Range &r : m_ranges) {
        if (pageNumber >= r.first && (r.last == 0 || pageNumber <= r.last))
            return true;
    }
    return false;
}

std::vector<int> PageSelection::resolve(int pageCount) const
{
    std::vector<int> pages;
    // Walking 1 to pageCount keeps the result ascending and without duplicates; a count of 0 gives
    // an empty list.
    for (int n = 1; n <= pageCount; ++n) {
        if (contains(n))
            pages.push_back(n);
    }
    return pages;
}

} // namespace vsk

/*
 * Scores how well a search text matches a text, with options for ignoring case and matching whole
 * words only. MATCH gives 100 for an exact match after trimming, and otherwise the share of search
 * words found, scaled to at most 99.
 */
#include "classlib/fuzzyclass.h"

#include <QStringList>

namespace vsk {

// Resets both options to off.
void FUZZYCLASS::INIT()
{
    m_noCase = false;
    m_wordOnly = false;
    m_ready = true;
}

void FUZZYCLASS::KILL()
{
    m_ready = false;
}

void FUZZYCLASS::SETOPTION(int option, int value)
{
    if (option == NoCase)
        m_noCase = value != 0;
    else if (option == WordOnly)
        m_wordOnly = value != 0;
}

int FUZZYCLASS::option(int option) const
{
    if (option == NoCase)
        return m_noCase ? 1 : 0;
    if (option == WordOnly)
        return m_wordOnly ? 1 : 0;
    return 0;
}

// Words are split on single spaces only. For example, "red car" against "a red bus" finds one word
// of two, giving 1 * 99 / 2 = 49.
int FUZZYCLASS::MATCH(const QString &search, const QString &text) const
{
    const Qt::CaseSensitivity cs = m_noCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString s = search.trimmed();
    const QString t = text.trimmed();
    // Empty or blank input on either side scores 0.
    if (s.isEmpty() || t.isEmpty())
        return 0;
    if (s.compare(t, cs) == 0)
        return 100;
    // The share of the search's words found in the text, whole words or anywhere.
    const QStringList words = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList textWords = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int found = 0;
    for (const QString &w : words) {
        bool hit = false;
        if (m_wordOnly) {
            for (const QString &tw : textWords)
                hit = hit || tw.compare(w, cs) == 0;
        } else {
            hit = t.contains(w, cs);
        }
        if (hit)
            ++found;
    }
    return found * 99 / int(words.size());
}

} // namespace vsk

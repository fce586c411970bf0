/*
 * Decides whether a text fits a pattern of "*" and "?". Both lose their trailing spaces and are
 * case-folded when case is ignored. Each becomes a list of code points, which one loop scans,
 * going back to the last star on a mismatch.
 */
#include "expr/wildcard.h"

#include <QList>

namespace vsk {

namespace {

QList<uint> codePoints(const QString &s, Qt::CaseSensitivity cs)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    const QString part = s.left(n);
    return (cs == Qt::CaseInsensitive ? part.toCaseFolded() : part).toUcs4();
}

} // namespace

bool wildcardMatch(const QString &text, const QString &pattern, Qt::CaseSensitivity cs)
{
    const QList<uint> t = codePoints(text, cs);
    const QList<uint> p = codePoints(pattern, cs);
    // Greedy scan; on a mismatch go back to the last "*" and let it take one more character.
    qsizetype ti = 0;
    qsizetype pi = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == uint('*')) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi] == uint('?') || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            // E.g. "a*c" against "abc": the star sits at pattern place 1, "c" misses "b", so the
            // star takes "b", and "c" then matches.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == uint('*'))
        ++pi;
    return pi == p.size();
}

} // namespace vsk

#pragma once
// The runtime's wildcard match: "*" stands for any run of characters (also none), "?" for exactly
// one character; every other character stands for itself. Trailing blanks of the text and of the
// pattern are ignored. Characters are whole code points, so "?" matches one letter also beyond
// the basic plane. Time is bounded by text length times pattern length.

#include <QString>

namespace vsk {

bool wildcardMatch(const QString &text, const QString &pattern,
                   Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Modes of the evaluator's MATCH(text, pattern, mode); MatchNoCase is added to another mode.
enum MatchMode : int {
    MatchWild = 0,    // wildcard pattern (the default)
    MatchSimple = 1,  // plain equality without trailing blanks
    MatchNoCase = 16, // without regard to case
};

} // namespace vsk

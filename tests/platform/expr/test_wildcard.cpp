/*
 * Checks vsk::wildcardMatch against a table of cases and against one pattern built to be slow to
 * reject. Each row gives a text, a pattern, whether case is ignored and the expected answer. The
 * rows cover '*' matching any run of characters including none, '?' matching exactly one
 * character, trailing blanks being ignored on either side while leading blanks count, case folding
 * beyond ASCII, and a character held as a surrogate pair counting as one. The second test passes
 * only if the call returns at all, with the right result.
 */
#include "expr/wildcard.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using vsk::wildcardMatch;

TEST(WildcardMatch, Table)
{
    struct Case {
        const char *text;
        const char *pattern;
        bool noCase;
        bool match;
    };
    const Case cases[] = {
        {"Demo", "D*", false, true},
        {"demo", "D*", false, false},
        {"demo", "D*", true, true},
        {"abc", "a?c", false, true},
        {"ac", "a?c", false, false},
        {"abbc", "a?c", false, false},
        {"abc", "*", false, true},
        {"", "*", false, true},
        {"", "", false, true},
        {"a", "", false, false},
        {"", "?", false, false},
        {"abc   ", "abc", false, true}, // trailing blanks of the text do not count
        {"abc", "abc  ", false, true},  // nor those of the pattern
        {" abc", "abc", false, false},  // leading ones do
        {"xxABCxx", "*ABC*", false, true},
        {"xxABxx", "*ABC*", false, false},
        {"abcbd", "a*bd", false, true},
        {"abcbdx", "a*bd", false, false},
        {"mississippi", "m*iss*ppi", false, true},
        {"mississippi", "m*iss*ppx", false, false},
        {"a*b", "a*b", false, true},
        {"ab", "a**b", false, true},
        {"abc", "??", false, false},
        {"abc", "???", false, true},
        {"Ärger", "ä*", true, true},
        {"Ärger", "ä*", false, false},
        {"\xF0\x9D\x84\x9Ex", "?x", false, true}, // one character beyond the basic plane
    };
    for (const Case &c : cases) {
        // Both strings are decoded from UTF-8, so the non-ASCII rows reach the matcher as real
        // characters, and the streamed text names the row that failed.
        EXPECT_EQ(wildcardMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern),
                                c.noCase ? Qt::CaseInsensitive : Qt::CaseSensitive),
                  c.match)
            << c.text << " / " << c.pattern;
    }
}

TEST(WildcardMatch, ManyStarsOnALongTextStayBounded)
{
    // Backtracking into every star would take exponential time here.
    const QString text(4000, u'a');
    QString pattern;
    for (int i = 0; i < 30; ++i)
        pattern += QStringLiteral("*a");
    // Thirty '*a' pieces and then '*b' cannot match a text made only of 'a', so the matcher has to
    // give up without trying every way of splitting the text among the stars.
    EXPECT_FALSE(wildcardMatch(text, pattern + QStringLiteral("*b")));
    EXPECT_TRUE(wildcardMatch(text, pattern + QStringLiteral("*")));
}

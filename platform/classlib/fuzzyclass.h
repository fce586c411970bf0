#pragma once
// The fuzzy matcher: scores how well a search text matches a text (0 no match, 100 exact).
// Option 1: compare without regard to case; option 2: match whole words only.

#include <QString>

namespace vsk {

class FUZZYCLASS {
public:
    enum Option { NoCase = 1, WordOnly = 2 };

    void INIT();
    void KILL();
    void SETOPTION(int option, int value);
    int option(int option) const;
    int MATCH(const QString &search, const QString &text) const;

private:
    bool m_noCase = false;
    bool m_wordOnly = false;
    bool m_ready = false;
};

} // namespace vsk

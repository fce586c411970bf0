#pragma once
// The tables a window or its logic opens: opened in turn, stopping at the first that cannot be
// opened (its manager has said which and why), and closed again, only those it opened.

#include <initializer_list>
#include <vector>

namespace vsk {
class RELATIONMANAGER;
}

class OpenTables {
public:
    OpenTables() = default;
    ~OpenTables() { close(); }
    OpenTables(const OpenTables &) = delete;
    OpenTables &operator=(const OpenTables &) = delete;

    // Opens each table in turn; false at the first that fails (the ones before stay open).
    bool open(std::initializer_list<vsk::RELATIONMANAGER *> tables);
    bool ok() const { return m_ok; }
    // Closes what was opened, the last first; open may be called again afterwards.
    void close();

private:
    std::vector<vsk::RELATIONMANAGER *> m_open;
    bool m_ok = true;
};

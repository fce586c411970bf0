/*
 * Opens tables in order and remembers each one it opened, so close() shuts only those, last first.
 * After one failure open() keeps refusing until close() resets the flag.
 */
#include "capture/opentables.h"

#include "classlib/relationmanager.h"

bool OpenTables::open(std::initializer_list<vsk::RELATIONMANAGER *> tables)
{
    for (vsk::RELATIONMANAGER *table : tables) {
        if (!m_ok)
            return false;
        if (table->OPEN() != vsk::Level_Benign) {
            m_ok = false;
            return false;
        }
        m_open.push_back(table);
    }
    return m_ok;
}

void OpenTables::close()
{
    while (!m_open.empty()) {
        m_open.back()->CLOSE();
        m_open.pop_back();
    }
    m_ok = true;
}

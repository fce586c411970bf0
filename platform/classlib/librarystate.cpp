/*
 * Sets up and tears down the library's own managers, once per load, and answers which error and
 * settings manager is in force: the one a program handed over, or the library's own.
 */
#include "classlib/librarystate.h"

namespace vsk {

void LibraryState::load(const QString &settingsFile)
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_ownErrors.INIT();
    m_ownSettings.INIT(settingsFile);
    m_settings.store(&m_ownSettings);
    // An error manager the program handed over before the load stays in force.
    if (!m_errors.load())
        m_errors.store(&m_ownErrors);
    m_ownFuzzy.INIT();
    m_ownFuzzy.SETOPTION(FUZZYCLASS::NoCase, 1);
    m_ownFuzzy.SETOPTION(FUZZYCLASS::WordOnly, 0);
}

void LibraryState::unload()
{
    if (!m_loaded)
        return;
    m_ownFuzzy.KILL();
    m_ownSettings.KILL();
    m_errors.store(nullptr);
    m_settings.store(nullptr);
    m_ownErrors.KILL();
    // Cleared, so a later load runs the whole set-up again.
    m_loaded = false;
}

ERRORCLASS *LibraryState::currentErrors() const
{
    ERRORCLASS *e = m_errors.load();
    return e ? e : const_cast<ERRORCLASS *>(&m_ownErrors);
}

INICLASS *LibraryState::currentSettings() const
{
    INICLASS *s = m_settings.load();
    return s ? s : const_cast<INICLASS *>(&m_ownSettings);
}

void LibraryState::takeManagers(ERRORCLASS *errors, INICLASS *settings)
{
    if (errors)
        m_errors.store(errors);
    if (settings)
        m_settings.store(settings);
}

} // namespace vsk

#pragma once
// What each of the system's libraries keeps for the whole process: its own error manager,
// settings manager and fuzzy matcher, the two managers its windows report and keep their
// positions through (its own until the program hands it its own), and once-only flags for its
// INIT and KILL.

#include "classlib/errorclass.h"
#include "classlib/fuzzyclass.h"
#include "ini/iniclass.h"

#include <atomic>

namespace vsk {

class LibraryState {
public:
    // The load work: own managers built and initialised on `settingsFile` (".\KDL02.INI"), the
    // settings pointer at the own manager, the error pointer at the own one unless already set,
    // the fuzzy matcher with option 1 set to 1 and option 2 to 0. Once; later calls do nothing.
    void load(const QString &settingsFile);
    // The unload work: fuzzy matcher and settings manager shut down, both pointers cleared.
    void unload();
    bool loaded() const { return m_loaded; }

    ERRORCLASS *currentErrors() const;
    INICLASS *currentSettings() const;
    // Takes the caller's managers; null keeps the one in force.
    void takeManagers(ERRORCLASS *errors, INICLASS *settings);
    void setCurrentErrors(ERRORCLASS *errors) { m_errors.store(errors); }
    // Drops the pointers to the program's managers (the library's own serve again), as a
    // program's managers end with its shut-down.
    void forgetManagers()
    {
        m_errors.store(nullptr);
        m_settings.store(nullptr);
    }

    // True on the first call only.
    bool firstInit() { return !m_initDone.exchange(true); }
    bool firstKill() { return !m_killDone.exchange(true); }

    ERRORCLASS &ownErrors() { return m_ownErrors; }
    INICLASS &ownSettings() { return m_ownSettings; }
    FUZZYCLASS &ownFuzzy() { return m_ownFuzzy; }

private:
    ERRORCLASS m_ownErrors;
    INICLASS m_ownSettings;
    FUZZYCLASS m_ownFuzzy;
    std::atomic<ERRORCLASS *> m_errors{nullptr};
    std::atomic<INICLASS *> m_settings{nullptr};
    std::atomic<bool> m_initDone{false};
    std::atomic<bool> m_killDone{false};
    bool m_loaded = false;
};

} // namespace vsk

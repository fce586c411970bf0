#pragma once
// Vesk's main procedure: the start-up of the whole system in its fixed order, the frame, and
// the shut-down that writes the user's language back.

#include "classlib/errorclass.h"
#include "classlib/fuzzyclass.h"
#include "ini/iniclass.h"

#include <QString>
#include <cstdint>
#include <functional>

// The answer to the start-up question of mode "ASK".
enum class AskAnswer { Dismissed, SaveText, Translate };

struct LanguageSetting {
    int16_t language = 1;
    uint8_t mode = 1;             // 1 translate, 2 record texts
    bool selectLanguage = false;  // select `language` in the translator
};

// The language and translation mode from the shared settings file `iniFile` for this computer
// and user: the per-user key, else "No"; then "Mode" ("SAVE"/"2", "TRANSLATE"/"1", "ASK"/"3",
// anything else), asking through `ask` for "ASK".
LanguageSetting resolveLanguageSetting(const QString &iniFile, const QString &computer, const QString &user,
                                       const std::function<AskAnswer()> &ask);

// The short host name, and the login name of the process's user (empty when unknown).
QString computerName();
QString windowsUserName();

// The process-wide service objects of Vesk and its start-up and shut-down.
class VeskProgram {
public:
    vsk::ERRORSTATUSCLASS errorStatus;
    vsk::ERRORCLASS errors;
    vsk::FUZZYCLASS fuzzy;
    vsk::INICLASS settings;

    // Steps 1 to 12: everything before the frame. `ask` answers the "ASK" mode's popup.
    void startUp(const std::function<AskAnswer()> &ask);
    // Everything after the frame: libraries stopped, the service's tables closed, the language
    // written back under the per-user key, translator and managers shut down.
    void shutDown();
};

// The popup of mode "ASK" at the mouse position.
AskAnswer askModeByPopup();

// The whole main procedure on an application that exists: start-up, the frame "Main", shut-down.
// The libraries must have done their load work (kdl01Load, kdl02Load, kdl03Load).
int runVesk(const std::function<AskAnswer()> &ask = askModeByPopup);

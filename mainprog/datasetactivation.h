#pragma once
// The activation of a data set: its folder created and made the current folder of the process,
// both copies of the shared settings file written, the control files set, and the data set's
// tables brought up to date by VeskConv when its stored version is not the program's. No
// window: the browse binds it to its busy text and to the frame's caption.

#include "datalib/dictionary.h"

#include <QString>
#include <functional>

class DataSetActivation {
public:
    struct Outcome {
        bool activated = false;     // the set is the active one now
        bool upgradeRun = false;    // VeskConv was run
        bool upgradeFailed = false; // ... and did not end with exit code 0 (or did not start)
    };

    // `programDir` is the program folder (clipped GLO_PROGRAMDIR).
    explicit DataSetActivation(const QString &programDir);

    // The upgrade program; VeskConv beside the executable unless set.
    void setCompanion(const QString &program) { m_companion = program; }
    QString companion() const { return m_companion; }
    // The program every new activation runs; empty: VeskConv beside the executable. For tests.
    static void setDefaultCompanion(const QString &program);

    // Called with "name - folder" once the settings are written.
    std::function<void(const QString &)> onCaption;
    // Called before the settings are written and the tables checked.
    std::function<void()> onChecking;

    // Activates the set; a relative folder lies in the program folder. A folder that cannot be created is reported ("Error Creating
    // Directory"); the previously active set then stays active and nothing is written.
    Outcome activate(const Qzs90Record &set);

    // Runs `program` with no arguments in `folder` and waits for it with a local event loop.
    // Its exit code, or -1 when it did not start or crashed.
    static int runAndWait(const QString &program, const QString &folder);

private:
    QString m_programDir;
    QString m_companion;
};

#pragma once
// How a capture procedure runs its window: as a lookup or a call on the caller's context it runs
// modally and returns nothing (its answer is in GLOBALRESPONSE); started from the frame it returns
// the window, which the frame shows as a child and which deletes itself when closed.

#include <QDialog>

inline QWidget *runProcedureWindow(QDialog *window, bool modal)
{
    if (!modal) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    }
    window->exec();
    delete window;
    return nullptr;
}

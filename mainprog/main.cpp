// Vesk: the rainfall recording program.

#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "mainprog/startup.h"

#include "controls/focusreturn.h"
#include "controls/keys.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    // Enter presses the focused button in every window, and a window that closes hands the
    // focus back to the one the person came from.
    vsk::installEnterPressesButton(&app);
    vsk::installFocusReturn(&app);
    // The libraries' load work, in the order the program imports them.
    kdl01Load();
    kdl02Load();
    kdl03Load();
    const int rc = runVesk();
    kdl03Unload();
    kdl02Unload();
    kdl01Unload();
    return rc;
}

// Vesk: the rainfall recording program.

#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "mainprog/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk"));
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

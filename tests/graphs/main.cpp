/*
 * Runs the graph tests with the three libraries' load and unload pairs and, once they are loaded,
 * sets GLO_KDL01 to a bare name with no folder in it.
 */
#include "capture/kdl02.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "support/testmain.h"

int main(int argc, char **argv)
{
    return fixture::runTests(argc, argv,
                             {.libraries = {{kdl01Load, kdl01Unload}, {kdl02Load, kdl02Unload}, {kdl03Load, kdl03Unload}},
                              // The periods table lies in each test's data folder.
                              .afterLoad = [] { GLO_KDL01 = QStringLiteral("Kdl01"); }});
}

#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "support/testmain.h"

// The program folder the tests start in; the libraries load there, as at the program's start.
QString g_programFolder;

int main(int argc, char **argv)
{
    return fixture::runTests(argc, argv,
                             {.libraries = {{kdl01Load, kdl01Unload}, {kdl02Load, kdl02Unload}, {kdl03Load, kdl03Unload}},
                              .beforeLoad = [](const QString &folder) { g_programFolder = folder; }});
}

#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "rights/passwordhash.h"
#include "support/testmain.h"

// The program folder every test of this process starts in; the libraries load there, as
// they do when the program starts.
QString g_programFolder;

int main(int argc, char **argv)
{
    return fixture::runTests(argc, argv,
                             {.libraries = {{kdl01Load, kdl01Unload}, {kdl02Load, kdl02Unload}, {kdl03Load, kdl03Unload}},
                              .personSizedScreen = true,
                              .beforeLoad = [](const QString &folder) {
                                  g_programFolder = folder;
                                  vsk::rights::setMinimumHashLimitsForTesting(true);
                              }});
}

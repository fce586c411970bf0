/*
 * Hands fixture::runTests the three libraries' load and unload pairs and a callback that takes the
 * run's folder. The callback keeps that folder in g_programFolder, copies the ready program
 * folder's data files into it, and sets the minimum password hash limits for testing.
 */
#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "rights/passwordhash.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>

// The program folder of the run: the ready program folder's data files, nothing else.
QString g_programFolder;

int main(int argc, char **argv)
{
    return fixture::runTests(
        argc, argv,
        {.libraries = {{kdl01Load, kdl01Unload}, {kdl02Load, kdl02Unload}, {kdl03Load, kdl03Unload}},
         .personSizedScreen = true,
         .beforeLoad = [](const QString &folder) {
             g_programFolder = folder;
             const QDir ready(QStringLiteral(VSK_PROG_DIR));
             // Only files matching these four patterns are copied, and QFile::copy does not
             // overwrite a file already in the folder, so an existing copy is kept.
             for (const QString &name : ready.entryList({QStringLiteral("*.tps"), QStringLiteral("*.Hlp"),
                                                         QStringLiteral("*.Ini"), QStringLiteral("*.Irf")},
                                                        QDir::Files))
                 QFile::copy(ready.filePath(name), QDir(folder).filePath(name));
             vsk::rights::setMinimumHashLimitsForTesting(true);
         }});
}

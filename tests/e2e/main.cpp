#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "rights/passwordhash.h"

#include "../common/screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program folder of the run: the ready program folder's data files, nothing else.
QString g_programFolder;

int main(int argc, char **argv)
{
    QTemporaryDir screenConfig;
    usePersonSizedScreen(screenConfig);
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    g_programFolder = programFolder.path();
    const QDir ready(QStringLiteral(VSK_PROG_DIR));
    for (const QString &name : ready.entryList({QStringLiteral("*.tps"), QStringLiteral("*.Hlp"), QStringLiteral("*.Ini"),
                                                QStringLiteral("*.Irf")},
                                               QDir::Files))
        QFile::copy(ready.filePath(name), programFolder.filePath(name));
    QDir::setCurrent(g_programFolder);
    vsk::rights::setMinimumHashLimitsForTesting(true);
    kdl01Load();
    kdl02Load();
    kdl03Load();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    kdl03Unload();
    kdl02Unload();
    kdl01Unload();
    return rc;
}

#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"
#include "rights/passwordhash.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program folder of the run: the ready program folder's data files, nothing else.
QString g_programFolder;

int main(int argc, char **argv)
{
    // Offscreen, a screen as large as a person's (1600x1000) rather than the default 800x600.
    QTemporaryDir screenConfig;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString config = screenConfig.filePath(QStringLiteral("screen.json"));
        QFile f(config);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600, "height": 1000,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            f.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
        }
    }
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

#pragma once
// Offscreen, a screen as large as a person's (1600x1000) rather than the default 800x600, so that
// the frame's windows can be seen whole on it. Called before the application is made; the
// configuration file lives in `folder` for the run.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Offscreen, one screen of `width` x `height` (a test of where windows go on a given screen).
inline void useScreenSized(const QTemporaryDir &folder, int width, int height)
{
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        return;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(width)
                .arg(height)
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
}

inline void usePersonSizedScreen(const QTemporaryDir &folder)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    useScreenSized(folder, 1600, 1000);
}

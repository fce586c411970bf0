// VeskBack: backs up the active data folder into rotating zip generations and a copy in a
// chosen folder, and restores a backup. Vesk starts it in the data folder and waits for it.

#include "backup/backupprocess.h"
#include "backup/mainframe.h"
#include "classlib/errorclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/swapwording.h"
#include "ini/iniclass.h"
#include "zip/ziprunner.h"

#include "controls/focusreturn.h"
#include "controls/keys.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vsk::installEnterPressesButton(&app);
    vsk::installFocusReturn(&app);
    QApplication::setApplicationName(QStringLiteral("VeskBack"));
    installSwapWording();

    vsk::ERRORSTATUSCLASS errorStatus;
    vsk::ERRORCLASS errors;
    errors.INIT(&errorStatus);
    vsk::INICLASS settings(vsk::settings::veskBackIni());
    vsk::ProcessZipRunner zip;

    veskback::BackupProcess process;
    process.settings = veskback::readBackupSettings(QDir::currentPath());
    process.zip = &zip;
    process.ini = &settings;
    process.errors = &errors;

    int code = 0;
    {
        veskback::MainFrame frame(process);
        errors.SETPROCEDURENAME(QStringLiteral("Main"));
        frame.show();
        code = app.exec();
    }
    settings.KILL();
    errors.KILL();
    return code;
}

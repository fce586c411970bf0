// VeskConv: brings the tables of the data set in whose folder it runs up to the current
// structures and numbers readings without a reading number. Vesk runs it and waits; its exit
// code is 0 only when everything succeeded.

#include "classlib/errorclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/swapwording.h"
#include "ini/iniclass.h"
#include "upgrade/main2.h"

#include "controls/focusreturn.h"
#include "controls/keys.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vsk::installEnterPressesButton(&app);
    vsk::installFocusReturn(&app);
    installSwapWording();
    vsk::ERRORSTATUSCLASS status;
    vsk::ERRORCLASS errors;
    errors.INIT(&status);
    vsk::INICLASS settings;
    settings.INIT(vsk::settings::veskConvIni());

    int code = 1;
    {
        Main2 window(errors, settings);
        if (window.open()) {
            app.exec();
            code = window.exitCode();
        }
    }
    settings.KILL();
    errors.KILL();
    return code;
}

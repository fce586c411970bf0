/*
 * Runs the setup a test program needs around RUN_ALL_TESTS. The screen config comes first, then
 * the application, then the current folder, then the library loads and the tests. The libraries
 * unload in reverse order.
 */
#include "testmain.h"

#include "screen.h"

#include "controls/focusreturn.h"
#include "controls/keys.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fixture {

int runTests(int argc, char **argv, const TestRun &run)
{
    // Declared before the application so the screen's config file outlives it. The platform reads
    // the environment when QApplication is made, so this has to come first.
    QTemporaryDir screenConfig;
    if (run.personSizedScreen)
        usePersonSizedScreen(screenConfig);
    QApplication app(argc, argv);
    // What Vesk's main installs before the libraries load.
    vsk::installEnterPressesButton(&app);
    vsk::installFocusReturn(&app);
    QTemporaryDir programFolder;
    // The current folder changes before beforeLoad and the loads, so files written there are found
    // as a start would find them.
    QDir::setCurrent(programFolder.path());
    if (run.beforeLoad)
        run.beforeLoad(programFolder.path());
    for (const auto &library : run.libraries)
        library.first();
    if (run.afterLoad)
        run.afterLoad();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    for (auto it = run.libraries.rbegin(); it != run.libraries.rend(); ++it)
        it->second();
    return rc;
}

} // namespace fixture

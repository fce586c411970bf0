#include "capture/kdl02.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program folder the tests start in; the libraries load there, as at the program's start.
QString g_programFolder;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    g_programFolder = programFolder.path();
    QDir::setCurrent(g_programFolder);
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

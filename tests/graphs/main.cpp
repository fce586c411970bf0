#include "capture/kdl02.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "graphs/kdl03.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir programFolder;
    QDir::setCurrent(programFolder.path());
    kdl01Load();
    kdl02Load();
    kdl03Load();
    // The periods table lies in each test's data folder.
    GLO_KDL01 = QStringLiteral("Kdl01");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    kdl03Unload();
    kdl02Unload();
    kdl01Unload();
    return rc;
}

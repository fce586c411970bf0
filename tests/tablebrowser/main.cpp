/*
 * Runs the tests with a Qt application alive and a temporary folder made current, calling
 * kdl01Load before them and kdl01Unload after.
 */
#include "datalib/library.h"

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
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    kdl01Unload();
    return rc;
}

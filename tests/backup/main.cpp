/*
 * Creates the QApplication, installs the swap wording, then runs every registered test.
 */
#include "datalib/swapwording.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    installSwapWording(); // as VeskBack's start does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

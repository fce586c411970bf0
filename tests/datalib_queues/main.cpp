#include "support/screen.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // A screen as large as a person's, so that windows opened at their contents' size fit on it.
    QTemporaryDir screenFolder;
    usePersonSizedScreen(screenFolder);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

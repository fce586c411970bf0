// The data library's start: its own managers until KDL01_INIT hands it the caller's, once.

#include "classlib/fuzzyclass.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/threadcontext.h"
#include "ini/iniclass.h"

#include <gtest/gtest.h>

TEST(Kdl01Library, LoadSetsUpOwnManagersAndTheRightsService)
{
    EXPECT_EQ(kdl01CurrentErrors(), &kdl01OwnErrors());
    EXPECT_EQ(kdl01CurrentSettings(), &kdl01OwnSettings());
    EXPECT_EQ(kdl01OwnSettings().fileName(), QStringLiteral(".\\KDL01.INI"));
    EXPECT_EQ(kdl01OwnFuzzy().option(1), 1);
    EXPECT_EQ(kdl01OwnFuzzy().option(2), 0);
    EXPECT_EQ(AppNameDesc.str(), QStringLiteral("Vesk V1"));
    ASSERT_NE(kdl01LoadingContext(), nullptr);
    EXPECT_EQ(kdl01LoadingContext()->ACCESS_KDL06.errors(), &kdl01OwnErrors());
}

TEST(Kdl01Library, OnlyTheFirstInitHandsOverManagers)
{
    // The library keeps what it is given for the rest of the process.
    static vsk::ERRORCLASS first, second;
    static vsk::INICLASS firstSettings, secondSettings;
    firstSettings.INIT(QStringLiteral(".\\FIRST.INI"));
    secondSettings.INIT(QStringLiteral(".\\SECOND.INI"));
    KDL01_INIT(&first, &firstSettings);
    EXPECT_EQ(kdl01CurrentErrors(), &first);
    EXPECT_EQ(kdl01CurrentSettings(), &firstSettings);
    for (vsk::FILEMANAGER *m : kdl01LoadingContext()->fileManagers())
        EXPECT_EQ(m->errors(), &first);
    // Contexts started later take the current error manager.
    {
        ThreadContext later;
        EXPECT_EQ(later.ACCESS_QZS90.errors(), &first);
    }
    KDL01_INIT(&second, &secondSettings);
    KDL01_INIT(nullptr, nullptr);
    EXPECT_EQ(kdl01CurrentErrors(), &first);
    EXPECT_EQ(kdl01CurrentSettings(), &firstSettings);
    // Hand the library its own managers back for the other tests.
    kdl01SetCurrentErrors(&kdl01OwnErrors());
    for (vsk::FILEMANAGER *m : kdl01LoadingContext()->fileManagers())
        m->SETERRORS(&kdl01OwnErrors());
}

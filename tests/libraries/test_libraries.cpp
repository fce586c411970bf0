// KDL03 starts KDL02 and KDL01 with the caller's managers; every INIT and KILL runs once.

#include "capture/kdl02.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/threadcontext.h"
#include "graphs/kdl03.h"
#include "ini/iniclass.h"
#include "support/testmain.h"

#include <gtest/gtest.h>

// The fixture loads the three libraries in the order given in main, so the application name left
// is the one KDL03 set last, while KDL02 and KDL03 each still name their own settings file.
TEST(Libraries, LoadInImportOrderLeavesTheLastApplicationName)
{
    EXPECT_EQ(AppNameDesc.str(), QStringLiteral("Kdl3"));
    EXPECT_EQ(kdl02CurrentSettings()->fileName(), QStringLiteral(".\\KDL02.INI"));
    EXPECT_EQ(kdl03CurrentSettings()->fileName(), QStringLiteral(".\\KDL03.INI"));
}

TEST(Libraries, Kdl03InitHandsTheManagersToAllThree)
{
    // These are static, so the managers live for the whole process, past the KILL calls at the end
    // of the test, while the libraries may still hold their addresses.
    static vsk::ERRORCLASS errors, other;
    static vsk::INICLASS settings, otherSettings;
    settings.INIT(QStringLiteral(".\\VESK.INI"));
    KDL03_INIT(&errors, &settings);
    EXPECT_EQ(kdl01CurrentErrors(), &errors);
    EXPECT_EQ(kdl02CurrentErrors(), &errors);
    EXPECT_EQ(kdl03CurrentErrors(), &errors);
    EXPECT_EQ(kdl01CurrentSettings(), &settings);
    EXPECT_EQ(kdl02CurrentSettings(), &settings);
    EXPECT_EQ(kdl03CurrentSettings(), &settings);
    // The loading context of KDL01 must pass the same error manager on to the table accesses it
    // holds; two of them are checked here.
    ThreadContext *ctx = kdl01LoadingContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->ACCESS_KDW50.errors(), &errors);
    EXPECT_EQ(ctx->ACCESS_QZS90.errors(), &errors);

    // Later calls, in any order and with any managers, change nothing.
    KDL02_INIT(&other, &otherSettings);
    // Each of these calls comes after KDL03_INIT has already started all three libraries, so none
    // of them may replace the first managers, not even with null.
    KDL01_INIT(&other, &otherSettings);
    KDL03_INIT(nullptr, nullptr);
    EXPECT_EQ(kdl02CurrentErrors(), &errors);
    EXPECT_EQ(kdl01CurrentSettings(), &settings);
    // There is one KILL for each library, matching the single INIT of each that took effect.
    KDL03_KILL();
    KDL02_KILL();
    KDL01_KILL();
}

int main(int argc, char **argv)
{
    // The libraries are loaded in this order and unloaded through the paired functions; the first
    // test depends on this order.
    return fixture::runTests(argc, argv,
                             {.libraries = {{kdl01Load, kdl01Unload}, {kdl02Load, kdl02Unload}, {kdl03Load, kdl03Unload}}});
}

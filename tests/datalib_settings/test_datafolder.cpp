// How a data set's folder is stored in the register's short field and found again by every
// program: whole when it fits, else relative to the program folder; never cut.

#include "datalib/datafolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kProg = QStringLiteral("/srv/vesk/prog");

} // namespace

TEST(DataFolder, ARelativeFolderLiesInTheProgramFolder)
{
    const struct {
        const char *stored;
        const char *program;
        const char *folder;
    } cases[] = {
        {"/data/farm", "/srv/vesk/prog", "/data/farm"},          // absolute: as stored
        {"/data/farm   ", "/srv/vesk/prog", "/data/farm"},       // trailing blanks are not kept
        {"DATA002", "/srv/vesk/prog", "/srv/vesk/prog/DATA002"}, // relative: in the program folder
        {"DATA002", "/srv/vesk/prog/", "/srv/vesk/prog/DATA002"},
        {"farms\\North", "/srv/vesk/prog", "/srv/vesk/prog/farms/North"}, // "\" separates folders
        {"\\data\\farm", "/srv/vesk/prog", "/data/farm"},
        {"DATA002", "", "DATA002"}, // no program folder known: left to the current folder
        {"", "/srv/vesk/prog", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(datafolder::resolve(QString::fromLatin1(c.stored), QString::fromLatin1(c.program)),
                  QString::fromLatin1(c.folder))
            << c.stored << " in " << c.program;
}

TEST(DataFolder, AFolderIsStoredWholeOrBelowTheProgramFolderNeverCut)
{
    const QString longProg = QStringLiteral("/srv/") + QString(70, u'p');
    const struct {
        QString folder;
        QString program;
        std::optional<QString> stored;
    } cases[] = {
        {kProg + QStringLiteral("/DATA001"), kProg, kProg + QStringLiteral("/DATA001")}, // fits: whole
        {longProg + QStringLiteral("/DATA001"), longProg, QStringLiteral("DATA001")},
        {longProg + QStringLiteral("/farms/North/"), longProg, QStringLiteral("farms/North")},
        {longProg + QStringLiteral("/DATA001"), longProg + u'/', QStringLiteral("DATA001")},
        // Outside the program folder, or only sharing the start of its name: refused.
        {QStringLiteral("/data/") + QString(70, u'd'), longProg, std::nullopt},
        {longProg + QStringLiteral("x/DATA001"), longProg, std::nullopt},
        {longProg + QLatin1Char('/') + QString(65, u'd'), longProg, std::nullopt}, // too long below it too
        {QString(65, u'r'), longProg, std::nullopt}, // relative already and too long
        {longProg, longProg, std::nullopt},          // the program folder itself
    };
    for (const auto &c : cases) {
        const std::optional<QString> stored = datafolder::storable(c.folder, c.program, 64);
        EXPECT_EQ(stored, c.stored) << c.folder.toStdString();
        // What is stored always leads back to the folder.
        if (stored) {
            EXPECT_EQ(QDir::cleanPath(datafolder::resolve(*stored, c.program)), QDir::cleanPath(c.folder));
        }
    }
}

TEST(DataFolder, AProgramFolderReachedThroughALinkStillGivesTheRelativeForm)
{
    QTemporaryDir root;
    const QString real = root.filePath(QString(70, u'r'));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_EQ(datafolder::storable(QDir(real).filePath(QStringLiteral("DATA001")), link, 64), QStringLiteral("DATA001"));
}

TEST(DataFolder, NamesThatNoDataFolderMayHaveAreFound)
{
    const struct {
        QString folder;
        std::optional<QString> bad;
    } cases[] = {
        {QStringLiteral("DATA001"), std::nullopt},
        {QStringLiteral("/data/Farm North/2024"), std::nullopt},
        {QStringLiteral("farms\\North"), std::nullopt},
        {QStringLiteral("Boerdery - Noord, 1"), std::nullopt},
        {QStringLiteral("Plaas ë"), std::nullopt},
        {kProg + QStringLiteral("/DATA001/"), std::nullopt},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QStringLiteral("../other"), QStringLiteral("..")},
        {kProg + QStringLiteral("/../other"), QStringLiteral("..")},
        {kProg + QStringLiteral("/a/../b"), QStringLiteral("..")},
        {QStringLiteral("C:\\DATA"), QStringLiteral("C:")},
        {QStringLiteral("a<b"), QStringLiteral("a<b")},
        {QStringLiteral("a>b"), QStringLiteral("a>b")},
        {QStringLiteral("a\"b"), QStringLiteral("a\"b")},
        {QStringLiteral("x/a|b/y"), QStringLiteral("a|b")},
        {QStringLiteral("a?"), QStringLiteral("a?")},
        {QStringLiteral("a*"), QStringLiteral("a*")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\there")},
        {QStringLiteral("line\nbreak"), QStringLiteral("line\nbreak")},
        {QStringLiteral("del") + QChar(0x7f), QStringLiteral("del") + QChar(0x7f)},
        {QStringLiteral("c1") + QChar(0x85), QStringLiteral("c1") + QChar(0x85)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(datafolder::badName(c.folder, kProg), c.bad) << c.folder.toStdString();

    // The program folder is not the user's choice: only the names below it count.
    const QString oddProg = QStringLiteral("/srv/odd?prog");
    EXPECT_EQ(datafolder::badName(oddProg + QStringLiteral("/DATA001"), oddProg), std::nullopt);
    EXPECT_EQ(datafolder::badName(oddProg + QStringLiteral("/DATA*"), oddProg), QStringLiteral("DATA*"));
    EXPECT_EQ(datafolder::badName(QStringLiteral("/srv/odd?other/DATA001"), oddProg), QStringLiteral("odd?other"));
}

// A table file lost from a data set that holds readings: no window of the capture library makes
// it empty in its place; each that needs it says which file is missing, which holds the set's
// records and to restore a backup, in the language in force, and writes nothing.

#include "capture/editmaandlesings.h"
#include "capture/editvesklesings.h"
#include "capture/jaarlesings.h"
#include "capture/masterlists.h"
#include "datalib/globals.h"
#include "messages/messages.h"
#include "support/datafolder.h"
#include "support/files.h"
#include "support/shippedtexts.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <map>
#include <gtest/gtest.h>

namespace {

// The table files of the folder (their journals and hidden work files too) and their bytes; a
// window that opened keeps its place in the settings file.
std::map<QString, QByteArray> folderBytes(const QString &folder)
{
    std::map<QString, QByteArray> all;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
            all[name] = fixture::readFile(dir.filePath(name));
    return all;
}

struct Opener {
    const char *what;
    QStringList needs; // the set's tables the window opens
    std::function<QWidget *(ThreadContext &)> open;
};

TEST(LostSetTable, NoWindowMakesItEmptyAndEachThatNeedsItSaysSo)
{
    const std::vector<Opener> openers{
        {"month grid", {"KDL03", "KDL04", "KDL05", "KDL06"}, [](ThreadContext &c) { return EDITVESKLESINGS(c, false); }},
        {"year enquiry", {"KDL03", "KDL04", "KDL05", "KDL06"}, [](ThreadContext &c) { return JAARLESINGS(c, false); }},
        {"readings list", {"KDL03", "KDL04", "KDL05", "KDL06"}, [](ThreadContext &c) { return EDITMAANDLESINGS(c, false); }},
        {"places", {"KDL03", "KDL04"}, [](ThreadContext &c) { return PLEKKEPLASE(c, false); }},
        {"points", {"KDL04"}, [](ThreadContext &c) { return MEETPUNTE(c, 1, false); }},
        {"rain types", {"KDL05"}, [](ThreadContext &c) { return VESKTIPES(c, false); }},
    };
    for (const int language : {1, 2}) {
        fixture::ShippedLanguage shipped(language);
        for (const char *lost : {"KDL03", "KDL04", "KDL05", "KDL06"}) {
            fixture::DataFolder data;
            data.addPlace(1, QStringLiteral("Home"));
            data.addPoint(1, QStringLiteral("Gauge"), 1);
            data.addType(1, QStringLiteral("Rain"));
            data.addReading(1, 1, 1, 2024, 6, 1, 1000, 1);
            data.done();
            const QString file = QString::fromLatin1(lost) + QStringLiteral(".tps");
            ASSERT_TRUE(QFile::remove(QDir(data.path()).filePath(file)));
            const auto before = folderBytes(data.path());
            for (const Opener &o : openers) {
                SCOPED_TRACE(testing::Message() << "language " << language << ", " << lost << " lost, " << o.what);
                vsk::RecordingMessages ui;
                auto ctx = data.context();
                QWidget *window = o.open(*ctx);
                const QString shown = ui.texts().join(QLatin1Char('\n'));
                if (o.needs.contains(QString::fromLatin1(lost))) {
                    EXPECT_EQ(window, nullptr);
                    // The missing file, the file that shows the set had records, and the way out.
                    EXPECT_TRUE(shown.contains(file)) << shown.toStdString();
                    EXPECT_TRUE(shown.contains(QStringLiteral(".tps"), Qt::CaseInsensitive)
                                && shown.count(QStringLiteral(".tps"), Qt::CaseInsensitive) >= 2)
                        << shown.toStdString();
                    if (language == 2) {
                        EXPECT_TRUE(shown.contains(QStringLiteral("ontbreek"))
                                    && shown.contains(QStringLiteral("herstel 'n rugsteun")))
                            << shown.toStdString();
                        EXPECT_FALSE(shown.contains(QStringLiteral("File Not Found"))) << shown.toStdString();
                    } else {
                        EXPECT_TRUE(shown.contains(QStringLiteral("is missing"))
                                    && shown.contains(QStringLiteral("restore a backup")))
                            << shown.toStdString();
                    }
                } else {
                    EXPECT_NE(window, nullptr) << shown.toStdString();
                }
                delete window;
                ctx.reset();
                EXPECT_FALSE(QFileInfo::exists(QDir(data.path()).filePath(file)));
                EXPECT_TRUE(folderBytes(data.path()) == before);
            }
        }
    }
}

} // namespace

// "Build keys": every row and every key kept (a lost index built again), the browse showing the
// same rows in the mode it had; refused while another connection holds the file; Stop between
// keys and inside one; and a table that will not open again afterwards closing the browse.

#include "browse/browseview.h"
#include "datalib/langsource.h"
#include "datalib/protaalclass.h"
#include "fixture.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "support/shippedtexts.h"
#include "tablebrowser/runtime/proonetimepasswordclass.h"
#include "tablebrowser/tools/buildkeys.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fixture;

namespace {

constexpr int kKdl06 = 6;

// The indexes of the file and whether SQLite finds it sound, through a connection of its own.
struct FileCheck {
    QStringList indexes;
    qint64 rows = -1;
    QString integrity;
};

FileCheck checkFile(const QString &path)
{
    FileCheck c;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    vsk::registerCollations(db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'KDL06' ORDER BY name",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        c.indexes << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM KDL06", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        c.rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        c.integrity = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return c;
}

QStringList expectedIndexes()
{
    QStringList names;
    for (const vsk::KeyDef &k : KDL06_DEF().keys)
        names << vsk::keyIndexName(KDL06_DEF(), k);
    for (int i = 0; i < int(KDL06_DEF().coveringIndexes.size()); ++i)
        names << vsk::coveringIndexName(KDL06_DEF(), i);
    names.sort();
    return names;
}

void dropIndex(const QString &path, const QString &index)
{
    vsk::Database db;
    ASSERT_TRUE(db.open(path, vsk::Database::Mode::ReadWrite));
    ASSERT_EQ(db.exec(("DROP INDEX " + vsk::inQuotes(index)).toUtf8().constData()), SQLITE_OK);
}

// Another program on the file `path`, on a handle of its own, in the transaction `begin` starts:
// "BEGIN IMMEDIATE" holds the write lock, "BEGIN EXCLUSIVE" keeps out readers too. It ends with
// done() or when it goes, so a failed assertion leaves no lock behind.
class OtherProgram {
public:
    OtherProgram(const QString &path, const char *begin, int busyMs = 0)
    {
        m_holds = m_db.open(path, vsk::Database::Mode::ReadWrite, busyMs) && m_db.exec(begin) == SQLITE_OK;
    }
    ~OtherProgram() { done(); }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    bool holds() const { return m_holds; }
    void done()
    {
        if (m_holds)
            m_db.exec("ROLLBACK");
        m_holds = false;
        m_db.close();
    }

private:
    vsk::Database m_db;
    bool m_holds = false;
};

} // namespace

TEST(BuildKeys, EveryKeyIsBuiltAgainWithEveryRowAndALostIndexComesBack)
{
    FilledFolder data(3000);
    const QString path = data.path() + QStringLiteral("/KDL06.tps");
    const vsk::KeyDef &lost = KDL06_DEF().keys[2];
    dropIndex(path, vsk::keyIndexName(KDL06_DEF(), lost));
    // The covering index beside the date key comes back with that key.
    ASSERT_FALSE(KDL06_DEF().coveringIndexes.empty());
    dropIndex(path, vsk::coveringIndexName(KDL06_DEF(), 0));
    ASSERT_EQ(checkFile(path).indexes.size(), expectedIndexes().size() - 2);

    std::atomic<bool> stop{false};
    std::vector<std::pair<int, QString>> reports;
    const KeyBuildOutcome out = rebuildKeys(path, KDL06_DEF(), stop, [&](int done, const QString &key) {
        reports.emplace_back(done, key);
    });
    EXPECT_EQ(out.kind, KeyBuildOutcome::Completed) << out.error.toStdString();
    EXPECT_EQ(out.built, int(KDL06_DEF().keys.size()));
    // One report per key, by its name; then the number of keys.
    ASSERT_EQ(reports.size(), KDL06_DEF().keys.size() + 1);
    EXPECT_EQ(reports[0], std::make_pair(0, QStringLiteral("R06:TranNoKey")));
    EXPECT_EQ(reports[2].second, lost.text);
    for (size_t i = 0; i < reports.size(); ++i)
        EXPECT_EQ(reports[i].first, int(i));

    const FileCheck after = checkFile(path);
    EXPECT_EQ(after.indexes, expectedIndexes());
    EXPECT_EQ(after.rows, 3000);
    EXPECT_EQ(after.integrity, QStringLiteral("ok"));
}

// Stop between keys, and Stop while a key is built: the keys built stay built, the one under
// way keeps its former index, and every index is still there.
TEST(BuildKeys, StopEndsTheBuildAndKeepsEveryIndex)
{
    FilledFolder data(2000);
    const QString path = data.path() + QStringLiteral("/KDL06.tps");
    for (const int stopAt : {1, 4}) {
        std::atomic<bool> stop{false};
        int calls = 0;
        // Stop pressed as key `stopAt` starts: that key is interrupted inside its build.
        const KeyBuildOutcome out = rebuildKeys(path, KDL06_DEF(), stop, [&](int, const QString &) {
            if (calls++ == stopAt)
                stop = true;
        });
        EXPECT_EQ(out.kind, KeyBuildOutcome::Stopped) << stopAt;
        EXPECT_EQ(out.built, stopAt);
        EXPECT_EQ(out.key, KDL06_DEF().keys[size_t(stopAt)].text);
        const FileCheck after = checkFile(path);
        EXPECT_EQ(after.indexes, expectedIndexes()) << stopAt;
        EXPECT_EQ(after.integrity, QStringLiteral("ok"));
    }
    // Stopped before it began: nothing built.
    std::atomic<bool> stop{true};
    const KeyBuildOutcome out = rebuildKeys(path, KDL06_DEF(), stop, nullptr);
    EXPECT_EQ(out.kind, KeyBuildOutcome::Stopped);
    EXPECT_EQ(out.built, 0);
}

TEST(BuildKeys, BrowseShowsTheSameRowsAfterwardsInTheModeItHad)
{
    vsk::RecordingMessages ui;
    TableList setup(500);
    auto &[data, ctx, state] = setup;
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    std::vector<qint64> before, after;
    qint64 last = 0, lastBefore = -1;
    BuildKeysResult::Kind kind = BuildKeysResult::Declined;
    bool shareAfter = false;
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        before = shownRows(w, tranNo);
        vsk::BrowseModel &m = w->state().browse().model();
        ASSERT_TRUE(m.toEnd());
        lastBefore = m.row(m.rowCount() - 1).integer(tranNo);
        ASSERT_TRUE(m.toStart());
        // No: nothing happens.
        ui.answer(vsk::BUTTON_NO);
        EXPECT_EQ(BuildKeys(w->state().table(), w).kind, BuildKeysResult::Declined);
        ui.answer(vsk::BUTTON_YES);
        w->buildKeys();
        ASSERT_EQ(topWindow(state), w);
        after = shownRows(w, tranNo);
        // The list reads again by pages: its end is the same end.
        ASSERT_TRUE(m.toEnd());
        last = m.row(m.rowCount() - 1).integer(tranNo);
        shareAfter = w->state().table().isOpen() && w->state().table().openMode() == vsk::OpenMode::Share;
        // A second run through the procedure says how it ended.
        ui.answer(vsk::BUTTON_YES);
        kind = BuildKeys(w->state().table(), w).kind;
        w->close();
    });
    ASSERT_GE(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(ui.shown[0].defaultButton, vsk::BUTTON_NO);
    EXPECT_EQ(ui.shown[0].icon, vsk::Icon::Question);
    EXPECT_EQ(ui.shown[2].text, QStringLiteral("Build completed"));
    EXPECT_EQ(ui.shown[2].caption, QStringLiteral("Build"));
    EXPECT_EQ(ui.shown[2].icon, vsk::Icon::Information);
    EXPECT_EQ(kind, BuildKeysResult::Completed);
    EXPECT_FALSE(before.empty());
    ASSERT_GE(before.size(), after.size());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after, std::vector<qint64>(before.begin(), before.begin() + qsizetype(after.size())));
    EXPECT_EQ(last, lastBefore);
    EXPECT_TRUE(shareAfter);
    EXPECT_EQ(checkFile(data.path() + QStringLiteral("/KDL06.tps")).indexes, expectedIndexes());
    state.kill();
}

TEST(BuildKeys, RefusedWhileAnotherConnectionHoldsTheFileWhichStaysOpenAsBefore)
{
    FilledFolder data(50);
    ThreadContext browsing;
    ThreadContext other;
    ASSERT_TRUE(browsing.KDL06.open());
    ASSERT_TRUE(other.KDL06.open());
    vsk::RecordingMessages ui;
    ui.answer(vsk::BUTTON_YES);
    const BuildKeysResult r = BuildKeys(browsing.KDL06);
    EXPECT_EQ(r.kind, BuildKeysResult::Refused);
    EXPECT_TRUE(r.reopened);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Cannot open exclusively"));
    EXPECT_TRUE(ui.shown[1].text.endsWith(QStringLiteral("||The file may be opened by another user or on another thread")))
        << ui.shown[1].text.toStdString();
    EXPECT_EQ(ui.shown[1].icon, vsk::Icon::Exclamation);
    EXPECT_TRUE(browsing.KDL06.isOpen());
    EXPECT_EQ(browsing.KDL06.openMode(), vsk::OpenMode::Share);
    // The other connection's open is untouched, and with it gone the build goes through.
    EXPECT_TRUE(other.KDL06.isOpen());
    other.KDL06.close();
    ui.answer(vsk::BUTTON_YES);
    EXPECT_EQ(BuildKeys(browsing.KDL06).kind, BuildKeysResult::Completed);
    EXPECT_EQ(browsing.KDL06.openMode(), vsk::OpenMode::Share);
}

// The Stop button of the window, pressed as the first key is shown.
TEST(BuildKeys, StopButtonEndsTheWindowWithTheBuildStopped)
{
    FilledFolder data(60000);
    ThreadContext ctx;
    ASSERT_TRUE(ctx.KDL06.open(vsk::OpenMode::Exclusive));
    vsk::RecordingMessages ui;
    BuildKeysWindow window(ctx.KDL06.openPath(), KDL06_DEF());
    QObject::connect(window.progressBar(), &QProgressBar::valueChanged, &window, [&](int) {
        if (window.stopButton()->isEnabled())
            window.stopButton()->click();
    });
    window.exec();
    EXPECT_EQ(window.outcome().kind, KeyBuildOutcome::Stopped);
    EXPECT_LT(window.outcome().built, window.outcome().keys);
    EXPECT_FALSE(window.stopButton()->isEnabled());
    EXPECT_EQ(checkFile(ctx.KDL06.openPath()).indexes, expectedIndexes());
}

// The file changed under the browse while its keys were built (here: replaced by one that is
// not a table), so the table will not open again: that is said and the browse closes.
TEST(BuildKeys, ATableThatWillNotOpenAgainIsSaidAndClosesTheBrowse)
{
    FilledFolder data(20);
    const QString path = data.path() + QStringLiteral("/KDL06.tps");
    ThreadContext ctx;
    vsk::RecordingMessages ui;
    ui.onMessage = [&](const vsk::MessageRequest &m) {
        if (m.caption == QLatin1String("Confirm"))
            return int(vsk::BUTTON_YES);
        if (m.text == QLatin1String("Build completed")) {
            QSaveFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("not a table file at all");
            EXPECT_TRUE(f.commit());
        }
        return int(vsk::BUTTON_OK);
    };
    TableListState state(ctx);
    state.init();
    bool closed = false;
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        w->buildKeys();
        closed = w->isKilled();
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(state.session().windows.empty());
    const QStringList texts = ui.texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("The table could not be opened again:")))
        << texts.join(QLatin1Char('/')).toStdString();
    EXPECT_TRUE(texts.last().endsWith(QStringLiteral("||The browse closes.")));
    state.kill();
}

TEST(BuildKeysTexts, ShippedTextsMatchTheWindowsAndEveryMessageHasItsAfrikaans)
{
    vsk::RecordingMessages ui;
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    EXPECT_TRUE(source.errors.isEmpty()) << source.errors.join(QLatin1Char('\n')).toStdString();
    DataFolder data;
    PROONETIMEPASSWORDCLASS gate;
    BuildKeysWindow build(data.path() + QStringLiteral("/KDL06.tps"), KDL06_DEF());
    OneTimePasswordWindow oneTime(gate, OneTimePasswordWindow::Mode::Ask, QString());
    const std::tuple<const char *, const char *, vsk::ControlList *> windows[] = {
        {"BuildKeys", "BuildWindow", &build.controls()}, {"OneTimePassword", "Window", &oneTime.controls()}};
    for (const auto &[procedure, structure, controls] : windows) {
        ASSERT_NO_FATAL_FAILURE(fixture::expectShippedWindow(source, QStringLiteral("KDL01"), QString::fromLatin1(procedure),
                                                             QString::fromLatin1(structure), *controls));
        int messages = 0;
        for (const langsource::Structure &s : source.structures) {
            if (!s.singleText || s.procedure != QLatin1String(procedure))
                continue;
            ++messages;
            EXPECT_FALSE(s.text[1].isEmpty()) << s.name.toStdString();
        }
        EXPECT_GT(messages, 0) << procedure;
    }
}

TEST(BuildKeysTexts, InAfrikaansTheWindowsAndMessagesAreTranslated)
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    {
        FilledFolder data(10);
        ThreadContext ctx;
        ASSERT_TRUE(ctx.KDL06.open());
        BuildKeysWindow build(ctx.KDL06.openPath(), KDL06_DEF());
        EXPECT_EQ(build.windowTitle(), QStringLiteral("Bou tans sleutels ..."));
        EXPECT_EQ(build.keyString()->text(), QStringLiteral("Sleutel:"));
        PROONETIMEPASSWORDCLASS gate;
        OneTimePasswordWindow oneTime(gate, OneTimePasswordWindow::Mode::Ask, QStringLiteral("X"));
        EXPECT_EQ(oneTime.windowTitle(), QStringLiteral("Eenmalige wagwoord"));
        EXPECT_EQ(oneTime.checkButton()->text(), QStringLiteral("Kontroleer"));
        EXPECT_EQ(oneTime.warningPrompt()->text(), QStringLiteral("Eenmalige wagwoord vir toegang tot: X"));
        vsk::RecordingMessages ui;
        ui.answer(vsk::BUTTON_YES);
        EXPECT_EQ(BuildKeys(ctx.KDL06).kind, BuildKeysResult::Completed);
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Bevestig"));
        EXPECT_EQ(ui.shown[1].text, QStringLiteral("Bou voltooi"));
        EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Bou"));
    }
    PROTAALCLASS::KILL();
}


// A program that does not announce its opens as ours do, holding the file's lock: the build is
// refused at once with "Cannot open exclusively", instead of waiting at 0 % while it lasts.
TEST(BuildKeys, RefusedAtOnceWhileAnotherProgramHoldsTheFilesLock)
{
    FilledFolder data(50);
    const QString path = data.path() + QStringLiteral("/KDL06.tps");
    ThreadContext browsing;
    ASSERT_TRUE(browsing.KDL06.open());
    // It is writing: its transaction holds the file's write lock.
    OtherProgram other(path, "BEGIN IMMEDIATE");
    ASSERT_TRUE(other.holds());
    vsk::RecordingMessages ui;
    ui.answer(vsk::BUTTON_YES);
    const BuildKeysResult r = BuildKeys(browsing.KDL06);
    EXPECT_EQ(r.kind, BuildKeysResult::Refused);
    ASSERT_EQ(ui.shown.size(), 2u) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Cannot open exclusively"));
    EXPECT_TRUE(r.reopened);
    EXPECT_EQ(browsing.KDL06.openMode(), vsk::OpenMode::Share);

    // The other program done, the build goes through.
    other.done();
    ui.answer(vsk::BUTTON_YES);
    EXPECT_EQ(BuildKeys(browsing.KDL06).kind, BuildKeysResult::Completed);
    EXPECT_EQ(checkFile(path).integrity, QStringLiteral("ok"));
}

// Another program holding the file in an exclusive transaction, which keeps out readers too: the
// refusal comes without a wait for the lock (no busy wait on the browse's connection, and the
// look at the lock uses a handle that never waits), the browse stays open on the rows it showed,
// and once the other program is done its list reads on to its end.
TEST(BuildKeys, RefusedWithoutWaitingWhileAnotherProgramHoldsTheFileExclusivelyAndTheBrowseStays)
{
    vsk::RecordingMessages ui;
    TableList setup(500);
    auto &[data, ctx, state] = setup;
    const QString path = data.path() + QStringLiteral("/KDL06.tps");
    const int tranNo = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    int waits = 0;
    bool killed = true;
    std::vector<qint64> before, during;
    qint64 last = -1;
    browseWith(state, kKdl06, [&](BrowseWindow *w) {
        // A failed assertion below must not leave the browse waiting to be closed.
        struct CloseAtEnd {
            BrowseWindow *w;
            ~CloseAtEnd()
            {
                if (!w->isKilled())
                    w->close();
            }
        } closeAtEnd{w};
        before = shownRows(w, tranNo);
        sqlite3 *db = w->state().table().connection().db();
        // Every wait for a lock on the browse's connection comes here, and is not waited.
        sqlite3_busy_handler(db, [](void *n, int) { ++*static_cast<int *>(n); return 0; }, &waits);
        // The browse's own reading in the background may still hold the file for a moment: the
        // other program waits for it, as a program taking an exclusive lock does.
        OtherProgram other(path, "BEGIN EXCLUSIVE", 30000);
        ASSERT_TRUE(other.holds());
        ui.answer(vsk::BUTTON_YES);
        w->buildKeys();
        killed = w->isKilled();
        during = shownRows(w, tranNo);
        other.done();
        vsk::BrowseModel &m = w->state().browse().model();
        if (m.toEnd() && m.rowCount() > 0)
            last = m.row(m.rowCount() - 1).integer(tranNo);
        sqlite3_busy_timeout(db, vsk::Connection::kDefaultBusyMs);
    });
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(killed);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(during, before);
    EXPECT_EQ(last, 500);
    ASSERT_EQ(ui.shown.size(), 2u) << ui.texts().join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Cannot open exclusively"));
    EXPECT_EQ(ui.shown[1].text, QStringLiteral("File Is Locked||The file may be opened by another user or on another thread"));
    state.kill();
}

// The refusal's reason is a text of the runtime, and speaks Afrikaans where the message does.
TEST(BuildKeysTexts, TheLockRefusalIsInAfrikaansToo)
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    QTemporaryDir folder;
    ASSERT_NO_FATAL_FAILURE(fixture::startAfrikaans(source, folder.path()));
    {
        FilledFolder data(10);
        ThreadContext ctx;
        ASSERT_TRUE(ctx.KDL06.open());
        OtherProgram other(ctx.KDL06.openPath(), "BEGIN EXCLUSIVE");
        ASSERT_TRUE(other.holds());
        vsk::RecordingMessages ui;
        ui.answer(vsk::BUTTON_YES);
        EXPECT_EQ(BuildKeys(ctx.KDL06).kind, BuildKeysResult::Refused);
        other.done();
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.shown[1].text,
                  QStringLiteral("Lêer is gesluit||Die lêer is dalk deur 'n ander gebruiker of op 'n ander draad oopgemaak"));
        EXPECT_EQ(ui.shown[1].caption, QStringLiteral("Kan nie uitsluitlik oopmaak nie"));
        EXPECT_TRUE(ctx.KDL06.isOpen());
    }
    PROTAALCLASS::KILL();
}

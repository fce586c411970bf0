// The windows of VeskBack driven as a user would, with the zip stand-in, and the busy window.

#include "backupfixture.h"

#include "backup/backuphelp.h"
#include "backup/fcbackuprestore.h"
#include "backup/mainframe.h"
#include "backup/makebackups.h"
#include "backup/restorebackups.h"
#include "messages/messages.h"
#include "ini/iniclass.h"
#include "ini/inifile.h"
#include "report/printerpagewriter.h"
#include "storage/scratch.h"

#include "support/accesskeys.h"
#include "support/deadprocess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTableView>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/wait.h>
#include <unistd.h>

using namespace veskback;
using fixture::FakeZipRunner;

namespace {

// WindowSetup gives each test a fresh temporary root holding a "farm data" folder and an empty
// "usb stick" folder. In the data folder, table KDL03 holds one row, and KDL04, KDL05 and KDL06
// are empty. The BackupProcess is pointed at that folder with the stem "Vesk" and uses the zip
// field as its zip runner.
struct WindowSetup {
    // root is declared first, so it is destroyed last, after zip and process.
    QTemporaryDir root;
    FakeZipRunner zip;
    // process.zip holds the address of the zip field beside it, set in the constructor.
    BackupProcess process;
    QString stick;

    WindowSetup()
    {
        // Both folder names contain a space, so every path the windows build from them contains
        // one too.
        const QString data = root.filePath(QStringLiteral("farm data"));
        stick = root.filePath(QStringLiteral("usb stick"));
        QDir().mkpath(data);
        QDir().mkpath(stick);
        fixture::writeTable(data, QStringLiteral("KDL03"), {{1, QStringLiteral("Rietvlei")}});
        for (const char *empty : {"KDL04", "KDL05", "KDL06"})
            fixture::writeTable(data, QString::fromLatin1(empty), {});
        // dataDir and currentDir both start on the data folder; the restore-listing test moves
        // currentDir to a second folder.
        process.settings.dataDir = data;
        process.settings.currentDir = data;
        process.settings.stem = QStringLiteral("Vesk");
        process.zip = &zip;
    }
};

// Runs the deletions that deleteLater queued, without starting an event loop. Tests call this
// before checking that a QPointer went null or counting the subwindows left, since closed windows
// are gone only after it.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// With an empty destination, Backup gives NeedsDestination, moves the focus to Drive and leaves
// the window open. It shows no message and makes no zip call.
TEST(MakeBackupsWindow, EmptyDestinationMovesTheFocusToDrive)
{
    WindowSetup s;
    vsk::RecordingMessages messages;
    QPointer<MakeBackups> window = new MakeBackups(s.process);
    window->show();
    window->activateWindow();
    // hasFocus is true only inside the active window, so the test waits for activation before it
    // places or checks focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The focus starts on the destination field, so the later check shows that Backup moved it.
    window->destination()->setFocus();

    QTest::mouseClick(window->backupButton(), Qt::LeftButton);

    EXPECT_EQ(window->lastOutcome(), BackupOutcome::NeedsDestination);
    EXPECT_TRUE(window->driveButton()->hasFocus());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(s.zip.calls.isEmpty());
    // Nothing closed this window, so the test deletes it here.
    delete window;
}

// answerFile queues s.stick as the answer to the folder request that Drive makes. The chosen
// folder appears in native separators, and the current directory stays the same. Backup then
// succeeds, reports it, and the window deletes itself later; flushDeletes makes that happen before
// the QPointer is checked.
TEST(MakeBackupsWindow, DriveFillsTheFolderAndBackupClosesTheWindow)
{
    WindowSetup s;
    vsk::RecordingMessages messages;
    messages.answerFile(s.stick);
    const QString current = QDir::currentPath();
    QPointer<MakeBackups> window = new MakeBackups(s.process);
    window->show();
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("?DataDir"))->text(),
              QDir::toNativeSeparators(s.process.settings.dataDir));

    QTest::mouseClick(window->driveButton(), Qt::LeftButton);
    ASSERT_EQ(messages.fileRequests.size(), 1u);
    EXPECT_EQ(messages.fileRequests[0].kind, vsk::FileRequest::Folder);
    EXPECT_EQ(window->destination()->text(), QDir::toNativeSeparators(s.stick));
    // Choosing a folder must leave the process's current directory where it was.
    EXPECT_EQ(QDir::currentPath(), current);

    QTest::mouseClick(window->backupButton(), Qt::LeftButton);
    EXPECT_EQ(window->lastOutcome(), BackupOutcome::Succeeded);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Data backup was successful"));
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    // The archive name is the stem "Vesk" plus ".Zip", written in the chosen folder.
    EXPECT_TRUE(QFileInfo::exists(QDir(s.stick).filePath(QStringLiteral("Vesk.Zip"))));
}

// VeskBack works on the tables of the folder it starts in: its archives are listed, also when
// another data set is the active one, and a size of many digits is shown whole.
TEST(RestoreBackupsWindow, ListsTheArchivesOfTheFolderItStartedInWhole)
{
    // Vesk01.Zip is put in the active data folder and Vesk02.Zip in the folder the program started
    // in. Only the second may be listed.
    WindowSetup s;
    const QString started = s.root.filePath(QStringLiteral("other set"));
    QDir().mkpath(started);
    s.process.settings.currentDir = started;
    fixture::writeFile(QDir(s.process.settings.dataDir).filePath(QStringLiteral("Vesk01.Zip")), "active set's");
    QFile large(QDir(started).filePath(QStringLiteral("Vesk02.Zip")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(1959744123)); // sparse
    large.close();
    vsk::RecordingMessages messages;
    RestoreBackups window(s.process);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The two rows are Vesk02.Zip and the closing "Ext drive" row; Vesk01.Zip from dataDir is
    // absent.
    ASSERT_EQ(window.model()->rowCount(), 2);
    EXPECT_EQ(window.model()->index(0, 1).data().toString(), QStringLiteral("Vesk02.Zip"));
    const QString size = window.model()->index(0, 4).data().toString();
    // 1959744123 is ten digits; with a separator every three digits from the right, it reads
    // 1,959,744,123. Padding is allowed, hence trimmed.
    EXPECT_EQ(size.trimmed(), QStringLiteral("1,959,744,123"));
    // The column must be at least as wide as the text, so the view does not elide the size.
    EXPECT_GE(window.list()->columnWidth(4), window.list()->fontMetrics().horizontalAdvance(size));
}

// The last row is "Ext drive", with columns 2 to 4 empty. Drive is enabled only while that row is
// current. Restore on it with no folder chosen gives NeedsSource.
TEST(RestoreBackupsWindow, ListEndsWithExtDriveWhoseRowAloneTakesAFolder)
{
    WindowSetup s;
    fixture::writeFile(QDir(s.process.settings.dataDir).filePath(QStringLiteral("Vesk01.Zip")), "x");
    vsk::RecordingMessages messages;
    QPointer<RestoreBackups> window = new RestoreBackups(s.process);
    window->show();

    ASSERT_EQ(window->model()->rowCount(), 2);
    EXPECT_EQ(window->model()->index(0, 1).data().toString(), QStringLiteral("Vesk01.Zip"));
    EXPECT_EQ(window->model()->index(1, 1).data().toString(), QStringLiteral("Ext drive"));
    EXPECT_FALSE(window->model()->index(0, 2).data().toString().isEmpty());
    for (int column : {2, 3, 4})
        EXPECT_TRUE(window->model()->index(1, column).data().toString().isEmpty()) << column;

    EXPECT_FALSE(window->driveButton()->isEnabled());
    // Making row 1, "Ext drive", current enables Drive; going back to row 0 disables it again.
    window->list()->setCurrentIndex(window->model()->index(1, 0));
    EXPECT_TRUE(window->driveButton()->isEnabled());

    // "Ext drive" without a folder: only the focus moves.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(window->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(window->lastOutcome(), RestoreOutcome::NeedsSource);
    EXPECT_TRUE(window->driveButton()->hasFocus());
    EXPECT_TRUE(messages.shown.empty());
    window->list()->setCurrentIndex(window->model()->index(0, 0));
    EXPECT_FALSE(window->driveButton()->isEnabled());
    delete window;
}

// A restore killed while it extracted left its work folders (a whole extracted copy); the next
// start removes them, and keeps those of a restore still running.
TEST(MainFrameWindow, StartRemovesTheWorkFoldersOfADeadRestore)
{
    WindowSetup s;
    // The prefix is built from endedProcess(), so these folders belong to a VeskBack run that is
    // no longer alive.
    const QString dead = workPrefixOf(endedProcess(), QStringLiteral("VeskBack"));
    const QDir data(s.process.settings.dataDir);
    for (const QString &name : {dead + QStringLiteral("aB12cD"), dead + QStringLiteral("eF34gH")}) {
        ASSERT_TRUE(data.mkpath(name));
        // Each dead folder holds a 100000-byte file, so removal must work on folders that are not
        // empty.
        fixture::writeFile(data.filePath(name + QStringLiteral("/KDL06.tps")), QByteArray(100000, 'x'));
    }
    // vsk::workPrefix gives this process's own prefix, so this folder stands for a restore that is
    // still running.
    const QString running = vsk::workPrefix(QStringLiteral("VeskBack")) + QStringLiteral("iJ56kL");
    ASSERT_TRUE(data.mkpath(running));

    // Constructing the frame is enough for the cleanup; it is never shown.
    MainFrame frame(s.process);

    // The listing must hold only the running work folder and the four tables.
    EXPECT_EQ(fixture::entriesOf(data.path()),
              (QStringList{running, QStringLiteral("KDL03.tps"), QStringLiteral("KDL04.tps"),
                           QStringLiteral("KDL05.tps"), QStringLiteral("KDL06.tps")}));
}

// Every help item opens the program folder's help; How to Use Help leads back to the contents.
TEST(MainFrameWindow, HelpItemsShowTheHelpWithAWayBackToTheContents)
{
    // Veske.Hlp is HTML with "contents" and "backup" anchors. Each of the three help actions must
    // open a visible HelpWindow on the contents, except How to Use Help, whose Contents button
    // must lead back to them. Escape must hide the window again.
    WindowSetup s;
    const QString program = s.root.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    fixture::writeFile(QDir(program).filePath(QStringLiteral("Veske.Hlp")),
                       "<h1 id=\"contents\">Vesk help</h1><h2 id=\"backup\">Backup and restore</h2>");
    s.process.settings.programDir = program;
    MainFrame frame(s.process);
    frame.show();

    for (const char *name : {"?HelpContents", "?HelpSearch", "?HelpOnHelp"}) {
        SCOPED_TRACE(name);
        QAction *item = frame.findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        auto *help = frame.findChild<vsk::HelpWindow *>();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        const QString shown = help->browser()->toPlainText();
        if (QByteArray(name) == "?HelpOnHelp") {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("How to use Help"))) << shown.toStdString();
            QTest::mouseClick(help->contentsButton(), Qt::LeftButton);
            EXPECT_TRUE(help->browser()->toPlainText().startsWith(QStringLiteral("Vesk help")));
        } else {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Vesk help"))) << shown.toStdString();
        }
        if (QByteArray(name) == "?HelpSearch") {
            // The search field can only have the focus once the help window is active.
            ASSERT_TRUE(QTest::qWaitForWindowActive(help));
            EXPECT_TRUE(help->searchField()->hasFocus());
        }
        QTest::keyClick(help, Qt::Key_Escape);
        EXPECT_FALSE(help->isVisible());
    }
}

// Print Setup chooses the printer the program prints on, and is confirmed with OK.
TEST(MainFrameWindow, PrintSetupChoosesTheProgramsPrinter)
{
    // trigger opens a modal dialog and blocks until it closes, so the zero-delay timer runs inside
    // that dialog's event loop. A QPrintDialog is checked and accepted. Any other modal widget has
    // its class name recorded and is closed, so the title check fails instead of hanging. If
    // nothing modal opens, seen stays empty.
    WindowSetup s;
    MainFrame frame(s.process);
    frame.show();
    QString seen;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            seen = dialog->windowTitle();
            // The dialog must edit the printer object that vsk::processPrinter returns, not
            // another QPrinter.
            EXPECT_EQ(dialog->printer(), &vsk::processPrinter());
            dialog->accept();
        } else if (QApplication::activeModalWidget()) {
            seen = QString::fromLatin1(QApplication::activeModalWidget()->metaObject()->className());
            QApplication::activeModalWidget()->close();
        }
    });
    frame.findChild<QAction *>(QStringLiteral("?PrintSetup"))->trigger();
    EXPECT_EQ(seen, QStringLiteral("Print Setup"));
}

// The frame lives in an inner block, so it and its windows are destroyed before VESKBACK.INI is
// read. The expected sections follow the order of closing: Make a Backup by Cancel, Restore a
// Backup when the frame closes, and Main last.
TEST(MainFrameWindow, MenuAndToolbarOpenTheTwoWindowsWhichKeepTheirPlaces)
{
    WindowSetup s;
    vsk::INICLASS settings(QDir(s.root.path()).filePath(QStringLiteral("VESKBACK.INI")));
    s.process.ini = &settings;
    vsk::RecordingMessages messages;
    {
        MainFrame frame(s.process);
        frame.show();
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tolmarin Backup / Restore"));

        frame.findChild<QAction *>(QStringLiteral("?BackupTool"))->trigger();
        frame.findChild<QAction *>(QStringLiteral("?FileRestore"))->trigger();
        QStringList titles;
        for (QMdiSubWindow *sub : frame.mdiArea()->subWindowList())
            titles << sub->widget()->windowTitle();
        // subWindowList in its default order lists windows as they were created, so the titles
        // follow the trigger order.
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Make a Backup"), QStringLiteral("Restore a Backup")}));

        // Cancel closes a window and its subwindow.
        QMdiSubWindow *first = frame.mdiArea()->subWindowList().first();
        QTest::mouseClick(first->widget()->findChild<QPushButton *>(QStringLiteral("?CancelButton")), Qt::LeftButton);
        flushDeletes();
        // After deferred deletes, only the Restore a Backup subwindow remains.
        EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1);
        // Closing the frame closes the other window first.
        EXPECT_TRUE(frame.close());
        flushDeletes();
    }
    // The filter keeps only sections whose name begins with a capital letter.
    EXPECT_EQ(vsk::profileSections(settings.fileName()).filter(QRegularExpression(QStringLiteral("^[A-Z]"))),
              (QStringList{QStringLiteral("MakeBackups"), QStringLiteral("RestoreBackups"), QStringLiteral("Main")}));
}

// The work blocks for up to 30 s on a semaphore that only the timer callback releases. It returns
// 7 if released and 0 on timeout. The callback therefore sees the visible busy window, with its
// title and label, only if fcBackupRestore turns the event loop while the work runs.
TEST(BusyWindow, WindowsKeepDrawingWhileTheWorkRuns)
{
    QSemaphore released;
    bool busyWindowShown = false;
    // Runs on this thread only if its event loop turns while the work waits.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("fcBackupRestore") && w->isVisible()
                && w->windowTitle() == QStringLiteral("Backup / Restore")
                && w->findChild<QLabel *>()->text() == QStringLiteral("System busy ...... please wait"))
                busyWindowShown = true;
        }
        released.release();
    });
    const qint16 code = fcBackupRestore([&] { return released.tryAcquire(1, 30000) ? 7 : 0; });
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(busyWindowShown);

    EXPECT_EQ(fcBackupRestore([] { return 0; }), 0);
    // 65536 has all its low 16 bits zero, so a plain cut to qint16 would give 0.
    EXPECT_EQ(fcBackupRestore([] { return 65536; }), -1); // never reads as success
    // After every call, no visible busy window may remain.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QStringLiteral("fcBackupRestore") && w->isVisible());
}

// The tool buttons show "Backup" and "Restore" with B and R underlined, and Alt+B and Alt+R open
// their windows; the window in front keeps its own Backup and Restore keys: Alt+B there presses
// its Backup (no destination yet: the focus goes to Drive) and opens no second window.
TEST(VeskBackWindows, AltBAndAltRPressTheToolButtonsAndTheWindowInFrontKeepsItsOwn)
{
    // Each key is pressed twice. The first Alt press opens a window through the tool button. The
    // second reaches the window in front, whose own button moves the focus to Drive without
    // opening another window. After B there is one window, and after R there are two.
    WindowSetup s;
    vsk::RecordingMessages messages;
    MainFrame frame(s.process);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QStringList tools;
    for (const QToolButton *b : frame.findChildren<QToolButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            tools << b->text();
    EXPECT_EQ(tools, (QStringList{QStringLiteral("&Backup"), QStringLiteral("&Restore")}));
    const auto press = [&](Qt::Key key) {
        // The key goes to the focused widget, so that the window in front gets the first chance at
        // it.
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &frame;
        QTest::keyClick(to, key, Qt::AltModifier);
        // A button's key presses it as a click shown on it, a moment later.
        QTest::qWait(300);
    };
    const auto titles = [&] {
        QStringList out;
        for (QMdiSubWindow *sub : frame.mdiArea()->subWindowList())
            out << sub->widget()->windowTitle();
        return out;
    };
    const struct {
        Qt::Key key;
        const char *title;
        int windows;
    } steps[] = {{Qt::Key_B, "Make a Backup", 1}, {Qt::Key_R, "Restore a Backup", 2}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.title);
        press(step.key);
        ASSERT_EQ(titles().size(), step.windows);
        EXPECT_EQ(titles().last(), QLatin1String(step.title));
        QMdiSubWindow *front = frame.mdiArea()->activeSubWindow();
        ASSERT_NE(front, nullptr);
        EXPECT_EQ(front->widget()->windowTitle(), QLatin1String(step.title));
        press(step.key);
        EXPECT_EQ(titles().size(), step.windows);
        // Had the frame's tool button taken the key, the window count above would have grown.
        EXPECT_EQ(QApplication::focusWidget(), front->widget()->findChild<QPushButton *>(QStringLiteral("?DriveButton")));
    }
    frame.close();
    flushDeletes();
}

// The frame's menus and the two windows it opens: no two items of a menu, and no two controls of
// a window or a control and a menu of the frame, answer to one access key.
TEST(VeskBackWindows, EveryWindowHasItsOwnAccessKeys)
{
    // menuClashes names each shared access key in the frame's menus, and each one fails the test.
    // Each window opened by startBackup or startRestore is then checked against the two menu
    // titles.
    WindowSetup s;
    vsk::RecordingMessages messages;
    MainFrame frame(s.process);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    for (const QString &clash : fixture::menuClashes(frame.menuBar()))
        ADD_FAILURE() << "VeskBack " << clash.toStdString();
    const QStringList menus = fixture::menuTitles(frame.menuBar());
    ASSERT_EQ(menus.size(), 2);
    MakeBackups *backup = frame.startBackup();
    fixture::expectOwnAccessKeys(backup, QStringLiteral("MakeBackups"), 1, menus);
    RestoreBackups *restore = frame.startRestore();
    fixture::expectOwnAccessKeys(restore, QStringLiteral("RestoreBackups"), 1, menus);
    frame.close();
    flushDeletes();
}

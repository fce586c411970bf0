// The application frame: its texts in both languages, the language menu, and whole runs of the
// main procedure with the rights service's dialogs answered by driving their widgets.

#include "capture/captureprocedures.h"
#include "capture/editvesklesings.h"
#include "datalib/anyfont.h"
#include "datalib/globals.h"
#include "datalib/langsource.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/threadcontext.h"
#include "graphs/graphwindows.h"
#include "graphs/parameterwindow.h"
#include "ini/inifile.h"
#include "mainprog/appframe.h"
#include "mainprog/datasetactivation.h"
#include "mainprog/datasets.h"
#include "mainprog/dosomskakeling.h"
#include "mainprog/helpwindow.h"
#include "mainprog/procedures.h"
#include "mainprog/startup.h"
#include "messages/messages.h"
#include "report/printerpagewriter.h"
#include "report/printsetup.h"
#include "rights/passwordhash.h"
#include "rights/rights.h"
#include "rights/rightsstore.h"
#include "support/accesskeys.h"
#include "support/datafolder.h"
#include "support/printers.h"
#include "support/restore.h"
#include "support/shippedtexts.h"
#include "tablebrowser/window/browseanytable.h"
#include "tablebrowser/window/browsewindow.h"
#include "tablebrowser/window/checkpassword.h"
#include "tablebrowser/window/tablebrowser.h"
#include "mainprog/dosomskakeling.h"
#include "capture/masterlists.h"
#include "browse/browsemodel.h"
#include "browse/browseview.h"
#include "tablebrowser/state/tablebrowse.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/proattributeclass.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <map>
#include <QTextCursor>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

extern QString g_programFolder;

namespace {

const QString kApp = QStringLiteral("VESK");

langsource::Source shippedSource(const QStringList &extraLines = {})
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    if (!extraLines.isEmpty())
        source.parse(extraLines.join(QLatin1Char('\n')), QStringLiteral("extra"));
    source.check();
    return source;
}

// The translator on a language file built from the shipped texts (and any extra lines).
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { useLanguageFile({}); }
    void TearDown() override
    {
        GLO_LANGUAGENO = 1;
        PROTAALCLASS::STELTAAL(1);
    }
    void useLanguageFile(const QStringList &extraLines)
    {
        PROTAALCLASS::KILL();
        folder = std::make_unique<QTemporaryDir>();
        langsource::Source source = shippedSource(extraLines);
        ASSERT_TRUE(source.errors.isEmpty()) << source.errors.join(QLatin1Char('\n')).toStdString();
        QString error;
        ASSERT_TRUE(langsource::buildLanguageFile(source, folder->filePath(QStringLiteral("VSKlan.tps")), &error))
            << error.toStdString();
        PROTAALCLASS::INIT(QStringLiteral("VSK"), folder->path(), 1, 1, 1, 1);
        GLO_PROGRAMDIR = g_programFolder;
        GLO_INIFILE = vsk::settings::languageFile(g_programFolder);
        GLO_LANGUAGENO = 1;
        GLO_LANGUAGEMODE = 1;
    }

    std::unique_ptr<QTemporaryDir> folder;
    VeskProgram program;
};

// The language the frame's menu picks is kept in the settings file: English there again when
// the guard goes.
auto englishInTheSettingsAfterwards()
{
    return qScopeGuard([] { vsk::settings::writeDefaultLanguage(GLO_INIFILE, 1); });
}

// Procedures a test registers for the frame's commands, taken out again when the guard goes, and
// no data set active then.
class CommandsRegistered {
public:
    explicit CommandsRegistered(std::initializer_list<const char *> commands) : m_commands(commands) {}
    ~CommandsRegistered()
    {
        for (const char *command : m_commands)
            frameProcedures().erase(QString::fromLatin1(command));
        GLO_DATADIR.clear();
    }
    CommandsRegistered(const CommandsRegistered &) = delete;
    CommandsRegistered &operator=(const CommandsRegistered &) = delete;

private:
    std::vector<const char *> m_commands;
};

QStringList menuTitles(AppFrame &frame)
{
    QStringList titles;
    for (QAction *a : frame.menuBar()->actions())
        titles << a->text();
    return titles;
}

// A valid code taken in the access window, and row `row` of the table list it opens browsed:
// `inList` sees the list, `inBrowse` runs while the browse shows; then the frame closes.
void browseThroughTheAccessWindow(AppFrame &frame, CheckPasswordWindow *access, int row,
                                  const std::function<void(BrowseAnyTableWindow *)> &inList,
                                  const std::function<void()> &inBrowse)
{
    access->entry()->setText(QStringLiteral("390617"));
    access->entry()->setModified(true);
    access->takeEntry();
    ASSERT_TRUE(access->accepted());
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<BrowseAnyTableWindow *>(access->tableList());
        ASSERT_NE(list, nullptr);
        inList(list);
        QTimer::singleShot(0, [&] {
            inBrowse();
            frame.close();
        });
        list->selectRow(row);
        list->takeBrowse();
    });
    access->takeOk();
}

} // namespace

TEST_F(FrameTest, ShippedTextsMatchTheFrameAndShowInBothLanguages)
{
    AppFrame english(program, 1, QStringLiteral("Demo Version"));
    const langsource::Source source = shippedSource();
    const langsource::Structure *s = source.find(kApp, QStringLiteral("Main"), QStringLiteral("AppFrame"));
    ASSERT_NE(s, nullptr);
    const auto live = readControlRows(english.controls(), english.controls().lastNumber());
    const auto shipped = langsource::structureRows(*s, 0);
    ASSERT_EQ(live.size(), shipped.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(live[i].type, shipped[i].type) << "control " << i;
        if (i > 0) { // the frame writes its own title
            EXPECT_EQ(live[i].text, shipped[i].text) << "control " << i;
        }
    }
    EXPECT_EQ(english.command(QStringLiteral("DataSets"))->text(), QStringLiteral("&Select a Data Set"));
    EXPECT_EQ(english.windowTitle(), QStringLiteral("Vesk Rainfall Records 2.0a [Demo Version]"));
    EXPECT_EQ(menuTitles(english).first(), QStringLiteral("&File"));
    EXPECT_EQ(menuTitles(english).last(), QStringLiteral("&Language"));
    // The access-key walks take the menu bar's titles from the shipped texts.
    EXPECT_EQ(menuTitles(english), fixture::frameMenuTitles(source, 0));

    GLO_LANGUAGENO = 2;
    PROTAALCLASS::STELTAAL(2);
    AppFrame afrikaans(program, 1, QStringLiteral("Demo Version"));
    EXPECT_EQ(afrikaans.command(QStringLiteral("DataSets"))->text(), QStringLiteral("&Kies 'n Datastel"));
    EXPECT_EQ(afrikaans.command(QStringLiteral("EDITVESKLESINGS"))->text(), QStringLiteral(" &Lesings"));
    EXPECT_EQ(afrikaans.command(QStringLiteral("Exit"))->toolTip(), QStringLiteral("Verlaat hierdie program"));
    EXPECT_EQ(menuTitles(afrikaans).first(), QStringLiteral("&Lêer"));
    EXPECT_EQ(menuTitles(afrikaans).last(), QStringLiteral("T&aal"));
    EXPECT_EQ(menuTitles(afrikaans), fixture::frameMenuTitles(source, 1));
    EXPECT_EQ(afrikaans.windowTitle(), QStringLiteral("Vesk Reënvalrekords 2.0a [Demo Version]"));
}

TEST_F(FrameTest, LanguageMenuSwitchesTheFrameAndKeepsTheTickedOne)
{
    const auto english = englishInTheSettingsAfterwards();
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    ASSERT_NE(frame.languageMenu(), nullptr);
    const QList<QAction *> items = frame.languageItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("English"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());

    // Picking the ticked language changes nothing.
    items[0]->trigger();
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(GLO_LANGUAGENO, 1);
    EXPECT_EQ(frame.languageItems().size(), 2);

    frame.languageItems()[1]->trigger();
    EXPECT_EQ(GLO_LANGUAGENO, 2);
    EXPECT_EQ(PROTAALCLASS::GETTAALNO(), 2);
    EXPECT_EQ(vsk::settings::defaultLanguage(GLO_INIFILE), 2);
    EXPECT_EQ(menuTitles(frame).first(), QStringLiteral("&Lêer"));
    ASSERT_EQ(frame.languageItems().size(), 2);
    EXPECT_TRUE(frame.languageItems()[1]->isChecked());
    // The control files follow at the next event.
    QCoreApplication::processEvents();
    EXPECT_TRUE(GLO_KDL01.str().endsWith(QStringLiteral("Kdl01a")));
    // The clock follows too: an Afrikaans reader sees the 24-hour time, no English AM or PM.
    QStringList zones;
    for (const QLabel *l : frame.statusBar()->findChildren<QLabel *>())
        zones << l->text();
    EXPECT_EQ(zones.filter(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$"))).size(), 1) << zones.join(QLatin1Char('/')).toStdString();
    EXPECT_TRUE(zones.filter(QRegularExpression(QStringLiteral("\\b(AM|PM)\\b"))).isEmpty()) << zones.join(QLatin1Char('/')).toStdString();
}

// The status bar shows a menu's tip as the mouse moves over it: the tips follow each switch.
TEST_F(FrameTest, MenuStatusTipsFollowTheLanguageBothWays)
{
    const auto english = englishInTheSettingsAfterwards();
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    auto tipOf = [&frame](const char *menu, const char *item) {
        auto *m = frame.findChild<QMenu *>(QString::fromLatin1(menu));
        if (!m)
            return QStringLiteral("<no menu>");
        if (!item)
            return m->menuAction()->statusTip();
        auto *a = m->findChild<QAction *>(QString::fromLatin1(item));
        return a ? a->statusTip() : QStringLiteral("<no item>");
    };
    struct Case {
        const char *menu;
        const char *item;
        const char *english;
        const char *afrikaans;
    };
    const Case cases[] = {
        {"?WindowMenu", nullptr, "Create and Arrange windows", "Skep en rangskik vensters"},
        {"?HelpMenu", nullptr, "Windows Help", "Windows-hulp"},
        {"?WindowMenu", "?Tile", "Make all open windows visible", "Maak alle oop vensters sigbaar"},
        {"?HelpMenu", "?HelpSearch", "Search for help on a subject", "Soek hulp oor 'n onderwerp"},
        {"?FileMenu", "?Exit", "Exit this application", "Verlaat hierdie program"},
        {"?FileMenu", "?ConvertDos", "", ""}, // no tip: the status bar stays clear
    };
    auto expectAll = [&](bool afrikaans, const char *when) {
        for (const Case &c : cases)
            EXPECT_EQ(tipOf(c.menu, c.item).toStdString(), afrikaans ? c.afrikaans : c.english)
                << when << ": " << c.menu << " " << (c.item ? c.item : "");
    };
    expectAll(false, "at open");
    frame.languageItems()[1]->trigger();
    expectAll(true, "after Afrikaans");
    frame.languageItems()[0]->trigger();
    expectAll(false, "after English again");

    // What a person sees: the tip of the item under the mouse in the status bar.
    frame.languageItems()[1]->trigger();
    frame.findChild<QAction *>(QStringLiteral("?Tile"))->showStatusText(&frame);
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Maak alle oop vensters sigbaar"));
    frame.languageItems()[0]->trigger();
}

TEST_F(FrameTest, NoLanguageMenuInRecordModeOrWithOneLanguage)
{
    const auto translating = qScopeGuard([] { PROTAALCLASS::SETTAALMODE(PROTAALCLASS::ModeTranslate); });
    PROTAALCLASS::SETTAALMODE(PROTAALCLASS::ModeRecord);
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    EXPECT_EQ(frame.languageMenu(), nullptr);
}

TEST_F(FrameTest, ElevenLanguagesGiveTheMessageAndTenItems)
{
    QStringList extra;
    for (int n = 3; n <= 11; ++n)
        extra << QStringLiteral("language | %1 | Taal %1 | Kies | Taal | Kies | Klaar | Help").arg(n);
    const auto shipped = qScopeGuard([this] { useLanguageFile({}); });
    useLanguageFile(extra);
    vsk::RecordingMessages ui;
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("More than 10 languages"));
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("No Of Languages: 11"));
    EXPECT_EQ(frame.languageItems().size(), 10);
}

TEST_F(FrameTest, ACompanionThatCannotStartIsReported)
{
    vsk::RecordingMessages ui;
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    EXPECT_FALSE(frame.runCompanion(QStringLiteral("NoSuchProgram")));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("NoSuchProgram could not be started.")));
    EXPECT_TRUE(frame.isEnabled());
}

TEST_F(FrameTest, ACommandStartsItsProcedureInAContextOfItsOwn)
{
    const CommandsRegistered registered{"VESKTIPES"};
    int contexts = 0;
    std::vector<ThreadContext *> seen;
    frameProcedures()[QStringLiteral("VESKTIPES")] = [&](ThreadContext &ctx) -> QWidget * {
        ++contexts;
        seen.push_back(&ctx);
        ctx.GLOBALREQUEST = 9; // each context has its own request
        auto *w = new QLabel(QStringLiteral("rain types"));
        QObject::connect(w, &QObject::destroyed, [&contexts] { --contexts; });
        return w;
    };
    {
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        QAction *rainTypes = frame.command(QStringLiteral("VESKTIPES"));
        ASSERT_TRUE(rainTypes->isEnabled());
        // No data set active yet: refused, so nothing is created in the program folder.
        {
            vsk::RecordingMessages ui;
            GLO_DATADIR.clear();
            rainTypes->trigger();
            EXPECT_EQ(contexts, 0);
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_EQ(ui.shown[0].text, QStringLiteral("No data set is active. Select a data set first."));
        }
        GLO_DATADIR = g_programFolder;
        EXPECT_FALSE(frame.command(QStringLiteral("PLEKKEPLASE"))->isEnabled());
        rainTypes->trigger();
        rainTypes->trigger();
        ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 2);
        EXPECT_EQ(contexts, 2);
        EXPECT_NE(seen[0], seen[1]);
        frame.mdiArea()->subWindowList().first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(contexts, 1);
    }
}

// The child window owns its procedure's context: however it closes, the window goes first (its
// widgets may use the context as they go), and the context goes with the child window.
TEST_F(FrameTest, AProceduresContextGoesWithItsChildWindowAfterTheWindow)
{
    const CommandsRegistered registered{"VESKTIPES"};
    ThreadContext *context = nullptr;
    bool usedAsItWent = false;
    frameProcedures()[QStringLiteral("VESKTIPES")] = [&](ThreadContext &ctx) -> QWidget * {
        context = &ctx;
        ctx.GLOBALREQUEST = vsk::SelectRecord;
        auto *w = new QLabel(QStringLiteral("rain types"));
        QObject::connect(w, &QObject::destroyed, [&usedAsItWent, &ctx] {
            usedAsItWent = ctx.GLOBALREQUEST == vsk::SelectRecord;
        });
        return w;
    };
    GLO_DATADIR = g_programFolder;
    const std::function<void(AppFrame &, QMdiSubWindow *)> ways[] = {
        [](AppFrame &, QMdiSubWindow *sub) { sub->close(); }, // close box
        [](AppFrame &, QMdiSubWindow *sub) { QTest::keyClick(sub->widget(), Qt::Key_F4, Qt::ControlModifier); },
        [](AppFrame &frame, QMdiSubWindow *) { frame.dataSetLeft(); },
        [](AppFrame &frame, QMdiSubWindow *) { frame.mdiArea()->closeAllSubWindows(); }, // the frame's exit
    };
    for (const auto &way : ways) {
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        frame.command(QStringLiteral("VESKTIPES"))->trigger();
        ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
        usedAsItWent = false;
        way(frame, frame.mdiArea()->subWindowList().first());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(usedAsItWent);
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_TRUE(__asan_address_is_poisoned(context)) << "the context is deleted";
#endif
    }
}

// File / Print Setup is the printer set-up (confirmed with OK) on the program's printer.
TEST_F(FrameTest, PrintSetupSetsUpTheProgramsPrinter)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    QAction *setup = frame.findChild<QAction *>(QStringLiteral("?PrintSetup"));
    ASSERT_TRUE(setup);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frame.pdf"));
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto *dialog = dynamic_cast<vsk::PrintSetupDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
            buttons << b->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("filename"))->setText(file);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    setup->trigger();
    EXPECT_TRUE(buttons.contains(QStringLiteral("OK"))) << buttons.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(buttons.filter(QStringLiteral("Print")).isEmpty()) << buttons.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(vsk::processPrinter().outputFileName(), file);
    EXPECT_FALSE(QFile::exists(file));
}

TEST(AnyFont, TheFirstWindowReadsTheOverridesAndEveryWindowTakesThem)
{
    QTemporaryDir dir;
    vsk::INICLASS settings;
    settings.INIT(dir.filePath(QStringLiteral("VESK.INI")));
    vsk::writeProfileString(settings.fileName(), QStringLiteral("AnyFont"), QStringLiteral("FontSize"), QStringLiteral("13"));
    vsk::writeProfileString(settings.fileName(), QStringLiteral("AnyFont"), QStringLiteral("FontStyle"),
                            QString::number(700 | 0x1000));
    const auto previous = qScopeGuard([current = kdl01CurrentSettings()] { kdl01SetCurrentSettings(current); });
    kdl01SetCurrentSettings(&settings);
    const fixture::Restore save(AnyFont_Save, 3);
    const fixture::Restore section(AnyFont_SaveSection, QStringLiteral("AnyFont"));
    const fixture::Restore size(AnyFont_FontSize, -1);
    const fixture::Restore style(AnyFont_FontStyle, -1);
    const fixture::Restore disable(AnyFont_Disable, 0);
    QWidget first, second;
    applyAnyFont(&first);
    EXPECT_EQ(first.font().pointSize(), 13);
    EXPECT_TRUE(first.font().bold());
    EXPECT_TRUE(first.font().italic());
    // Read once: a later change of the file does not reach later windows.
    vsk::writeProfileString(settings.fileName(), QStringLiteral("AnyFont"), QStringLiteral("FontSize"), QStringLiteral("20"));
    applyAnyFont(&second);
    EXPECT_EQ(second.font().pointSize(), 13);
    AnyFont_Disable = 1;
    QWidget third;
    const int plain = third.font().pointSize();
    applyAnyFont(&third);
    EXPECT_EQ(third.font().pointSize(), plain);
}

namespace {

// Answers the rights service's login dialog as it appears: a name and a password (twice when
// it asks for the first administrator), or Cancel; then closes the frame once it shows.
class Driver : public QObject {
public:
    Driver(QString user, QString password, bool cancel) : m_user(std::move(user)), m_password(std::move(password)), m_cancel(cancel)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &Driver::poke);
        m_timer.start();
    }
    bool answered = false;
    QString frameTitle;
    bool dataSetsOpen = false; // the data-set browse was open in the frame

private:
    void poke()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->objectName() == QLatin1String("rightsLoginDialog")) {
            answered = true;
            if (m_cancel) {
                modal->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
                return;
            }
            modal->findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(m_user);
            modal->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(m_password);
            if (auto *confirm = modal->findChild<QLineEdit *>(QStringLiteral("confirmEdit")); confirm && confirm->isVisible())
                confirm->setText(m_password);
            modal->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *frame = qobject_cast<AppFrame *>(w); frame && frame->isVisible()) {
                frameTitle = frame->windowTitle();
                for (QMdiSubWindow *sub : frame->mdiArea()->subWindowList())
                    dataSetsOpen = dataSetsOpen || qobject_cast<DataSetsWindow *>(sub->widget());
                frame->close();
            }
        }
    }
    QString m_user, m_password;
    bool m_cancel;
    QTimer m_timer;
};

QString perUserKey()
{
    return vsk::settings::userLanguageKey(computerName(), windowsUserName());
}

} // namespace

TEST_F(FrameTest, WholeProgramRunsFromTheFirstAdministratorToShutDown)
{
    PROTAALCLASS::KILL();
    PROTAALCLASS::INIT(QStringLiteral("VSK"), folder->path(), 1, 1, 1, 1);
    const QString tolma = vsk::settings::languageFile(g_programFolder);
    QFile::remove(tolma);
    {
        // The data-set browse opens at start; closing the frame closes it, which activates a
        // first set "Demo" (its upgrade run by a stand-in that succeeds).
        vsk::RecordingMessages ui;
        const auto companion = qScopeGuard([] { DataSetActivation::setDefaultCompanion(QString()); });
        DataSetActivation::setDefaultCompanion(QStandardPaths::findExecutable(QStringLiteral("true")));
        Driver driver(QStringLiteral("admin"), QStringLiteral("a long password"), false);
        EXPECT_EQ(runVesk([] { return AskAnswer::Dismissed; }), 0);
        QDir::setCurrent(g_programFolder);
        EXPECT_TRUE(driver.answered);
        EXPECT_EQ(driver.frameTitle, QStringLiteral("Vesk Rainfall Records 2.0a [Demo Version]"));
        EXPECT_TRUE(driver.dataSetsOpen);
        ASSERT_FALSE(ui.shown.empty());
        EXPECT_EQ(ui.shown.front().caption, QStringLiteral("Warning! No Data Set selected"));
        EXPECT_EQ(vsk::settings::dataSetName(vsk::settings::programCopyFile(g_programFolder)), QStringLiteral("Demo"));
    }
    EXPECT_TRUE(AppNumQueue.empty());
    // The program's managers ended with it: the library no longer points at them.
    EXPECT_EQ(kdl01CurrentSettings(), &kdl01OwnSettings());
    EXPECT_EQ(kdl01CurrentErrors(), &kdl01OwnErrors());
    EXPECT_EQ(vsk::profileString(tolma, QStringLiteral("Language"), perUserKey()), QStringLiteral("1"));
    EXPECT_EQ(vsk::profileString(g_programFolder + QStringLiteral("/Tolma.Ini"), QStringLiteral("USER"), QStringLiteral("Prog")),
              QStringLiteral("Vesk"));

    // A refused login: no frame, and the language is still written back.
    vsk::writeProfileString(tolma, QStringLiteral("Language"), perUserKey(), QStringLiteral("7"));
    PROTAALCLASS::INIT(QStringLiteral("VSK"), folder->path(), 1, 1, 1, 1);
    {
        Driver driver(QString(), QString(), true);
        EXPECT_EQ(runVesk([] { return AskAnswer::Dismissed; }), 0);
        EXPECT_TRUE(driver.answered);
        EXPECT_TRUE(driver.frameTitle.isEmpty());
    }
    EXPECT_EQ(vsk::profileString(tolma, QStringLiteral("Language"), perUserKey()), QStringLiteral("7"));

    // A user without the right to "Main" sees the service's refusal and no frame.
    // The store the first run made beside the program.
    const QString storeFile = QDir(g_programFolder).filePath(QLatin1String(vsk::rights::kStoreFile));
    ASSERT_TRUE(QFile::exists(storeFile));
    vsk::rights::RightsStore store;
    ASSERT_TRUE(store.open(storeFile));
    ASSERT_EQ(store.addUser(QStringLiteral("clerk"), vsk::rights::Secret(QStringLiteral("another password")), false),
              vsk::rights::StoreResult::Ok);
    PROTAALCLASS::INIT(QStringLiteral("VSK"), folder->path(), 1, 1, 1, 1);
    {
        vsk::RecordingMessages ui;
        Driver driver(QStringLiteral("clerk"), QStringLiteral("another password"), false);
        EXPECT_EQ(runVesk([] { return AskAnswer::Dismissed; }), 0);
        EXPECT_TRUE(driver.frameTitle.isEmpty());
        ASSERT_FALSE(ui.shown.empty());
        EXPECT_TRUE(AppNumQueue.empty());
    }
    PROTAALCLASS::INIT(QStringLiteral("VSK"), folder->path(), 1, 1, 1, 1);
}

TEST_F(FrameTest, TheFrameStaysUsableAndExitsWhileATableBrowseIsOpen)
{
    vsk::RecordingMessages ui;
    const CommandsRegistered registered{"CHECKPASSWORD"};
    registerTableBrowserProcedures(frameProcedures());
    GLO_DATADIR = QDir::currentPath(); // a data set is active
    bool browsing = false, frameUsable = false, accessWaits = false;
    int subWindows = 0;
    {
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QAction *browse = frame.command(QStringLiteral("CHECKPASSWORD"));
        ASSERT_TRUE(browse->isEnabled());
        browse->trigger();
        ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
        auto *access = qobject_cast<CheckPasswordWindow *>(frame.mdiArea()->subWindowList().first()->widget());
        ASSERT_NE(access, nullptr);
        browseThroughTheAccessWindow(frame, access, 5 /* Kdl05 */, [](BrowseAnyTableWindow *) {}, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                browsing = browsing || (qobject_cast<BrowseWindow *>(w) && w->isVisible());
            // Only the browse's own chain waits: the frame and its other commands do not.
            frameUsable = frame.isEnabled() && frame.command(QStringLiteral("Exit"))->isEnabled();
            accessWaits = !access->isEnabled();
            subWindows = int(frame.mdiArea()->subWindowList().size());
        });
        EXPECT_FALSE(frame.isVisible());
        EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    }
    EXPECT_TRUE(browsing);
    EXPECT_TRUE(frameUsable);
    EXPECT_TRUE(accessWaits);
    EXPECT_EQ(subWindows, 2);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<BrowseWindow *>(w) && w->isVisible());
}

TEST_F(FrameTest, TheAccessWindowClosesByEachOfItsWays)
{
    vsk::RecordingMessages ui;
    const CommandsRegistered registered{"CHECKPASSWORD"};
    registerTableBrowserProcedures(frameProcedures());
    GLO_DATADIR = QDir::currentPath(); // a data set is active
    {
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QAction *browse = frame.command(QStringLiteral("CHECKPASSWORD"));
        const std::function<void(CheckPasswordWindow *, QMdiSubWindow *)> ways[] = {
            [](CheckPasswordWindow *w, QMdiSubWindow *) { w->cancelButton()->click(); },
            [](CheckPasswordWindow *w, QMdiSubWindow *) { w->reject(); }, // Esc
            [](CheckPasswordWindow *, QMdiSubWindow *sub) { sub->close(); }, // close box, Ctrl+F4
            [](CheckPasswordWindow *w, QMdiSubWindow *) { w->okButton()->click(); },
            [](CheckPasswordWindow *w, QMdiSubWindow *) { // Enter on the focused OK
                w->okButton()->setFocus();
                ASSERT_TRUE(w->okButton()->hasFocus());
                QTest::keyClick(w->okButton(), Qt::Key_Return);
            },
        };
        for (const auto &way : ways) {
            browse->trigger();
            ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
            QMdiSubWindow *sub = frame.mdiArea()->subWindowList().first();
            way(qobject_cast<CheckPasswordWindow *>(sub->widget()), sub);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
        }
        EXPECT_TRUE(ui.shown.empty());
    }
}

namespace {

// A key as a person presses it: to the widget with the focus, else to the active window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *to = QApplication::focusWidget();
    if (!to)
        to = QApplication::activeWindow();
    ASSERT_NE(to, nullptr) << "no window takes the key";
    QTest::keyClick(to, key, modifiers);
}

void type(const QString &text)
{
    QWidget *to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr) << "no widget takes the typing";
    QTest::keyClicks(to, text);
}

// Runs `step` in the event loop that the next key press opens (a window's own loop), or once
// the current one turns.
void whenRunning(const std::function<void()> &step)
{
    QTimer::singleShot(0, step);
}

void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// As the window system does with a window that opens: it becomes the active one.
void madeActive(QWidget *window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
}

BrowseWindow *shownBrowse()
{
    BrowseWindow *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<BrowseWindow *>(w); b && b->isVisible())
            shown = b;
    return shown;
}

// The browser's way in through the frame: the access window from the menu, a valid code and
// Enter, Enter. `inList` runs in the table list's loop; it closes the list when done.
void throughTheAccessWindow(AppFrame &frame, const std::function<void(BrowseAnyTableWindow *)> &inList)
{
    frame.command(QStringLiteral("CHECKPASSWORD"))->trigger();
    turn();
    QMdiSubWindow *sub = frame.mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto *access = qobject_cast<CheckPasswordWindow *>(sub->widget());
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), access->entry());
    type(QStringLiteral("390617"));
    press(Qt::Key_Return);
    ASSERT_TRUE(access->accepted());
    ASSERT_EQ(QApplication::focusWidget(), access->okButton()) << "Enter on a valid code goes on to OK";
    bool listed = false;
    whenRunning([&] {
        auto *list = qobject_cast<BrowseAnyTableWindow *>(access->tableList());
        ASSERT_NE(list, nullptr);
        listed = true;
        inList(list);
    });
    press(Qt::Key_Return);
    EXPECT_TRUE(listed);
}

// The places' table browsed through the access window: `inBrowse` runs in the browse's loop once
// its window is shown and active (it closes the browse, or has the frame closed); then, back in
// the table list's loop, `afterBrowse` (when given) runs and closes the list.
void inThePlacesBrowse(AppFrame &frame, const std::function<void(BrowseWindow *)> &inBrowse,
                       const std::function<void(BrowseAnyTableWindow *)> &afterBrowse = {})
{
    throughTheAccessWindow(frame, [&](BrowseAnyTableWindow *list) {
        type(QStringLiteral("kdl03"));
        whenRunning([&] {
            BrowseWindow *browse = shownBrowse();
            ASSERT_NE(browse, nullptr);
            madeActive(browse);
            inBrowse(browse);
        });
        press(Qt::Key_Return);
        if (afterBrowse)
            afterBrowse(list);
    });
}

// A data folder of its own, active, with the table browser's commands.
class FrameFocus : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        registerTableBrowserProcedures(frameProcedures());
        registerImportProcedures();
        registerCaptureProcedures(frameProcedures());
        data = std::make_unique<fixture::DataFolder>();
        data->addPlace(1, QStringLiteral("One"));
        data->addPlace(2, QStringLiteral("Two"));
        data->done();
        GLO_DATADIR = QDir::currentPath();
    }
    void TearDown() override
    {
        for (const char *command : {"CHECKPASSWORD", "DOSOmskakeling", "PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS", "JAARLESINGS"})
            frameProcedures().erase(QString::fromLatin1(command));
        GLO_DATADIR.clear();
        data.reset();
        FrameTest::TearDown();
    }

    // The frame shown and active, and the window `command` opened in it (null when none did).
    QMdiSubWindow *openInShownFrame(AppFrame &frame, const char *command)
    {
        frame.show();
        if (!QTest::qWaitForWindowActive(&frame))
            return nullptr;
        frame.command(QString::fromLatin1(command))->trigger();
        turn();
        return frame.mdiArea()->activeSubWindow();
    }

    std::unique_ptr<fixture::DataFolder> data;
};

// Answers the next message box that comes up as a person does: Tab to the button `answer`,
// Enter. Notes the box's text.
void answerBox(const QString &answer, QString *text)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (!box) {
            ADD_FAILURE() << "no question came";
            return;
        }
        if (text)
            *text = box->text();
        madeActive(box);
        for (int i = 0; i < 5; ++i) {
            auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
            if (button && button->text().remove(QLatin1Char('&')) == answer)
                break;
            press(Qt::Key_Tab);
        }
        press(Qt::Key_Return);
        if (box->isVisible()) {
            ADD_FAILURE() << "the question has no button " << answer.toStdString();
            box->reject();
        }
    });
    timer->start();
}

} // namespace

TEST_F(FrameFocus, NoToolBarButtonTakesTheKeysSoEnterNeverEndsVesk)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    const QList<QToolButton *> buttons = frame.findChild<QToolBar *>()->findChildren<QToolButton *>();
    ASSERT_GE(buttons.size(), 4);
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_Tab);
        EXPECT_FALSE(buttons.contains(qobject_cast<QToolButton *>(QApplication::focusWidget()))) << "Tab " << i + 1;
    }
    press(Qt::Key_Return);
    EXPECT_TRUE(frame.isVisible());
    // A click still starts its command.
    frame.findChild<QToolButton *>(QStringLiteral("?ExitButton"))->click();
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(FrameFocus, AClosedBrowseGivesTheKeysBackToTheTableList)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Each browse closes another way: its Close button, the window system's close (Alt+F4),
    // Esc.
    const std::function<void(BrowseWindow *)> closings[] = {
        [](BrowseWindow *w) { w->findChild<QToolButton *>(QStringLiteral("?CLOSE"))->click(); },
        [](BrowseWindow *w) { w->close(); },
        [](BrowseWindow *) { press(Qt::Key_Escape); },
    };
    QStringList browsed;
    int closed = 0;
    BrowseAnyTableWindow *list = nullptr;
    std::function<void()> inBrowse, afterBrowse;
    inBrowse = [&] {
        BrowseWindow *w = shownBrowse();
        ASSERT_NE(w, nullptr);
        madeActive(w);
        browsed << w->windowTitle();
        closings[closed++](w);
        whenRunning(afterBrowse);
    };
    afterBrowse = [&] {
        turn();
        EXPECT_EQ(QApplication::activeWindow(), &frame) << "after browse " << closed;
        ASSERT_EQ(QApplication::focusWidget(), list->list()) << "after browse " << closed;
        if (closed == int(std::size(closings))) {
            list->findChild<QPushButton *>(QStringLiteral("?Close"))->click();
            return;
        }
        // Up moves in the list, Enter browses the table it moved to.
        const int row = list->selectedRow();
        press(Qt::Key_Up);
        EXPECT_EQ(list->selectedRow(), row - 1);
        whenRunning(inBrowse);
        press(Qt::Key_Return);
    };
    throughTheAccessWindow(frame, [&](BrowseAnyTableWindow *shown) {
        list = shown;
        EXPECT_EQ(QApplication::focusWidget(), list->list());
        type(QStringLiteral("kdl06"));
        whenRunning(inBrowse);
        press(Qt::Key_Return);
    });
    EXPECT_EQ(closed, 3);
    ASSERT_EQ(browsed.size(), 3);
    EXPECT_TRUE(browsed[0].contains(QStringLiteral("Kdl06"), Qt::CaseInsensitive)) << browsed[0].toStdString();
    EXPECT_TRUE(browsed[1].contains(QStringLiteral("Kdl05"), Qt::CaseInsensitive)) << browsed[1].toStdString();
    turn();
    // With the browser gone, Enter in the frame does not end Vesk.
    press(Qt::Key_Return);
    EXPECT_TRUE(frame.isVisible());
    frame.close();
}

TEST_F(FrameFocus, AfterTheRecordFormSavesTheKeysAreInTheBrowsesList)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QString saveQuestion, deleteQuestion;
    int rows = 0, rowAfterUp = -1, rowsAfterDelete = 0;
    bool formDone = false;
    inThePlacesBrowse(
        frame,
        [&](BrowseWindow *browse) {
            vsk::BrowseModel &model = browse->state().browse().model();
            ASSERT_EQ(QApplication::focusWidget(), browse->list());
            // Insert, a description, Save, Yes.
            whenRunning([&] {
                auto *form = qobject_cast<RecordEditWindow *>(QApplication::activeModalWidget());
                ASSERT_NE(form, nullptr);
                madeActive(form);
                press(Qt::Key_Down);
                type(QStringLiteral("Three"));
                answerBox(QStringLiteral("Yes"), &saveQuestion);
                press(Qt::Key_S, Qt::AltModifier);
            });
            press(Qt::Key_Insert);
            turn();
            formDone = !qobject_cast<RecordEditWindow *>(QApplication::activeModalWidget());
            rows = model.rowCount();
            EXPECT_EQ(QApplication::activeWindow(), browse);
            EXPECT_EQ(QApplication::focusWidget(), browse->list());
            // Up and Delete act in the list at once.
            const int row = model.currentRow();
            press(Qt::Key_Up);
            rowAfterUp = model.currentRow() - row;
            answerBox(QStringLiteral("No"), &deleteQuestion);
            press(Qt::Key_Delete);
            turn();
            rowsAfterDelete = model.rowCount();
            EXPECT_EQ(QApplication::focusWidget(), browse->list());
            browse->close();
        },
        [](BrowseAnyTableWindow *list) {
            turn();
            list->findChild<QPushButton *>(QStringLiteral("?Close"))->click();
        });
    EXPECT_TRUE(formDone);
    EXPECT_FALSE(saveQuestion.isEmpty());
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(rowAfterUp, -1);
    EXPECT_FALSE(deleteQuestion.isEmpty());
    EXPECT_EQ(rowsAfterDelete, 3);
    frame.close();
}

TEST_F(FrameFocus, TheImportWindowTakesAPathTypedAtOnce)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    QMdiSubWindow *sub = openInShownFrame(frame, "DOSOmskakeling");
    ASSERT_NE(sub, nullptr);
    auto *name = sub->widget()->findChild<QLineEdit *>(QStringLiteral("?FileName"));
    ASSERT_NE(name, nullptr);
    type(QStringLiteral("/tmp/KDLA11.DTA"));
    EXPECT_EQ(name->text(), QStringLiteral("/tmp/KDLA11.DTA"));
    frame.close();
}

TEST_F(FrameFocus, CtrlF4ClosesTheReadingPointsAndWorksRightAfterALanguageSwitch)
{
    const auto english = englishInTheSettingsAfterwards();
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    QMdiSubWindow *places = openInShownFrame(frame, "PLEKKEPLASE");
    ASSERT_NE(places, nullptr);
    auto *window = qobject_cast<MasterListWindow *>(places->widget());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(places->isAncestorOf(QApplication::focusWidget()));

    // The Reading Points of the highlighted place, opened from the places, close with Ctrl+F4
    // and hand the keys back to the places.
    bool pointsShown = false;
    whenRunning([&] {
        auto *points = qobject_cast<MasterListWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(points, nullptr);
        madeActive(points);
        pointsShown = points->kind() == MasterListWindow::Points && points->isVisible();
        press(Qt::Key_F4, Qt::ControlModifier);
        if (points->isVisible()) {
            ADD_FAILURE() << "Ctrl+F4 left the Reading Points open";
            points->close();
        }
    });
    // The button pressed with the keys, as a person without the mouse does.
    auto *button = window->findChild<QPushButton *>(QStringLiteral("?ReadingPoints"));
    ASSERT_NE(button, nullptr);
    button->setFocus();
    press(Qt::Key_Space);
    turn();
    EXPECT_TRUE(pointsShown);
    // The keys are back in the places' list: Down moves its highlight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == window->list(); }, 1000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no widget");
    const int row = window->browse().model().currentRow();
    press(Qt::Key_Down);
    EXPECT_EQ(window->browse().model().currentRow(), row + 1);

    // A language chosen from the menu with the keys; Ctrl+F4 then closes the active child.
    QMenu *language = frame.languageMenu();
    ASSERT_NE(language, nullptr);
    QAction *afrikaans = frame.languageItems().value(1);
    ASSERT_NE(afrikaans, nullptr);
    ASSERT_TRUE(language->title().contains(QStringLiteral("&L")));
    press(Qt::Key_L, Qt::AltModifier);
    turn();
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_EQ(popup, language) << "Alt+L did not open the language menu";
    popup->setActiveAction(afrikaans);
    QTest::keyClick(popup, Qt::Key_Return);
    turn();
    EXPECT_EQ(GLO_LANGUAGENO, 2);
    QPointer<QMdiSubWindow> closing(places);
    press(Qt::Key_F4, Qt::ControlModifier);
    turn();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing);
    frame.close();
}

namespace {

// The places stored now, as "number name", in number order.
QStringList storedPlaces()
{
    ThreadContext reader;
    QStringList places;
    if (!reader.KDL03.open())
        return {QStringLiteral("<not open>")};
    reader.KDL03.set(R03_PLEKNOKEY);
    while (reader.KDL03.next())
        places << QStringLiteral("%1 %2").arg(reader.R03.PLEKNO).arg(reader.R03.PLEKBESKRYWING.str().trimmed());
    return places;
}

// A row edited in place when the frame closes: a new row typed, a new row with nothing typed,
// a stored row changed. Each is left as leaving the row leaves it: typed rows kept, no blank
// record.
struct RowInEdit {
    const char *name;
    bool insert;       // Insert, else the highlighted row (place 1) changed
    const char *typed; // its description
    QStringList stored;
};
const RowInEdit kRowsInEdit[] = {
    {"new row typed", true, "Three", {QStringLiteral("1 One"), QStringLiteral("2 Two"), QStringLiteral("3 Three")}},
    {"new row, nothing typed", true, "", {QStringLiteral("1 One"), QStringLiteral("2 Two"), QStringLiteral("3 Three")}},
    {"stored row changed", false, "Een", {QStringLiteral("1 Een"), QStringLiteral("2 Two"), QStringLiteral("3 Three")}},
};

// Types into the row edited in place of `list`: its description, after the number when the
// number is edited too.
void typeDescription(vsk::BrowseView *list, vsk::BROWSEEIPMANAGER *eip, const QString &typed)
{
    ASSERT_TRUE(eip->isEditing());
    if (eip->column() == 0)
        press(Qt::Key_Tab);
    ASSERT_EQ(eip->column(), 1);
    ASSERT_NE(list->editor(), nullptr);
    ASSERT_TRUE(list->editor()->hasFocus());
    auto *entry = qobject_cast<QLineEdit *>(list->editor());
    ASSERT_NE(entry, nullptr);
    entry->selectAll();
    if (typed.isEmpty())
        press(Qt::Key_Delete);
    else
        type(typed);
}

} // namespace

// The table browse edited in the list, and the frame closed (File / Exit) with a row in edit:
// the row is left as leaving it does, and Vesk ends.
TEST_F(FrameFocus, TheFrameClosedWithARowInEditInTheBrowseKeepsWhatWasTyped)
{
    PROATTRIBUTECLASS settings;
    settings.INIT(QStringLiteral("browse"), QDir::currentPath());
    settings.LOAD();
    settings.SET(QStringLiteral("AskProcedure"), QStringLiteral("0"));
    ASSERT_TRUE(settings.SAVE());
    for (const RowInEdit &c : kRowsInEdit) {
        SCOPED_TRACE(c.name);
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        bool edited = false;
        inThePlacesBrowse(frame, [&](BrowseWindow *browse) {
            ASSERT_EQ(QApplication::focusWidget(), browse->list());
            if (c.insert)
                press(Qt::Key_Insert);
            else
                press(Qt::Key_Return);
            ASSERT_NO_FATAL_FAILURE(typeDescription(browse->list(), browse->state().browse().eip(), QString::fromLatin1(c.typed)));
            edited = true;
            frame.command(QStringLiteral("Exit"))->trigger();
        });
        turn();
        EXPECT_TRUE(edited);
        EXPECT_FALSE(frame.isVisible());
        EXPECT_EQ(storedPlaces(), c.stored);
    }

    // Leaving a row asks first (the browser's setting): Cancel keeps the row in edit and the
    // frame open, asked once; Yes then saves it and Vesk ends.
    settings.SET(QStringLiteral("FocusLossAction"), QStringLiteral("4"));
    ASSERT_TRUE(settings.SAVE());
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    vsk::RecordingMessages ui;
    bool stayed = false;
    int asked = 0;
    inThePlacesBrowse(frame, [&](BrowseWindow *browse) {
        press(Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(typeDescription(browse->list(), browse->state().browse().eip(), QStringLiteral("Uno")));
        ui.answer(3);
        frame.command(QStringLiteral("Exit"))->trigger();
        turn();
        stayed = frame.isVisible() && browse->isVisible() && browse->state().browse().eip()->isEditing();
        asked = int(ui.shown.size());
        ui.answer(1);
        frame.command(QStringLiteral("Exit"))->trigger();
    });
    turn();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(asked, 1) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(storedPlaces().value(0), QStringLiteral("1 Uno"));
}

// Places with a row in edit when the frame closes (File / Exit): the same.
TEST_F(FrameFocus, TheFrameClosedWithARowInEditInPlacesKeepsWhatWasTyped)
{
    for (const RowInEdit &c : kRowsInEdit) {
        SCOPED_TRACE(c.name);
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        QMdiSubWindow *sub = openInShownFrame(frame, "PLEKKEPLASE");
        ASSERT_NE(sub, nullptr);
        auto *places = qobject_cast<MasterListWindow *>(sub->widget());
        ASSERT_NE(places, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), places->list());
        if (c.insert)
            press(Qt::Key_Insert);
        else
            press(Qt::Key_Return);
        turn();
        ASSERT_NO_FATAL_FAILURE(typeDescription(places->list(), places->browse().eip(), QString::fromLatin1(c.typed)));
        frame.command(QStringLiteral("Exit"))->trigger();
        turn();
        EXPECT_FALSE(frame.isVisible());
        EXPECT_EQ(storedPlaces(), c.stored);
    }

    // A row whose save is refused (its description emptied) keeps the frame open, the row in
    // edit; Esc then drops the edit and the frame closes.
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    QMdiSubWindow *sub = openInShownFrame(frame, "PLEKKEPLASE");
    ASSERT_NE(sub, nullptr);
    auto *places = qobject_cast<MasterListWindow *>(sub->widget());
    ASSERT_NE(places, nullptr);
    press(Qt::Key_Return);
    turn();
    ASSERT_NO_FATAL_FAILURE(typeDescription(places->list(), places->browse().eip(), QString()));
    vsk::RecordingMessages ui;
    frame.command(QStringLiteral("Exit"))->trigger();
    turn();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith(QStringLiteral("Type a description"))) << ui.shown[0].text.toStdString();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(places->browse().eip()->isEditing());
    ASSERT_NE(places->list()->editor(), nullptr);
    press(Qt::Key_Escape);
    frame.command(QStringLiteral("Exit"))->trigger();
    turn();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(storedPlaces().value(0), QStringLiteral("1 Een"));
}

// Tab from the browse's list passes the tool-bar buttons by: none of them takes the keys.
TEST_F(FrameFocus, TheBrowsesToolBarButtonsAreOutOfTheTabOrder)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QStringList reached;
    inThePlacesBrowse(
        frame,
        [&](BrowseWindow *browse) {
            ASSERT_EQ(QApplication::focusWidget(), browse->list());
            for (int i = 0; i < 14; ++i) {
                press(Qt::Key_Tab);
                if (auto *b = qobject_cast<QToolButton *>(QApplication::focusWidget()))
                    reached << b->objectName();
            }
            browse->close();
        },
        [](BrowseAnyTableWindow *list) {
            turn();
            list->findChild<QPushButton *>(QStringLiteral("?Close"))->click();
        });
    EXPECT_TRUE(reached.isEmpty()) << reached.join(QLatin1Char(' ')).toStdString();
    frame.close();
}

// The month grid in a data set without places says what to add first; after OK on that message
// the keys are in the grid's first cell: what is typed lands there.
TEST_F(FrameTest, AfterTheNoPlacesMessageTheKeysAreInTheGrid)
{
    registerCaptureProcedures(frameProcedures());
    {
        fixture::DataFolder data;
        data.done();
        GLO_DATADIR = QDir::currentPath();
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        QString message;
        answerBox(QStringLiteral("OK"), &message);
        frame.command(QStringLiteral("EDITVESKLESINGS"))->trigger();
        turn();
        EXPECT_TRUE(message.startsWith(QStringLiteral("There are no places / farms yet."))) << message.toStdString();
        QMdiSubWindow *sub = frame.mdiArea()->activeSubWindow();
        ASSERT_NE(sub, nullptr);
        auto *grid = qobject_cast<EditVeskLesingsWindow *>(sub->widget());
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid->editor(); }, 1000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no widget");
        EXPECT_EQ(grid->grid().current(), 1);
        EXPECT_EQ(grid->grid().column(), 0);
        if (QApplication::focusWidget())
            type(QStringLiteral("5"));
        EXPECT_EQ(grid->editor()->text(), QStringLiteral("5"));
        // What was typed is not kept: no place to keep it under.
        if (grid->hasUnsavedEdits())
            answerBox(QStringLiteral("No"), nullptr);
        frame.close();
        turn();
        EXPECT_FALSE(frame.isVisible());
    }
    for (const char *command : {"PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS", "JAARLESINGS"})
        frameProcedures().erase(QString::fromLatin1(command));
    GLO_DATADIR.clear();
}

TEST(HelpWindowTexts, TheHelpWindowSpeaksTheLanguageItIsShownInAndLeadsBackToTheContents)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("Veske.Hlp"));
    QFile hlp(file);
    ASSERT_TRUE(hlp.open(QIODevice::WriteOnly));
    hlp.write("<h1 id=\"contents\">Vesk help</h1>");
    hlp.close();
    vsk::HelpWindow help;
    {
        fixture::ShippedLanguage afrikaans(2);
        help.show(vsk::HelpWindow::Page::HowToUse, file, helpTexts());
    }
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Hulp"));
    EXPECT_EQ(help.findButton()->text(), QStringLiteral("&Soek"));
    EXPECT_TRUE(help.browser()->toPlainText().startsWith(QStringLiteral("Hoe om Hulp te gebruik")));
    QTest::mouseClick(help.contentsButton(), Qt::LeftButton);
    EXPECT_TRUE(help.browser()->toPlainText().startsWith(QStringLiteral("Vesk help")));
    GLO_LANGUAGENO = 1;
    help.show(vsk::HelpWindow::Page::Contents, QStringLiteral("no such file"), helpTexts());
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Help"));
    EXPECT_EQ(help.contentsButton()->text(), QStringLiteral("&Contents"));
    help.close();
}

// Enter in the search field finds the word (and again the next place); it does not go back
// to the contents.
TEST(HelpWindowKeys, EnterInTheSearchFieldFinds)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("Veske.Hlp"));
    QFile hlp(file);
    ASSERT_TRUE(hlp.open(QIODevice::WriteOnly));
    hlp.write("<h1 id=\"contents\">Vesk help</h1><p>Rain gauges.</p><p>More about a gauge.</p>");
    hlp.close();
    vsk::HelpWindow help;
    help.show(vsk::HelpWindow::Page::Search, file, helpTexts());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
    ASSERT_EQ(QApplication::focusWidget(), help.searchField());
    QTest::keyClicks(help.searchField(), QStringLiteral("gauge"));
    QTest::keyClick(help.searchField(), Qt::Key_Return);
    QTextCursor found = help.browser()->textCursor();
    EXPECT_EQ(found.selectedText(), QStringLiteral("gauge"));
    const int first = found.selectionStart();
    QTest::keyClick(help.searchField(), Qt::Key_Return);
    found = help.browser()->textCursor();
    EXPECT_EQ(found.selectedText(), QStringLiteral("gauge"));
    EXPECT_GT(found.selectionStart(), first);
    help.close();
}

// In every menu of the frame, in both languages, no two items answer to the same access key,
// and every menu title has one.
TEST_F(FrameTest, EveryMenuHasItsOwnAccessKeys)
{
    using fixture::accessKey;
    auto checkMenu = [&](const QList<QAction *> &actions, const QString &menu) {
        std::map<QChar, QStringList> keys;
        for (QAction *a : actions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QChar key = accessKey(a->text());
            if (!key.isNull())
                keys[key] << a->text();
        }
        for (const auto &[key, items] : keys)
            EXPECT_EQ(items.size(), 1) << menu.toStdString() << ": " << items.join(QStringLiteral(", ")).toStdString();
    };
    for (const int language : {1, 2}) {
        SCOPED_TRACE(language);
        GLO_LANGUAGENO = int16_t(language);
        PROTAALCLASS::STELTAAL(language);
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        ASSERT_NE(frame.languageMenu(), nullptr);
        const QList<QAction *> titles = frame.menuBar()->actions();
        checkMenu(titles, QStringLiteral("menu bar"));
        std::vector<QMenu *> menus;
        for (QAction *t : titles) {
            EXPECT_FALSE(accessKey(t->text()).isNull()) << t->text().toStdString();
            if (t->menu())
                menus.push_back(t->menu());
        }
        for (size_t i = 0; i < menus.size(); ++i) {
            checkMenu(menus[i]->actions(), menus[i]->title());
            for (QAction *a : menus[i]->actions())
                if (a->menu())
                    menus.push_back(a->menu());
        }
        EXPECT_GE(menus.size(), 9u);
    }
}

namespace {

// Ends every modal window that comes up (a lookup a field opens), as a person cancelling it.
class ModalCanceller : public QObject {
public:
    ModalCanceller()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A data folder of its own made current and active, the capture commands registered, and no
// place of the frame kept yet.
class FrameChildren : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        QFile::remove(QDir(g_programFolder).filePath(QStringLiteral("VESK.INI")));
        QDir::setCurrent(data.path());
        GLO_DATADIR = data.path();
        registerCaptureProcedures(frameProcedures());
    }
    void TearDown() override
    {
        for (const char *command : {"PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS", "JAARLESINGS"})
            frameProcedures().erase(QString::fromLatin1(command));
        GLO_DATADIR.clear();
        QDir::setCurrent(g_programFolder);
        FrameTest::TearDown();
    }
    QMdiSubWindow *open(AppFrame &frame, const char *command)
    {
        frame.command(QString::fromLatin1(command))->trigger();
        settle();
        return frame.mdiArea()->activeSubWindow();
    }
    // Place 1 "Home" with its point 1 "Gauge", under which the month grid opens.
    void addHomeAndGauge()
    {
        // The set's tables are made together, as a new set's first window makes them.
        ThreadContext writer;
        for (vsk::Table *t : {&writer.KDL03, &writer.KDL04, &writer.KDL05, &writer.KDL06})
            ASSERT_TRUE(t->open());
        writer.R03.PLEKNO = 1;
        writer.R03.PLEKBESKRYWING = QStringLiteral("Home");
        ASSERT_TRUE(writer.KDL03.add());
        writer.R04.MEETPUNTNO = 1;
        writer.R04.PLEKNO = 1;
        writer.R04.MEETPUNTBESKRYWING = QStringLiteral("Gauge");
        ASSERT_TRUE(writer.KDL04.add());
    }

    QTemporaryDir data;
    vsk::RecordingMessages ui;
    ModalCanceller canceller;
};

} // namespace

TEST_F(FrameChildren, TheFirstFrameShowsItsLargestChildWholeAndEachChildOpensWholeInside)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QRect available = frame.screen()->availableGeometry();
    if (available.width() < 1280 || available.height() < 900)
        GTEST_SKIP() << "the screen is too small to hold the largest window";
    EXPECT_TRUE(available.contains(frame.geometry())) << "the frame lies on the screen";

    // Rain types, places and the month grid as a person opens them, then the largest.
    QWidget *area = frame.mdiArea()->viewport();
    for (const char *command : {"VESKTIPES", "PLEKKEPLASE", "EDITVESKLESINGS", "JAARLESINGS"}) {
        QMdiSubWindow *sub = open(frame, command);
        ASSERT_NE(sub, nullptr) << command;
        EXPECT_TRUE(area->rect().contains(sub->geometry()))
            << command << " at " << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height()
            << " in " << area->width() << "x" << area->height();
    }
    // The enquiry shows its December column and its buttons.
    QMdiSubWindow *enquiry = frame.mdiArea()->activeSubWindow();
    auto *cancel = enquiry->widget()->findChild<QPushButton *>(QStringLiteral("?CancelButton"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(area->rect().contains(QRect(cancel->mapTo(area, QPoint(0, 0)), cancel->size())));

    // A place kept outside the frame (left on a larger frame) opens moved in, whole.
    frame.mdiArea()->closeAllSubWindows();
    settle();
    const QString kept = QDir(data.path()).filePath(QStringLiteral("KDL02.INI"));
    vsk::writeProfileString(kept, QStringLiteral("VeskTipes"), QStringLiteral("XPos"), QStringLiteral("3000"));
    vsk::writeProfileString(kept, QStringLiteral("VeskTipes"), QStringLiteral("YPos"), QStringLiteral("2000"));
    QMdiSubWindow *types = open(frame, "VESKTIPES");
    ASSERT_NE(types, nullptr);
    EXPECT_TRUE(area->rect().contains(types->geometry()));

    // A frame made smaller than a child scrolls to it.
    open(frame, "JAARLESINGS");
    frame.resize(640, 480);
    settle();
    EXPECT_TRUE(frame.mdiArea()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(frame.mdiArea()->verticalScrollBar()->isVisible());
    frame.close();
}

// Every window the frame opens, in both languages: no two of its controls, and no control and a
// menu of the frame, answer to one access key. The browse of a table is a window of its own and
// has only its own keys.
TEST_F(FrameChildren, EveryWindowOfTheFrameHasItsOwnAccessKeys)
{
    const CommandsRegistered registered{"DOSOmskakeling",  "PRNDAYMONTHREPORT", "PRNMONTHYEARREPORT", "PRNFIVEDAYREPORT",
                                        "DAYMONTHGRAPH",   "MONTHSYEARGRAPH",   "YEARGRAPH",          "FIVEDAYGRAPH",
                                        "CHECKPASSWORD"};
    registerImportProcedures();
    registerReportProcedures(frameProcedures());
    registerGraphProcedures(frameProcedures());
    registerTableBrowserProcedures(frameProcedures());
    const char *const commands[] = {"DOSOmskakeling",  "PLEKKEPLASE",        "VESKTIPES",        "EDITVESKLESINGS",
                                    "JAARLESINGS",     "PRNDAYMONTHREPORT",  "PRNMONTHYEARREPORT", "PRNFIVEDAYREPORT",
                                    "DAYMONTHGRAPH",   "MONTHSYEARGRAPH",    "YEARGRAPH",        "FIVEDAYGRAPH"};
    for (const int language : {1, 2}) {
        GLO_LANGUAGENO = int16_t(language);
        PROTAALCLASS::STELTAAL(int16_t(language));
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        const QStringList menus = fixture::menuTitles(frame.menuBar());
        ASSERT_GE(menus.size(), 8);
        for (const char *command : commands) {
            QMdiSubWindow *sub = open(frame, command);
            ASSERT_NE(sub, nullptr) << command;
            fixture::expectOwnAccessKeys(sub->widget(), QString::fromLatin1(command), language, menus);
            sub->close();
            settle();
        }
        // The access code, the table list in the frame, and a table's browse.
        bool walked = false;
        QMdiSubWindow *sub = open(frame, "CHECKPASSWORD");
        ASSERT_NE(sub, nullptr);
        auto *access = qobject_cast<CheckPasswordWindow *>(sub->widget());
        ASSERT_NE(access, nullptr);
        fixture::expectOwnAccessKeys(access, QStringLiteral("CheckPassword"), language, menus);
        browseThroughTheAccessWindow(
            frame, access, 5,
            [&](BrowseAnyTableWindow *list) {
                fixture::expectOwnAccessKeys(list, QStringLiteral("BrowseAnyTable"), language, menus);
            },
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (qobject_cast<BrowseWindow *>(w) && w->isVisible()) {
                        fixture::expectOwnAccessKeys(w, QStringLiteral("Browse"), language);
                        walked = true;
                    }
            });
        EXPECT_TRUE(walked);
    }
}

// The import's and the access code's prompts keep their designed keys in the frame, and the
// keys reach the entries they name.
TEST_F(FrameChildren, TheImportAndTheAccessCodeKeepTheirDesignedKeys)
{
    registerImportProcedures();
    registerTableBrowserProcedures(frameProcedures());
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    const struct {
        const char *command;
        const char *prompt;
        Qt::Key key;
    } cases[] = {{"DOSOmskakeling", "&Select which File .:", Qt::Key_S},
                 {"CHECKPASSWORD", "Enter the &Password please .:", Qt::Key_P}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        QMdiSubWindow *sub = open(frame, c.command);
        ASSERT_NE(sub, nullptr);
        const QLabel *prompt = nullptr;
        for (const QLabel *l : sub->widget()->findChildren<QLabel *>())
            if (l->text() == QLatin1String(c.prompt))
                prompt = l;
        ASSERT_NE(prompt, nullptr);
        ASSERT_NE(prompt->buddy(), nullptr);
        // From a button of the window, as after a click on it.
        sub->widget()->findChild<QPushButton *>()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), prompt->buddy());
        sub->close();
        settle();
    }
    frameProcedures().erase(QStringLiteral("DOSOmskakeling"));
    frameProcedures().erase(QStringLiteral("CHECKPASSWORD"));
}

TEST_F(FrameChildren, CtrlF4FromTheKeyboardClosesTheActiveChildWindow)
{
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QMdiSubWindow *types = open(frame, "VESKTIPES");
    QMdiSubWindow *grid = open(frame, "EDITVESKLESINGS");
    ASSERT_TRUE(types && grid);
    // As under X11, where a child window's own close key is Ctrl+W only.
    for (QMdiSubWindow *sub : {types, grid})
        for (QAction *a : sub->systemMenu()->actions())
            if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
                a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(grid->isAncestorOf(focus)) << "the cursor is in the month grid's cell";
    QPointer<QMdiSubWindow> closing(grid);
    QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(closing);
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame.mdiArea()->subWindowList().first(), types);

    // The last one the same way, from its list.
    frame.mdiArea()->setActiveSubWindow(types);
    settle();
    focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && types->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    frame.close();
}

TEST(SaveDialogs, OpenInTheFolderLastUsedForTheirKindElseTheDocumentsFolder)
{
    // A home of its own, with a documents folder.
    QTemporaryDir home;
    const auto environment = qScopeGuard([oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME")] {
        qputenv("HOME", oldHome);
        if (oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    QTemporaryDir graphs, exports;

    vsk::RecordingMessages ui;
    auto ask = [&](const QString &fileName, const QString &filter, const QString &answer) {
        vsk::FileRequest request;
        request.kind = vsk::FileRequest::Save;
        request.folder = QStringLiteral("/"); // what a caller may offer: not used
        request.fileName = fileName;
        request.filter = filter;
        ui.answerFile(answer);
        vsk::messages().chooseFile(request);
        return ui.fileRequests.back().folder;
    };
    const QString png = QStringLiteral("PNG image (*.vsktestpng);;PDF document (*.vsktestpdf)");
    EXPECT_EQ(ask(QStringLiteral("Graph.vsktestpng"), png, QString()), documents) << "nothing used yet";
    EXPECT_EQ(ask(QStringLiteral("Graph.vsktestpng"), png, graphs.filePath(QStringLiteral("rain.vsktestpng"))), documents);
    EXPECT_EQ(ask(QStringLiteral("Graph.vsktestpng"), png, QString()), graphs.path()) << "the last one used";
    // Another kind keeps its own; a name without an extension is of its filter's first kind.
    EXPECT_EQ(ask(QStringLiteral("export"), QStringLiteral("CSV (*.vsktestcsv)"), exports.filePath(QStringLiteral("x.vsktestcsv"))),
              documents);
    EXPECT_EQ(ask(QStringLiteral("Graph.vsktestpng"), png, QString()), graphs.path());
    EXPECT_EQ(ask(QStringLiteral("table.vsktestcsv"), QString(), QString()), exports.path());
    // A name offered with its own folder keeps it.
    EXPECT_EQ(ask(exports.filePath(QStringLiteral("WordReport.vsktestdocx")), QString(), QString()), exports.path());
    EXPECT_EQ(ui.fileRequests.back().fileName, QStringLiteral("WordReport.vsktestdocx"));
    // A folder used last that is gone: the documents folder again.
    QTemporaryDir gone;
    ask(QStringLiteral("a.vsktestgone"), QString(), gone.filePath(QStringLiteral("a.vsktestgone")));
    gone.remove();
    EXPECT_EQ(ask(QStringLiteral("a.vsktestgone"), QString(), QString()), documents);
    // Open dialogs are left as asked.
    vsk::FileRequest open;
    open.kind = vsk::FileRequest::Open;
    open.folder = graphs.path();
    vsk::messages().chooseFile(open);
    EXPECT_EQ(ui.fileRequests.back().folder, graphs.path());
}

// The folder of a save is kept in the program's settings, so that the next run's dialog for
// that kind of file opens there too.
TEST_F(FrameTest, SaveDialogsKeepTheirFolderForTheNextRun)
{
    QTemporaryDir reports, earlier;
    const QString settings = QDir(g_programFolder).absoluteFilePath(QStringLiteral("VESK.INI"));
    const auto forget = qScopeGuard([&settings] {
        for (const char *kind : {"vsktestnext", "vsktestrun"})
            vsk::deleteProfileKey(settings, QStringLiteral("SaveFolders"), QString::fromLatin1(kind));
    });
    // What an earlier run left for another kind of file.
    ASSERT_TRUE(vsk::writeProfileString(settings, QStringLiteral("SaveFolders"), QStringLiteral("vsktestnext"), earlier.path()));
    vsk::RecordingMessages ui;
    auto ask = [&](const QString &fileName, const QString &answer) {
        vsk::FileRequest request;
        request.kind = vsk::FileRequest::Save;
        request.fileName = fileName;
        ui.answerFile(answer);
        vsk::messages().chooseFile(request);
        return ui.fileRequests.back().folder;
    };
    {
        AppFrame frame(program, 1, QStringLiteral("Demo Version"));
        EXPECT_EQ(ask(QStringLiteral("Report.vsktestnext"), QString()), earlier.path());
        ask(QStringLiteral("Report.vsktestrun"), reports.filePath(QStringLiteral("Report.vsktestrun")));
    }
    EXPECT_EQ(vsk::profileString(settings, QStringLiteral("SaveFolders"), QStringLiteral("vsktestrun")), reports.path());
}

// The help in both languages has topics on the administrator's and the companions' work, in the
// words their windows show.
TEST(HelpTopics, BrowseAnyTableDosImportUpgradeAndArchivesInTheWordsShown)
{
    langsource::Source source;
    fixture::readShippedTexts(source, false);
    auto shown = [&](const char *app, const char *procedure, const char *structure, const char *useName, int language) {
        return fixture::shownText(source, app, procedure, structure, useName, language);
    };
    const char *files[] = {"Veske.Hlp", "Veska.Hlp"};
    for (int language = 0; language < 2; ++language) {
        SCOPED_TRACE(files[language]);
        QFile file(QStringLiteral(VSK_SOURCE_DIR "/mainprog/help/") + QString::fromLatin1(files[language]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        const struct {
            const char *id;
            QStringList words;
        } topics[] = {
            {"browsetable",
             {shown("VESK", "Main", "AppFrame", "?BrowseAnyTable", language), QStringLiteral("README"),
              shown("KDL01", "BrowseAnyTable", "Window", "?BrowseButton", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?FIND", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?FILTER", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?EXPORTBUTTON", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?RELATEDBUTTON", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?HIDECOLUMNS", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?MASSBASIC", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?BUILDKEYS", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?GLOBALSETTINGS", language),
              shown("KDL01", "Browse", "P1$BROWSEWINDOW", "?INFOBUTTON", language)}},
            {"dosimport",
             {shown("VESK", "Main", "AppFrame", "?ConvertDos", language), shown("VESK", "DOSOmskakeling", "QuickWindow", "?OkButton", language),
              QStringLiteral("Hyetrack"), QStringLiteral("KDLA11.DTA")}},
            {"upgrade", {QStringLiteral("Vesk File Integrity Checker"), QStringLiteral("Esc"), QStringLiteral("Ctrl+F4")}},
            // VeskBack's windows speak English in both.
            {"backup",
             {shown("VESK", "Main", "AppFrame", "?BackupRestore", language), QStringLiteral("Vesk01.Zip"), QStringLiteral("Vesk02.Zip"),
              QStringLiteral("Vesk03.Zip"), QStringLiteral("Vesk.Zip"), QStringLiteral("Ext drive"), QStringLiteral("Drive"),
              QStringLiteral("Restore")}},
        };
        for (const auto &t : topics) {
            const QString text = fixture::helpTopic(html, QString::fromLatin1(t.id));
            ASSERT_FALSE(text.isEmpty()) << t.id;
            EXPECT_TRUE(html.contains(QStringLiteral("href=\"#%1\"").arg(QString::fromLatin1(t.id)))) << t.id << " in the contents";
            for (const QString &w : t.words)
                EXPECT_TRUE(text.contains(w)) << t.id << ": " << w.toStdString();
        }
    }
}

// The month grid with a reading typed: Ctrl+F4, its close box and File / Exit each ask whether
// to save it. Cancel keeps the grid with the reading, and stops the exit; Yes saves the month
// and lets the exit go on.
TEST_F(FrameChildren, LeavingTheMonthGridWithAReadingTypedAsksAndCancelStopsTheExit)
{
    ASSERT_NO_FATAL_FAILURE(addHomeAndGauge());
    AppFrame frame(program, 1, QStringLiteral("Demo Version"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QMdiSubWindow *grid = open(frame, "EDITVESKLESINGS");
    ASSERT_NE(grid, nullptr);
    auto *w = qobject_cast<EditVeskLesingsWindow *>(grid->widget());
    ASSERT_NE(w, nullptr);
    for (QAction *a : grid->systemMenu()->actions())
        if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
            a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
    QTest::keyClick(w->editor(), Qt::Key_Tab);
    QTest::keyClicks(w->editor(), QStringLiteral("7"));
    int questions = 0;
    int answer = vsk::BUTTON_CANCEL;
    ui.onMessage = [&](const vsk::MessageRequest &m) {
        if (m.caption != QLatin1String("Save readings"))
            return int(vsk::BUTTON_OK);
        ++questions;
        return answer;
    };
    const struct {
        const char *way;
        std::function<void()> leave;
    } ways[] = {
        {"Ctrl+F4", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier); }},
        {"close box", [&] { grid->close(); }},
        {"File / Exit", [&] { frame.command(QStringLiteral("Exit"))->trigger(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        const int before = questions;
        way.leave();
        settle();
        EXPECT_EQ(questions, before + 1);
        ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
        EXPECT_TRUE(frame.isVisible());
        EXPECT_EQ(w->editor()->text(), QStringLiteral("7"));
    }

    answer = vsk::BUTTON_YES;
    frame.command(QStringLiteral("Exit"))->trigger();
    settle();
    EXPECT_EQ(questions, 4);
    EXPECT_FALSE(frame.isVisible());
    ThreadContext reader;
    reader.KDL06.open();
    reader.KDL06.set(R06_TRANNOKEY);
    ASSERT_TRUE(reader.KDL06.next());
    EXPECT_EQ(reader.R06.VESKLESING.raw, 7000);
    EXPECT_FALSE(reader.KDL06.next());
}

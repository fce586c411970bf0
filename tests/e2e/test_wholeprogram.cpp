// The whole program as a person uses it, offscreen: the first administrator logs in, a data set
// is activated, every enabled menu command's window is opened, acted in and closed by each of its
// ways, a month of readings is entered and OK pressed twice, the language is switched back and
// forth, and the frame is left with child windows open.

#include "capture/editvesklesings.h"
#include "capture/masterlists.h"
#include "messages/messages.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "mainprog/appframe.h"
#include "mainprog/datasetactivation.h"
#include "mainprog/startup.h"
#include "storage/dates.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <set>

extern QString g_programFolder;

namespace {

enum class Way { Button, CloseBox, CtrlF4, Escape };
const Way kWays[] = {Way::Button, Way::CloseBox, Way::CtrlF4, Way::Escape};

const char *nameOf(Way way)
{
    switch (way) {
    case Way::Button: return "its Cancel or Close button";
    case Way::CloseBox: return "the close box";
    case Way::CtrlF4: return "Ctrl+F4";
    case Way::Escape: return "Esc";
    }
    return "";
}

// Menu commands that open no window of their own: the frame's exit, the backup program (a
// program of its own), the clipboard and the arranging of windows.
const std::set<QString> kNoWindow = {QStringLiteral("?Exit"),  QStringLiteral("?BackupRestore"), QStringLiteral("?Cut"),
                                     QStringLiteral("?Copy"),  QStringLiteral("?Paste"),         QStringLiteral("?Tile"),
                                     QStringLiteral("?Cascade"), QStringLiteral("?Arrange")};

QString plain(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// A button that leaves the window without acting: Cancel, Close (or their Afrikaans words).
QAbstractButton *leavingButton(QWidget *window)
{
    if (auto *box = window->findChild<QDialogButtonBox *>()) {
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::RejectRole && b->isVisible())
                return b;
    }
    static const QStringList words = {QStringLiteral("cancel"), QStringLiteral("close"), QStringLiteral("kanselleer"),
                                      QStringLiteral("klaar"), QStringLiteral("sluit")};
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        const QString name = b->objectName().toLower();
        const QString text = plain(b->text()).toLower();
        for (const QString &w : words)
            if (name.contains(w) || text == w)
                return b;
    }
    return nullptr;
}

// A click on the close box in a child window's title bar (inside its frame's border).
void clickCloseBox(QMdiSubWindow *sub)
{
    QStyleOptionTitleBar option;
    option.initFrom(sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = sub->windowFlags();
    option.titleBarState = int(sub->windowState());
    option.text = sub->windowTitle();
    const int border = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub);
    option.rect = QRect(border, border, sub->width() - 2 * border, height);
    const QRect box = sub->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, sub);
    // The pointer comes over the box first: the title bar acts on the control under it.
    QTest::mouseMove(sub, box.center());
    QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, box.center());
}

QWidget *keyTarget(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == window || window->isAncestorOf(focus)) ? focus : window;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct Reading {
    qint32 date;
    qint64 thousandths;
    friend bool operator==(const Reading &, const Reading &) = default;
};

std::vector<Reading> storedReadings()
{
    ThreadContext ctx;
    ctx.KDL06.open();
    std::vector<Reading> all;
    ctx.KDL06.set(R06_TRANNOKEY);
    while (ctx.KDL06.next())
        all.push_back({ctx.R06.VESKDATUM, ctx.R06.VESKLESING.raw});
    ctx.KDL06.close();
    return all;
}

// The person at the keyboard: answers the login, closes every modal window that comes up by the
// way being tried, and runs the script once the frame shows its data-set browse.
class Person : public QObject {
public:
    explicit Person(std::function<void(AppFrame &)> script) : m_script(std::move(script))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &Person::poke);
        m_timer.start();
    }

    Way modalWay = Way::CloseBox;
    // Acts in a modal window instead of closing it (true when it did).
    std::function<bool(QWidget *)> actIn;
    QStringList modalsClosed; // "title by way"
    QStringList modalsStuck;
    int modalCount = 0;
    bool scriptRan = false;

private:
    void poke()
    {
        if (m_busy)
            return;
        m_busy = true;
        if (QWidget *modal = QApplication::activeModalWidget())
            handleModal(modal);
        m_busy = false;
        if (scriptRan || QApplication::activeModalWidget())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *frame = qobject_cast<AppFrame *>(w);
            if (!frame || !frame->isVisible() || frame->mdiArea()->subWindowList().isEmpty())
                continue;
            scriptRan = true;
            // From a timer of its own: a timer does not fire again while its own slot runs, and
            // this one must go on answering modal windows while the script waits.
            QTimer::singleShot(0, this, [this, frame] { m_script(*frame); });
            return;
        }
    }

    void handleModal(QWidget *modal)
    {
        if (modal->objectName() == QLatin1String("rightsLoginDialog")) {
            modal->findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(QStringLiteral("admin"));
            modal->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("a long password"));
            if (auto *confirm = modal->findChild<QLineEdit *>(QStringLiteral("confirmEdit")); confirm && confirm->isVisible())
                confirm->setText(QStringLiteral("a long password"));
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
            return;
        }
        if (actIn && actIn(modal))
            return;
        if (modal != m_lastModal) {
            m_lastModal = modal;
            m_tries = 0;
            ++modalCount;
        }
        const QString what = modal->windowTitle() + QStringLiteral(" by ") + QString::fromLatin1(nameOf(modalWay));
        if (++m_tries > 3) {
            // It did not close: note it, and end it so the run goes on.
            modalsStuck << what;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->hide();
            return;
        }
        QPointer<QWidget> guard(modal);
        switch (modalWay) {
        case Way::Button:
            if (QAbstractButton *b = leavingButton(modal)) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
            [[fallthrough]];
        case Way::CloseBox:
        case Way::CtrlF4: // a window of its own has no Ctrl+F4: its close box stands in
            modal->close();
            break;
        case Way::Escape:
            QTest::keyClick(keyTarget(modal), Qt::Key_Escape);
            break;
        }
        if (!guard || !guard->isVisible())
            modalsClosed << what;
    }

    std::function<void(AppFrame &)> m_script;
    QTimer m_timer;
    bool m_busy = false;
    QPointer<QWidget> m_lastModal;
    int m_tries = 0;
};

class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir::setCurrent(g_programFolder);
        DataSetActivation::setDefaultCompanion(QStringLiteral(VSK_PROG_DIR "/VeskConv"));
        // The language file of the program folder.
        PROTAALCLASS::KILL();
        PROTAALCLASS::INIT(QStringLiteral("VSK"), g_programFolder, 1, 1, 1, 1);
    }
    void TearDown() override
    {
        DataSetActivation::setDefaultCompanion(QString());
        QDir::setCurrent(g_programFolder);
    }

    vsk::RecordingMessages ui;
};

// The commands of the menus that are enabled, in menu order (submenus included).
std::vector<QAction *> enabledCommands(AppFrame &frame)
{
    std::vector<QAction *> commands;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (!a->isSeparator() && a->isEnabled() && !kNoWindow.count(a->objectName()))
                commands.push_back(a);
        }
    };
    for (QAction *a : frame.menuBar()->actions())
        if (a->menu() && a->menu() != frame.languageMenu())
            walk(a->menu());
    return commands;
}

// A window that the last command opened: a new child window, or a new window of its own.
struct Opened {
    QPointer<QMdiSubWindow> sub;
    QPointer<QWidget> window;
    bool modal = false; // a modal window came and went (the person closed it)
};

std::vector<QPointer<QWidget>> visibleWindows()
{
    std::vector<QPointer<QWidget>> all;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu *>(w))
            all.emplace_back(w);
    return all;
}

Opened openFrom(AppFrame &frame, QAction *command, Person &person)
{
    const QList<QMdiSubWindow *> subsBefore = frame.mdiArea()->subWindowList();
    const std::vector<QPointer<QWidget>> windowsBefore = visibleWindows();
    const int modalsBefore = person.modalCount;
    // As from the menu: the command runs from the event loop, so a modal window runs there too.
    QTimer::singleShot(0, command, &QAction::trigger);
    Opened opened;
    (void)QTest::qWaitFor(
        [&] {
            for (QMdiSubWindow *sub : frame.mdiArea()->subWindowList())
                if (!subsBefore.contains(sub)) {
                    opened.sub = sub;
                    opened.window = sub->widget();
                    return true;
                }
            for (const QPointer<QWidget> &w : visibleWindows())
                if (std::find(windowsBefore.begin(), windowsBefore.end(), w) == windowsBefore.end() && !w->isModal()) {
                    opened.window = w;
                    return true;
                }
            opened.modal = person.modalCount > modalsBefore && !QApplication::activeModalWidget();
            return opened.modal;
        },
        5000);
    return opened;
}

bool gone(const Opened &o)
{
    return !o.window || !o.window->isVisible();
}

// Closes the window by `way`; false when the way does not apply to it.
bool closeBy(Way way, const Opened &o)
{
    QWidget *window = o.window;
    switch (way) {
    case Way::Button: {
        QAbstractButton *b = leavingButton(window);
        if (!b)
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }
    case Way::CloseBox:
        // A lookup that a field opens at that moment takes the click: the person clicks again.
        for (int i = 0; i < 3 && !gone(o); ++i) {
            if (o.sub)
                clickCloseBox(o.sub);
            else
                window->close();
            settle();
        }
        return true;
    case Way::CtrlF4:
        if (!o.sub)
            return false;
        QTest::keyClick(keyTarget(window), Qt::Key_F4, Qt::ControlModifier);
        return true;
    case Way::Escape:
        // Esc goes back a field first where a window uses it so (the month grid's cells).
        for (int i = 0; i < 4 && !gone(o); ++i) {
            QTest::keyClick(keyTarget(window), Qt::Key_Escape);
            settle();
        }
        return true;
    }
    return false;
}

// A row added as a person adds it: Insert in the list, the description typed, Enter leaves the
// row.
void addRow(QWidget *window, const QString &description)
{
    QTest::keyClick(keyTarget(window), Qt::Key_Insert);
    QTest::keyClicks(keyTarget(window), description);
    QTest::keyClick(keyTarget(window), Qt::Key_Return);
}

// The rows of a window's list, "number description" each, as the person sees them.
QStringList listedRows(QWidget *window)
{
    QStringList rows;
    auto *view = window ? window->findChild<QAbstractItemView *>() : nullptr;
    if (!view || !view->model())
        return rows;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        rows << view->model()->index(r, 0).data().toString().trimmed() + QLatin1Char(' ')
                    + view->model()->index(r, 1).data().toString().trimmed();
    return rows;
}

// Picks the other language from the language menu with the keyboard, as a person would.
void pickLanguage(AppFrame &frame, int index)
{
    QMenu *menu = frame.languageMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(frame.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    menu->setActiveAction(frame.languageItems().at(index));
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
}

// The column headers of a window's list, as the person sees them.
QStringList columnHeaders(QWidget *window)
{
    QStringList headers;
    auto *view = window ? window->findChild<QAbstractItemView *>() : nullptr;
    if (!view || !view->model())
        return headers;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        headers << view->model()->headerData(c, Qt::Horizontal).toString();
    return headers;
}

} // namespace

TEST_F(WholeProgram, EveryWindowClosesNothingIsStoredTwiceAndTheFrameAlwaysExits)
{
    QStringList notClosed;
    QStringList notWhole;
    QStringList opened;
    std::vector<Reading> afterTwoOks, afterMoves;
    QStringList languageTitles;
    std::map<std::string, QStringList> afrikaansHeaders;
    bool exitAsked = false;
    QStringList placesListed, pointsListed, gridHome;

    Person person([&](AppFrame &frame) {
        frame.activateWindow();
        (void)QTest::qWaitForWindowActive(&frame);

        // The data-set browse that opens at the first start: closing it activates a first set.
        QMdiSubWindow *browse = frame.mdiArea()->subWindowList().first();
        QAbstractButton *close = leavingButton(browse->widget());
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.mdiArea()->subWindowList().isEmpty(); }, 20000));
        ASSERT_FALSE(GLO_DATADIR.str().isEmpty());

        // Every window, every way.
        for (QAction *command : enabledCommands(frame)) {
            for (Way way : kWays) {
                person.modalWay = way;
                // The frame is the active window again once a modal window has gone.
                frame.activateWindow();
                (void)QTest::qWaitForWindowActive(&frame);
                const Opened o = openFrom(frame, command, person);
                const QString what = plain(command->text()) + QStringLiteral(" by ") + QString::fromLatin1(nameOf(way));
                if (!o.window) {
                    // A modal window: the person closed it by the way (checked below).
                    if (!o.modal)
                        notClosed << plain(command->text()) + QStringLiteral(" opened no window");
                    continue;
                }
                opened << plain(command->text());
                // Each child window opens whole inside the frame's area.
                if (o.sub && !frame.mdiArea()->viewport()->rect().contains(o.sub->geometry()))
                    notWhole << plain(command->text());
                if (o.sub)
                    frame.mdiArea()->setActiveSubWindow(o.sub);
                // Acting in it: through its first fields (a lookup that opens is closed too).
                QTest::keyClick(keyTarget(o.window), Qt::Key_Tab);
                settle();
                // A lookup that the field opened is gone before the window is closed.
                (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 3000);
                settle();
                frame.activateWindow();
                (void)QTest::qWaitForWindowActive(&frame);
                if (o.sub)
                    frame.mdiArea()->setActiveSubWindow(o.sub);
                if (!closeBy(way, o)) {
                    // The way does not apply to this window: its close box ends it.
                    closeBy(Way::CloseBox, o);
                    settle();
                    continue;
                }
                (void)QTest::qWaitFor([&] { return gone(o); }, 3000);
                settle();
                if (!gone(o)) {
                    notClosed << what;
                    if (o.sub)
                        delete o.sub.data();
                    else if (o.window)
                        o.window->hide();
                    settle();
                }
            }
        }
        person.modalWay = Way::CloseBox;

        // The farm and its gauge, under which readings are kept, added as a person adds them:
        // Places / Farms from the menu, a place typed in, its Reading Points from the window's
        // button and a point typed in there.
        {
            const Opened places = openFrom(frame, frame.command(QStringLiteral("PLEKKEPLASE")), person);
            ASSERT_TRUE(places.sub);
            frame.mdiArea()->setActiveSubWindow(places.sub);
            addRow(places.window, QStringLiteral("Home"));
            placesListed = listedRows(places.window);
            bool pointsOpened = false;
            int pointsWaits = 0;
            person.actIn = [&](QWidget *modal) {
                auto *list = qobject_cast<MasterListWindow *>(modal);
                if (!list || list->kind() != MasterListWindow::Points)
                    return false;
                pointsOpened = true;
                // The person waits until the window has come up and holds the keys.
                if (QApplication::activeWindow() != modal && ++pointsWaits < 300)
                    return true;
                addRow(modal, QStringLiteral("Gauge"));
                pointsListed = listedRows(modal);
                QTest::mouseClick(leavingButton(modal), Qt::LeftButton);
                return true;
            };
            QTest::mouseClick(places.window->findChild<QPushButton *>(QStringLiteral("?ReadingPoints")), Qt::LeftButton);
            (void)QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 3000);
            person.actIn = nullptr;
            EXPECT_TRUE(pointsOpened) << "ReadingPoints opened no points";
            QTest::mouseClick(leavingButton(places.window), Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return gone(places); }, 3000);
            settle();
            EXPECT_TRUE(gone(places)) << "Places / Farms did not close";
        }

        // A month in the readings grid, OK pressed twice.
        QAction *recordings = frame.command(QStringLiteral("EDITVESKLESINGS"));
        auto grid = [&] {
            const Opened o = openFrom(frame, recordings, person);
            return QPointer<EditVeskLesingsWindow>(qobject_cast<EditVeskLesingsWindow *>(o.window.data()));
        };
        QPointer<EditVeskLesingsWindow> w = grid();
        ASSERT_TRUE(w);
        // It opens on place 1 and its point 1: the ones just added.
        for (const char *field : {"?R03:PLEKBESKRYWING", "?R04:MEETPUNTBESKRYWING"})
            gridHome << w->findChild<QLineEdit *>(QString::fromLatin1(field))->text();
        auto typeInto = [&](const QString &text) {
            QLineEdit *field = w->editor();
            field->selectAll();
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Tab);
        };
        typeInto(QString());        // row 1: no type
        typeInto(QStringLiteral("5"));   // its reading
        typeInto(QString());        // row 2
        typeInto(QStringLiteral("2.25"));
        QPointer<QPushButton> ok = w->okButton();
        QTest::mouseClick(ok, Qt::LeftButton);
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !w; }, 3000);
        settle();
        EXPECT_FALSE(w) << "OK did not close the readings";
        afterTwoOks = storedReadings();

        // The same month again: a save on moving away and back, a change, OK.
        w = grid();
        ASSERT_TRUE(w);
        typeInto(QString());
        typeInto(QStringLiteral("6"));
        for (const char *button : {"?MonthRight", "?MonthLeft"})
            QTest::mouseClick(w->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        QTest::mouseClick(w->okButton(), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return !w; }, 3000);
        settle();
        afterMoves = storedReadings();

        // The language back and forth, with a child window open.
        openFrom(frame, recordings, person);
        for (int i = 0; i < 6; ++i) {
            pickLanguage(frame, i % 2 == 0 ? 1 : 0);
            languageTitles << plain(frame.menuBar()->actions().first()->text());
        }

        // Lists in Afrikaans show the language file's column headers.
        pickLanguage(frame, 1);
        for (const char *name : {"DataSets", "PLEKKEPLASE", "VESKTIPES"}) {
            const Opened o = openFrom(frame, frame.command(QString::fromLatin1(name)), person);
            afrikaansHeaders[name] = columnHeaders(o.window);
            if (o.window)
                closeBy(Way::CloseBox, o);
            settle();
        }
        pickLanguage(frame, 0);

        // Leaving the frame with child windows open.
        for (const char *name : {"EDITVESKLESINGS", "JAARLESINGS", "PLEKKEPLASE"})
            openFrom(frame, frame.command(QString::fromLatin1(name)), person);
        exitAsked = true;
        QTimer::singleShot(0, frame.command(QStringLiteral("Exit")), &QAction::trigger);
        // Should the frame stay, the run must still end.
        QTimer::singleShot(20000, &frame, [&frame] {
            if (frame.isVisible()) {
                ADD_FAILURE() << "the frame did not exit with child windows open";
                Q_EMIT frame.closed();
            }
        });
    });

    EXPECT_EQ(runVesk([] { return AskAnswer::Dismissed; }), 0);
    EXPECT_TRUE(person.scriptRan);
    EXPECT_TRUE(exitAsked);
    EXPECT_TRUE(notClosed.isEmpty()) << "not closed: " << notClosed.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(notWhole.isEmpty()) << "not whole inside the frame: " << notWhole.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(person.modalsStuck.isEmpty()) << "modal windows not closed: "
                                              << person.modalsStuck.join(QStringLiteral("; ")).toStdString();
    for (const char *command : {"Select a Data Set", "Places / Farms", "Rain Types", "Recordings", "Recordings Enquiry",
                                "Day/Month Report", "Month /Year Report", "Five Day Report", "Contents"})
        EXPECT_TRUE(opened.contains(QString::fromLatin1(command))) << command << " was not opened";

    EXPECT_EQ(placesListed, QStringList{QStringLiteral("1 Home")});
    EXPECT_EQ(pointsListed, QStringList{QStringLiteral("1 Gauge")});
    EXPECT_EQ(gridHome, QStringList({QStringLiteral("Home"), QStringLiteral("Gauge")}));

    const QDate today = vsk::dateOf(vsk::today());
    const qint32 first = vsk::dayNumber(today.year(), today.month(), 1);
    const std::vector<Reading> twoReadings = {{first, 5000}, {first + 1, 2250}};
    EXPECT_EQ(afterTwoOks, twoReadings);
    const std::vector<Reading> changed = {{first, 6000}, {first + 1, 2250}};
    EXPECT_EQ(afterMoves, changed);

    const QStringList expectedTitles = {QStringLiteral("Lêer"), QStringLiteral("File"), QStringLiteral("Lêer"),
                                        QStringLiteral("File"), QStringLiteral("Lêer"), QStringLiteral("File")};
    EXPECT_EQ(languageTitles, expectedTitles);
    EXPECT_EQ(afrikaansHeaders["DataSets"],
              QStringList({QStringLiteral("Stel #"), QStringLiteral("Stelnaam"), QStringLiteral("Gids waar data gestoor word")}));
    EXPECT_EQ(afrikaansHeaders["PLEKKEPLASE"], QStringList({QStringLiteral("No"), QStringLiteral("Beskrywing")}));
    EXPECT_EQ(afrikaansHeaders["VESKTIPES"], QStringList({QStringLiteral("No"), QStringLiteral("Beskrywing")}));
}

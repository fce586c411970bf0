// The user-rights service: first administrator, login and lock-out, rights answers, the rights
// editor and its rules, the store file, messages in both languages.

#include "messages/messages.h"
#include "ini/inifile.h"
#include "rights/passwordhash.h"
#include "rights/rights.h"
#include "rights/rightsstore.h"
#include "rights/rightstexts.h"
#include "storage/connection.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace vsk;
using namespace vsk::rights;

namespace {

// Passed as the caption of every ds_LoginText call; the first-administrator test expects it back
// as the login dialog's window title.
const QString kCaption = QStringLiteral("Kdl | Main");
// Both passwords pass the eight-character rule, and tests search the recorded messages and the
// store file's bytes for these texts to show that neither ever appears there.
const QString kAdminPassword = QStringLiteral("Zebra-Quartz-417");
const QString kUserPassword = QStringLiteral("Olive-Lantern-88");

// Dialog actions still pending from a finished test must not touch a later test's dialogs.
int g_generation = 0;

// Runs `act` on the dialog named `name` as soon as it shows, from inside its own event loop.
// `act` must end the dialog; one left open fails the test and is closed.
void whenShown(const QString &name, std::function<void(QDialog *)> act, int triesLeft = 500, bool mustShow = true)
{
    // The generation is taken when the action is scheduled; TearDown raises g_generation, so a
    // timer firing after its test has ended returns at once.
    const int generation = g_generation;
    // A zero timer fires on the next pass of whatever event loop runs, including the one a modal
    // dialog starts, so the action runs while the dialog's caller is still blocked.
    QTimer::singleShot(0, [=] {
        if (generation != g_generation)
            return;
        // Only a visible QDialog whose objectName matches is taken; hidden dialogs left over from
        // earlier steps are passed by.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (dialog && dialog->isVisible() && dialog->objectName() == name) {
                act(dialog);
                // An action that leaves the dialog open would keep the caller blocked in its loop,
                // so the dialog is rejected here after the failure is recorded.
                if (dialog->isVisible()) {
                    ADD_FAILURE() << name.toStdString() << " was left open";
                    dialog->reject();
                }
                return;
            }
        }
        // Not found yet: the search is scheduled again with one try fewer, so it gives up after
        // 500 loop passes rather than after a set time; only when mustShow is set does giving up
        // count as a failure.
        if (triesLeft > 0)
            whenShown(name, act, triesLeft - 1, mustShow);
        else if (mustShow)
            ADD_FAILURE() << name.toStdString() << " never showed";
    });
}

// Closes the dialog named `name`, and fails, should it show.
void failIfShown(const QString &name)
{
    // mustShow is false, so a dialog that never appears within the 500 passes lets the test go on
    // without a failure.
    whenShown(
        name,
        [name](QDialog *d) {
            ADD_FAILURE() << name.toStdString() << " showed";
            d->reject();
        },
        500, false);
}

// Finds a descendant by objectName and records a non-fatal failure when there is none, returning
// null; click and type below skip a null widget.
template <class T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void click(QWidget *parent, const char *button)
{
    // The click is delivered at once, so any handler behind the button has run before this
    // returns.
    if (auto *b = child<QPushButton>(parent, button))
        QTest::mouseClick(b, Qt::LeftButton);
}

void type(QWidget *parent, const char *edit, const QString &text)
{
    if (auto *e = child<QLineEdit>(parent, edit))
        e->setText(text);
}

// A null confirm, the default, leaves confirmEdit as it is; an empty but non-null text would clear
// it.
void submit(QDialog *d, const QString &user, const QString &password, const QString &confirm = QString())
{
    type(d, "userEdit", user);
    type(d, "passwordEdit", password);
    // Only the first-administrator form needs the confirmation field, so plain logins pass no
    // confirm.
    if (!confirm.isNull())
        type(d, "confirmEdit", confirm);
    click(d, "okButton");
}

// A hidden label reads as empty text, so a message label the dialog hides counts as no message.
QString labelText(QWidget *parent, const char *name)
{
    auto *l = child<QLabel>(parent, name);
    return l && l->isVisible() ? l->text() : QString();
}

// Gives an empty array when the file cannot be opened, the same as for an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets its own temporary folder for the store and language files, and a
// RecordingMessages that collects the messages the service shows, read back through shown and
// texts().
class RightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The service is pointed at the temporary folder, where storeFile() expects the store;
        // that folder holds no Eng.Irf, so the texts are the built-in English ones.
        ASSERT_EQ(ds_InitFileCallback(), 1);
        ds_SetAppName(QStringLiteral("Kdl"));
        ds_SetPath(1, 1, 1, QString(), QString(), m_dir.path());
        ds_SetLanguage(QStringLiteral("Eng.Irf"));
    }

    void TearDown() override
    {
        // Raising the generation first makes any still-pending whenShown timer a no-op, and
        // processEvents then lets those timers run out before the next test starts.
        ++g_generation;
        ds_CloseTables();
        QCoreApplication::processEvents();
    }

    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    // The store in the folder the set-up names.
    QString storeFile() const { return path(QLatin1String(kStoreFile)); }

    // A second connection to the service's store, for arranging and checking.
    RightsStore &store()
    {
        // Opened on first use and then kept open; tests that need the file on disk complete, or
        // its mode changed, close it first.
        if (!m_store.isOpen()) {
            EXPECT_TRUE(m_store.open(storeFile())) << m_store.lastError().toStdString();
        }
        return m_store;
    }

    // The id stays 0 when the store refuses the user, and the refusal is recorded as a failure.
    qint64 addUser(const QString &name, const QString &password, bool admin)
    {
        qint64 id = 0;
        EXPECT_EQ(store().addUser(name, Secret(password), admin, &id), StoreResult::Ok) << name.toStdString();
        return id;
    }

    // Logs in through the dialog with the given name and password.
    qint32 login(const QString &name, const QString &password)
    {
        // The action must be scheduled before ds_LoginText, because that call does not return
        // until its dialog has closed.
        whenShown(QStringLiteral("rightsLoginDialog"), [=](QDialog *d) { submit(d, name, password); });
        return ds_LoginText(5, kCaption, QString(), QString());
    }

    // The administrator goes into the store directly, so the first-administrator form is never
    // shown, and the number returned is the login, greater than zero on success.
    qint32 setUpAdmin()
    {
        addUser(QStringLiteral("Admin"), kAdminPassword, true);
        return login(QStringLiteral("Admin"), kAdminPassword);
    }

    // Members are destroyed in reverse order, so m_store closes its file before the temporary
    // folder holding it is removed.
    QTemporaryDir m_dir;
    RecordingMessages m_messages;
    RightsStore m_store;
};

// --- First administrator ------------------------------------------------------------------

TEST_F(RightsTest, EmptyStoreAsksForTheFirstAdministratorUntilTheEntriesHold)
{
    // One dialog takes every entry: each refused submit leaves it open with a message, and the
    // last, with spaces around the name, is accepted.
    QStringList seen;
    QString title;
    bool confirmShown = false;
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        title = d->windowTitle();
        confirmShown = child<QLineEdit>(d, "confirmEdit")->isVisible();
        seen << labelText(d, "noteLabel");
        submit(d, QString(), kAdminPassword, kAdminPassword);
        seen << labelText(d, "messageLabel");
        submit(d, QStringLiteral("Chief"), kAdminPassword, kAdminPassword + QLatin1Char('x'));
        seen << labelText(d, "messageLabel");
        submit(d, QStringLiteral("Chief"), QStringLiteral("short"), QStringLiteral("short"));
        seen << labelText(d, "messageLabel");
        EXPECT_TRUE(d->isVisible());
        submit(d, QStringLiteral("  Chief "), kAdminPassword, kAdminPassword);
    });
    // With the store empty, this login is the first-administrator form, its confirmation field
    // visible.
    const qint32 login = ds_LoginText(5, kCaption, QString(), QString());

    EXPECT_EQ(title, kCaption);
    EXPECT_TRUE(confirmShown);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("There are no users yet."))) << seen[0].toStdString();
    EXPECT_EQ(seen[1], QStringLiteral("Enter a user name."));
    EXPECT_EQ(seen[2], QStringLiteral("The two passwords differ."));
    EXPECT_EQ(seen[3], QStringLiteral("A password needs at least 8 characters."));

    // The stored name is "Chief", so the spaces typed around it were dropped.
    ASSERT_GT(login, 0);
    const auto users = store().users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name, QStringLiteral("Chief"));
    EXPECT_TRUE(users[0].admin);
    // The new administrator's first answer for the area is "1" with a minimum length of 1.
    EXPECT_EQ(ds_UserAllowed(login, QStringLiteral("Main"), QString(), 0, 0, 1), QStringLiteral("1"));
}

TEST_F(RightsTest, CancellingTheFirstAdministratorLeavesTheStoreEmpty)
{
    // A name typed but never submitted leaves no user behind.
    whenShown(QStringLiteral("rightsLoginDialog"), [](QDialog *d) {
        type(d, "userEdit", QStringLiteral("Chief"));
        click(d, "cancelButton");
    });
    EXPECT_EQ(ds_LoginText(5, kCaption, QString(), QString()), 0);
    EXPECT_EQ(store().userCount(), 0);
}

TEST_F(RightsTest, OnlyTheFirstAdministratorIsMadeWithoutLogin)
{
    // The second call is refused because a user now exists, so the count stays at one.
    EXPECT_EQ(store().createFirstAdmin(QStringLiteral("One"), Secret(kAdminPassword)), StoreResult::Ok);
    EXPECT_EQ(store().createFirstAdmin(QStringLiteral("Two"), Secret(kAdminPassword)), StoreResult::UsersExist);
    EXPECT_EQ(store().userCount(), 1);

    // A store with a user never offers the set-up form.
    bool confirmShown = true;
    // confirmShown starts true, so the check passes only if the dialog was shown and its
    // confirmation field was hidden.
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        confirmShown = child<QLineEdit>(d, "confirmEdit")->isVisible();
        click(d, "cancelButton");
    });
    EXPECT_EQ(ds_LoginText(5, kCaption), 0);
    EXPECT_FALSE(confirmShown);
}

// --- Login ---------------------------------------------------------------------------------

TEST_F(RightsTest, LoginAcceptsOnlyAnEnabledUserWithTheRightPassword)
{
    addUser(QStringLiteral("Admin"), kAdminPassword, true);
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    const qint64 gone = addUser(QStringLiteral("Gone"), kUserPassword, false);
    // Gone has the right password but is disabled, so its case must fail like an unknown name.
    ASSERT_EQ(store().setDisabled(gone, true), StoreResult::Ok);

    struct Case {
        const char *name;
        QString password;
        bool ok;
    };
    // User names match without regard to case and to surrounding spaces; passwords must match
    // exactly, so a change of case or one trailing space fails.
    const Case cases[] = {
        {"Anna", kUserPassword, true},
        {"aNNA", kUserPassword, true},
        {"  Anna  ", kUserPassword, true},
        {"Anna", kUserPassword.toUpper(), false},
        {"Anna", kUserPassword + QLatin1Char(' '), false},
        {"Anna", kAdminPassword, false},
        {"Nobody", kUserPassword, false},
        {"Gone", kUserPassword, false},
    };
    for (const Case &c : cases) {
        QString message;
        // Each case opens a fresh dialog, so every refusal is the first of that dialog and reports
        // two tries left; the password field is cleared after a refusal, then the dialog is
        // cancelled.
        whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
            submit(d, QLatin1String(c.name), c.password);
            if (d->isVisible()) {
                message = labelText(d, "messageLabel");
                EXPECT_TRUE(child<QLineEdit>(d, "passwordEdit")->text().isEmpty());
                click(d, "cancelButton");
            }
        });
        const qint32 login = ds_LoginText(5, kCaption);
        EXPECT_EQ(login > 0, c.ok) << c.name << " / " << c.password.toStdString();
        if (!c.ok) {
            EXPECT_EQ(message, QStringLiteral("Unknown user name or wrong password.\n2 tries left.")) << c.name;
        }
        // Failed cases hand a login of 0 to ds_Logout, which the last test shows returning 0.
        ds_Logout(login);
    }
    // No recorded message may hold either password.
    for (const QString &text : m_messages.texts())
        EXPECT_FALSE(text.contains(kUserPassword) || text.contains(kAdminPassword));
}

TEST_F(RightsTest, ThirdFailedTryEndsTheLogin)
{
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    bool openAfterTwo = false;
    // The first two wrong passwords keep the dialog open with a message in its label; the third
    // closes it, and only then is a message shown through the recording, one in all.
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        submit(d, QStringLiteral("Anna"), QStringLiteral("wrong-one"));
        submit(d, QStringLiteral("Anna"), QStringLiteral("wrong-two"));
        openAfterTwo = d->isVisible();
        submit(d, QStringLiteral("Anna"), QStringLiteral("wrong-three"));
    });
    EXPECT_EQ(ds_LoginText(5, kCaption), 0);
    EXPECT_TRUE(openAfterTwo);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, QStringLiteral("Too many failed tries. The login has ended."));

    // The limit belongs to one dialog: the next one starts afresh, and a right password on its
    // last try still logs in.
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        submit(d, QStringLiteral("Anna"), QStringLiteral("wrong-one"));
        submit(d, QStringLiteral("Anna"), QStringLiteral("wrong-two"));
        submit(d, QStringLiteral("Anna"), kUserPassword);
    });
    EXPECT_GT(ds_LoginText(5, kCaption), 0);
}

TEST_F(RightsTest, CancelReturnsNoLogin)
{
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    // Cancelling with right entries typed still gives no login and shows no message.
    whenShown(QStringLiteral("rightsLoginDialog"), [](QDialog *d) {
        type(d, "userEdit", QStringLiteral("Anna"));
        type(d, "passwordEdit", kUserPassword);
        click(d, "cancelButton");
    });
    EXPECT_EQ(ds_LoginText(5, kCaption), 0);
    EXPECT_TRUE(m_messages.shown.empty());
}

TEST_F(RightsTest, PasswordFieldsAreMasked)
{
    QList<QLineEdit::EchoMode> modes;
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        // The store is empty here, so the first-administrator form shows both fields, and each
        // must use Password echo mode.
        modes << child<QLineEdit>(d, "passwordEdit")->echoMode() << child<QLineEdit>(d, "confirmEdit")->echoMode();
        click(d, "cancelButton");
    });
    ds_LoginText(5, kCaption);
    EXPECT_EQ(modes, (QList<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Password}));
}

TEST_F(RightsTest, LoginNumbersAreNeverHandedOutTwice)
{
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    // A login number given up by ds_Logout is not handed out again at the next login.
    const qint32 first = login(QStringLiteral("Anna"), kUserPassword);
    ASSERT_GT(first, 0);
    EXPECT_EQ(ds_Logout(first), 1);
    const qint32 second = login(QStringLiteral("Anna"), kUserPassword);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
}

// --- Rights answers ------------------------------------------------------------------------

TEST_F(RightsTest, UserAllowedAnswersPerRight)
{
    const qint32 admin = setUpAdmin();
    const qint64 annaId = addUser(QStringLiteral("Anna"), kUserPassword, false);
    const qint32 anna = login(QStringLiteral("Anna"), kUserPassword);
    ASSERT_GT(admin, 0);
    ASSERT_GT(anna, 0);
    const QString main = QStringLiteral("Main");

    // Before the program has named any rights, the area has just "Access".
    EXPECT_EQ(ds_UserAllowed(anna, main), QStringLiteral("0"));
    EXPECT_EQ(ds_UserAllowed(admin, main), QStringLiteral("1"));

    // The order of this list is the order of the answer's characters whenever no rights are named
    // in the call.
    ASSERT_TRUE(store().defineRights(QStringLiteral("Kdl"), main, {QStringLiteral("Access"), QStringLiteral("Edit")}));
    ASSERT_EQ(store().setGranted(annaId, QStringLiteral("Kdl"), main, QStringLiteral("Access"), true), StoreResult::Ok);

    struct Case {
        qint32 login;
        const char *area;
        const char *rights;
        int minLength;
        const char *answer;
    };
    // Traced: Anna holds Access and not Edit, so "" gives "10"; "Edit|access" answers in the order
    // asked, "01"; the empty entry in "Access||Edit" answers "0", giving "100"; a minimum length
    // of 5 pads "10" with zeros to "10000"; the administrator gets 1 even for "Anything"; unknown
    // logins and login 0 get zeros only, padded to the minimum length.
    const Case cases[] = {
        {anna, "Main", "", 1, "10"},
        {anna, "MAIN", "", 1, "10"},           // areas compare without case
        {anna, "Main", "Edit|access", 1, "01"}, // so do right names
        {anna, "Main", "Access||Edit", 1, "100"},
        {anna, "Main", "", 5, "10000"},
        {anna, "Other", "", 1, "0"},
        {admin, "Main", "", 1, "11"},
        {admin, "Main", "Edit|Anything", 1, "11"},
        {4711, "Main", "", 1, "0"}, // unknown login
        {0, "Main", "", 3, "000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ds_UserAllowed(c.login, QLatin1String(c.area), QLatin1String(c.rights), 0, 0, c.minLength),
                  QLatin1String(c.answer))
            << c.login << " " << c.area << " " << c.rights;

    // Areas belong to the application name in force.
    ds_SetAppName(QStringLiteral("Other"));
    EXPECT_EQ(ds_UserAllowed(anna, main), QStringLiteral("0"));
    ds_SetAppName(QStringLiteral("Kdl"));

    // The answer never passes 252 characters.
    EXPECT_EQ(ds_UserAllowed(admin, main, QStringList(300, QStringLiteral("R")).join(QLatin1Char('|')), 0, 0, 1000),
              QString(kRightsTextLength, QLatin1Char('1')));
    EXPECT_EQ(ds_UserAllowed(anna, main, QString(), 0, 0, 1000),
              QStringLiteral("10").leftJustified(kRightsTextLength, QLatin1Char('0')));
    // With the fourth argument 0, refusals show no message; the next test passes 1 and one is
    // shown.
    EXPECT_TRUE(m_messages.shown.empty());
}

// The answer follows the store as it is now, not as it was at login: disabling Anna through the
// second connection refuses her at once, and enabling her again allows her.
TEST_F(RightsTest, UserAllowedFollowsTheStoreAfterLogin)
{
    setUpAdmin();
    const qint64 annaId = addUser(QStringLiteral("Anna"), kUserPassword, false);
    ASSERT_TRUE(store().defineRights(QStringLiteral("Kdl"), QStringLiteral("Main"), {QStringLiteral("Access")}));
    ASSERT_EQ(store().setGranted(annaId, QStringLiteral("Kdl"), QStringLiteral("Main"), QStringLiteral("Access"), true),
              StoreResult::Ok);
    const qint32 anna = login(QStringLiteral("Anna"), kUserPassword);
    ASSERT_EQ(ds_UserAllowed(anna, QStringLiteral("Main")), QStringLiteral("1"));

    ASSERT_EQ(store().setDisabled(annaId, true), StoreResult::Ok);
    EXPECT_EQ(ds_UserAllowed(anna, QStringLiteral("Main")), QStringLiteral("0"));
    ASSERT_EQ(store().setDisabled(annaId, false), StoreResult::Ok);
    EXPECT_EQ(ds_UserAllowed(anna, QStringLiteral("Main")), QStringLiteral("1"));

    EXPECT_EQ(ds_Logout(anna), 1);
    // After logout the same login number gets "0".
    EXPECT_EQ(ds_UserAllowed(anna, QStringLiteral("Main")), QStringLiteral("0"));
}

TEST_F(RightsTest, RefusalShowsTheAccessRestrictedMessage)
{
    setUpAdmin();
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    const qint32 anna = login(QStringLiteral("Anna"), kUserPassword);

    // With the fourth argument 1, the refusal shows the access-restricted message under the
    // caption "User Rights".
    EXPECT_EQ(ds_UserAllowed(anna, QStringLiteral("Main"), QString(), 1, 0, 1), QStringLiteral("0"));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, QStringLiteral("You do not have access to this part of the program."));
    EXPECT_EQ(m_messages.shown[0].caption, QStringLiteral("User Rights"));

    // Showing the message by its key gives the same text as the refusal did.
    ds_ShowMessage(QLatin1String(kAccessRestricted));
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].text, m_messages.shown[0].text);
}

TEST_F(RightsTest, ShorterRightListsKeepTheGrantsOfRightsLeftOut)
{
    const qint64 anna = addUser(QStringLiteral("Anna"), kUserPassword, false);
    const QString app = QStringLiteral("Kdl"), area = QStringLiteral("Main");
    ASSERT_TRUE(store().defineRights(app, area, {QStringLiteral("Access"), QStringLiteral("Edit")}));
    ASSERT_EQ(store().setGranted(anna, app, area, QStringLiteral("Edit"), true), StoreResult::Ok);

    // Dropping Edit from the list removes its name but not Anna's grant of it.
    ASSERT_TRUE(store().defineRights(app, area, {QStringLiteral("Access")}));
    EXPECT_EQ(store().rightNames(app, area), QStringList{QStringLiteral("Access")});

    // Redefining brings the right back as "edit"; names compare without case, so the later "EDIT"
    // is dropped, and Anna's old grant is reported under the new spelling.
    ASSERT_TRUE(store().defineRights(
        app, area, {QStringLiteral("Report"), QStringLiteral("edit"), QStringLiteral("Access"), QStringLiteral("EDIT")}));
    EXPECT_EQ(store().rightNames(app, area),
              (QStringList{QStringLiteral("Report"), QStringLiteral("edit"), QStringLiteral("Access")}));
    EXPECT_EQ(store().grantedRights(anna, app, area), QSet<QString>{QStringLiteral("edit")});
}

// --- Rights editor -------------------------------------------------------------------------

TEST_F(RightsTest, EditorIsRefusedToAnyoneButAnAdministrator)
{
    setUpAdmin();
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    const qint32 anna = login(QStringLiteral("Anna"), kUserPassword);
    ASSERT_GT(anna, 0);

    // An ordinary user, an unknown login and login 0 are each refused without the editor opening,
    // with the administrator-only message and a return of 0.
    for (qint32 login : {anna, qint32(4711), qint32(0)}) {
        // The list is cleared each round so that each refusal must show exactly one message.
        m_messages.shown.clear();
        failIfShown(QStringLiteral("rightsEditorDialog"));
        EXPECT_EQ(ds_SetAccess(login, QStringLiteral("Main"), QStringLiteral("Access")), 0) << login;
        ASSERT_EQ(m_messages.shown.size(), 1u);
        EXPECT_EQ(m_messages.shown[0].text, QStringLiteral("Only an administrator may change the access rights."));
    }
    // A refused call defines no rights in the store.
    EXPECT_TRUE(store().rightNames(QStringLiteral("Kdl"), QStringLiteral("Main")).isEmpty());
}

TEST_F(RightsTest, EditorGrantsRightsAndKeepsUsers)
{
    const qint32 admin = setUpAdmin();
    const qint64 annaId = addUser(QStringLiteral("Anna"), kUserPassword, false);
    const qint64 bobId = addUser(QStringLiteral("Bob"), kUserPassword, false);
    // "Access|Reports" followed by eight empty entries and padded with spaces to 256 characters;
    // only the two named rights become columns, the headers test shows.
    const QString list = (QStringLiteral("Access|Reports") + QString(8, QLatin1Char('|'))).leftJustified(256);

    QStringList headers;
    whenShown(QStringLiteral("rightsEditorDialog"), [&](QDialog *d) {
        auto *grid = child<QTableWidget>(d, "rightsGrid");
        for (int c = 0; c < grid->columnCount(); ++c)
            headers << grid->horizontalHeaderItem(c)->text();
        // Gives -1 for a name no row holds, which the removal check below relies on.
        auto rowOf = [&](const QString &name) {
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 0)->text() == name)
                    return r;
            return -1;
        };
        // Anna gets "Access"; Bob is disabled.
        grid->item(rowOf(QStringLiteral("Anna")), 3)->setCheckState(Qt::Checked);
        grid->item(rowOf(QStringLiteral("Bob")), 2)->setCheckState(Qt::Checked);
        // A new user, then one whose name differs only in case.
        type(d, "newUserEdit", QStringLiteral("Carel"));
        type(d, "newPasswordEdit", kUserPassword);
        type(d, "newConfirmEdit", kUserPassword);
        click(d, "addUserButton");
        // The second name differs only in case and is refused with the name-taken message; the
        // password field is cleared after an add.
        type(d, "newUserEdit", QStringLiteral("CAREL"));
        type(d, "newPasswordEdit", kUserPassword);
        type(d, "newConfirmEdit", kUserPassword);
        click(d, "addUserButton");
        EXPECT_TRUE(child<QLineEdit>(d, "newPasswordEdit")->text().isEmpty());
        // Carel is made an administrator: his rights show granted and locked.
        const int carel = rowOf(QStringLiteral("Carel"));
        ASSERT_GE(carel, 0);
        // Column 4 is Reports: once Carel is an administrator it shows checked and can no longer
        // be changed.
        grid->item(carel, 1)->setCheckState(Qt::Checked);
        EXPECT_EQ(grid->item(carel, 4)->checkState(), Qt::Checked);
        EXPECT_FALSE(grid->item(carel, 4)->flags() & Qt::ItemIsEnabled);
        // Bob is removed after a yes; a new password for Anna.
        grid->selectRow(rowOf(QStringLiteral("Bob")));
        // The answer is set before the click, so the removal question is met with a yes.
        m_messages.answer(BUTTON_YES);
        click(d, "removeUserButton");
        EXPECT_EQ(rowOf(QStringLiteral("Bob")), -1);
        // The new password goes to the user in the selected row.
        grid->selectRow(rowOf(QStringLiteral("Anna")));
        type(d, "newPasswordEdit", QStringLiteral("Fresh-Pass-2024"));
        type(d, "newConfirmEdit", QStringLiteral("Fresh-Pass-2024"));
        click(d, "setPasswordButton");
        click(d, "closeButton");
    });
    EXPECT_EQ(ds_SetAccess(admin, QStringLiteral("Main"), list), 1);

    EXPECT_EQ(headers, (QStringList{QStringLiteral("User"), QStringLiteral("Administrator"), QStringLiteral("Disabled"),
                                    QStringLiteral("Access"), QStringLiteral("Reports")}));
    // The messages come in the order the steps ran: the duplicate name, the removal question, then
    // the password change.
    EXPECT_EQ(m_messages.texts(), (QStringList{QStringLiteral("A user with that name already exists."),
                                               QStringLiteral("Remove the user Bob?"),
                                               QStringLiteral("The password of Anna has been changed.")}));
    // The grant made through the editor reads back as "access".
    EXPECT_EQ(store().grantedRights(annaId, QStringLiteral("Kdl"), QStringLiteral("Main")),
              QSet<QString>{QStringLiteral("access")});
    // Bob is gone from the store, and Carel was kept as an administrator.
    EXPECT_FALSE(store().user(bobId));
    QStringList names;
    for (const UserInfo &u : store().users())
        names << u.name + (u.admin ? QStringLiteral("*") : QString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Admin*"), QStringLiteral("Anna"), QStringLiteral("Carel*")}));

    // Anna's old password fails after the change; the new one works, also at a login where her
    // name is typed in lower case.
    EXPECT_FALSE(store().verifyLogin(QStringLiteral("Anna"), Secret(kUserPassword)));
    EXPECT_TRUE(store().verifyLogin(QStringLiteral("Anna"), Secret(QStringLiteral("Fresh-Pass-2024"))));
    const qint32 anna = login(QStringLiteral("anna"), QStringLiteral("Fresh-Pass-2024"));
    // "10": Access is granted, Reports is not, in the order the editor's list named them.
    EXPECT_EQ(ds_UserAllowed(anna, QStringLiteral("Main")), QStringLiteral("10"));
}

// A user of the longest name leaves every column in sight: each header section lies whole in
// the list's viewport, the flag and right headings at their full width.
TEST_F(RightsTest, EditorShowsEveryColumnBesideTheLongestName)
{
    const qint32 admin = setUpAdmin();
    addUser(QString(kMaxUserNameLength, QLatin1Char('W')), kUserPassword, false);
    QStringList outside;
    // A column is out of sight when it starts left of the viewport or ends past its right edge; a
    // column other than the name column also counts when narrower than its header's size hint,
    // while the name column may be narrowed.
    auto check = [&outside](QTableWidget *grid, const char *when) {
        QHeaderView *header = grid->horizontalHeader();
        const int room = grid->viewport()->width();
        for (int c = 0; c < grid->columnCount(); ++c) {
            const int left = header->sectionViewportPosition(c);
            const int right = left + header->sectionSize(c);
            const bool cut = c > 0 && header->sectionSize(c) < header->sectionSizeHint(c);
            if (left < 0 || right > room || cut)
                outside << QStringLiteral("%1: %2 at %3-%4 of %5").arg(QLatin1String(when), grid->horizontalHeaderItem(c)->text())
                               .arg(left).arg(right).arg(room);
        }
    };
    QString tip;
    whenShown(QStringLiteral("rightsEditorDialog"), [&](QDialog *d) {
        auto *grid = child<QTableWidget>(d, "rightsGrid");
        // Events are processed first so the layout has settled before sections are measured.
        QCoreApplication::processEvents();
        check(grid, "opened");
        // The check runs again at the dialog's smallest size.
        d->resize(d->minimumSizeHint());
        QCoreApplication::processEvents();
        check(grid, "smallest");
        // The row with the longest name must carry that whole name as its tooltip.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text().size() == kMaxUserNameLength)
                tip = grid->item(r, 0)->toolTip();
        click(d, "closeButton");
    });
    EXPECT_EQ(ds_SetAccess(admin, QStringLiteral("Main"), QStringLiteral("Access")), 1);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tip, QString(kMaxUserNameLength, QLatin1Char('W'))) << "the whole name in the tip";
}

// A user name longer than a user name holds is refused as it is typed or pasted, with the
// message in the service's language, in the editor and for the first administrator alike.
TEST_F(RightsTest, ANameTooLongIsRefusedWithAMessageNotCut)
{
    // The message names the limit, not the length the refused entry would have made.
    const QString tooLong = QStringLiteral("A user name holds at most 64 characters. What went past that was not taken.");
    // Traced for one edit: the two keys typed past the limit are each refused, and the
    // 300-character paste is refused whole, which makes three messages.
    const QString longest(kMaxUserNameLength, QLatin1Char('n'));
    auto tryNames = [&](QDialog *d, const char *edit) {
        auto *e = child<QLineEdit>(d, edit);
        // Each edit gets focus so the typed keys reach it.
        e->clear();
        e->setFocus();
        QTest::keyClicks(e, longest + QStringLiteral("xy")); // typed: the two keys past the end are refused
        EXPECT_EQ(e->text(), longest);
        e->clear();
        e->insert(QString(300, QLatin1Char('p'))); // pasted whole: refused whole
        EXPECT_EQ(e->text(), QString());
        e->insert(QStringLiteral("Sam"));
        EXPECT_EQ(e->text(), QStringLiteral("Sam"));
    };
    const QStringList expected{tooLong, tooLong, tooLong};

    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        tryNames(d, "userEdit");
        d->reject();
    });
    // The store is empty here, so this is the first-administrator form, rejected without any user
    // made.
    EXPECT_EQ(ds_LoginText(5, kCaption, QString(), QString()), 0);
    EXPECT_EQ(m_messages.texts(), expected);

    // The administrator is added only after the first form, and the messages from the login are
    // cleared before the editor is tried.
    const qint32 admin = setUpAdmin();
    m_messages.shown.clear();
    whenShown(QStringLiteral("rightsEditorDialog"), [&](QDialog *d) {
        tryNames(d, "newUserEdit");
        click(d, "closeButton");
    });
    EXPECT_EQ(ds_SetAccess(admin, QStringLiteral("Main"), QStringLiteral("Access")), 1);
    EXPECT_EQ(m_messages.texts(), expected);
    EXPECT_EQ(m_messages.shown.at(0).caption, QStringLiteral("User Rights"));

    // The shipped Afrikaans file's text for this key takes the limit through its %1.
    RightsTexts afrikaans;
    ASSERT_TRUE(afrikaans.load(QDir(QStringLiteral(VSK_RIGHTS_SOURCE_DIR)).filePath(QStringLiteral("Afrik.Irf"))));
    EXPECT_EQ(afrikaans.text(QStringLiteral("NameTooLong")).arg(64),
              QStringLiteral("'n Gebruikersnaam het hoogstens 64 karakters. Wat verder gegaan het, is nie aanvaar nie."));
}

TEST_F(RightsTest, EditorKeepsTheLastAdministrator)
{
    const qint32 admin = setUpAdmin();
    const qint64 adminId = store().users().at(0).id;
    bool stillChecked = false, stillUnchecked = false;
    whenShown(QStringLiteral("rightsEditorDialog"), [&](QDialog *d) {
        auto *grid = child<QTableWidget>(d, "rightsGrid");
        ASSERT_EQ(grid->rowCount(), 1);
        // Unchecking the only administrator's flag, or checking its disabled flag, is turned back
        // at once, and each attempt shows the last-administrator message.
        grid->item(0, 1)->setCheckState(Qt::Unchecked);
        stillChecked = grid->item(0, 1)->checkState() == Qt::Checked;
        grid->item(0, 2)->setCheckState(Qt::Checked);
        stillUnchecked = grid->item(0, 2)->checkState() == Qt::Unchecked;
        grid->selectRow(0);
        // Even after a yes to the removal question, the row stays, and a third last-administrator
        // message follows.
        m_messages.answer(BUTTON_YES);
        click(d, "removeUserButton");
        EXPECT_EQ(grid->rowCount(), 1);
        click(d, "closeButton");
    });
    EXPECT_EQ(ds_SetAccess(admin, QStringLiteral("Main"), QStringLiteral("Access")), 1);

    EXPECT_TRUE(stillChecked);
    EXPECT_TRUE(stillUnchecked);
    const QString lastAdmin =
        QStringLiteral("The last administrator cannot be removed, disabled or made an ordinary user.");
    EXPECT_EQ(m_messages.texts(),
              (QStringList{lastAdmin, lastAdmin, QStringLiteral("Remove the user Admin?"), lastAdmin}));
    // Nothing of the attempts reached the store: the user is still an administrator and enabled.
    const auto user = store().user(adminId);
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->admin);
    EXPECT_FALSE(user->disabled);
}

TEST_F(RightsTest, StoreKeepsOneActiveAdministrator)
{
    enum Change { Remove, Disable, Demote };
    struct Case {
        Change change;
        bool secondAdmin;
        bool secondDisabled;
        StoreResult result;
    };
    // A change to the first administrator is allowed only when the second user is an enabled
    // administrator; a disabled second administrator does not count.
    const Case cases[] = {
        {Remove, false, false, StoreResult::LastAdmin},  {Disable, false, false, StoreResult::LastAdmin},
        {Demote, false, false, StoreResult::LastAdmin},  {Remove, true, true, StoreResult::LastAdmin},
        {Disable, true, true, StoreResult::LastAdmin},   {Demote, true, true, StoreResult::LastAdmin},
        {Remove, true, false, StoreResult::Ok},          {Disable, true, false, StoreResult::Ok},
        {Demote, true, false, StoreResult::Ok},
    };
    int n = 0;
    for (const Case &c : cases) {
        RightsStore s;
        // Each case opens its own file, so no case sees another's users.
        ASSERT_TRUE(s.open(path(QStringLiteral("case%1.db").arg(n++))));
        qint64 first = 0, second = 0;
        ASSERT_EQ(s.addUser(QStringLiteral("First"), Secret(kAdminPassword), true, &first), StoreResult::Ok);
        ASSERT_EQ(s.addUser(QStringLiteral("Second"), Secret(kAdminPassword), c.secondAdmin, &second), StoreResult::Ok);
        if (c.secondDisabled) {
            ASSERT_EQ(s.setDisabled(second, true), StoreResult::Ok);
        }
        const StoreResult r = c.change == Remove ? s.removeUser(first)
            : c.change == Disable                ? s.setDisabled(first, true)
                                                 : s.setAdmin(first, false);
        EXPECT_EQ(r, c.result) << int(c.change) << c.secondAdmin << c.secondDisabled;
    }
    // A disabled administrator is no active one: removing it is fine.
    RightsStore s;
    ASSERT_TRUE(s.open(path(QStringLiteral("disabled.db"))));
    qint64 first = 0, second = 0;
    ASSERT_EQ(s.addUser(QStringLiteral("First"), Secret(kAdminPassword), true, &first), StoreResult::Ok);
    ASSERT_EQ(s.addUser(QStringLiteral("Second"), Secret(kAdminPassword), true, &second), StoreResult::Ok);
    ASSERT_EQ(s.setDisabled(second, true), StoreResult::Ok);
    EXPECT_EQ(s.removeUser(second), StoreResult::Ok);
    EXPECT_EQ(s.removeUser(second), StoreResult::NotFound);
}

TEST_F(RightsTest, UserNamesAreUniqueWithoutRegardToCase)
{
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    addUser(QStringLiteral("Émile"), kUserPassword, false);
    struct Case {
        QString name;
        StoreResult result;
    };
    // Names are trimmed and compared without case, also for accented letters, and a decomposed
    // accent matches the composed one; a blank name is empty, while a tab or 65 characters make it
    // invalid.
    const Case cases[] = {
        {QStringLiteral("anna"), StoreResult::NameTaken},
        {QStringLiteral("  ANNA "), StoreResult::NameTaken},
        {QStringLiteral("émile"), StoreResult::NameTaken},
        {QStringLiteral("E\u0301MILE"), StoreResult::NameTaken}, // decomposed accent
        {QStringLiteral("Annabel"), StoreResult::Ok},
        {QStringLiteral("   "), StoreResult::NameEmpty},
        {QStringLiteral("Tab\there"), StoreResult::NameInvalid},
        {QString(65, QLatin1Char('x')), StoreResult::NameInvalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(store().addUser(c.name, Secret(kUserPassword), false), c.result) << c.name.toStdString();
    // Seven characters is one short of the password rule.
    EXPECT_EQ(store().addUser(QStringLiteral("Short"), Secret(QStringLiteral("1234567")), false),
              StoreResult::PasswordTooShort);
    // Of the cases only Annabel was added, so the count is three.
    EXPECT_EQ(store().userCount(), 3);
}

// --- The store file ------------------------------------------------------------------------

TEST_F(RightsTest, StoreFileIsPrivateAndHoldsNoPassword)
{
    // The first administrator is made through the dialog, then Anna is added and her password
    // changed.
    whenShown(QStringLiteral("rightsLoginDialog"),
              [](QDialog *d) { submit(d, QStringLiteral("Chief"), kAdminPassword, kAdminPassword); });
    ASSERT_GT(ds_LoginText(5, kCaption), 0);
    const qint64 anna = addUser(QStringLiteral("Anna"), kUserPassword, false);
    ASSERT_EQ(store().setPassword(anna, Secret(QStringLiteral("Second-Secret-99"))), StoreResult::Ok);
    // Both connections close so the file is complete on disk before it is read.
    ds_CloseTables();
    m_store.close();

    const QString file = storeFile();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the owner may read or write the store.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QByteArray bytes = fileBytes(file);
    ASSERT_FALSE(bytes.isEmpty());
    // No password's UTF-8 bytes appear in the file, while argon2id hashes do: two of them, one for
    // Chief and one for Anna's current password.
    for (const QString &secret : {kAdminPassword, kUserPassword, QStringLiteral("Second-Secret-99")})
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
    EXPECT_TRUE(bytes.contains("$argon2id$"));
    // The old hash of Anna's first password is overwritten, not left in a free page.
    EXPECT_EQ(bytes.count("$argon2id$"), 2);
}

TEST_F(RightsTest, WiderPermissionsOfAnExistingStoreAreNarrowed)
{
    addUser(QStringLiteral("Anna"), kUserPassword, false);
    m_store.close();
    const QByteArray file = QFile::encodeName(storeFile());
    // The mode is widened while no connection is open; the next login's opening of the store
    // narrows it back to 0600.
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    ASSERT_GT(login(QStringLiteral("Anna"), kUserPassword), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RightsTest, AFileThatIsNotAStoreIsRefusedAndLeftAlone)
{
    const QString file = storeFile();
    const QByteArray foreign("This is somebody's notes, not a database.\n");
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    // Two kinds of file that are no store: plain text, and a database holding an unrelated users
    // table.
    const Case cases[] = {
        {"text", [&] { writeFile(file, foreign); }},
        {"other database",
         [&] {
             QFile::remove(file);
             sqlite3 *db = nullptr;
             // A failed ASSERT here returns from this lambda only.
             ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
             sqlite3_exec(db, "CREATE TABLE users(name TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case &c : cases) {
        // Closing first makes the service open the path afresh for each case.
        ds_CloseTables();
        c.make();
        const QByteArray before = fileBytes(file);
        m_messages.shown.clear();
        // The login dialog must not show for such a file, and the file's bytes must be unchanged
        // afterwards.
        failIfShown(QStringLiteral("rightsLoginDialog"));
        EXPECT_EQ(ds_LoginText(5, kCaption), 0) << c.what;
        ASSERT_EQ(m_messages.shown.size(), 1u) << c.what;
        EXPECT_TRUE(m_messages.shown[0].text.startsWith(QStringLiteral("The user rights store cannot be used.")))
            << m_messages.shown[0].text.toStdString();
        EXPECT_EQ(fileBytes(file), before) << c.what;
    }
}

TEST_F(RightsTest, HashesMadeUnderLowerLimitsAreRenewedAtLogin)
{
    const qint64 id = addUser(QStringLiteral("Anna"), kUserPassword, false);
    // Reads the stored hash through a separate read-only connection; empty when no row has the id.
    auto hashOf = [&] {
        vsk::Database db;
        db.open(storeFile(), vsk::Database::Mode::ReadOnly);
        vsk::Statement st(db, "SELECT hash FROM users WHERE id = ?");
        st.bind(1, id);
        return st.step() == vsk::StepResult::Row ? st.bytes(0) : QByteArray();
    };
    const QByteArray before = hashOf();
    // The user was hashed under the minimum limits main sets, and these are the limits in force,
    // so no rehash is needed yet.
    ASSERT_TRUE(needsRehash(before) == false);

    // With the lower limits turned off, the stored hash now needs a rehash, and a right login
    // replaces it.
    setMinimumHashLimitsForTesting(false);
    const bool loggedIn = store().verifyLogin(QStringLiteral("Anna"), Secret(kUserPassword)).has_value();
    const QByteArray after = hashOf();
    const bool afterIsCurrent = !needsRehash(after);
    // The minimum limits are restored before the checks so later tests hash under them again.
    setMinimumHashLimitsForTesting(true);

    EXPECT_TRUE(loggedIn);
    EXPECT_NE(after, before);
    EXPECT_TRUE(afterIsCurrent);
    EXPECT_TRUE(store().verifyLogin(QStringLiteral("Anna"), Secret(kUserPassword)));
}

// --- Settings and messages -----------------------------------------------------------------

TEST_F(RightsTest, MessagesFollowTheLanguageFile)
{
    // A comment line and a key written with spaces around its value; the button's text comes out
    // trimmed, "Kanselleer".
    writeFile(path(QStringLiteral("Afrik.Irf")),
              "# toets\nCaption=Gebruikersregte\nAccessRestricted=U het nie toegang nie.\n"
              "Cancel = Kanselleer \n");

    // The first message uses both the file's text and its caption.
    EXPECT_EQ(ds_SetLanguage(QStringLiteral("Afrik.Irf")), 1);
    ds_ShowMessage(QStringLiteral("AccessRestricted"));
    QString cancelText;
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        cancelText = child<QPushButton>(d, "cancelButton")->text();
        click(d, "cancelButton");
    });
    // The file has no AdminOnly key, so that message comes in English.
    ds_LoginText(5, kCaption);
    // A key the file lacks keeps its English text.
    ds_ShowMessage(QStringLiteral("AdminOnly"));

    // "Eng.Irf" is missing here: built-in English.
    EXPECT_EQ(ds_SetLanguage(QStringLiteral("Eng.Irf")), 0);
    // After the failed change to Eng.Irf, messages and caption are the built-in English ones.
    ds_ShowMessage(QStringLiteral("AccessRestricted"));
    // The file name is found without regard to case.
    EXPECT_EQ(ds_SetLanguage(QStringLiteral("AFRIK.IRF")), 1);

    // The last ds_SetLanguage shows nothing, so three messages in all.
    ASSERT_EQ(m_messages.shown.size(), 3u);
    EXPECT_EQ(m_messages.shown[0].text, QStringLiteral("U het nie toegang nie."));
    EXPECT_EQ(m_messages.shown[0].caption, QStringLiteral("Gebruikersregte"));
    EXPECT_EQ(cancelText, QStringLiteral("Kanselleer"));
    EXPECT_EQ(m_messages.shown[1].text, QStringLiteral("Only an administrator may change the access rights."));
    EXPECT_EQ(m_messages.shown[2].text, QStringLiteral("You do not have access to this part of the program."));
    EXPECT_EQ(m_messages.shown[2].caption, QStringLiteral("User Rights"));
}

// The editor's headings, the right "Access" among them, follow the shipped message files.
TEST_F(RightsTest, TheEditorsColumnsFollowTheLanguage)
{
    const qint32 admin = setUpAdmin();
    const struct {
        const char *file;
        QStringList headings;
    } cases[] = {{"Afrik.Irf", {"Gebruiker", "Administrateur", "Gedeaktiveer", "Toegang"}},
                 {"Eng.Irf", {"User", "Administrator", "Disabled", "Access"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The shipped files are copied into the test's folder, where ds_SetLanguage finds them by
        // name.
        ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(VSK_RIGHTS_SOURCE_DIR)).filePath(QLatin1String(c.file)),
                                path(QLatin1String(c.file))));
        EXPECT_EQ(ds_SetLanguage(QLatin1String(c.file)), 1);
        QStringList headings;
        whenShown(QStringLiteral("rightsEditorDialog"), [&](QDialog *d) {
            auto *grid = child<QTableWidget>(d, "rightsGrid");
            for (int column = 0; column < grid->columnCount(); ++column)
                headings << grid->horizontalHeaderItem(column)->text();
            click(d, "closeButton");
        });
        EXPECT_EQ(ds_SetAccess(admin, QStringLiteral("Main"), QStringLiteral("Access")), 1);
        // Three fixed headings and then the right "Access", in the language chosen.
        EXPECT_EQ(headings, c.headings);
    }
}

TEST_F(RightsTest, SettingsFileChoosesLanguageAndStoreFolder)
{
    // The settings file names the language file, the folder it sits in and the store's folder, all
    // relative.
    const QString settings = path(QLatin1String(kSettingsFile));
    const QString section = QLatin1String(kSettingsSection);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("texts")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("users")));
    writeFile(path(QStringLiteral("texts/Afrik.Irf")), "FirstAdmin=Nog geen gebruikers nie.\n");
    ASSERT_TRUE(writeProfileString(settings, section, QLatin1String(kKeyLanguageFile), QStringLiteral("Afrik.Irf")));
    ASSERT_TRUE(writeProfileString(settings, section, QLatin1String(kKeyLanguagePath), QStringLiteral("texts")));
    ASSERT_TRUE(writeProfileString(settings, section, QLatin1String(kKeyPath), QStringLiteral("users")));

    // Read from the current folder at the time of the call, as at start.
    const QString before = QDir::currentPath();
    // ds_SetPath with no arguments reads the settings file from the current folder, which is
    // restored afterwards.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    ds_SetPath();
    QDir::setCurrent(before);

    QString note;
    whenShown(QStringLiteral("rightsLoginDialog"), [&](QDialog *d) {
        note = labelText(d, "noteLabel");
        click(d, "cancelButton");
    });
    // The note comes from texts/Afrik.Irf, and even though the dialog was cancelled, the store
    // file has been made in users, not in the main folder.
    ds_LoginText(5, kCaption);
    EXPECT_EQ(note, QStringLiteral("Nog geen gebruikers nie."));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("users/Rights.db"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Rights.db"))));

    // "HERE" is the settings file's own folder: the next opening of the store makes it there.
    ASSERT_TRUE(writeProfileString(settings, section, QLatin1String(kKeyPath), QLatin1String(kHere)));
    // The open store is closed so that the next login opens it at the new place.
    ds_CloseTables();
    whenShown(QStringLiteral("rightsLoginDialog"), [](QDialog *d) { click(d, "cancelButton"); });
    ds_LoginText(5, kCaption);
    EXPECT_TRUE(QFile::exists(path(QLatin1String(kStoreFile))));
}

TEST(RightsFiles, ShippedMessageFilesCarryEveryMessage)
{
    // Every key must start a line with "key=" in each shipped file; the English texts equal the
    // built-in ones, and the Afrikaans texts keep the same number of "%1" placeholders.
    for (const char *name : {"Eng.Irf", "Afrik.Irf"}) {
        const QString file = QDir(QStringLiteral(VSK_RIGHTS_SOURCE_DIR)).filePath(QLatin1String(name));
        RightsTexts texts;
        ASSERT_TRUE(texts.load(file)) << name;
        const QString content = QString::fromUtf8(fileBytes(file));
        for (const QString &key : RightsTexts::keys()) {
            EXPECT_TRUE(content.contains(QLatin1Char('\n') + key + QLatin1Char('=')))
                << name << " lacks " << key.toStdString();
            if (QLatin1String(name) == QLatin1String("Eng.Irf"))
                EXPECT_EQ(texts.text(key), RightsTexts::builtIn(key)) << key.toStdString();
            else
                EXPECT_EQ(texts.text(key).count(QLatin1String("%1")),
                          RightsTexts::builtIn(key).count(QLatin1String("%1")))
                    << key.toStdString();
        }
    }
}

// --- Ending --------------------------------------------------------------------------------

TEST_F(RightsTest, LogoutAndCloseAreSafeTwice)
{
    const qint32 admin = setUpAdmin();
    ASSERT_GT(admin, 0);
    // Closing twice returns 1 both times, and a later rights question opens the store again.
    EXPECT_EQ(ds_CloseTables(), 1);
    EXPECT_EQ(ds_CloseTables(), 1);
    // The store opens again when next needed.
    EXPECT_EQ(ds_UserAllowed(admin, QStringLiteral("Main")), QStringLiteral("1"));

    // Logout works once per login: the second call and login 0 return 0, and the ended login is
    // refused.
    EXPECT_EQ(ds_Logout(admin), 1);
    EXPECT_EQ(ds_Logout(admin), 0);
    EXPECT_EQ(ds_Logout(0), 0);
    EXPECT_EQ(ds_UserAllowed(admin, QStringLiteral("Main")), QStringLiteral("0"));
    EXPECT_EQ(ds_CloseTables(), 1);
    EXPECT_EQ(ds_CloseTables(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    // The dialogs need a QApplication; the minimum hash limits are set before any test, the state
    // the rehash test starts from and returns to.
    QApplication app(argc, argv);
    setMinimumHashLimitsForTesting(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

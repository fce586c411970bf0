// The one-time code: the answer tied to its challenge, its duration and the mixing texts, the
// same in ASK and GIVE; ASK's cases (right, wrong, a timed pass standing and expiring, no
// minutes, the back door, Cancel) and its limit on tries; the mixing texts from the setting.

#include "ini/iniclass.h"
#include "messages/messages.h"
#include "tablebrowser/runtime/proonetimepasswordclass.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

PROONETIMEPASSWORDCLASS gate(qint64 *clock)
{
    PROONETIMEPASSWORDCLASS g;
    g.RANDOMMIN = 10000;
    g.RANDOMMAX = 99999;
    g.PRESTRING = QStringLiteral("PRE");
    g.POSTSTRING = QStringLiteral("POST");
    g.clock = [clock] { return *clock; };
    return g;
}

// Runs ASK; `drive` gets its dialog (and decides how it ends). *shown tells whether it opened.
uint8_t ask(PROONETIMEPASSWORDCLASS &g, const std::function<void(OneTimePasswordWindow &)> &drive, bool *shown)
{
    *shown = false;
    // A timer of this call only: an ASK that opens no dialog leaves nothing pending.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *w = qobject_cast<OneTimePasswordWindow *>(QApplication::activeModalWidget());
        if (!w)
            return;
        *shown = true;
        drive(*w);
        if (w->isVisible())
            w->cancelButton()->click();
    });
    timer.start(0);
    return g.ASK(QStringLiteral("Browse Any Table"));
}

void answer(OneTimePasswordWindow &w, qint64 value)
{
    w.passwordField()->setText(QString::number(value));
    w.checkButton()->click();
}

} // namespace

TEST(OneTimeCode, AnswerIsTiedToChallengeDurationAndMixingTexts)
{
    qint64 now = 1000000;
    PROONETIMEPASSWORDCLASS g = gate(&now);
    // Fixed answers: whoever gives answers with another build of the program gives these.
    EXPECT_EQ(g.CALC(12345, 0), 1229914136);
    EXPECT_EQ(g.CALC(12345, 5), 1746752609);
    struct Case {
        int32_t challenge, minutes;
    };
    const Case cases[] = {{10000, 0}, {99999, 0}, {54321, 1}, {54321, 999}, {0, 0}, {2147483647, 15}};
    for (const Case &c : cases) {
        const int32_t a = g.CALC(c.challenge, c.minutes);
        EXPECT_GE(a, 1);
        EXPECT_EQ(g.CALC(c.challenge, c.minutes), a);
        EXPECT_NE(g.CALC(c.challenge, c.minutes + 1), a);
        EXPECT_NE(g.CALC(c.challenge ^ 1, c.minutes), a); // another challenge, without overflow at the largest
        PROONETIMEPASSWORDCLASS other = g;
        other.POSTSTRING = QStringLiteral("POST2");
        EXPECT_NE(other.CALC(c.challenge, c.minutes), a);
        // GIVE shows for a typed number what ASK expects for it.
        OneTimePasswordWindow give(g, OneTimePasswordWindow::Mode::Give, QString());
        give.numberField()->setText(QString::number(c.challenge));
        if (c.minutes) {
            give.forMinutes()->click();
            give.minutesField()->setText(QString::number(c.minutes));
        }
        EXPECT_EQ(give.passwordField()->text(), QString::number(a)) << c.challenge << " " << c.minutes;
    }
    // Trailing blanks of the mixing texts do not count.
    PROONETIMEPASSWORDCLASS padded = g;
    padded.PRESTRING = QStringLiteral("PRE   ");
    EXPECT_EQ(padded.CALC(12345, 0), g.CALC(12345, 0));
}

TEST(OneTimeCode, AskGrantsTheRightAnswerOnlyForItsDuration)
{
    vsk::RecordingMessages ui;
    qint64 now = 1000000;
    PROONETIMEPASSWORDCLASS g = gate(&now);
    bool shown = false;
    int32_t challenge = 0;

    // Once only: granted, and no pass stands.
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        challenge = w.challenge();
        EXPECT_TRUE(w.warningPrompt()->text().endsWith(QStringLiteral(": Browse Any Table")));
        EXPECT_EQ(w.numberField()->text(), QString::number(challenge));
        EXPECT_FALSE(w.minutesField()->isEnabled());
        answer(w, g.CALC(w.challenge(), 0));
    }, &shown), 1);
    EXPECT_TRUE(shown);
    EXPECT_GE(challenge, 10000);
    EXPECT_LE(challenge, 99999);
    EXPECT_EQ(g.NOOFMINUTES, 0);
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &) {}, &shown), 0);
    EXPECT_TRUE(shown);

    // The once-only answer does not open a 5-minute pass; the 5-minute one does.
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        w.forMinutes()->click();
        EXPECT_TRUE(w.minutesField()->isEnabled());
        w.minutesField()->setText(QStringLiteral("5"));
        answer(w, g.CALC(w.challenge(), 0));
        EXPECT_FALSE(w.granted());
        answer(w, g.CALC(w.challenge(), 5));
    }, &shown), 1);
    EXPECT_EQ(g.NOOFMINUTES, 5);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Password incorrect")});
    EXPECT_EQ(ui.shown[0].caption, QStringLiteral("Try again"));
    // Within the 5 minutes: granted without the dialog.
    now += 299;
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &) {}, &shown), 1);
    EXPECT_FALSE(shown);
    // After them the dialog is back, set to 5 minutes.
    now += 1;
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        EXPECT_TRUE(w.forMinutes()->isChecked());
        EXPECT_EQ(w.minutesField()->text(), QStringLiteral("5"));
        EXPECT_EQ(w.expected(), g.CALC(w.challenge(), 5));
    }, &shown), 0);
    EXPECT_TRUE(shown);
}

TEST(OneTimeCode, NoMinutesBackDoorAndOnceOnly)
{
    vsk::RecordingMessages ui;
    qint64 now = 5000;
    PROONETIMEPASSWORDCLASS g = gate(&now);
    bool shown = false;
    // A timed pass of 0 minutes: Check only goes to the minutes.
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        w.forMinutes()->click();
        answer(w, g.CALC(w.challenge(), 0));
        EXPECT_FALSE(w.granted());
        EXPECT_TRUE(w.isVisible());
    }, &shown), 0);
    EXPECT_TRUE(ui.shown.empty());
    // The back door counts only above 0: a blank password is never right.
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        w.passwordField()->clear();
        w.checkButton()->click();
        EXPECT_FALSE(w.granted());
    }, &shown), 0);
    g.BACKDOORPASSWORD = 777;
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) { answer(w, 777); }, &shown), 1);
    g.BACKDOORPASSWORD = 0;
    // Once only: the duration's rows are hidden.
    g.ONCEONLY = 1;
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        EXPECT_FALSE(w.forMinutes()->isVisible());
        EXPECT_FALSE(w.minutesField()->isVisible());
        answer(w, g.CALC(w.challenge(), 0));
    }, &shown), 1);
}

TEST(OneTimeCode, ThirdWrongAnswerEndsTheAskRefused)
{
    vsk::RecordingMessages ui;
    qint64 now = 5000;
    PROONETIMEPASSWORDCLASS g = gate(&now);
    bool shown = false;
    int32_t challenge = 0;
    EXPECT_EQ(ask(g, [&](OneTimePasswordWindow &w) {
        challenge = w.challenge();
        const int32_t wrong = g.CALC(w.challenge(), 0) % 1000000 + 1;
        answer(w, wrong);
        answer(w, wrong);
        EXPECT_TRUE(w.isVisible());
        answer(w, wrong);
        EXPECT_FALSE(w.isVisible());
        // Too late for the right one.
        EXPECT_EQ(w.wrongTries(), 3);
    }, &shown), 0);
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Password incorrect"), QStringLiteral("Password incorrect"),
                                       QStringLiteral("Too many wrong passwords")}));
    EXPECT_EQ(ui.shown[2].caption, QStringLiteral("Denied"));
}

TEST(OneTimeCode, MixingTextsComeFromTheSettingAndAreMadeOnceWhenMissing)
{
    QTemporaryDir dir;
    vsk::INICLASS settings(dir.filePath(QStringLiteral("KDL01.INI")));
    settings.UPDATE(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("OneTimePreString"), QStringLiteral("alpha"));
    settings.UPDATE(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("OneTimePostString"), QStringLiteral("omega"));
    PROONETIMEPASSWORDCLASS g;
    loadOneTimeSecrets(g, settings);
    EXPECT_EQ(g.PRESTRING, QStringLiteral("alpha"));
    EXPECT_EQ(g.POSTSTRING, QStringLiteral("omega"));

    // None kept: made at random, kept, and the same at the next load.
    vsk::INICLASS fresh(dir.filePath(QStringLiteral("other.ini")));
    PROONETIMEPASSWORDCLASS a, b, c;
    loadOneTimeSecrets(a, fresh);
    EXPECT_EQ(a.PRESTRING.size(), 40);
    EXPECT_EQ(a.POSTSTRING.size(), 40);
    EXPECT_NE(a.PRESTRING, a.POSTSTRING);
    EXPECT_EQ(fresh.FETCH(QStringLiteral("KDL01_BrowseAnyTable"), QStringLiteral("OneTimePreString")), a.PRESTRING);
    loadOneTimeSecrets(b, fresh);
    EXPECT_EQ(b.PRESTRING, a.PRESTRING);
    EXPECT_EQ(b.CALC(12345, 0), a.CALC(12345, 0));
    // Another installation holds texts of its own.
    vsk::INICLASS third(dir.filePath(QStringLiteral("third.ini")));
    loadOneTimeSecrets(c, third);
    EXPECT_NE(c.PRESTRING, a.PRESTRING);
}

// GIVE: the dialog with Close only; keys typed into the focused number field show the answer
// for that number at once, for the duration chosen; Close ends it.
TEST(OneTimeCode, GiveShowsTheAnswerForTheTypedNumberAndClosesWithClose)
{
    qint64 now = 1000000;
    PROONETIMEPASSWORDCLASS g = gate(&now);
    bool shown = false, onlyClose = false, warningHidden = false;
    QStringList answers;
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<OneTimePasswordWindow *>(QApplication::activeModalWidget());
        if (!w)
            return;
        shown = true;
        if (!QTest::qWaitForWindowActive(w) || QApplication::focusWidget() != w->numberField()) {
            ADD_FAILURE() << "the number field has no focus";
            w->reject();
            return;
        }
        onlyClose = w->closeButton()->isVisible() && !w->checkButton()->isVisible() && !w->cancelButton()->isVisible();
        warningHidden = !w->warningPrompt()->isVisible();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
        answers << w->passwordField()->text();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        answers << w->passwordField()->text();
        w->forMinutes()->click();
        w->minutesField()->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        answers << w->passwordField()->text();
        QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    });
    g.GIVE();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(onlyClose);
    EXPECT_TRUE(warningHidden);
    EXPECT_EQ(answers, QStringList({QString::number(g.CALC(1234, 0)), QStringLiteral("1229914136"), QStringLiteral("1746752609")}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

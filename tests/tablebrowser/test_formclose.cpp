// Every form of the browser that checks a value when it loses the focus closes by Cancel, Esc,
// its close box and Ctrl+F4 whatever the value holds, real keys and clicks: the record form, its
// queue form (the mass update's values) and the access-code window.

#include "datalib/dictionary.h"
#include "datalib/threadcontext.h"
#include "fixture.h"
#include "tablebrowser/runtime/recordeditwindow.h"
#include "tablebrowser/runtime/prorecordeditclass.h"
#include "tablebrowser/tools/massupdate.h"
#include "tablebrowser/window/checkpassword.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

using namespace fixture;

namespace {

enum class Way { Cancel, Escape, CloseBox, CtrlF4 };

const char *wayName(Way w)
{
    switch (w) {
    case Way::Cancel: return "Cancel";
    case Way::Escape: return "Esc";
    case Way::CloseBox: return "close box";
    case Way::CtrlF4: return "Ctrl+F4";
    }
    return "";
}

// Closes `window` the given way, as a person would; `cancel` is its Cancel button.
void closeBy(Way way, QWidget *window, QPushButton *cancel)
{
    switch (way) {
    case Way::Cancel:
        // A first click may be answered by a question; a person clicks again when nothing happened.
        QTest::mouseClick(cancel, Qt::LeftButton);
        if (window->isVisible())
            QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Way::Escape:
        // Esc walks back through the form (to Cancel), then closes it.
        for (int i = 0; i < 3 && window->isVisible(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
        break;
    case Way::CloseBox: window->close(); break;
    case Way::CtrlF4: QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F4, Qt::ControlModifier); break;
    }
}

const Way kWays[] = {Way::Cancel, Way::Escape, Way::CloseBox, Way::CtrlF4};

// The form shown and made active, as the window system does with a window that opens.
void showActive(RecordEditWindow &w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// `text` typed over all the form's entry holds, as a person does.
void typeOver(RecordEditWindow &w, const QString &text)
{
    QTest::keyClick(w.entry(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.entry(), text);
}

} // namespace

TEST(FormsClose, RecordFormWithARefusedNumberClosesEveryWayAndKeepsTheRecord)
{
    for (const Way way : kWays) {
        SCOPED_TRACE(wayName(way));
        vsk::RecordingMessages ui; // "Discard changes" answered Yes
        ThreadContext ctx;
        ctx.R06 = {};
        ctx.R06.TRANNO = 7;
        PRORECORDEDITCLASS editor;
        editor.INIT(nullptr, -1, KDL06_DEF(), &ctx.R06);
        RecordEditSession session(editor, &ctx.R06, QStringLiteral("KDL06"), nullptr);
        RecordEditWindow w(session);
        ASSERT_NO_FATAL_FAILURE(showActive(w));
        ASSERT_EQ(w.currentRow(), 0);
        typeOver(w, QStringLiteral("abc"));
        // The number's picture refuses it: leaving the row stays on it.
        QTest::keyClick(w.entry(), Qt::Key_Tab);
        ASSERT_EQ(w.currentRow(), 0);
        closeBy(way, &w, w.cancelButton());
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(session.result(), 0);
        EXPECT_EQ(ctx.R06.TRANNO, 7);
    }
}

// A record changed in the form and the form closed by its close box (Alt+F4), Esc or Ctrl+F4:
// each acts as Cancel, asking "Record changed - Discard changes". No keeps the form open with
// what was typed; Yes closes it and leaves the record as it was.
TEST(FormsClose, ClosingAChangedRecordAsksAsCancelDoes)
{
    for (const Way way : {Way::CloseBox, Way::Escape, Way::CtrlF4}) {
        for (const int answer : {int(vsk::BUTTON_NO), int(vsk::BUTTON_YES)}) {
            SCOPED_TRACE(std::string(wayName(way)) + (answer == vsk::BUTTON_YES ? ", Yes" : ", No"));
            vsk::RecordingMessages ui;
            QStringList asked;
            ui.onMessage = [&](const vsk::MessageRequest &m) {
                asked << m.text;
                return answer;
            };
            ThreadContext ctx;
            ctx.R03 = {};
            ctx.R03.PLEKNO = 4;
            ctx.R03.PLEKBESKRYWING = QStringLiteral("Home");
            PRORECORDEDITCLASS editor;
            editor.INIT(nullptr, -1, KDL03_DEF(), &ctx.R03);
            RecordEditSession session(editor, &ctx.R03, QStringLiteral("KDL03"), nullptr);
            RecordEditWindow w(session);
            ASSERT_NO_FATAL_FAILURE(showActive(w));
            ASSERT_TRUE(w.goToRow(1));
            typeOver(w, QStringLiteral("Far"));
            closeBy(way, &w, w.cancelButton());
            EXPECT_EQ(asked, QStringList{QStringLiteral("Record changed - Discard changes")});
            EXPECT_EQ(w.isVisible(), answer == vsk::BUTTON_NO);
            if (answer == vsk::BUTTON_NO) {
                asked.clear();
                w.takeSave();
                EXPECT_FALSE(w.isVisible());
                EXPECT_EQ(ctx.R03.PLEKBESKRYWING.str().trimmed(), QStringLiteral("Far"));
            } else {
                EXPECT_EQ(session.result(), 0);
                EXPECT_EQ(ctx.R03.PLEKBESKRYWING.str().trimmed(), QStringLiteral("Home"));
            }
        }
    }
}

TEST(FormsClose, QueueFormWithARefusedValueClosesEveryWayAndKeepsItsRows)
{
    for (const Way way : kWays) {
        SCOPED_TRACE(wayName(way));
        vsk::RecordingMessages ui;
        EditFieldQ rows;
        rows.rec.FIELDNAME = QStringLiteral("VeskLesing");
        rows.rec.FIELDVALUE = QStringLiteral("2");
        rows.rec.FIELDPICTURE = QStringLiteral("@n-10.3");
        rows.rec.FIELDLEN = 20;
        rows.add();
        PRORECORDEDITCLASS editor;
        editor.CONFIRMSAVE = 0;
        RecordEditSession session(editor, nullptr, QStringLiteral("Columns to change"), &rows);
        RecordEditWindow w(session);
        ASSERT_NO_FATAL_FAILURE(showActive(w));
        typeOver(w, QStringLiteral("VeskLesing + 1"));
        closeBy(way, &w, w.cancelButton());
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(session.result(), 0);
        EXPECT_EQ(rows[0].FIELDVALUE.str().trimmed(), QStringLiteral("2"));
        EXPECT_TRUE(ui.shown.empty()); // nothing to confirm: the queue form asks nothing
    }
}

TEST(FormsClose, AccessCodeWindowWithAWrongCodeClosesEveryWay)
{
    FilledFolder data;
    for (const Way way : kWays) {
        SCOPED_TRACE(wayName(way));
        vsk::RecordingMessages ui;
        ThreadContext ctx;
        // As the frame shows it: a document window of its own.
        QMdiArea frame;
        frame.resize(700, 500);
        QPointer<QWidget> w = CHECKPASSWORD(ctx);
        auto *access = qobject_cast<CheckPasswordWindow *>(w.data());
        ASSERT_NE(access, nullptr);
        QPointer<QMdiSubWindow> sub = frame.addSubWindow(access);
        frame.show();
        sub->show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        access->entry()->setFocus();
        QTest::keyClicks(access->entry(), QStringLiteral("123"));
        closeBy(way, way == Way::CloseBox ? static_cast<QWidget *>(sub.data()) : access, access->cancelButton());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!sub || !sub->isVisible());
        EXPECT_TRUE(!w);
    }
}

#include "window/windowplace.h"

#include "support/screen.h"
#include "support/textfit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using vsk::fitInside;

namespace {

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A window placed (partly) off the screen comes whole onto it, title bar first, and never smaller
// than it needs; the same rule holds a child window inside the frame's area.
TEST(WindowPlace, APlaceOffTheScreenComesWholeOntoIt)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect panel(0, 27, 1280, 997); // a screen whose top holds a panel
    const QMargins frame(4, 30, 4, 4);
    const struct Case {
        const char *what;
        QRect place;
        QSize least;
        QRect room;
        QMargins frame;
        QRect want;
    } cases[] = {
        {"whole already", {100, 100, 400, 300}, {300, 200}, screen, frame, {100, 100, 400, 300}},
        {"off to the right", {1100, 100, 400, 300}, {300, 200}, screen, frame, {876, 100, 400, 300}},
        {"off the bottom", {100, 900, 400, 300}, {300, 200}, screen, frame, {100, 720, 400, 300}},
        {"off to the left", {-250, 100, 400, 300}, {300, 200}, screen, frame, {4, 100, 400, 300}},
        {"off the top", {100, -200, 400, 300}, {300, 200}, screen, frame, {100, 30, 400, 300}},
        {"title bar above the screen", {0, 0, 400, 300}, {300, 200}, screen, frame, {4, 30, 400, 300}},
        {"title bar under the panel", {200, 10, 400, 300}, {300, 200}, panel, frame, {200, 57, 400, 300}},
        {"off the bottom right corner", {1200, 1000, 400, 300}, {300, 200}, screen, frame, {876, 720, 400, 300}},
        {"size kept below the least", {100, 100, 120, 80}, {300, 200}, screen, frame, {100, 100, 300, 200}},
        {"kept narrow, now wider, at the corner", {1079, 919, 200, 60}, {344, 60}, screen, frame, {932, 919, 344, 60}},
        {"kept low, now taller", {1079, 919, 344, 60}, {344, 120}, screen, frame, {932, 900, 344, 120}},
        {"larger than the screen", {50, 50, 2000, 1500}, {300, 200}, screen, frame, {4, 30, 1272, 990}},
        {"least larger than the screen", {500, 500, 1400, 1100}, {1400, 1100}, screen, frame, {4, 30, 1400, 1100}},
        {"child window off the area's right", {800, 10, 300, 200}, {100, 50}, {0, 0, 900, 600}, {}, {600, 10, 300, 200}},
        {"child window above the area", {20, -40, 300, 200}, {100, 50}, {0, 0, 900, 600}, {}, {20, 0, 300, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = fitInside(c.place, c.least, c.room, c.frame);
        EXPECT_EQ(got, c.want) << text(got).toStdString();
    }
}

QRect screenRoom()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A window of its own whose layout needs more than the place it was given: at its showing it is
// as large as it needs and whole on the screen with its frame.
TEST(WindowPlace, AWindowShownComesWholeOntoTheScreen)
{
    const QRect room = screenRoom();
    ASSERT_EQ(room.size(), QSize(1280, 1024));
    for (const QRect &kept : {QRect(1079, 919, 200, 30), QRect(-300, -100, 400, 200), QRect(0, 0, 400, 200)}) {
        SCOPED_TRACE(text(kept).toStdString());
        QWidget w;
        auto *line = new QLabel(QStringLiteral("The data set is up to date: nothing needs converting."), &w);
        auto *layout = new QVBoxLayout(&w);
        layout->addWidget(line);
        w.setGeometry(kept);
        vsk::keepOnScreenWhenShown(&w);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(room.contains(w.geometry().marginsAdded(vsk::frameMargins(&w)))) << text(w.geometry()).toStdString();
        EXPECT_GE(line->width(), line->sizeHint().width());
    }
}

// A window opened over another one stands a title bar off it, also when the other one sits in the
// screen's bottom right corner, where a step down and right would not fit.
TEST(WindowPlace, AWindowOverAnotherNeverLandsOnIt)
{
    const QRect room = screenRoom();
    QWidget child;
    const QMargins frame = vsk::frameMargins(&child);
    const QSize size(700, 420);
    const struct Case {
        const char *what;
        QRect parent;
    } cases[] = {
        {"top left", QRect(room.left() + 40, room.top() + 60, 700, 420)},
        {"bottom right corner", QRect(room.right() + 1 - frame.right() - 700, room.bottom() + 1 - frame.bottom() - 420, 700, 420)},
        {"bottom left corner", QRect(room.left() + frame.left(), room.bottom() + 1 - frame.bottom() - 420, 700, 420)},
        {"the whole screen", room.marginsRemoved(frame)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRect place = vsk::placeOver(&child, c.parent, size);
        EXPECT_TRUE(room.contains(place.marginsAdded(frame))) << text(place).toStdString();
        const QPoint off = place.topLeft() - c.parent.topLeft();
        EXPECT_GE(std::min(std::abs(off.x()), std::abs(off.y())), 24) << text(place).toStdString();
    }
}

// A box shows the whole text it is widened for: nothing cut or scrolled away at its start.
TEST(WindowPlace, ABoxWidenedForItsTextShowsItWhole)
{
    for (const QString &value : {QStringLiteral("PrnMonthYearReport.pdf"), QStringLiteral("/home/farmer/prog/DATA001"),
                                 QStringLiteral("x")}) {
        SCOPED_TRACE(value.toStdString());
        QWidget w;
        auto *box = new QLineEdit(value, &w);
        auto *layout = new QVBoxLayout(&w);
        layout->addWidget(box);
        vsk::widenFor(box, value);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(showsWhole(box)) << box->fontMetrics().horizontalAdvance(value) << " in " << textRoom(box);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir screen;
    useScreenSized(screen, 1280, 1024);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

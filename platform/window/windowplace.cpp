/*
 * Places windows so that their contents and frame lie on a screen's working area. fitInside holds
 * the clamping rule, while leastSize, frameMargins and screenRoom supply the smallest size, the
 * frame and the area to clamp into. placeOnScreen, placeOver and keepInArea combine these for
 * top-level windows, windows opened over another, and child windows of an area.
 * keepOnScreenWhenShown puts the fit off until the first Show event through a watcher object.
 */
#include "window/windowplace.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace vsk {

namespace {

// What a window system's title bar and borders usually take, where the window is not framed yet.
constexpr QMargins kUsualFrame(4, 32, 4, 8);
// Room beside a title for the title bar's icon and its three buttons.
constexpr int kTitleBarRoom = 140;

// The object name by which keepOnScreenWhenShown finds an existing watcher among the window's
// direct children, so the window never gets a second one.
constexpr char kWatcherName[] = "vskShowWatcher";

// Fits the window once, at its first showing; removes itself after.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kWatcherName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            // The filter is removed at the first Show, so later showings are left alone. Returning
            // false lets the event go on as usual.
            m_window->removeEventFilter(this);
            const Qt::WindowStates full = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
            // A maximized, full-screen or minimized window, or one that is no longer top-level,
            // keeps its geometry.
            if (m_window->isWindow() && !(m_window->windowState() & full)) {
                const QRect fitted = placeOnScreen(m_window, m_window->geometry());
                if (fitted != m_window->geometry())
                    m_window->setGeometry(fitted);
            }
            // Uses deleteLater because the watcher is still inside its own filter call.
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

QRect fitInside(QRect place, QSize least, const QRect &room, const QMargins &frame)
{
    // Least is applied after the room's limit, so the least size wins where the room cannot hold
    // it.
    least = least.expandedTo(QSize(0, 0));
    const QSize inner = room.marginsRemoved(frame).size().expandedTo(QSize(0, 0));
    place.setSize(place.size().expandedTo(QSize(0, 0)).boundedTo(inner).expandedTo(least));
    // Right and bottom first, then left and top, so that the title bar wins where nothing fits.
    const int right = room.right() + 1 - frame.right() - place.width();
    const int bottom = room.bottom() + 1 - frame.bottom() - place.height();
    // The min with the right limit comes before the max with the left one, so the left edge wins.
    // In a room from 0 to 1919 with a frame of (4,32,4,8), an 800-wide place at x 1500 moves to
    // 1920-4-800 = 1116. At 2000 wide the limit is -84, which the max lifts to 4.
    place.moveLeft(std::max(std::min(place.left(), right), room.left() + frame.left()));
    place.moveTop(std::max(std::min(place.top(), bottom), room.top() + frame.top()));
    return place;
}

QSize leastSize(const QWidget *window)
{
    QSize least = window->minimumSize();
    // The layout's minimum counts only under a constraint that enforces it.
    if (const QLayout *layout = window->layout(); layout && layout->sizeConstraint() != QLayout::SetNoConstraint
                                                  && layout->sizeConstraint() != QLayout::SetMaximumSize)
        least = least.expandedTo(layout->totalMinimumSize());
    return least.boundedTo(window->maximumSize());
}

QMargins frameMargins(const QWidget *window)
{
    if (window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect inside = window->geometry();
        // Measured only on a visible window. An all-zero difference, such as a window not framed
        // yet, falls back to kUsualFrame.
        const QMargins shown(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                             frame.bottom() - inside.bottom());
        if (!shown.isNull())
            return shown;
    }
    return kUsualFrame;
}

QRect screenRoom(const QRect &place, const QWidget *window)
{
    const QScreen *best = nullptr;
    qint64 bestArea = 0;
    qint64 nearest = -1;
    const QScreen *closest = nullptr;
    // Tracks the screen with the largest overlap and, for when none overlaps, the screen whose
    // centre is nearest. Squared distances are kept in 64 bits, so they cannot overflow.
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect room = screen->availableGeometry();
        const QRect common = room.intersected(place);
        const qint64 area = qint64(common.width()) * common.height();
        if (!common.isEmpty() && area > bestArea) {
            best = screen;
            bestArea = area;
        }
        const QPoint gap = room.center() - place.center();
        const qint64 distance = qint64(gap.x()) * gap.x() + qint64(gap.y()) * gap.y();
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            closest = screen;
        }
    }
    if (!best)
        best = closest;
    if (!best && window)
        best = window->screen();
    if (!best)
        best = QGuiApplication::primaryScreen();
    // Empty only when there is no screen at all; callers then leave the place as it is.
    return best ? best->availableGeometry() : QRect();
}

QRect placeOnScreen(const QWidget *window, const QRect &place)
{
    const QMargins frame = frameMargins(window);
    // The screen is chosen for the framed place, so the title bar counts toward the overlap.
    const QRect room = screenRoom(place.marginsAdded(frame), window);
    if (room.isEmpty())
        return place;
    return fitInside(place, leastSize(window), room, frame);
}

void putOnScreen(QWidget *window, const QRect &place)
{
    window->setGeometry(placeOnScreen(window, place));
}

void keepOnScreenWhenShown(QWidget *window)
{
    if (window && !window->findChild<QObject *>(QLatin1String(kWatcherName), Qt::FindDirectChildrenOnly))
        new ShowWatcher(window);
}

QRect placeOver(const QWidget *window, const QRect &parent, QSize size)
{
    const QMargins frame = frameMargins(window);
    const QRect room = screenRoom(parent, window);
    const QSize least = leastSize(window);
    if (room.isEmpty())
        return QRect(parent.topLeft(), size);
    // For a parent at (100,100) and a step of 32, the window tries (132,132), then (68,68).
    const int step = std::max({24, frame.top(), window->style()->pixelMetric(QStyle::PM_TitleBarHeight)});
    const QPoint down = parent.topLeft() + QPoint(step, step);
    const auto whole = [&](const QRect &place) { return fitInside(place, least, room, frame) == place; };
    // A candidate is taken only if fitInside leaves it unchanged, that is, whole on the screen
    // without moving or shrinking.
    for (const QPoint at : {down, parent.topLeft() - QPoint(step, step)}) {
        const QRect place(at, size.expandedTo(least));
        if (whole(place))
            return place;
    }
    // Too large to step either way whole: smaller, down and right of the parent's corner.
    const QRect belowRight(QPoint(down.x() - frame.left(), down.y() - frame.top()), room.bottomRight());
    if (const QRect smaller = fitInside(QRect(down, size), least, belowRight, frame);
        smaller.topLeft() == down && belowRight.contains(smaller.marginsAdded(frame)))
        return smaller;
    // The parent lies far down and right: the top left of the screen is clear of its corner.
    return fitInside(QRect(room.topLeft(), size), least, room, frame);
}

void keepInArea(QMdiSubWindow *child, const QPoint &at)
{
    const QMdiArea *area = child->mdiArea();
    if (!area)
        return;
    // Fits in the viewport's own coordinates, with no frame margins.
    child->setGeometry(fitInside(QRect(at, child->size()), leastSize(child), area->viewport()->rect()));
}

void widenFor(QLineEdit *box, const QString &text)
{
    // The box's own frame and margins: its size hint is 17 "x" wide inside them. The cursor after
    // the last character needs its pixel too, or the box scrolls the start away.
    const QFontMetrics metrics = box->fontMetrics();
    const int around = box->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    const int cursor = box->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, box);
    // Text width plus the box's padding and the cursor, capped at three quarters of the screen.
    // The minimum is only ever raised.
    int wanted = metrics.horizontalAdvance(text) + std::max(0, around) + cursor + 1;
    if (const QScreen *screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen())
        wanted = std::min(wanted, screen->availableGeometry().width() * 3 / 4);
    if (box->minimumWidth() < wanted)
        box->setMinimumWidth(wanted);
}

int widthForTitle(const QWidget *window)
{
    const QString title = window->windowTitle();
    QFont bold = window->font();
    bold.setBold(true);
    // Takes the widest of three measures, so the title fits in any of these fonts.
    const int shown = std::max({QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title),
                                window->fontMetrics().horizontalAdvance(title), QFontMetrics(bold).horizontalAdvance(title)});
    return shown + kTitleBarRoom;
}

} // namespace vsk

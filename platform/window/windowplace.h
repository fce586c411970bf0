#pragma once
// Where a window goes when its place is restored or first set: whole on the screen, its title
// bar first, and never smaller than the window needs. One rule for top-level windows, dialogs
// and child windows in the frame's area.

#include <QMargins>
#include <QRect>
#include <QSize>

class QLineEdit;
class QMdiSubWindow;
class QScreen;
class QString;
class QWidget;

namespace vsk {

// `place` (a window's contents) grown to `least`, shrunk to what `room` holds (never below
// `least`), and moved just as far as it takes for the contents with their `frame` around them to
// lie whole in `room`. Where even that does not fit, the frame's top-left corner (the title bar)
// stays in `room`.
QRect fitInside(QRect place, QSize least, const QRect &room, const QMargins &frame = QMargins());

// The least size of a window: its minimum size, or what its layout needs.
QSize leastSize(const QWidget *window);

// The frame the window system puts around a top-level window: as reported once the window shows
// it, else the room a title bar and borders usually take.
QMargins frameMargins(const QWidget *window);

// The working area of the screen that most of `place` lies on (the nearest screen when it lies
// on none).
QRect screenRoom(const QRect &place, const QWidget *window = nullptr);

// The contents place of top-level `window` whole on the screen, from the wanted `place`.
QRect placeOnScreen(const QWidget *window, const QRect &place);

// Sets `window` to placeOnScreen(window, place).
void putOnScreen(QWidget *window, const QRect &place);

// Keeps a top-level window whole on the screen when it is next shown, after its layout has set
// its least size; a window that is shown as a child window of the frame is left to the frame.
void keepOnScreenWhenShown(QWidget *window);

// The place of a window `size` large opened over `parent` (its contents place): one title bar
// down and right of it, else up and left, else at the top left of the screen, so that it never
// covers the parent's corner; whole on the screen.
QRect placeOver(const QWidget *window, const QRect &parent, QSize size);

// The child window moved (and grown or shrunk) as far as it takes to lie whole in its area.
void keepInArea(QMdiSubWindow *child, const QPoint &at);

// Widens an entry so that `text` shows whole in it, as far as the screen allows.
void widenFor(QLineEdit *box, const QString &text);

// The least width at which a window's whole title shows beside the title bar's icon and buttons.
int widthForTitle(const QWidget *window);

} // namespace vsk

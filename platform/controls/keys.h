#pragma once
// Keys every window shares. Enter presses the button that has the focus, as Space does, in
// every window of the program (the program's users press Enter); and a widget can take Enter
// for an action of its own instead of passing it to the window's default button.

#include <functional>

class QCoreApplication;
class QWidget;

namespace vsk {

// Once per program, after the application is made.
void installEnterPressesButton(QCoreApplication *app);

// Enter (and the keypad's Enter) on `widget` runs `action` and goes no further.
void onEnter(QWidget *widget, std::function<void()> action);

} // namespace vsk

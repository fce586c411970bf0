#pragma once
// The focus goes back where the person came from. When a window of the program opens (a window
// of its own, a dialog or a child window of a multiple-document area), the widget that had the
// focus is remembered; when that window closes while it held the focus, whatever way it closes,
// the remembered widget's window is activated and the widget gets the focus again. Without this
// the window system hands the focus to whatever comes next in the window below: a frame's first
// button, or nothing at all.

class QCoreApplication;

namespace vsk {

// Once per program, after the application is made.
void installFocusReturn(QCoreApplication *app);

} // namespace vsk

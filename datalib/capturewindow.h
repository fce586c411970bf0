#pragma once
// What every procedure window (the capture and the graphs libraries') does around its own work:
// the procedure name its library's error manager shows, the position kept under that name (a
// modal window's under a section of its own), and ending either as the frame's child window or as
// a dialog on the caller's context.

#include <QDialog>

class ThreadContext;
namespace vsk {
class ERRORCLASS;
class INICLASS;
} // namespace vsk

// The managers a library's windows report through and keep their positions in.
struct WindowLibrary {
    vsk::ERRORCLASS *(*errors)();
    vsk::INICLASS *(*settings)();
};

class CaptureWindow : public QDialog {
    Q_OBJECT
public:
    CaptureWindow(ThreadContext &ctx, const QString &procedureName, WindowLibrary library, QWidget *parent = nullptr);

    // Places the window where it was left. The frame's child window is kept in the frame's area
    // under the procedure's name; the same procedure run modally (a lookup) is kept on the screen
    // under the name + ".Modal", so the one never moves the other.
    void restorePlace(bool modal);
    QString placeSection() const { return m_section; }
    // False when a table the window works on could not be opened (its manager said which and
    // why): the window does not open.
    bool tablesOpen() const { return m_tablesOpen; }
    ThreadContext &context() const { return m_ctx; }

protected:
    // Once: the window's own closing work, its position saved, the previous procedure name back.
    // A window calls it from its destructor too, while its own members still exist.
    void finish();
    virtual void closeTables() {}
    // Ends the window with `result`: as the frame's child its child window closes, else the
    // dialog ends.
    void leave(int result) { done(result); }
    void done(int result) override;
    // The close box, Ctrl+F4 or the frame's exit: the window's own Cancel (reject), then it goes.
    void closeEvent(QCloseEvent *event) override;
    // The window cannot work: it is never shown and keeps no position.
    void tablesFailed() { m_tablesOpen = false; }

    ThreadContext &m_ctx;

    QString procedure() const { return m_procedure; }

private:
    WindowLibrary m_library;
    QString m_procedure;
    QString m_section;
    QString m_previousProcedure;
    bool m_finished = false;
    bool m_tablesOpen = true;
    bool m_leaving = false; // done() is closing the frame's child window
    bool m_closing = false; // a close from outside is running the window's Cancel
};

// Modal (a lookup, or a call on the caller's context): runs the window and returns nullptr, the
// answer in GLOBALRESPONSE. Not modal: returns the window, which the frame shows as a child and
// which deletes itself when closed. A window whose tables could not be opened is deleted at
// once: nullptr, answer 2 (cancelled).
QWidget *runProcedureWindow(CaptureWindow *window, bool modal);

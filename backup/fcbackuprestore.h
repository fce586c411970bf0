#pragma once
// The busy window "Backup / Restore": shown while a piece of long work (a zip run, copying the
// tables) runs on a worker thread, so that the windows keep drawing meanwhile.

#include <QDialog>
#include <QtGlobal>
#include <functional>

namespace vsk {
class INICLASS;
}

namespace veskback {

class BusyWindow : public QDialog {
    Q_OBJECT
public:
    explicit BusyWindow(QWidget *parent = nullptr);
    // True while the work runs: the window cannot be closed then.
    void setBusy(bool busy) { m_busy = busy; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_busy = false;
};

// Opens the busy window, runs `work` on a worker thread, waits for it with a local event loop,
// closes the window and returns the work's code (0 for success; every other code counts as a
// failure, and a code beyond 16 bits that would read as 0 becomes -1). The window's place is
// kept in section "fcBackupRestore" of `settings` when one is given.
qint16 fcBackupRestore(const std::function<int()> &work, QWidget *parent = nullptr,
                       vsk::INICLASS *settings = nullptr);

} // namespace veskback

#pragma once
// VeskBack's frame "Main": the File and Help menus and the toolbar; Backup and Restore each
// open their window as a child of the frame.

#include "backup/backuphelp.h"
#include "backup/backupprocess.h"

#include <QList>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QToolButton;

namespace veskback {

class MakeBackups;
class RestoreBackups;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit MainFrame(const BackupProcess &process, QWidget *parent = nullptr);
    ~MainFrame() override;

    MakeBackups *startBackup();
    RestoreBackups *startRestore();
    QMdiArea *mdiArea() const { return m_mdi; }
    // Help / Contents, Search for Help On... and How to Use Help.
    vsk::HelpWindow *showHelp(vsk::HelpWindow::Page page);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addChild(QWidget *window);
    void printSetup();
    // Takes Alt+B or Alt+R from a tool button while the active window has a button of that key.
    void yieldToolKeys(QMdiSubWindow *active);

    const BackupProcess &m_process;
    QMdiArea *m_mdi = nullptr;
    vsk::HelpWindow *m_help = nullptr;
    QList<QToolButton *> m_tools;
    bool m_placed = false;
};

} // namespace veskback

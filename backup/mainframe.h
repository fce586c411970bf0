#pragma once
// VeskBack's frame "Main": the File and Help menus and the toolbar; Backup and Restore each
// open their window as a child of the frame.

#include "backup/backuphelp.h"
#include "backup/backupprocess.h"

#include <QMainWindow>

class QAction;
class QMdiArea;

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
    BackupHelp *showHelp(BackupHelp::Page page);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addChild(QWidget *window);
    void printSetup();

    const BackupProcess &m_process;
    QMdiArea *m_mdi = nullptr;
    BackupHelp *m_help = nullptr;
    bool m_placed = false;
};

} // namespace veskback

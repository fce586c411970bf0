#pragma once
// What the two windows of VeskBack share: a context of their own (the list table's buffer,
// table and file manager), their place kept under the procedure's name, the Drive button's
// folder dialog, and closing themselves when their work is done.

#include "backup/backupprocess.h"
#include "backup/qzsy01.h"
#include "classlib/filemanager.h"
#include "classlib/threadcontext.h"
#include "storage/table.h"

#include <QWidget>

class QLineEdit;

namespace veskback {

class BackupContext : public vsk::ThreadContextBase {
public:
    explicit BackupContext(vsk::ERRORCLASS *errors);
    ~BackupContext() override;

    Qzsy01Record S01;
    vsk::Table QZSY01;
    vsk::FILEMANAGER ACCESS_QZSY01;
};

class BackupWindow : public QWidget {
    Q_OBJECT
public:
    BackupWindow(const BackupProcess &process, const QString &procName, QWidget *parent = nullptr);
    ~BackupWindow() override;

    BackupContext &context() { return m_context; }
    // Closes the window, or the frame's subwindow that holds it.
    void closeWindow();

protected:
    // Opens the system's folder dialog on the folder in `field`; the current folder stays as it was.
    void chooseFolder(QLineEdit *field);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    QWidget *frameWindow();

    const BackupProcess &m_process;

private:
    QString m_procName;
    BackupContext m_context;
    bool m_placed = false;
};

} // namespace veskback

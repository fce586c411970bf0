#pragma once
// The window "Make a Backup": the data folder, the chosen folder with its Drive button, and the
// Backup button, which runs a BackupPlan and closes the window when it has run.

#include "backup/backupplan.h"
#include "backup/backupwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace veskback {

class MakeBackups : public BackupWindow {
    Q_OBJECT
public:
    explicit MakeBackups(const BackupProcess &process, QWidget *parent = nullptr);

    QLineEdit *destination() const { return m_destination; }
    QPushButton *driveButton() const { return m_drive; }
    QPushButton *backupButton() const { return m_backup; }
    BackupOutcome lastOutcome() const { return m_outcome; }

private:
    void backup();

    QLabel *m_dataDir = nullptr;
    QPushButton *m_drive = nullptr;
    QLineEdit *m_destination = nullptr;
    QPushButton *m_backup = nullptr;
    QPushButton *m_cancel = nullptr;
    BackupOutcome m_outcome = BackupOutcome::NeedsDestination;
};

} // namespace veskback

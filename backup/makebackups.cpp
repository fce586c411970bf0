/*
 * Builds the backup window and runs a backup from it. The Backup button hands the data folder, the
 * stem and the typed destination to a BackupPlan, whose long steps run inside the busy window. The
 * outcome decides whether the window closes or stays for another try.
 */
#include "backup/makebackups.h"

#include "backup/fcbackuprestore.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veskback {

MakeBackups::MakeBackups(const BackupProcess &process, QWidget *parent)
    : BackupWindow(process, QStringLiteral("MakeBackups"), parent)
{
    setWindowTitle(QStringLiteral("Make a Backup"));

    auto *dataPrompt = new QLabel(QStringLiteral("Backup Data .:"), this);
    dataPrompt->setObjectName(QStringLiteral("?Prompt1"));
    // The whole folder: a cut name would show another folder than the one backed up.
    m_dataDir = new QLabel(QDir::toNativeSeparators(process.settings.dataDir), this);
    m_dataDir->setObjectName(QStringLiteral("?DataDir"));
    m_dataDir->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *toPrompt = new QLabel(QStringLiteral("Backup To ? .:"), this);
    toPrompt->setObjectName(QStringLiteral("?Prompt2"));
    m_drive = new QPushButton(QStringLiteral("Drive"), this);
    m_drive->setObjectName(QStringLiteral("?DriveButton"));
    m_destination = new QLineEdit(this);
    m_destination->setObjectName(QStringLiteral("?Destination"));
    // Wide enough for about 50 average characters of a folder path.
    m_destination->setMinimumWidth(m_destination->fontMetrics().averageCharWidth() * 50);
    m_backup = new QPushButton(QStringLiteral("&Backup"), this);
    m_backup->setObjectName(QStringLiteral("?BackupButton"));
    // Default button, so Enter in the destination field starts the backup.
    m_backup->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CancelButton"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(dataPrompt, 0, 0);
    grid->addWidget(m_dataDir, 0, 1, 1, 2);
    grid->addWidget(toPrompt, 1, 0);
    grid->addWidget(m_drive, 1, 1);
    grid->addWidget(m_destination, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_backup);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);

    // Drive opens the folder dialog on the folder typed so far and writes the chosen folder back
    // into the field.
    connect(m_drive, &QPushButton::clicked, this, [this] { chooseFolder(m_destination); });
    connect(m_backup, &QPushButton::clicked, this, &MakeBackups::backup);
    connect(m_cancel, &QPushButton::clicked, this, &MakeBackups::closeWindow);
}

void MakeBackups::backup()
{
    BackupPlan plan(*m_process.zip, m_process.settings.dataDir, m_process.settings.stem);
    // Each long step of the plan runs through fcBackupRestore, with this window as parent and the
    // busy window's place kept in the process's settings.
    plan.setBusyRunner([this](const std::function<int()> &work) { return int(fcBackupRestore(work, this, m_process.ini)); });
    m_outcome = plan.run(m_destination->text());
    // With no usable destination the window stays, and focus goes to Drive so that a folder can be
    // chosen.
    if (m_outcome == BackupOutcome::NeedsDestination) {
        m_drive->setFocus();
        return;
    }
    // Another backup or restore of the folder is running: the window stays for a try after it.
    if (m_outcome == BackupOutcome::Busy)
        return;
    // Any outcome not handled above closes the window.
    closeWindow();
}

} // namespace veskback

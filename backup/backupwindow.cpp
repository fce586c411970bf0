/*
 * Gives each backup window its own context, in which the list table lives in memory with its file
 * manager, and keeps the window's place under the procedure's name. It also runs the folder dialog
 * behind a Drive button. When the window sits in an MDI area, the subwindow is what gets placed
 * and closed, so the stored place is the frame's.
 */
#include "backup/backupwindow.h"

#include "ini/iniclass.h"
#include "messages/messages.h"

#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>

namespace veskback {

BackupContext::BackupContext(vsk::ERRORCLASS *errors)
    : QZSY01(connection(), QZSY01_DEF(), &S01)
{
    QZSY01.setDriver(vsk::Driver::Memory);
    ACCESS_QZSY01.INIT(&QZSY01, errors);
    ACCESS_QZSY01.SETNAME(QStringLiteral("QzSy01"));
}

BackupContext::~BackupContext()
{
    ACCESS_QZSY01.KILL();
}

BackupWindow::BackupWindow(const BackupProcess &process, const QString &procName, QWidget *parent)
    : QWidget(parent)
    , m_process(process)
    , m_procName(procName)
    , m_context(process.errors)
{
    setObjectName(procName);
    setAttribute(Qt::WA_DeleteOnClose);
}

BackupWindow::~BackupWindow() = default;

QWidget *BackupWindow::frameWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return sub;
    return this;
}

void BackupWindow::closeWindow()
{
    frameWindow()->close();
}

void BackupWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_placed lets the stored place load on the first show only. closeEvent saves only after
    // that, so a window closed before it ever showed never overwrites the stored place.
    if (!m_placed && m_process.ini)
        m_process.ini->FETCH(m_procName, frameWindow());
    m_placed = true;
}

void BackupWindow::closeEvent(QCloseEvent *event)
{
    if (m_process.ini && m_placed)
        m_process.ini->UPDATE(m_procName, frameWindow());
    QWidget::closeEvent(event);
}

void BackupWindow::chooseFolder(QLineEdit *field)
{
    const QString current = QDir::currentPath();
    vsk::FileRequest request;
    request.kind = vsk::FileRequest::Folder;
    request.folder = localPath(field->text());
    request.filter = QStringLiteral("*.*");
    const QString chosen = vsk::messages().chooseFile(request);
    // The dialog may move the process's current folder, so it is put back whether or not a folder
    // was chosen. An empty result leaves the field as it was.
    QDir::setCurrent(current);
    if (!chosen.isEmpty())
        field->setText(QDir::toNativeSeparators(chosen));
}

} // namespace veskback

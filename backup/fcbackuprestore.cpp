/*
 * Runs long work off the GUI thread behind an application-modal busy dialog that cannot be closed
 * or escaped while the work runs. The caller blocks in a local event loop, so the windows keep
 * repainting. The worker's int code is then folded into a 16-bit result.
 */
#include "backup/fcbackuprestore.h"

#include "ini/iniclass.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace veskback {

BusyWindow::BusyWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fcBackupRestore"));
    setWindowTitle(QStringLiteral("Backup / Restore"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("System busy ...... please wait"), this);
    text->setObjectName(QStringLiteral("?String1"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    setMinimumWidth(280);
}

void BusyWindow::closeEvent(QCloseEvent *event)
{
    // While busy, a close request from the title bar or the system is refused.
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void BusyWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog while the work still runs.
    if (m_busy && event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

qint16 fcBackupRestore(const std::function<int()> &work, QWidget *parent, vsk::INICLASS *settings)
{
    const QString section = QStringLiteral("fcBackupRestore");
    BusyWindow window(parent);
    window.setWindowModality(Qt::ApplicationModal);
    if (settings)
        settings->FETCH(section, &window);
    window.setBusy(true);
    window.show();

    int code = -1;
    // code and work are captured by reference; both outlive the thread, because the function waits
    // for it before returning.
    QThread *worker = QThread::create([&code, &work] { code = work(); });
    QEventLoop loop;
    // Queued, so the quit reaches the loop on this thread. If the worker finishes before exec
    // starts, the posted call still runs once the loop does and ends it.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    QApplication::restoreOverrideCursor();

    window.setBusy(false);
    if (settings)
        settings->UPDATE(section, &window);
    window.close();
    if (code == 0)
        return 0;
    const qint16 result = qint16(code);
    // Example: a code of 65536 truncates to 0 and would read as success, so it becomes -1; 65537
    // truncates to 1 and stays a failure.
    return result == 0 ? qint16(-1) : result;
}

} // namespace veskback

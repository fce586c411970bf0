#include "capture/capturewindow.h"

#include "capture/kdl02.h"
#include "classlib/errorclass.h"
#include "ini/iniclass.h"

#include <QCloseEvent>

CaptureWindow::CaptureWindow(ThreadContext &ctx, const QString &procedureName, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_procedure(procedureName)
{
    if (vsk::ERRORCLASS *errors = kdl02CurrentErrors())
        m_previousProcedure = errors->SETPROCEDURENAME(procedureName);
}

void CaptureWindow::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    closeTables();
    if (vsk::INICLASS *settings = kdl02CurrentSettings())
        settings->UPDATE(m_procedure, this);
    if (vsk::ERRORCLASS *errors = kdl02CurrentErrors())
        errors->SETPROCEDURENAME(m_previousProcedure);
}

void CaptureWindow::leave(int result)
{
    finish();
    if (testAttribute(Qt::WA_DeleteOnClose) && parentWidget())
        parentWidget()->close(); // the frame's child window
    else
        done(result);
}

void CaptureWindow::closeEvent(QCloseEvent *event)
{
    finish();
    QDialog::closeEvent(event);
}

QWidget *runProcedureWindow(QDialog *window, bool modal)
{
    if (!modal) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    }
    window->exec();
    delete window;
    return nullptr;
}

/*
 * Base dialog for the capture windows. The constructor names the procedure in the error library
 * and keeps the previous name. finish runs once, from leave or from closeEvent: it closes the
 * tables, saves the settings and restores that name. runProcedureWindow either returns a window
 * that deletes itself on close, or runs it modally and deletes it.
 */
#include "capture/capturewindow.h"

#include "capture/kdl02.h"
#include "classlib/errorclass.h"
#include "ini/iniclass.h"

#include <QCloseEvent>

WindowLibrary kdl02Windows()
{
    return {kdl02CurrentErrors, kdl02CurrentSettings};
}

CaptureWindow::CaptureWindow(ThreadContext &ctx, const QString &procedureName, QWidget *parent)
    : CaptureWindow(ctx, procedureName, kdl02Windows(), parent)
{
}

CaptureWindow::CaptureWindow(ThreadContext &ctx, const QString &procedureName, WindowLibrary library, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_library(library), m_procedure(procedureName)
{
    if (vsk::ERRORCLASS *errors = m_library.errors())
        m_previousProcedure = errors->SETPROCEDURENAME(procedureName);
}

void CaptureWindow::finish()
{
    // leave followed by a close event would otherwise close tables and save settings twice.
    if (m_finished)
        return;
    m_finished = true;
    closeTables();
    if (vsk::INICLASS *settings = m_library.settings())
        settings->UPDATE(m_procedure, this);
    if (vsk::ERRORCLASS *errors = m_library.errors())
        errors->SETPROCEDURENAME(m_previousProcedure);
}

void CaptureWindow::leave(int result)
{
    finish();
    // A child window of the frame is closed by closing its parent, rather than through done.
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
    // After exec the window is deleted here, and the caller gets null.
    delete window;
    return nullptr;
}

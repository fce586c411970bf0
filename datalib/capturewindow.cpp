#include "datalib/capturewindow.h"

#include "classlib/errorclass.h"
#include "datalib/threadcontext.h"
#include "ini/iniclass.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QShortcut>

CaptureWindow::CaptureWindow(ThreadContext &ctx, const QString &procedureName, WindowLibrary library, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_library(library), m_procedure(procedureName), m_section(procedureName)
{
    if (vsk::ERRORCLASS *errors = m_library.errors())
        m_previousProcedure = errors->SETPROCEDURENAME(procedureName);
}

void CaptureWindow::restorePlace(bool modal)
{
    m_section = modal ? m_procedure + QStringLiteral(".Modal") : m_procedure;
    if (vsk::INICLASS *settings = m_library.settings())
        settings->FETCH(m_section, this);
}

void CaptureWindow::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    closeTables();
    if (vsk::INICLASS *settings = m_library.settings(); settings && m_tablesOpen)
        settings->UPDATE(m_section, this);
    if (vsk::ERRORCLASS *errors = m_library.errors())
        errors->SETPROCEDURENAME(m_previousProcedure);
}

void CaptureWindow::done(int result)
{
    finish();
    setResult(result);
    if (m_leaving || m_closing)
        return; // already on its way out
    if (testAttribute(Qt::WA_DeleteOnClose) && qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // The frame's child window closes, and with it this window (closeEvent below).
        m_leaving = true;
        if (!parentWidget()->close())
            m_leaving = false;
        return;
    }
    QDialog::done(result);
}

void CaptureWindow::closeEvent(QCloseEvent *event)
{
    if (!m_leaving && !m_finished) {
        // Closed from outside: what Cancel does, without closing a second time.
        m_closing = true;
        reject();
        m_closing = false;
    }
    finish();
    event->accept();
}

QWidget *runProcedureWindow(CaptureWindow *window, bool modal)
{
    if (!window->tablesOpen()) {
        ThreadContext &ctx = window->context();
        delete window;
        ctx.GLOBALRESPONSE = vsk::RequestCancelled;
        return nullptr;
    }
    if (!modal) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->restorePlace(false);
        return window;
    }
    // Over the window that called it, unless the user placed it before.
    if (!window->parentWidget())
        if (QWidget *caller = QApplication::activeWindow())
            window->setParent(caller, window->windowFlags());
    window->restorePlace(true);
    // A window of its own is not the frame's child: the frame's Ctrl+F4 does not reach it.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), window);
    QObject::connect(closeKey, &QShortcut::activated, window, &QWidget::close);
    window->exec();
    delete window;
    return nullptr;
}

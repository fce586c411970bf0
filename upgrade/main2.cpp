#include "upgrade/main2.h"

#include "upgrade/upgradetables.h"

#include <QCloseEvent>
#include <QTimer>

Main2::Main2(vsk::ERRORCLASS &errors, vsk::INICLASS &settings, QWidget *parent)
    : QMainWindow(parent), m_errors(errors), m_settings(settings), m_work(errors)
{
    setObjectName(QStringLiteral("Main2"));
    setWindowTitle(QStringLiteral("Vesk File Integrity Checker"));
}

Main2::~Main2()
{
    end();
}

bool Main2::open()
{
    m_work.readSettings();
    // The kit works in the data folder that the shared settings name.
    setUpUpgradeKit(m_work.dataDir());
    m_previousProcedure = m_errors.SETPROCEDURENAME(QStringLiteral("Main2"));
    m_initialised = true;
    if (!m_work.openTables()) {
        end();
        return false;
    }
    m_settings.FETCH(QStringLiteral("Main2"), this);
    show();
    m_opened = true;
    if (m_work.needsRenumbering()) {
        if (!m_work.startRenumbering()) {
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return true;
        }
        m_renumbering = true;
        QTimer::singleShot(0, this, &Main2::renumberNext);
    }
    return true;
}

void Main2::renumberNext()
{
    if (!m_renumbering)
        return;
    bool ok = m_work.renumberStep(kReadingsPerStep);
    if (ok && !m_work.renumberingDone()) {
        QTimer::singleShot(0, this, &Main2::renumberNext);
        return;
    }
    if (ok)
        ok = m_work.finishRenumbering();
    m_renumbering = false;
    Q_EMIT renumberingFinished(ok);
    // The frame closes by itself once the readings are numbered (or the numbering failed).
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Main2::closeEvent(QCloseEvent *event)
{
    // Closed by the user half way: the transaction is rolled back and the program ends with
    // its failure, so that the next activation tries again.
    if (m_renumbering) {
        m_renumbering = false;
        m_work.abandonRenumbering();
    }
    end();
    event->accept();
}

void Main2::end()
{
    if (!m_initialised)
        return;
    m_initialised = false;
    m_work.closeTables();
    if (m_opened)
        m_settings.UPDATE(QStringLiteral("Main2"), this);
    m_errors.SETPROCEDURENAME(m_previousProcedure);
}

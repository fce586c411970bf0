#include "upgrade/main2.h"

#include "upgrade/upgradetables.h"

#include "datalib/settingsfiles.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTimer>

Main2::Main2(vsk::ERRORCLASS &errors, vsk::INICLASS &settings, QWidget *parent)
    : QMainWindow(parent), m_errors(errors), m_settings(settings), m_work(errors)
{
    setObjectName(QStringLiteral("Main2"));
    setWindowTitle(QStringLiteral("Vesk File Integrity Checker"));
    // Esc and Ctrl+F4 close the frame as its close box does.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

QString Main2::upToDateText(int language)
{
    return language == 2 ? QStringLiteral("Die datastel is op datum: niks hoef omgeskakel te word nie.")
                         : QStringLiteral("The data set is up to date: nothing needs converting.");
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
    if (!m_work.needsRenumbering()) {
        // The frame waits for the user here: one line says why, so that it does not look hung.
        // The program is not translated; the line follows the language Vesk last set.
        const int language = vsk::settings::defaultLanguage(vsk::settings::languageFile(m_work.programDir()));
        auto *line = new QLabel(upToDateText(language), this);
        line->setObjectName(QStringLiteral("?UpToDate"));
        line->setContentsMargins(12, 12, 12, 12);
        setCentralWidget(line);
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

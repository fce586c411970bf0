/*
 * Runs long work on a worker thread behind a modal window, or directly for tests through
 * DirectControl. The worker reports through progress(), which only stores the report under a
 * mutex. A 100 ms timer on the window's thread then copies it to the count text and the bar, so
 * the worker never touches widgets. Questions go through the worker run to the window's thread.
 * Stop sets a flag once and calls onStop, and closing the window while the work runs only asks for
 * Stop.
 */
#include "tablebrowser/tools/workprogress.h"

#include "datalib/protaalclass.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// A total of 1000 with 250 done gives 25. Values past the total clamp to 100, and negative ones to
// 0.
int percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return int(std::clamp<qint64>(done * 100 / total, 0, 100));
}

// Keeps the last report and a count of reports, then calls onProgress, which may call requestStop
// to stop the work at a chosen point.
void DirectControl::progress(qint64 done, qint64 total, const QString &text)
{
    lastDone = done;
    lastTotal = total;
    lastText = text;
    ++reports;
    if (onProgress)
        onProgress(*this, done, total);
}

WorkProgressWindow::WorkProgressWindow(const QString &title, const QString &procedure, const QString &countName,
                                       const QString &barName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(title);
    setModal(true);
    m_count = new QLabel(this);
    m_count->setObjectName(countName);
    m_count->setMinimumWidth(320);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(barName);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_stopButton = new QPushButton(QStringLiteral("&Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("?STOPBUTTON"));
    m_stopButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stopButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    connect(m_stopButton, &QPushButton::clicked, this, &WorkProgressWindow::requestStop);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &WorkProgressWindow::refresh);

    m_controls.setWindow(this);
    m_controls.add(m_count, countName, vsk::CT_STRING);
    m_controls.add(m_bar, barName, vsk::CT_PROGRESS);
    m_controls.add(m_stopButton, QStringLiteral("?STOPBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), procedure, QStringLiteral("ProgressWindow"));
}

WorkProgressWindow::~WorkProgressWindow() = default;

void WorkProgressWindow::run(const std::function<void(WorkControl &)> &work)
{
    // The flag is reset so the same window can run more work after a Stop.
    m_stop = false;
    if (m_showDelay > 0)
        QTimer::singleShot(m_showDelay, this, [this] {
            if (m_run.running())
                show();
        });
    else
        show();
    m_timer->start();
    m_run.start([this, &work](vsk::WorkerRun &) {
        work(*this);
        return true;
    });
    // exec returns once the work has returned, and `work` is captured by reference only for that
    // time.
    m_run.exec();
    m_timer->stop();
    // A last refresh shows the final report, which the stopped timer would otherwise miss.
    refresh();
    hide();
}

void WorkProgressWindow::requestStop()
{
    // exchange lets only the first request disable the button and call onStop; a repeated press or
    // close does nothing more.
    if (m_stop.exchange(true))
        return;
    m_stopButton->setEnabled(false);
    if (onStop)
        onStop();
}

void WorkProgressWindow::progress(qint64 done, qint64 total, const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_done = done;
    m_total = total;
    m_text = text;
    m_changed = true;
}

void WorkProgressWindow::refresh()
{
    QString text;
    int percent = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_changed)
            return;
        m_changed = false;
        text = m_text;
        percent = percentOf(m_done, m_total);
    }
    m_count->setText(text);
    // The bar moves only when the whole percentage does.
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        m_bar->setValue(percent);
    }
}

int WorkProgressWindow::ask(const vsk::MessageRequest &request)
{
    // The refresh comes first so the count shown matches the work's state when the question
    // appears.
    return m_run.ask([this, request] {
        refresh();
        return vsk::messages().message(request);
    });
}

void WorkProgressWindow::closeEvent(QCloseEvent *event)
{
    // The window stays until the work has ended; closing it asks the work to stop.
    if (m_run.running()) {
        requestStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void WorkProgressWindow::reject()
{
    if (m_run.running())
        requestStop();
    else
        QDialog::reject();
}

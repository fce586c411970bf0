#include "classlib/workerrun.h"

#include <QEventLoop>
#include <QPointer>

namespace vsk {

WorkerRun::WorkerRun(QObject *parent) : QObject(parent) {}

WorkerRun::~WorkerRun()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void WorkerRun::start(std::function<bool(WorkerRun &)> work)
{
    if (m_thread.joinable() || m_running)
        return;
    m_running = true;
    m_thread = std::thread([this, work = std::move(work)] {
        const bool completed = work(*this);
        m_completed = completed;
        m_running = false;
        Q_EMIT finished(completed);
    });
}

bool WorkerRun::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_completed;
}

bool WorkerRun::waitLive()
{
    if (m_running) {
        QEventLoop loop;
        // Queued: the loop is left on this thread, after the worker's signal.
        connect(this, &WorkerRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (m_running)
            loop.exec();
    }
    return wait();
}

void WorkerRun::report(int percent, const QString &text)
{
    Q_EMIT progress(percent, text);
}

} // namespace vsk

/*
 * Runs one Work function at a time on a std::thread. The work reports progress, which reaches
 * listeners through a throttled progress signal, and its end emits finished from the worker
 * thread. exec() waits for that signal in a local event loop, then joins the thread. ask() queues
 * a question to the object's thread and blocks the worker on a condition variable until it is
 * answered or the destructor abandons it.
 */
#include "classlib/workerrun.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <chrono>

namespace vsk {

namespace {

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr qint64 kSignalInterval = 40; // ms: often enough for a live title, rarely enough to cost nothing

} // namespace

WorkerRun::WorkerRun(QObject *parent) : QObject(parent) {}

WorkerRun::~WorkerRun()
{
    m_stop = true;
    {
        std::lock_guard lock(m_askMutex);
        // Set under the mutex so a work blocked in ask() wakes with 0 instead of waiting forever
        // on the thread that joins it.
        m_abandoned = true;
    }
    m_answered.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool WorkerRun::start(Work work)
{
    if (m_running)
        return false;
    // Assigning over a joinable std::thread calls std::terminate, so the previous finished run is
    // joined first.
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_succeeded = false;
    m_done = 0;
    m_total = 0;
    m_lastSignal = 0;
    m_running = true;
    m_thread = std::thread([this, work = std::move(work)] {
        bool ok = false;
        try {
            ok = work(*this);
        } catch (...) {
            ok = false;
        }
        emitProgress(true);
        // The result is stored before running is cleared, so a caller that sees running false
        // reads the final result.
        m_succeeded = ok;
        m_running = false;
        Q_EMIT finished(ok);
    });
    return true;
}

void WorkerRun::report(qint64 done, qint64 total)
{
    m_done = done;
    if (total >= 0)
        m_total = total;
    emitProgress(false);
}

void WorkerRun::emitProgress(bool force)
{
    const qint64 now = nowMs();
    // With the last signal at 0 ms, a report at 10 ms is skipped and one at 45 ms is sent.
    if (!force && now - m_lastSignal < kSignalInterval)
        return;
    m_lastSignal = now;
    Q_EMIT progress(m_done, m_total);
}

bool WorkerRun::exec()
{
    if (!m_running) {
        wait();
        return m_succeeded;
    }
    QEventLoop loop;
    // Queued because finished is emitted on the worker thread; quit reaches this loop through its
    // event queue.
    connect(this, &WorkerRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The work may have ended between the test above and the connection.
    if (m_running)
        loop.exec();
    wait();
    return m_succeeded;
}

bool WorkerRun::wait()
{
    // Joining from the worker itself, for example inside a finished handler, would throw.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    return m_succeeded;
}

int WorkerRun::ask(const std::function<int()> &question)
{
    // Queuing to its own thread and then waiting would never be answered.
    if (QThread::currentThread() == thread())
        return question();
    {
        std::lock_guard lock(m_askMutex);
        if (m_abandoned)
            return 0;
        m_hasAnswer = false;
    }
    QMetaObject::invokeMethod(
        this,
        [this, question] {
            const int answer = question();
            {
                std::lock_guard lock(m_askMutex);
                m_answer = answer;
                m_hasAnswer = true;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_askMutex);
    m_answered.wait(lock, [this] { return m_hasAnswer || m_abandoned; });
    return m_hasAnswer ? m_answer : 0;
}

} // namespace vsk

#pragma once
// Long work (an export, a mass update, a key rebuild) on a worker thread while the window that
// started it stays painted and responsive: the work reports its progress, looks at a stop
// request between its steps, and may ask the user a question on the window's thread. The work
// opens its own connection with absolute paths; it never touches widgets.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vsk {

class WorkerRun : public QObject {
    Q_OBJECT
public:
    // Runs on the worker; true when the work completed. It calls report() and stopping().
    using Work = std::function<bool(WorkerRun &run)>;

    explicit WorkerRun(QObject *parent = nullptr);
    // Asks the work to stop and waits for it; a question waiting for an answer gets 0.
    ~WorkerRun() override;

    // Starts the work; refused (false) while a run is going.
    bool start(Work work);
    // From any thread: the work ends at its next look at stopping().
    void stop() { m_stop = true; }
    bool stopping() const { return m_stop; }
    bool running() const { return m_running; }
    // The work's result once it has finished (false while running or when it failed).
    bool succeeded() const { return m_succeeded; }

    // From the work: how far it is. `total` < 0 keeps the total given before. The progress
    // signal is sent at most every few hundredths of a second, and always for the last report.
    void report(qint64 done, qint64 total = -1);
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }

    // Waits for the work, keeping the caller's windows live (a local event loop); returns
    // succeeded(). Returns at once when nothing runs.
    bool exec();
    // Waits without an event loop (tests, shut-down).
    bool wait();

    // From the work: runs `question` on this object's thread (a message box) and returns its
    // answer; the work waits meanwhile. Called on this object's thread it simply runs it.
    int ask(const std::function<int()> &question);

Q_SIGNALS:
    void progress(qint64 done, qint64 total);
    void finished(bool succeeded);

private:
    void emitProgress(bool force);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_succeeded{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_lastSignal{0}; // steady clock, milliseconds

    // One question at a time from the work to this object's thread.
    std::mutex m_askMutex;
    std::condition_variable m_answered;
    bool m_hasAnswer = false;
    bool m_abandoned = false;
    int m_answer = 0;
};

} // namespace vsk

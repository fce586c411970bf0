#pragma once
// Long work on a worker thread while the window's thread stays live (it repaints, and a Stop
// button can be pressed): the work reports its progress, delivered queued to receivers on the
// window's thread, and looks at stopRequested() between its steps. The work uses only what is
// its own (a connection of its own, absolute paths) and hands back its outcome when it ends.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace vsk {

class WorkerRun : public QObject {
    Q_OBJECT
public:
    explicit WorkerRun(QObject *parent = nullptr);
    ~WorkerRun() override; // asks the work to stop and waits for it

    // Starts `work` on a thread of its own; it returns whether it completed. Once per object.
    void start(std::function<bool(WorkerRun &run)> work);
    // Asks the work to stop at its next look; what it did so far is its own to keep or undo.
    void stop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    bool running() const { return m_running; }
    // Waits for the work, blocking this thread; true when it completed.
    bool wait();
    // Runs this thread's events until the work has ended (the window stays live); true when it
    // completed.
    bool waitLive();

    // From the work: where it stands (0 to 100) and what it is at.
    void report(int percent, const QString &text = QString());

Q_SIGNALS:
    void progress(int percent, const QString &text);
    // Emitted from the worker as the work ends; receivers on another thread get it queued.
    void finished(bool completed);

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_completed{false};
};

} // namespace vsk

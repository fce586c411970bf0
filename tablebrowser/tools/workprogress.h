#pragma once
// Long work of the browse tools (mass update, replace all, a long find; export and key rebuild
// may use it too) on a worker thread: the work reports progress, looks at Stop between its steps
// and may ask the user a question; the window shows a count text, a bar and Stop, and repaints
// while the work runs. WorkControl is all the work sees, so tests and benchmarks drive the same
// work without a window.

#include "classlib/workerrun.h"
#include "controls/controls.h"
#include "messages/messages.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class WorkControl {
public:
    virtual ~WorkControl() = default;
    // Stop was pressed (or the window closed): the work ends at its next safe point.
    virtual bool stopRequested() const = 0;
    // `done` of `total` (total 0: unknown) and a line of text; cheap, call as often as wanted.
    virtual void progress(qint64 done, qint64 total, const QString &text) = 0;
    // Asks the user (through vsk::messages() on the window's thread) and waits for the answer.
    virtual int ask(const vsk::MessageRequest &request) = 0;
};

// Work run on the calling thread with nobody watching: tests and benchmarks. Questions go
// straight to vsk::messages(); `onProgress` may ask for Stop at a chosen point.
class DirectControl : public WorkControl {
public:
    bool stopRequested() const override { return m_stop; }
    void progress(qint64 done, qint64 total, const QString &text) override;
    int ask(const vsk::MessageRequest &request) override { return vsk::messages().message(request); }
    void requestStop() { m_stop = true; }

    std::function<void(DirectControl &, qint64 done, qint64 total)> onProgress;
    qint64 lastDone = 0;
    qint64 lastTotal = 0;
    QString lastText;
    int reports = 0;

private:
    std::atomic<bool> m_stop{false};
};

class WorkProgressWindow : public QDialog, public WorkControl {
    Q_OBJECT
public:
    // `procedure` names the window for the translator (application "KDL01", structure
    // "ProgressWindow"); the count text and the bar take the use names given.
    WorkProgressWindow(const QString &title, const QString &procedure, const QString &countName,
                       const QString &barName, QWidget *parent = nullptr);
    ~WorkProgressWindow() override;

    // Shows the window (modal) and runs `work` on a worker thread; returns when it has returned.
    void run(const std::function<void(WorkControl &)> &work);
    // Shows the window only when the work takes longer than this (0: at once).
    void setShowDelay(int ms) { m_showDelay = ms; }
    // What Stop does; also called when the window is closed while the work runs.
    void requestStop();
    // Called on the window's thread when Stop is pressed, beside the flag (e.g. to stop a
    // reader the work waits for).
    std::function<void()> onStop;

    bool stopRequested() const override { return m_stop; }
    void progress(qint64 done, qint64 total, const QString &text) override;
    int ask(const vsk::MessageRequest &request) override;

    QLabel *countText() const { return m_count; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *stopButton() const { return m_stopButton; }
    vsk::ControlList &controls() { return m_controls; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void refresh();

    QLabel *m_count = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stopButton = nullptr;
    QTimer *m_timer = nullptr;
    vsk::ControlList m_controls;
    std::atomic<bool> m_stop{false};
    vsk::WorkerRun m_run;

    // The work's last report, shown by the timer.
    std::mutex m_mutex;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QString m_text;
    bool m_changed = false;
    int m_shownPercent = -1;
    int m_showDelay = 0;
};

// done * 100 / total, whole part; 0 when the total is not known or 0.
int percentOf(qint64 done, qint64 total);

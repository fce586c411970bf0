#pragma once
// The progress window of a report fill: a thermometer, a line of text for the caller, the
// percentage done and a Cancel button. It never blocks: either the caller does its work in
// steps, calling setProgress() (which lets the window handle its events) and checking
// isCancelled(), or run() calls the caller's step function from the event loop until the work
// is done or cancelled.

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vsk {

class ReportProgress : public QDialog {
    Q_OBJECT
public:
    enum class Step { More, Done };
    enum class Outcome { Finished, Cancelled };

    explicit ReportProgress(QWidget *parent = nullptr);
    ~ReportProgress() override;

    // The count of steps that make up the whole; 0 shows a busy bar.
    void setTotal(qint64 total);
    qint64 total() const { return m_total; }
    // Moves the bar to `done` of the total and lets pending events (a Cancel click) through.
    void setProgress(qint64 done);
    int percent() const;
    void setUserText(const QString &text);

    bool isCancelled() const { return m_cancelled; }
    // Marks the work cancelled, as the Cancel button and closing the window do.
    void cancel();

    // Shows the window and calls `step` from the event loop, one call per turn, until it says
    // Done or the user cancels; the window stays responsive in between.
    Outcome run(const std::function<Step()> &step);

    QProgressBar *thermometer() const { return m_bar; }
    QLabel *userString() const { return m_user; }
    QLabel *percentString() const { return m_percent; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void cancelled();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void showPercent();

    QProgressBar *m_bar = nullptr;
    QLabel *m_user = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_cancel = nullptr;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancelled = false;
};

} // namespace vsk

/*
 * Builds and drives the progress dialog of a report fill. The constructor lays out the bar, two
 * labels and a Cancel button. setTotal and setProgress store m_total and m_done, and showPercent
 * redraws the bar and the text from them. cancel() is the only path to the cancelled state; the
 * button, the close box and reject() all reach it, and it emits cancelled() once. run() calls the
 * caller's step function from a zero-interval timer inside a local event loop, and leaves the loop
 * when the step reports Done or when cancelled() fires.
 */
#include "report/reportprogress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vsk {

ReportProgress::ReportProgress(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Report"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("?Progress:Thermometer"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_user = new QLabel(this);
    m_user->setObjectName(QStringLiteral("?Progress:UserString"));
    m_user->setAlignment(Qt::AlignCenter);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("?Progress:PctText"));
    m_percent->setAlignment(Qt::AlignCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?Progress:Cancel"));
    m_cancel->setToolTip(QStringLiteral("Cancel Report"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_user);
    layout->addWidget(m_percent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ReportProgress::cancel);
    // m_total is still 0 here, so the percent label stays empty until setTotal gives a positive
    // total.
    showPercent();
}

ReportProgress::~ReportProgress() = default;

void ReportProgress::setTotal(qint64 total)
{
    // A negative total counts as 0. A range of 0 to 0 turns the bar into a busy indicator instead
    // of a percentage.
    m_total = std::max<qint64>(0, total);
    if (m_total == 0)
        m_bar->setRange(0, 0);
    else
        m_bar->setRange(0, 100);
    showPercent();
}

int ReportProgress::percent() const
{
    if (m_total <= 0)
        return 0;
    // Integer division truncates, so 2 of 3 done gives 200 / 3 = 66. The clamp keeps the result
    // within 0..100 when done is negative or exceeds the total.
    return int(std::clamp<qint64>(m_done * 100 / m_total, 0, 100));
}

void ReportProgress::setProgress(qint64 done)
{
    m_done = done;
    showPercent();
    // Lets a click on Cancel arrive while the caller works in its own loop.
    QCoreApplication::processEvents();
}

void ReportProgress::setUserText(const QString &text)
{
    m_user->setText(text);
}

void ReportProgress::showPercent()
{
    // With no total, the bar keeps its busy range of 0..0 and only the label is cleared.
    if (m_total > 0) {
        m_bar->setValue(percent());
        m_percent->setText(QStringLiteral("%1% Completed").arg(percent()));
    } else {
        m_percent->clear();
    }
}

void ReportProgress::cancel()
{
    // Because of this guard, cancelled() is emitted once, however many of the button, the close
    // box and reject() trigger it.
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    Q_EMIT cancelled();
}

void ReportProgress::closeEvent(QCloseEvent *event)
{
    cancel();
    event->accept();
}

void ReportProgress::reject()
{
    // Escape and the close box stop the report as Cancel does.
    cancel();
}

ReportProgress::Outcome ReportProgress::run(const std::function<Step()> &step)
{
    // show() rather than exec() keeps the dialog modeless, so run() can drive its own loop.
    if (!isVisible())
        show();
    // If the work was cancelled before run() starts, it returns at once without calling step.
    if (m_cancelled)
        return Outcome::Cancelled;
    QEventLoop loop;
    bool finished = false;
    QTimer timer;
    timer.setInterval(0);
    // With a zero interval the timer fires on each turn of the loop, so events such as a Cancel
    // click are handled between step calls. The finished check keeps a queued timeout from calling
    // step again after Done.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (m_cancelled || finished)
            return;
        if (step() == Step::Done) {
            finished = true;
            timer.stop();
            loop.quit();
        }
    });
    // A cancel from anywhere quits the local loop. finished stays false, so run() reports
    // Cancelled.
    connect(this, &ReportProgress::cancelled, &loop, [&] {
        timer.stop();
        loop.quit();
    });
    timer.start();
    loop.exec();
    return finished ? Outcome::Finished : Outcome::Cancelled;
}

} // namespace vsk

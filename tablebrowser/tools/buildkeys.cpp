#include "tablebrowser/tools/buildkeys.h"

#include "classlib/errorclass.h"
#include "classlib/workerrun.h"
#include "datalib/protaalclass.h"
#include "messages/messages.h"
#include "storage/connection.h"
#include "storage/errors.h"
#include "storage/table.h"
#include "storage/tablefile.h"
#include "tablebrowser/runtime/browseroutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr NamedTexts text{"KDL01", "BuildKeys"};

QString keyName(const vsk::KeyDef &k)
{
    return k.text.isEmpty() ? k.name : k.text;
}

// An error of the connection in the running language: the code's text, and what the file
// system or SQLite said after it.
QString shownError(const vsk::Connection &conn)
{
    const QString english = conn.errorText();
    const QString code = vsk::errorText(conn.errorCode());
    const QString shown = vsk::ERRORCLASS::codeText(conn.errorCode());
    return english.startsWith(code) ? shown + english.mid(code.size()) : english;
}

void refuseExclusive(const QString &why)
{
    vsk::message(why + QStringLiteral("||") + text("Exclusive", "The file may be opened by another user or on another thread"),
                 text("ExclusiveCaption", "Cannot open exclusively"), vsk::Icon::Exclamation);
}

} // namespace

KeyBuildOutcome rebuildKeys(const QString &path, const vsk::TableDef &def, const std::atomic<bool> &stop,
                            const std::function<void(int percent, const QString &key)> &progress)
{
    KeyBuildOutcome out;
    out.keys = int(def.keys.size());
    vsk::Connection conn;
    const QString schema = conn.attach(path, def.label);
    if (schema.isEmpty()) {
        out.kind = KeyBuildOutcome::Failed;
        out.error = conn.errorText() + QStringLiteral(" (") + conn.fileErrorText() + QLatin1Char(')');
        return out;
    }
    for (int k = 0; k < out.keys; ++k) {
        out.key = keyName(def.keys[size_t(k)]);
        if (stop) {
            out.kind = KeyBuildOutcome::Stopped;
            break;
        }
        if (progress)
            progress(k, out.key);
        bool ok = false;
        {
            // A Stop during a long key interrupts it; its transaction rolls back to the old index.
            const vsk::InterruptGuard interrupt(conn.db(), [&stop] { return stop.load(); }, 1000);
            ok = vsk::rebuildTableKey(conn, schema, def, k);
        }
        if (!ok) {
            if (stop) {
                out.kind = KeyBuildOutcome::Stopped;
            } else {
                out.kind = KeyBuildOutcome::Failed;
                out.error = conn.errorText() + QStringLiteral(" (") + conn.fileErrorText() + QLatin1Char(')');
            }
            break;
        }
        ++out.built;
    }
    if (out.kind == KeyBuildOutcome::Completed) {
        out.key.clear();
        if (progress)
            progress(out.keys, QString());
    }
    conn.detach(schema);
    return out;
}

BuildKeysWindow::BuildKeysWindow(const QString &path, const vsk::TableDef &def, QWidget *parent)
    : QDialog(parent), m_path(path), m_def(def)
{
    setObjectName(QStringLiteral("BuildWindow"));
    setWindowTitle(QStringLiteral("Building Keys ..."));
    m_key = new QLabel(QStringLiteral("Key:"), this);
    m_key->setObjectName(QStringLiteral("?KEYSTRING"));
    m_key->setMinimumWidth(280);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("?BUILDPROGRESS"));
    m_bar->setRange(0, 100);
    m_bar->reset();
    m_stopButton = new QPushButton(QStringLiteral("Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("?STOPBUTTON"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stopButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_key);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    connect(m_stopButton, &QPushButton::clicked, this, &BuildKeysWindow::takeStop);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &BuildKeysWindow::takeStop);

    m_controls.setWindow(this);
    m_controls.add(m_key, QStringLiteral("?KEYSTRING"), vsk::CT_STRING);
    m_controls.add(m_bar, QStringLiteral("?BUILDPROGRESS"), vsk::CT_PROGRESS);
    m_controls.add(m_stopButton, QStringLiteral("?STOPBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("BuildKeys"), QStringLiteral("BuildWindow"));
}

BuildKeysWindow::~BuildKeysWindow()
{
    // The work never outlives the window: it is stopped and waited for.
    m_stop = true;
    delete m_run;
}

void BuildKeysWindow::takeStop()
{
    m_stop = true;
    if (m_run)
        m_run->stop();
    m_stopButton->setEnabled(false);
}

int BuildKeysWindow::exec()
{
    m_done = false;
    m_stop = false;
    delete m_run;
    m_run = new vsk::WorkerRun;
    const QString keyPrompt = m_key->text();
    connect(m_run, &vsk::WorkerRun::progress, this, [this, keyPrompt](qint64 done, qint64 total) {
        if (total <= 0)
            return;
        m_bar->setValue(int(done * 100 / total));
        if (done < total && done < qint64(m_def.keys.size()))
            m_key->setText(keyPrompt + QLatin1Char(' ') + keyName(m_def.keys[size_t(done)]));
    });
    connect(m_run, &vsk::WorkerRun::finished, this, [this] {
        m_done = true;
        QDialog::done(QDialog::Accepted);
    }, Qt::QueuedConnection);
    const QString path = m_path;
    const vsk::TableDef *def = &m_def;
    std::atomic<bool> *stop = &m_stop;
    KeyBuildOutcome *outcome = &m_outcome;
    const qint64 keys = qint64(m_def.keys.size());
    m_run->start([path, def, stop, outcome, keys](vsk::WorkerRun &run) {
        *outcome = rebuildKeys(path, *def, *stop, [&run, keys](int done, const QString &) { run.report(done, keys); });
        return outcome->kind == KeyBuildOutcome::Completed;
    });
    const int result = QDialog::exec();
    // The dialog only ends with the work; wait() is then at once.
    m_run->wait();
    return result;
}

void BuildKeysWindow::reject()
{
    // Esc asks the work to stop; the window closes when it has.
    takeStop();
}

void BuildKeysWindow::closeEvent(QCloseEvent *event)
{
    if (m_done) {
        QDialog::closeEvent(event);
        return;
    }
    takeStop();
    event->ignore();
}

BuildKeysResult BuildKeys(vsk::Table &table, QWidget *parent, vsk::INICLASS *settings)
{
    BuildKeysResult result;
    if (vsk::message(text("Confirm",
                          "Build keys for file||- This is not supported by all the drivers||- The file requires exclusive "
                          "access|"),
                     text("ConfirmCaption", "Confirm"), vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO,
                     vsk::BUTTON_NO)
        != vsk::BUTTON_YES)
        return result;

    // A lock held by a program that does not announce its opens as ours do (one that keeps a
    // transaction open) is seen before the table is let go: the refusal comes at once, and the
    // browse keeps its table open and its list as it was, instead of waiting for the lock twice
    // (to open exclusively and to open again) and closing when the second wait runs out. Only a
    // writer counts here: a reader, the browse's own reading in the background among them,
    // finishes on its own and is waited for by the exclusive open.
    if (vsk::writeLockedElsewhere(table.openPath())) {
        refuseExclusive(vsk::ERRORCLASS::codeText(vsk::ERR_FILE_LOCKED));
        result.kind = BuildKeysResult::Refused;
        return result;
    }

    const vsk::OpenMode mode = table.openMode();
    vsk::Connection &conn = table.connection();
    auto reopen = [&] {
        table.close();
        if (table.open(mode))
            return true;
        vsk::message(text("Reopen", "The table could not be opened again:") + QLatin1Char(' ') + shownError(conn) + QStringLiteral(" (")
                         + conn.fileErrorText() + QStringLiteral(")||") + text("ReopenClose", "The browse closes."),
                     text("ReopenCaption", "Build keys"), vsk::Icon::Exclamation);
        return false;
    };

    table.close();
    result.closed = true;
    const bool opened = table.open(vsk::OpenMode::Exclusive);
    // Taken between the first look and the open: still refused, with the table opened again.
    const bool locked = opened && vsk::writeLockedElsewhere(table.openPath());
    if (!opened || locked) {
        refuseExclusive(locked ? vsk::ERRORCLASS::codeText(vsk::ERR_FILE_LOCKED) : shownError(conn));
        result.kind = BuildKeysResult::Refused;
        result.reopened = reopen();
        return result;
    }

    BuildKeysWindow window(table.openPath(), table.def(), parent);
    execInPlace(window, settings, QStringLiteral("BuildKeys"));
    const KeyBuildOutcome &outcome = window.outcome();
    switch (outcome.kind) {
    case KeyBuildOutcome::Completed:
        result.kind = BuildKeysResult::Completed;
        vsk::message(text("Completed", "Build completed"), text("CompletedCaption", "Build"), vsk::Icon::Information);
        break;
    case KeyBuildOutcome::Stopped:
        result.kind = BuildKeysResult::Stopped;
        vsk::message(text("Stopped", "Build stopped: %1 of %2 keys were built.|The key %3 and those after it keep "
                                     "their former index.")
                         .arg(outcome.built)
                         .arg(outcome.keys)
                         .arg(outcome.key),
                     text("CompletedCaption", "Build"), vsk::Icon::Exclamation);
        break;
    case KeyBuildOutcome::Failed:
        result.kind = BuildKeysResult::Failed;
        vsk::message(outcome.key.isEmpty() ? outcome.error : outcome.key + QStringLiteral(": ") + outcome.error,
                     text("FailedCaption", "Build File"), vsk::Icon::Exclamation);
        break;
    }
    result.reopened = reopen();
    return result;
}

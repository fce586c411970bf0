#pragma once
// "Build keys" of the table browse: every key of the browsed table built anew from its rows
// while the table is held exclusively, one key after another on a worker, with progress per key
// and Stop between keys (a key under way is interrupted and keeps its old index); afterwards the
// table is opened again in the mode it had.

#include "controls/controls.h"
#include "storage/dictionary.h"

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
namespace vsk {
class INICLASS;
class Table;
class WorkerRun;
} // namespace vsk

struct KeyBuildOutcome {
    enum Kind { Completed, Stopped, Failed } kind = Completed;
    int built = 0;  // keys built anew
    int keys = 0;   // keys of the table
    QString key;    // the key at which it stopped or failed
    QString error;  // a failure's error text
};

// Builds the keys of the table in the file `path` (absolute), which the caller holds
// exclusively, through a connection of its own on the calling thread. Before each key
// `progress` gets the number of keys built and the key's name, and at the end the number of
// keys. `stop` is looked at between keys and while a key is built.
KeyBuildOutcome rebuildKeys(const QString &path, const vsk::TableDef &def, const std::atomic<bool> &stop,
                            const std::function<void(int done, const QString &key)> &progress);

// "Building Keys ...": runs rebuildKeys on a worker while it is open and closes when the work
// has ended. Stop, the close box and Esc ask the work to stop.
class BuildKeysWindow : public QDialog {
    Q_OBJECT
public:
    BuildKeysWindow(const QString &path, const vsk::TableDef &def, QWidget *parent = nullptr);
    ~BuildKeysWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    QLabel *keyString() const { return m_key; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *stopButton() const { return m_stopButton; }
    const KeyBuildOutcome &outcome() const { return m_outcome; }
    // Asks the work to stop, as the Stop button does.
    void takeStop();

    int exec() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_path;
    const vsk::TableDef &m_def;
    vsk::ControlList m_controls;
    QLabel *m_key;
    QProgressBar *m_bar;
    QPushButton *m_stopButton;
    vsk::WorkerRun *m_run = nullptr;
    std::atomic<bool> m_stop{false};
    KeyBuildOutcome m_outcome;
    bool m_done = false;
};

struct BuildKeysResult {
    enum Kind { Declined, Refused, Completed, Stopped, Failed } kind = Declined;
    // Whether the table is open again in its former mode; when not, the browse closes.
    bool reopened = true;
    // Whether the table was closed and opened again (its rows are to be read anew); a refusal
    // seen before the table was let go leaves it open as it was.
    bool closed = false;
};

// The tool: the confirmation, the exclusive open (refused while the file is open elsewhere), the
// build window, its closing message, and the table opened again in the mode it had.
// The build window opens where it was left, when `settings` are given.
BuildKeysResult BuildKeys(vsk::Table &table, QWidget *parent = nullptr, vsk::INICLASS *settings = nullptr);

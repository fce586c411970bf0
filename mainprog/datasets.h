#pragma once
// The data-set browse "DataSets" and its update form "EditDataSets". The browse always runs as
// a selection list over the register; whenever it closes a data set is active: the one chosen
// with Select, else the highlighted one, else a first set "Demo" that it adds.

#include "browse/browseclass.h"
#include "controls/controls.h"
#include "datalib/dictionary.h"
#include "mainprog/datasetactivation.h"

#include <QDialog>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class ThreadContext;
namespace vsk {
class BrowseView;
}

// The browse of the register: the second tab is the name order, every other tab the number
// order; Select activates and Delete marks the set deleted, both through the window.
class DataSetsBrowse : public vsk::BROWSECLASS {
    Q_OBJECT
public:
    using vsk::BROWSECLASS::BROWSECLASS;
    int RESETSORT(int tab) override { return tab == 1 ? m_nameOrder : m_numberOrder; }
    bool select() override { return onSelect && onSelect(); }
    bool deleteRecord() override { return onDelete && onDelete(); }

    int m_numberOrder = 1;
    int m_nameOrder = 2;
    std::function<bool()> onSelect;
    std::function<bool()> onDelete;
};

// The form of one set: insert or change as GLOBALREQUEST asks, answer in GLOBALRESPONSE (1 saved,
// 2 cancelled). Saves through the register's file manager, so a duplicate name is refused with
// its standard message and the form stays open.
class EditDataSets : public QDialog {
    Q_OBJECT
public:
    // `history` is the record last saved by this form on the caller's thread (Ctrl+' in a field
    // puts its value back).
    EditDataSets(ThreadContext &ctx, Qzs90Record &history, QWidget *parent = nullptr);
    ~EditDataSets() override;

    // INIT: takes the request, primes the record (a new set's number is reserved at once and
    // its folder offered), fills the fields. False when the request cannot start.
    bool prime();
    // OK: the fields into the record and the save; true when it closed.
    bool save();
    // Cancel: a number reserved for a new set is given back.
    void cancel();
    // prime, then the dialog until it closes; GLOBALRESPONSE holds the answer.
    void run();

    QLineEdit *field(const QString &fieldName) const;
    // The form in which `folder` is stored in the register; nullopt, after a message saying why,
    // when a name in it is not allowed or it cannot be stored whole.
    std::optional<QString> storableFolder(const QString &folder);
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    vsk::ControlList &controls() { return m_controls; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void done(int result) override;

private:
    QString programFolder() const;

    ThreadContext &m_ctx;
    Qzs90Record &m_history;
    QString m_shownFolder; // the stored folder the form was opened with
    vsk::ControlList m_controls;
    std::vector<std::pair<int, QLineEdit *>> m_fields; // field index, control
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    uint8_t m_request = 0;
    QString m_previousProcedure;
    bool m_primed = false;
    bool m_killed = false;
};

class DataSetsWindow : public QWidget {
    Q_OBJECT
public:
    explicit DataSetsWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    ~DataSetsWindow() override;

    DataSetsBrowse &browse() { return m_browse; }
    vsk::BrowseView *list() const { return m_list; }
    QTabWidget *tabs() const { return m_tabs; }
    QPushButton *button(const QString &useName) const;
    QLabel *checkingText() const { return m_checking; }
    vsk::ControlList &controls() { return m_controls; }
    bool selected() const { return m_selected; }
    // The last activation's outcome.
    DataSetActivation::Outcome lastActivation() const { return m_outcome; }
    // The number of the highlighted set; 0 when none.
    int highlightedNumber();

    // Closes the window (its child window in the frame).
    void closeWindow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool selectSet();
    bool deleteSet();
    void runForm();
    void kill();
    bool activate();

    ThreadContext &m_ctx;
    DataSetsBrowse m_browse;
    vsk::ControlList m_controls;
    vsk::BrowseView *m_list = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_checking = nullptr;
    std::vector<QPushButton *> m_buttons;
    Qzs90Record m_history;
    QString m_programDir;
    QString m_previousProcedure;
    DataSetActivation::Outcome m_outcome;
    bool m_selected = false;
    bool m_killed = false;
};

// Registers "DataSets" with the frame.
void registerDataSetProcedures();

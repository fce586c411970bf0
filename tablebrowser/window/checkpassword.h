#pragma once
// The way into the table maintenance browser: a window asking for an access code. A valid code
// followed by OK runs the table list, which waits in this window's handling of OK; only this
// window's own chain waits, the frame stays usable.

#include "controls/controls.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class ThreadContext;

// The access codes: a setting of the data library (section "KDL01_BrowseAnyTable", key
// "AccessCodes", numbers separated by ","), shipped with the two codes the program always had.
QList<qint64> accessCodes();
// A typed code is valid when its value equals one of the codes (leading zeros do not count).
bool isAccessCode(const QString &typed, const QList<qint64> &codes);

class CheckPasswordWindow : public QDialog {
    Q_OBJECT
public:
    explicit CheckPasswordWindow(ThreadContext &ctx, QWidget *parent = nullptr);
    // Room in a title bar beside its text: the window's icon and its three buttons.
    static constexpr int kTitleBarRoom = 140;
    ~CheckPasswordWindow() override;

    vsk::ControlList &controls() { return m_controls; }
    bool accepted() const { return m_accepted; }
    QLineEdit *entry() const { return m_entry; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The table list while OK runs it; nullptr otherwise.
    QWidget *tableList() const { return m_tableList; }

    // The entry accepted: the code checked (a wrong one is said and ends the window).
    void takeEntry();
    void takeOk();

    void reject() override;
    void accept() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void leave();
    void finish();

    ThreadContext &m_ctx;
    vsk::ControlList m_controls;
    QLineEdit *m_entry;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    bool m_accepted = false;
    bool m_finished = false;
    bool m_leaving = false;
    QPointer<QWidget> m_tableList;
    QString m_previousProcedure;
};

// The frame's procedure: the access window on a context of its own.
QWidget *CHECKPASSWORD(ThreadContext &ctx);

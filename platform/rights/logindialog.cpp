/*
 * Lays out the login dialog, turns each press of OK into one call on the LoginFlow, and redraws
 * itself from the Step it gets back. showMode reads the flow's setup mode to choose the note and
 * to decide whether the confirmation row shows. It runs once at construction and again after every
 * Continue, because createFirstAdmin can take the flow out of setup mode. The passwords are copied
 * into Secret objects and the entries cleared before the flow is called. LoggedIn accepts the
 * dialog; LockedOut and Failed show the flow's message in a message box and then reject.
 */
#include "rights/logindialog.h"

#include "messages/messages.h"
#include "rights/nameentry.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vsk::rights {

LoginDialog::LoginDialog(LoginFlow &flow, const RightsTexts &texts, const QString &caption,
                         const QString &userName, const QString &note, QWidget *parent)
    : QDialog(parent), m_flow(flow), m_texts(texts), m_note(note)
{
    setObjectName(QStringLiteral("rightsLoginDialog"));
    setWindowTitle(caption);
    setModal(true);

    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_noteLabel->setWordWrap(true);

    // The preset name is trimmed first. refuseLongNames then cuts a preset name that is over the
    // limit.
    m_user = new QLineEdit(userName.trimmed(), this);
    m_user->setObjectName(QStringLiteral("userEdit"));
    refuseLongNames(m_user, texts);
    m_password = passwordEdit("passwordEdit", this);
    m_confirm = passwordEdit("confirmEdit", this);
    m_confirmLabel = new QLabel(texts.text(QStringLiteral("ConfirmPassword")), this);

    auto *form = new QFormLayout;
    form->addRow(texts.text(QStringLiteral("UserName")), m_user);
    form->addRow(texts.text(QStringLiteral("Password")), m_password);
    form->addRow(m_confirmLabel, m_confirm);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setWordWrap(true);
    m_message->hide();

    m_ok = new QPushButton(texts.text(QStringLiteral("OK")), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(texts.text(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_noteLabel);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &LoginDialog::tryAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Focus goes to the password when a name is already filled in. In setup mode it goes to the
    // name, since the first administrator's name comes first.
    showMode();
    if (m_user->text().isEmpty() || m_flow.setupMode())
        m_user->setFocus();
    else
        m_password->setFocus();
}

void LoginDialog::showMode()
{
    const bool setup = m_flow.setupMode();
    // In setup mode the "FirstAdmin" text replaces the caller's note.
    QString note = setup ? m_texts.text(QStringLiteral("FirstAdmin")) : m_note;
    m_noteLabel->setText(vsk::messageLines(note));
    // An empty note hides the label so that it takes no space.
    m_noteLabel->setVisible(!note.isEmpty());
    m_confirmLabel->setVisible(setup);
    m_confirm->setVisible(setup);
}

void LoginDialog::showMessage(const QString &text)
{
    m_message->setText(vsk::messageLines(text));
    m_message->setVisible(!text.isEmpty());
}

void LoginDialog::clearPasswords()
{
    m_password->clear();
    m_confirm->clear();
}

void LoginDialog::tryAccept()
{
    LoginFlow::Step step;
    {
        // The Secrets live only inside this block, so their bytes are wiped before the result is
        // handled. The entries are cleared at once, so every try needs the password typed again.
        const Secret password(m_password->text());
        const Secret confirm(m_confirm->text());
        clearPasswords();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        step = m_flow.setupMode() ? m_flow.createFirstAdmin(m_user->text(), password, confirm)
                                  : m_flow.login(m_user->text(), password);
        QGuiApplication::restoreOverrideCursor();
    }
    switch (step.state) {
    case LoginFlow::State::LoggedIn:
        accept();
        return;
    case LoginFlow::State::Continue:
        // The flow may have left setup mode because a first administrator was made elsewhere, so
        // the confirmation row is redrawn before the message is shown.
        showMode();
        showMessage(step.message);
        // Focus goes to the name while it is blank, otherwise to the now empty password.
        if (m_user->text().trimmed().isEmpty())
            m_user->setFocus();
        else
            m_password->setFocus();
        return;
    case LoginFlow::State::LockedOut:
    case LoginFlow::State::Failed:
        // The inline message is hidden so that only the message box shows the reason.
        showMessage(QString());
        if (!step.message.isEmpty())
            vsk::message(step.message, m_texts.text(QStringLiteral("Caption")), Icon::Exclamation);
        // Rejecting ends exec() with no user in the flow, which the caller reads as a failed
        // login.
        reject();
        return;
    }
}

} // namespace vsk::rights

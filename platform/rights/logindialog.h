#pragma once
// The login dialog; on a store without users it asks for the first administrator instead.
// Object names: "rightsLoginDialog", "noteLabel", "userEdit", "passwordEdit", "confirmEdit"
// (first administrator only), "messageLabel", "okButton", "cancelButton".

#include "rights/loginflow.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vsk::rights {

class LoginDialog : public QDialog {
public:
    LoginDialog(LoginFlow &flow, const RightsTexts &texts, const QString &caption, const QString &userName,
                const QString &note, QWidget *parent = nullptr);

private:
    void tryAccept();
    void showMode();
    void showMessage(const QString &text);
    void clearPasswords();

    LoginFlow &m_flow;
    const RightsTexts &m_texts;
    QString m_note;
    QLabel *m_noteLabel = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_confirmLabel = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace vsk::rights

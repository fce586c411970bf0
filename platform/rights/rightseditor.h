#pragma once
// The editor of access rights for one area: users by rights, with the administrator and disabled
// flags; adding, removing and setting the password of users. Every change is stored at once.
// Object names: "rightsEditorDialog", "rightsGrid" (column 0 the user, 1 administrator,
// 2 disabled, then one per right), "newUserEdit", "newPasswordEdit", "newConfirmEdit",
// "addUserButton", "removeUserButton", "setPasswordButton", "closeButton".

#include "rights/rightsstore.h"
#include "rights/rightstexts.h"

#include <QDialog>

class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace vsk::rights {

class RightsEditor : public QDialog {
public:
    enum Column { UserColumn = 0, AdminColumn = 1, DisabledColumn = 2, FirstRightColumn = 3 };

    RightsEditor(RightsStore &store, const RightsTexts &texts, const QString &app, const QString &area,
                 const QStringList &rightNames, QWidget *parent = nullptr);

    // Row of the user in the grid, -1 when not shown.
    int rowOf(qint64 userId) const;

private:
    void reload(qint64 selectUser = 0);
    void fillRow(int row, const UserInfo &user);
    void itemChanged(QTableWidgetItem *item);
    void addUser();
    void removeUser();
    void setPassword();
    qint64 selectedUser(QString *name = nullptr) const;
    void warn(const QString &text);
    void report(StoreResult result);

    RightsStore &m_store;
    const RightsTexts &m_texts;
    QString m_app;
    QString m_area;
    QStringList m_rights;
    bool m_loading = false;
    QTableWidget *m_grid = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
};

} // namespace vsk::rights

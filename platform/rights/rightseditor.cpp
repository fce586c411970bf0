/*
 * A modal dialog that shows every user of the store as a grid row, with tick boxes for the
 * administrator flag, the disabled flag and each right listed for one area, and writes each change
 * to the store at once. reload rebuilds all rows from the store's user list, and fillRow sets one
 * row's boxes from the user's flags and granted rights. Both raise m_loading so that itemChanged
 * ignores the ticks they set themselves. itemChanged turns a user's tick into a store call and
 * then redraws the row from what the store holds, so a refused change springs back. The add,
 * remove and password buttons read the form under the grid, call the store, reload, and warn with
 * the text of any failed result.
 */
#include "rights/rightseditor.h"

#include "messages/messages.h"
#include "rights/loginflow.h"
#include "rights/nameentry.h"
#include "rights/rights.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vsk::rights {

namespace {

// Not auto-default, so pressing Enter in the name or password fields presses none of the dialog's
// buttons.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// A cell with a tick box and no text editing; without ItemIsEnabled it shows its state greyed and
// cannot be ticked.
QTableWidgetItem *checkItem(bool checked, bool enabled)
{
    auto *item = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (enabled)
        flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

RightsEditor::RightsEditor(RightsStore &store, const RightsTexts &texts, const QString &app, const QString &area,
                           const QStringList &rightNames, QWidget *parent)
    : QDialog(parent), m_store(store), m_texts(texts), m_app(app), m_area(area), m_rights(rightNames)
{
    setObjectName(QStringLiteral("rightsEditorDialog"));
    // The trimmed area name fills the placeholder of the translated title text.
    setWindowTitle(texts.text(QStringLiteral("EditorTitle")).arg(area.trimmed()));
    setModal(true);

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("rightsGrid"));
    QStringList headers{texts.text(QStringLiteral("User")), texts.text(QStringLiteral("Administrator")),
                        texts.text(QStringLiteral("Disabled"))};
    // The one right the program names itself reads in the running language; rights an
    // application defines are shown as it names them.
    for (const QString &right : m_rights)
        headers << (nameKey(right) == nameKey(QLatin1String(kAccessRight)) ? texts.text(QStringLiteral("Access")) : right);
    // Column count follows the Column enum: three fixed columns, then one per right; rights
    // {"Access", "Edit"} give five columns, with "Edit" in column 4 (FirstRightColumn + 1).
    m_grid->setColumnCount(int(headers.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // The flag and right columns take their headings' width; the user column the rest, a long
    // name shortened with "..." (its tip shows it whole), so every column stays in sight.
    QHeaderView *header = m_grid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(UserColumn, QHeaderView::Stretch);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *details = new QGroupBox(texts.text(QStringLiteral("NewUser")), this);
    m_name = new QLineEdit(details);
    m_name->setObjectName(QStringLiteral("newUserEdit"));
    refuseLongNames(m_name, texts);
    m_password = passwordEdit("newPasswordEdit", details);
    m_confirm = passwordEdit("newConfirmEdit", details);
    auto *form = new QFormLayout(details);
    form->addRow(texts.text(QStringLiteral("UserName")), m_name);
    form->addRow(texts.text(QStringLiteral("Password")), m_password);
    form->addRow(texts.text(QStringLiteral("ConfirmPassword")), m_confirm);

    auto *add = button(texts.text(QStringLiteral("AddUser")), "addUserButton", this);
    auto *remove = button(texts.text(QStringLiteral("RemoveUser")), "removeUserButton", this);
    auto *password = button(texts.text(QStringLiteral("SetPassword")), "setPasswordButton", this);
    auto *close = button(texts.text(QStringLiteral("Close")), "closeButton", this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(password);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(details);
    layout->addLayout(buttons);

    // Connected before reload, so the first fill already fires itemChanged; m_loading keeps those
    // calls from writing back to the store.
    connect(m_grid, &QTableWidget::itemChanged, this, &RightsEditor::itemChanged);
    connect(add, &QPushButton::clicked, this, &RightsEditor::addUser);
    connect(remove, &QPushButton::clicked, this, &RightsEditor::removeUser);
    connect(password, &QPushButton::clicked, this, &RightsEditor::setPassword);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
    // Room for every heading and a user column of a dozen characters or so.
    int columns = std::max(header->sectionSizeHint(UserColumn),
                           m_grid->fontMetrics().horizontalAdvance(QString(12, QLatin1Char('M'))));
    // Sums the hints of the administrator, disabled and right columns onto the user column's
    // width.
    for (int c = AdminColumn; c < m_grid->columnCount(); ++c)
        columns += header->sectionSizeHint(c);
    // The frame is counted twice, once for each side, and the vertical scroll bar's width is
    // reserved so a long list does not cover the last right column.
    m_grid->setMinimumWidth(columns + m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth());
    // At least 560 pixels wide, wider when the layout needs it; 420 pixels high.
    resize(std::max(560, minimumSizeHint().width()), 420);
}

void RightsEditor::reload(qint64 selectUser)
{
    // With no user given, keeps the user who is selected now; the selection is found again by id,
    // since rows are rebuilt and may move.
    if (!selectUser)
        selectUser = selectedUser();
    m_loading = true;
    const auto users = m_store.users();
    m_grid->clearContents();
    // Rows follow the store's order (by name key, then id). The user id rides in the name cell's
    // UserRole, where rowOf, selectedUser and itemChanged read it.
    m_grid->setRowCount(int(users.size()));
    int row = 0;
    for (const UserInfo &u : users) {
        auto *name = new QTableWidgetItem(u.name);
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        name->setData(Qt::UserRole, u.id);
        name->setToolTip(u.name);
        m_grid->setItem(row, UserColumn, name);
        for (int column = AdminColumn; column < m_grid->columnCount(); ++column)
            m_grid->setItem(row, column, checkItem(false, true));
        fillRow(row, u);
        ++row;
    }
    m_loading = false;
    const int selected = rowOf(selectUser);
    // A user who is gone (for example just removed) gets -1 from rowOf, and then no row is
    // selected.
    if (selected >= 0)
        m_grid->selectRow(selected);
}

void RightsEditor::fillRow(int row, const UserInfo &u)
{
    // Saves and restores the flag rather than clearing it, so a call from inside reload leaves it
    // raised, while a call from itemChanged raises it just for this row.
    const bool wasLoading = m_loading;
    m_loading = true;
    auto set = [&](int column, bool checked, bool enabled) {
        QTableWidgetItem *item = m_grid->item(row, column);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        if (enabled)
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    set(AdminColumn, u.admin, true);
    set(DisabledColumn, u.disabled, true);
    // An administrator holds every right; the cells show it and cannot be changed.
    const QSet<QString> granted = u.admin ? QSet<QString>() : m_store.grantedRights(u.id, m_app, m_area);
    for (int i = 0; i < m_rights.size(); ++i)
        set(FirstRightColumn + i, u.admin || granted.contains(nameKey(m_rights[i])), !u.admin);
    m_loading = wasLoading;
}

int RightsEditor::rowOf(qint64 userId) const
{
    // Linear scan over the rows; null name cells are skipped.
    for (int row = 0; row < m_grid->rowCount(); ++row)
        if (m_grid->item(row, UserColumn) && m_grid->item(row, UserColumn)->data(Qt::UserRole).toLongLong() == userId)
            return row;
    return -1;
}

qint64 RightsEditor::selectedUser(QString *name) const
{
    const QModelIndexList cells =
        m_grid->selectionModel() ? m_grid->selectionModel()->selectedIndexes() : QModelIndexList();
    // Falls back to the current row when nothing is selected; with neither, row is -1 and the
    // result is 0, which callers test as "no user".
    const int row = cells.isEmpty() ? m_grid->currentRow() : cells.first().row();
    const QTableWidgetItem *item = row >= 0 ? m_grid->item(row, UserColumn) : nullptr;
    if (!item)
        return 0;
    if (name)
        *name = item->text();
    return item->data(Qt::UserRole).toLongLong();
}

void RightsEditor::warn(const QString &text)
{
    vsk::message(text, m_texts.text(QStringLiteral("Caption")), Icon::Exclamation);
}

void RightsEditor::report(StoreResult result)
{
    // Ok shows nothing; any other result is warned with its text and the store's last error.
    if (result != StoreResult::Ok)
        warn(resultText(result, m_texts, m_store.lastError()));
}

void RightsEditor::itemChanged(QTableWidgetItem *item)
{
    // Ticks set by reload or fillRow land here too and must not be written back.
    if (m_loading || !item)
        return;
    const QTableWidgetItem *nameItem = m_grid->item(item->row(), UserColumn);
    if (!nameItem)
        return;
    const qint64 id = nameItem->data(Qt::UserRole).toLongLong();
    const bool on = item->checkState() == Qt::Checked;
    StoreResult result = StoreResult::Ok;
    // Columns past the listed rights and the user column are ignored.
    if (item->column() == AdminColumn)
        result = m_store.setAdmin(id, on);
    else if (item->column() == DisabledColumn)
        result = m_store.setDisabled(id, on);
    else if (item->column() >= FirstRightColumn && item->column() - FirstRightColumn < m_rights.size())
        result = m_store.setGranted(id, m_app, m_area, m_rights[item->column() - FirstRightColumn], on);
    else
        return;
    // Show what the store holds now, whether the change was taken or refused.
    if (const auto u = m_store.user(id))
        fillRow(item->row(), *u);
    else
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    report(result);
}

void RightsEditor::addUser()
{
    const QString name = m_name->text();
    const Secret password(m_password->text());
    const Secret confirm(m_confirm->text());
    // The password fields are emptied before any check, so a typed password never stays in them,
    // whatever the outcome.
    m_password->clear();
    m_confirm->clear();
    if (name.trimmed().isEmpty())
        return warn(m_texts.text(QStringLiteral("EnterName")));
    // A mismatch is caught here; length rules are left to the store, which reports them through
    // report.
    if (password.bytes() != confirm.bytes())
        return warn(m_texts.text(QStringLiteral("PasswordsDiffer")));
    qint64 id = 0;
    // Wait cursor for the store's password hashing.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const StoreResult result = m_store.addUser(name, password, false, &id);
    QGuiApplication::restoreOverrideCursor();
    if (result != StoreResult::Ok)
        return report(result);
    // The name is kept on failure so it can be corrected, and cleared only once the user exists.
    m_name->clear();
    // Rebuilds and selects the new user by its id.
    reload(id);
}

void RightsEditor::removeUser()
{
    QString name;
    const qint64 id = selectedUser(&name);
    if (!id)
        return warn(m_texts.text(QStringLiteral("SelectUser")));
    // The question defaults to No, so Enter does not remove the user.
    const int answer = vsk::message(m_texts.text(QStringLiteral("ConfirmRemove")).arg(name),
                                    m_texts.text(QStringLiteral("Caption")), Icon::Question,
                                    BUTTON_YES | BUTTON_NO, BUTTON_NO);
    if (answer != BUTTON_YES)
        return;
    const StoreResult result = m_store.removeUser(id);
    // Reloaded even when removal was refused (such as for the last active administrator), then the
    // reason is shown.
    reload();
    report(result);
}

void RightsEditor::setPassword()
{
    QString name;
    const qint64 id = selectedUser(&name);
    const Secret password(m_password->text());
    const Secret confirm(m_confirm->text());
    // Cleared before the selection check, as in addUser, so the fields are empty even when no user
    // is selected.
    m_password->clear();
    m_confirm->clear();
    if (!id)
        return warn(m_texts.text(QStringLiteral("SelectUser")));
    if (password.bytes() != confirm.bytes())
        return warn(m_texts.text(QStringLiteral("PasswordsDiffer")));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const StoreResult result = m_store.setPassword(id, password);
    QGuiApplication::restoreOverrideCursor();
    if (result != StoreResult::Ok)
        return report(result);
    // Confirmation names the user whose password changed.
    vsk::message(m_texts.text(QStringLiteral("PasswordSet")).arg(name), m_texts.text(QStringLiteral("Caption")),
                 Icon::Information);
}

} // namespace vsk::rights

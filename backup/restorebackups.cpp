/*
 * Lists the backup files found in the current folder and restores the chosen one. The constructor
 * opens the in-memory list table, fills it from a scan of the current folder and copies its rows
 * into BackupListModel, which the view reads; the table is closed again when the window goes.
 * Restore copies the highlighted row into the context's record and hands its name, its date and
 * the typed folder to a RestorePlan. The plan's outcome decides whether the window closes.
 */
#include "backup/restorebackups.h"

#include "backup/fcbackuprestore.h"
#include "expr/exprvalue.h"
#include "expr/picture.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace veskback {

namespace {

// The view's column order; ColumnCount comes last and gives the number of columns.
enum Column { NumberColumn, NameColumn, DateColumn, TimeColumn, SizeColumn, ColumnCount };

} // namespace

// ---- BackupListModel ------------------------------------------------------------------------

void BackupListModel::load(vsk::Table &table, Qzsy01Record &record)
{
    beginResetModel();
    m_rows.clear();
    // setPhysical makes next() walk the table in file order; each successful next() fills
    // `record`, which is then copied as one row.
    table.setPhysical();
    while (table.next())
        m_rows.push_back(record);
    endResetModel();
}

int BackupListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BackupListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BackupListModel::data(const QModelIndex &index, int role) const
{
    // A row past the stored ones gives an empty value instead of a read beyond the vector.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Qzsy01Record &r = m_rows[size_t(index.row())];
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == NumberColumn || index.column() == SizeColumn;
        return int(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NumberColumn: return vsk::formatPicture(vsk::ExprValue::integer(r.BACKUPNUMBER), QStringLiteral("@n3"));
    case NameColumn: return r.BACKUPNAME.str();
    case DateColumn: return vsk::formatPicture(vsk::ExprValue::integer(r.BACKUPDATE), QStringLiteral("@d17B"));
    case TimeColumn: return vsk::formatPicture(vsk::ExprValue::integer(r.BACKUPTIME), QStringLiteral("@t1B"));
    case SizeColumn:
        // Size 0 marks the "Ext drive" row and shows blank. Any other size is cut to whole bytes
        // and formatted with @n19, wider than the field's own @n15B.
        return r.SIZE == 0 ? QString()
                           : vsk::formatPicture(vsk::ExprValue::integer(qint64(r.SIZE)), QStringLiteral("@n19"));
    }
    return {};
}

QVariant BackupListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NumberColumn: return QStringLiteral("#");
    case NameColumn: return QStringLiteral("Backup File");
    case DateColumn: return QStringLiteral("Date");
    case TimeColumn: return QStringLiteral("Time");
    case SizeColumn: return QStringLiteral("Size");
    }
    return {};
}

// ---- RestoreBackups -------------------------------------------------------------------------

RestoreBackups::RestoreBackups(const BackupProcess &process, QWidget *parent)
    : BackupWindow(process, QStringLiteral("RestoreBackups"), parent)
{
    setWindowTitle(QStringLiteral("Restore a Backup"));

    auto *heading = new QLabel(QStringLiteral("Select which file to restore from please"), this);
    heading->setObjectName(QStringLiteral("?Heading"));
    m_model = new BackupListModel(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("?List"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // Dates, times and sizes are shown whole, however large a backup grows.
    for (int column : {NumberColumn, DateColumn, TimeColumn, SizeColumn})
        m_list->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    auto *fromPrompt = new QLabel(QStringLiteral("Restore From ? .:"), this);
    fromPrompt->setObjectName(QStringLiteral("?Prompt1"));
    m_drive = new QPushButton(QStringLiteral("Drive"), this);
    m_drive->setObjectName(QStringLiteral("?DriveButton"));
    m_source = new QLineEdit(this);
    m_source->setObjectName(QStringLiteral("?Source"));
    m_source->setMinimumWidth(m_source->fontMetrics().averageCharWidth() * 50);
    m_restore = new QPushButton(QStringLiteral("&Restore"), this);
    m_restore->setObjectName(QStringLiteral("?RestoreButton"));
    m_restore->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CancelButton"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(heading, 0, 0, 1, 3);
    grid->addWidget(m_list, 1, 0, 1, 3);
    grid->addWidget(fromPrompt, 2, 0);
    grid->addWidget(m_drive, 2, 1);
    grid->addWidget(m_source, 2, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    // The list is built before the window shows.
    BackupContext &ctx = context();
    // The list fills only when the open is benign; otherwise it stays empty. A failed fill raises
    // the file manager's add error, and the model is not loaded.
    if (ctx.ACCESS_QZSY01.OPEN() == vsk::Level_Benign) {
        if (fillBackupList(ctx.QZSY01, ctx.S01, scanBackupFiles(process.settings.currentDir)))
            m_model->load(ctx.QZSY01, ctx.S01);
        else
            ctx.ACCESS_QZSY01.throwFileError(vsk::Msg_AddFailed);
    }

    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RestoreBackups::rowChanged);
    connect(m_drive, &QPushButton::clicked, this, [this] { chooseFolder(m_source); });
    connect(m_restore, &QPushButton::clicked, this, &RestoreBackups::restore);
    connect(m_cancel, &QPushButton::clicked, this, &RestoreBackups::closeWindow);
    connect(m_list, &QTableView::doubleClicked, this, &RestoreBackups::restore);
    // Making the first row current triggers rowChanged through the connection above. The direct
    // call after it also sets Drive when the list is empty.
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0, 0));
    rowChanged();
}

RestoreBackups::~RestoreBackups()
{
    // Closes the list table opened in the constructor; the context's destructor runs afterwards
    // and kills the file manager.
    context().ACCESS_QZSY01.CLOSE();
}

void RestoreBackups::rowChanged()
{
    const int row = m_list->currentIndex().row();
    // A listed file has a date; only the "Ext drive" row takes a folder.
    m_drive->setEnabled(row < 0 || m_model->row(row).BACKUPDATE == 0);
}

void RestoreBackups::restore()
{
    const int row = m_list->currentIndex().row();
    BackupContext &ctx = context();
    // With no current row the record is cleared, so the plan gets an empty name and a date of 0.
    if (row >= 0)
        ctx.S01 = m_model->row(row);
    else
        ctx.S01 = Qzsy01Record();

    RestorePlan plan(*m_process.zip, m_process.settings.currentDir, m_process.settings.stem);
    plan.setBusyRunner([this](const std::function<int()> &work) { return int(fcBackupRestore(work, this, m_process.ini)); });
    m_outcome = plan.run(ctx.S01.BACKUPNAME.str(), ctx.S01.BACKUPDATE, m_source->text());
    // NeedsSource keeps the window and moves focus to Drive. Cancelled, InUse and Busy leave it
    // open for another try, and Succeeded and Failed close it.
    switch (m_outcome) {
    case RestoreOutcome::NeedsSource:
        m_drive->setFocus();
        break;
    case RestoreOutcome::Cancelled:
    case RestoreOutcome::InUse:
    case RestoreOutcome::Busy:
        break;
    case RestoreOutcome::Succeeded:
    case RestoreOutcome::Failed:
        closeWindow();
        break;
    }
}

} // namespace veskback

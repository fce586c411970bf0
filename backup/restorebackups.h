#pragma once
// The window "Restore a Backup": the list of backup files from the table QzSy01, the chosen
// folder with its Drive button (enabled on the "Ext drive" row only), and the Restore button,
// which runs a RestorePlan for the highlighted row.

#include "backup/backupwindow.h"
#include "backup/restoreplan.h"

#include <QAbstractTableModel>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableView;

namespace veskback {

// The rows of the list table in file order, for the list; the table holds a few rows only.
class BackupListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reads every record of `table` (in file order) through its buffer `record`.
    void load(vsk::Table &table, Qzsy01Record &record);
    const Qzsy01Record &row(int index) const { return m_rows[size_t(index)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<Qzsy01Record> m_rows;
};

class RestoreBackups : public BackupWindow {
    Q_OBJECT
public:
    explicit RestoreBackups(const BackupProcess &process, QWidget *parent = nullptr);
    ~RestoreBackups() override;

    QTableView *list() const { return m_list; }
    BackupListModel *model() const { return m_model; }
    QLineEdit *source() const { return m_source; }
    QPushButton *driveButton() const { return m_drive; }
    QPushButton *restoreButton() const { return m_restore; }
    RestoreOutcome lastOutcome() const { return m_outcome; }

private:
    void rowChanged();
    void restore();

    BackupListModel *m_model = nullptr;
    QTableView *m_list = nullptr;
    QPushButton *m_drive = nullptr;
    QLineEdit *m_source = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_cancel = nullptr;
    RestoreOutcome m_outcome = RestoreOutcome::Cancelled;
};

} // namespace veskback

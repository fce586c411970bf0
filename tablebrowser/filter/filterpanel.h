#pragma once
// The browse window's query-filter panel ("Data Filter Center"): the rows of the query filter
// list edited in place (drop lists for the column, operator and connector), conditions dropped
// from the browse's list, and the five query buttons.

#include "tablebrowser/filter/cfilterlist.h"

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QStyledItemDelegate>
#include <QTableView>

class QAbstractButton;
class QCheckBox;
class QPushButton;

// The drag of a cell from the browse's list: "FilterObj".
inline constexpr char kFilterObjMime[] = "application/x-vesk-filterobj";

class FilterRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FilterRowsModel(CFilterList &list, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void refresh();

Q_SIGNALS:
    // A completed last row started another; the view edits it.
    void rowStarted(int row);

private:
    CFilterList &m_list;
    QStringList m_headers{QStringLiteral("Column"), QStringLiteral("Operator"), QStringLiteral("Value/Expression"),
                          QStringLiteral("Connecting Operator")};
};

class FilterRowsView : public QTableView {
    Q_OBJECT
public:
    FilterRowsView(CFilterList &list, FilterRowsModel *model, QWidget *parent = nullptr);
    // Insert: a new row, edited from its column.
    void addRow();
    void editRow(int row);

Q_SIGNALS:
    void changed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    CFilterList &m_list;
    FilterRowsModel *m_model;
};

class FilterPanel : public QGroupBox {
    Q_OBJECT
public:
    FilterPanel(CFilterList &list, QWidget *parent = nullptr);
    FilterRowsView *rows() const { return m_view; }
    FilterRowsModel *model() const { return m_model; }
    // The check box and the buttons in their designed order, for the translator.
    QList<QAbstractButton *> controlButtons() const { return m_controlButtons; }
    // After the list changed outside the panel (a load, a reset).
    void refresh();

    // The buttons, as they run.
    void takeReset();
    void takeSave();
    void takeSaveAs();
    void takeLoad();

Q_SIGNALS:
    // Apply pressed (or posted by Reset and Load).
    void applyRequested();

private:
    CFilterList &m_list;
    FilterRowsModel *m_model;
    FilterRowsView *m_view;
    QCheckBox *m_case;
    QList<QAbstractButton *> m_controlButtons;
};

// Drop lists for the column, operator and connector cells; an entry for the value.
class FilterCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FilterCellDelegate(CFilterList &list, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CFilterList &m_list;
};

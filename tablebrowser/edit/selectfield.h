#pragma once
// The dictionary's picker of a table or field name (PRODICTIONARYCLASS::SELECTFIELD): which
// table and field it opens on, how a choice is written, and the rows it remembers for the next
// picker of the process; and its window.

#include "controls/controls.h"
#include "tablebrowser/core/browsequeues.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

class FieldPicker {
public:
    enum class Take { Column = 1, Table = 2, AllColumns = 3 };

    FieldPicker(FileDefQ &tables, bool withPrefix) : m_tables(tables), m_withPrefix(withPrefix) {}

    // The rows of the last choice (from 1; 0 before the first), shared by every picker.
    static int rememberedTable();
    static int rememberedField();
    static void forget();

    // The rows to open on: a "PRE:Name" text names its table (by prefix) and field; otherwise,
    // and when nothing was chosen yet, the first table and field.
    void start(const QString &text);
    FieldDefQ *fields(int table) const;
    // The name a field is written as (at most 128 characters).
    QString fieldName(int table, int field, bool attachTable) const;
    // The text a choice gives; empty when it needs a field and none is given (rows from 1).
    // The choice is remembered for the next picker.
    QString choose(Take take, int table, int field, bool attachTable, bool newLine);

private:
    FileDefQ &m_tables;
    bool m_withPrefix;
};

class SelectFieldWindow : public QDialog {
    Q_OBJECT
public:
    SelectFieldWindow(FieldPicker &picker, FileDefQ &tables, QWidget *parent = nullptr);
    vsk::ControlList &controls() { return m_controls; }
    // The text chosen; null when the window closed without a choice.
    QString chosen() const { return m_chosen; }

    QTableWidget *tableList = nullptr;
    QTableWidget *fieldList = nullptr;
    QPushButton *tableButton = nullptr;
    QPushButton *selectButton = nullptr;
    QCheckBox *newLine = nullptr;
    QCheckBox *attachTable = nullptr;
    QRadioButton *column = nullptr;
    QRadioButton *table = nullptr;
    QRadioButton *allColumns = nullptr;

    // The highlighted rows (from 1; 0 for none).
    int currentTable() const;
    int currentField() const;
    void showFields(int table, int field);
    void select();
    void takeTable();

private:
    FieldPicker &m_picker;
    FileDefQ &m_tables;
    QString m_chosen;
    vsk::ControlList m_controls;
};

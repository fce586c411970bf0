/*
 * Lets the user pick a table name, one field name, or a field and every field after it, from a
 * list of table definitions, and hands the name back as text. SELECTFIELD builds a FieldPicker
 * over the list, and its start() sets the process-wide remembered rows from the incoming text. It
 * then opens SelectFieldWindow, which opens on those rows and reloads the field list whenever the
 * table row changes. Select or the table button asks the picker's choose() for the text, and
 * choose() also records the rows for the next picker. The caller's text changes only when the
 * window is accepted with a non-null choice.
 */
#include "tablebrowser/edit/selectfield.h"

#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "storage/values.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The last choice of any picker of the process. Pickers run on the GUI thread only.
int s_table = 0;
// Like s_table, a row counted from 1; forget() sets both back to 0.
int s_field = 0;

// Builds a read-only two-column table in which a click selects one whole row; both pickers' lists
// share this setup.
QTableWidget *makeList(QWidget *parent, const QString &useName)
{
    auto *list = new QTableWidget(0, 2, parent);
    list->setObjectName(useName);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->setDefaultSectionSize(listLineHeight(0, list->fontMetrics()));
    // "@s30" and "@s60": the first column as wide as 30 characters.
    list->setColumnWidth(0, list->fontMetrics().averageCharWidth() * 30);
    return list;
}

} // namespace

int FieldPicker::rememberedTable()
{
    return s_table;
}

int FieldPicker::rememberedField()
{
    return s_field;
}

void FieldPicker::forget()
{
    s_table = s_field = 0;
}

// Rows count from 1, so table 1 reads m_tables[0]; any row outside 1..count gives null, which
// every caller checks.
FieldDefQ *FieldPicker::fields(int table) const
{
    if (table < 1 || table > m_tables.count())
        return nullptr;
    return static_cast<FieldDefQ *>(m_tables[table - 1].FIELDQ.queue);
}

// Example: "ORD:Amount" splits at the first colon into prefix "ORD" (at most 10 characters) and
// name "Amount" (at most 30). The first table whose clipped FILEPREFIX equals the prefix becomes
// s_table, and its matching field becomes s_field. A text without a colon, with only blanks, or
// with no matching prefix leaves the remembered rows as they are.
void FieldPicker::start(const QString &text)
{
    const QString t = vsk::clipped(text);
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (!t.trimmed().isEmpty() && colon >= 0) {
        const QString prefix = vsk::clipped(t.left(colon).left(10));
        const QString name = vsk::clipped(t.mid(colon + 1).left(30));
        for (qsizetype i = 0; i < m_tables.count(); ++i) {
            if (vsk::clipped(m_tables[i].FILEPREFIX.str()) != prefix)
                continue;
            // The loop stops at the first table with this prefix even when no field matches;
            // s_field then keeps its earlier value, and showFields ignores it if it is out of
            // range for this table.
            s_table = int(i + 1);
            if (FieldDefQ *f = fields(s_table))
                for (qsizetype j = 0; j < f->count(); ++j)
                    if (vsk::clipped((*f)[j].FIELDNAME.str()) == name) {
                        s_field = int(j + 1);
                        break;
                    }
            break;
        }
    }
    // Falls back to the first table and field only when no picker has chosen anything yet;
    // otherwise the last choice stands.
    if (s_table == 0)
        s_table = s_field = 1;
}

// Example: prefix "ORD", field "Amount", file "Orders": with m_withPrefix it gives "ORD:Amount",
// and attachTable then makes it "Orders.ORD:Amount". The prefix is skipped when it is blank, and
// rows out of range give a null string.
QString FieldPicker::fieldName(int table, int field, bool attachTable) const
{
    FieldDefQ *f = fields(table);
    if (!f || field < 1 || field > f->count())
        return QString();
    const QString prefix = vsk::clipped(m_tables[table - 1].FILEPREFIX.str());
    QString name = vsk::clipped((*f)[field - 1].FIELDNAME.str());
    if (m_withPrefix && !prefix.trimmed().isEmpty())
        name = prefix + QLatin1Char(':') + name;
    if (attachTable)
        name = vsk::clipped(m_tables[table - 1].FILENAME.str()) + QLatin1Char('.') + name;
    return name.left(128);
}

// Table takes FILENAME and does not check the field; Column takes one name; AllColumns takes the
// field and all after it. Example: field 3 of 5 gives names 3, 4 and 5 joined by ", " (or by ",
// \r\n" with newLine). Rows out of range return before anything is remembered.
QString FieldPicker::choose(Take take, int table, int field, bool attachTable, bool newLine)
{
    if (table < 1 || table > m_tables.count())
        return QString();
    QString text;
    if (take == Take::Table) {
        text = vsk::clipped(m_tables[table - 1].FILENAME.str());
    } else {
        FieldDefQ *f = fields(table);
        if (!f || field < 1 || field > f->count())
            return QString();
        if (take == Take::Column) {
            text = fieldName(table, field, attachTable);
        } else {
            QStringList names;
            for (int j = field; j <= f->count(); ++j)
                names << fieldName(table, j, attachTable);
            text = names.join(newLine ? QStringLiteral(", \r\n") : QStringLiteral(", "));
        }
    }
    // Remembered only on success; for Table the field is kept as passed, even 0.
    s_table = table;
    s_field = field;
    return text;
}

SelectFieldWindow::SelectFieldWindow(FieldPicker &picker, FileDefQ &tables, QWidget *parent)
    : QDialog(parent), m_picker(picker), m_tables(tables)
{
    setObjectName(QStringLiteral("SelectField"));
    tableList = makeList(this, QStringLiteral("?FILELIST"));
    tableList->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Beskrywing")});
    fieldList = makeList(this, QStringLiteral("?FIELDLIST"));
    fieldList->horizontalHeader()->hide();
    tableButton = new QPushButton(this);
    tableButton->setObjectName(QStringLiteral("?TABLEBUTTON"));
    tableButton->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    tableButton->setToolTip(QStringLiteral("Take the table"));
    tableButton->setAutoDefault(false);
    selectButton = new QPushButton(QStringLiteral("Select"), this);
    selectButton->setObjectName(QStringLiteral("?SELECTBUTTON"));
    selectButton->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    selectButton->setDefault(true);
    newLine = new QCheckBox(QStringLiteral("On new line"), this);
    attachTable = new QCheckBox(QStringLiteral("Attach Table"), this);
    auto *take = new QGroupBox(this);
    take->setObjectName(QStringLiteral("?TAKE"));
    column = new QRadioButton(QStringLiteral("Column"), take);
    table = new QRadioButton(QStringLiteral("Table"), take);
    allColumns = new QRadioButton(QStringLiteral("All Columns"), take);
    column->setChecked(true);
    newLine->setVisible(false);

    // One row per table, in the order of the queue, so the row index plus 1 is the table number
    // that fields() and choose() take.
    for (qsizetype i = 0; i < tables.count(); ++i) {
        tableList->insertRow(int(i));
        tableList->setItem(int(i), 0, new QTableWidgetItem(vsk::clipped(tables[i].FILENAME.str()).left(30)));
        tableList->setItem(int(i), 1, new QTableWidgetItem(vsk::clipped(tables[i].FILEDESCRIPTION.str()).left(60)));
    }

    auto *takeRow = new QHBoxLayout(take);
    takeRow->addWidget(column);
    takeRow->addWidget(table);
    takeRow->addWidget(allColumns);
    auto *lists = new QHBoxLayout;
    lists->addWidget(tableList, 1);
    lists->addWidget(fieldList, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(take);
    checks->addWidget(attachTable);
    checks->addWidget(newLine);
    checks->addStretch(1);
    checks->addWidget(tableButton);
    checks->addWidget(selectButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(checks);
    resize(760, 380);

    // Every control is registered under its object name before translateWindow runs, so that the
    // translation can find it; the radios are named in their order in the group.
    m_controls.setWindow(this);
    m_controls.add(tableList, QStringLiteral("?FILELIST"), vsk::CT_LIST);
    vsk::Control &fieldsControl = m_controls.add(fieldList, QStringLiteral("?FIELDLIST"), vsk::CT_LIST);
    fieldsControl.headers = nullptr; // no headers to translate
    fieldsControl.setHeaders = nullptr;
    m_controls.add(tableButton, QStringLiteral("?TABLEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(selectButton, QStringLiteral("?SELECTBUTTON"), vsk::CT_BUTTON);
    m_controls.add(newLine, QStringLiteral("?NEWLINE"), vsk::CT_CHECK);
    m_controls.add(attachTable, QStringLiteral("?ATTACHTABLE"), vsk::CT_CHECK);
    m_controls.add(take, QStringLiteral("?TAKE"), vsk::CT_OPTION);
    m_controls.add(column, QStringLiteral("?TAKE:Radio1"), vsk::CT_RADIO);
    m_controls.add(table, QStringLiteral("?TAKE:Radio2"), vsk::CT_RADIO);
    m_controls.add(allColumns, QStringLiteral("?TAKE:Radio3"), vsk::CT_RADIO);
    // The empty title is set after this call, so it is what remains whatever the translation sets.
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("SelectField"), QStringLiteral("SelectField"));
    // A window without a title.
    setWindowTitle(QString());

    // Choosing another table reloads its fields and highlights the first one.
    connect(tableList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous && row >= 0)
            showFields(row + 1, 1);
    });
    connect(fieldList, &QTableWidget::cellDoubleClicked, this, [this] { select(); });
    connect(tableButton, &QPushButton::clicked, this, &SelectFieldWindow::takeTable);
    connect(selectButton, &QPushButton::clicked, this, &SelectFieldWindow::select);
    // The "On new line" box is shown only while All Columns is checked, the one choice that joins
    // several names.
    connect(allColumns, &QRadioButton::toggled, newLine, &QWidget::setVisible);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);

    // Set by start() or by the last picker's choice.
    const int start = FieldPicker::rememberedTable();
    if (start >= 1 && start <= tables.count()) {
        // The blocker keeps the row-change handler from reloading the fields at field 1, so the
        // remembered field is highlighted instead.
        const QSignalBlocker quiet(tableList);
        tableList->setCurrentCell(start - 1, 0);
        showFields(start, FieldPicker::rememberedField());
    }
}

int SelectFieldWindow::currentTable() const
{
    return tableList->currentRow() + 1;
}

int SelectFieldWindow::currentField() const
{
    const QList<QTableWidgetItem *> chosen = fieldList->selectedItems();
    // Gives the row of the first selected cell, or 0 when nothing is selected; choose() then
    // returns empty for field takes.
    return chosen.isEmpty() ? 0 : chosen.front()->row() + 1;
}

void SelectFieldWindow::showFields(int tableRow, int field)
{
    // The list is cleared first, so a table row that gives no queue leaves the field list empty.
    fieldList->setRowCount(0);
    FieldDefQ *f = m_picker.fields(tableRow);
    if (!f)
        return;
    for (qsizetype j = 0; j < f->count(); ++j) {
        fieldList->insertRow(int(j));
        fieldList->setItem(int(j), 0, new QTableWidgetItem(vsk::clipped((*f)[j].FIELDNAME.str()).left(30)));
        fieldList->setItem(int(j), 1, new QTableWidgetItem(vsk::clipped((*f)[j].FIELDDESCRIPTION.str()).left(60)));
    }
    if (field >= 1 && field <= f->count())
        fieldList->setCurrentCell(field - 1, 0);
}

void SelectFieldWindow::takeTable()
{
    // With no table highlighted, currentTable() is 0, choose() returns null and the window stays
    // open.
    m_chosen = m_picker.choose(FieldPicker::Take::Table, currentTable(), currentField(), false, false);
    if (!m_chosen.isNull())
        accept();
}

void SelectFieldWindow::select()
{
    if (table->isChecked()) {
        takeTable();
        return;
    }
    const FieldPicker::Take take = allColumns->isChecked() ? FieldPicker::Take::AllColumns : FieldPicker::Take::Column;
    const QString text = m_picker.choose(take, currentTable(), currentField(), attachTable->isChecked(),
                                         newLine->isChecked());
    // An empty text (no field highlighted) keeps the window open and puts focus on the field list.
    if (text.isEmpty()) {
        fieldList->setFocus();
        return;
    }
    m_chosen = text;
    accept();
}

void PRODICTIONARYCLASS::SELECTFIELD(FileDefQ &tableList, QString &text, uint8_t withPrefix)
{
    // Any non-zero withPrefix writes names as "PRE:Name".
    FieldPicker picker(tableList, withPrefix != 0);
    picker.start(text);
    SelectFieldWindow window(picker, tableList, m_parent);
    // Cancel, Ctrl+F4 or a null choice leave the caller's text unchanged.
    if (execInPlace(window, kdl01CurrentSettings(), QStringLiteral("SelectField")) == QDialog::Accepted
        && !window.chosen().isNull())
        text = window.chosen();
}

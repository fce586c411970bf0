/*
 * Shows a copy of an attribute list in a two-column table and lets the user change one value at a
 * time. PROATTRIBUTECLASS::EDIT loads the list, copies its rows into a work queue and runs
 * AttributesWindow over that copy. Only Save replaces the list with the copy and stores it.
 * AttributesWindow holds the work queue by reference, so editSelected writes each accepted value
 * straight into it and into the table's second column. AttributeEditDialog is the entry for one
 * value. Both windows register and translate their controls first and then set the texts that come
 * from the data.
 */
#include "tablebrowser/edit/attributeswindow.h"

#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "storage/values.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

AttributesWindow::AttributesWindow(const QString &title, AttributeQ &work, QWidget *parent)
    : QDialog(parent), m_work(work)
{
    setObjectName(QStringLiteral("Attributes"));
    setWindowTitle(QStringLiteral("Attributes"));
    list = new QTableWidget(0, 2, this);
    list->setObjectName(QStringLiteral("?WORKATTIBUTEQ"));
    list->setHorizontalHeaderLabels({QStringLiteral("Attribute"), QStringLiteral("Value")});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    // Rows are as high as listLineHeight gives for the list's own font.
    list->verticalHeader()->setDefaultSectionSize(listLineHeight(0, list->fontMetrics()));
    list->horizontalHeader()->setStretchLastSection(true);
    // "Attribute" holds 30 characters.
    list->setColumnWidth(0, list->fontMetrics().averageCharWidth() * 30);
    editButton = new QPushButton(QStringLiteral("Edit"), this);
    editButton->setDefault(true);
    saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setAutoDefault(false);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(editButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    resize(520, 320);

    // Each control is registered under its ?-name and kind, and translateWindow runs only after
    // all four are in the list.
    m_controls.setWindow(this);
    m_controls.add(list, QStringLiteral("?WORKATTIBUTEQ"), vsk::CT_LIST);
    m_controls.add(editButton, QStringLiteral("?EDITBUTTON"), vsk::CT_BUTTON);
    m_controls.add(saveButton, QStringLiteral("?SAVEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(cancelButton, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("AttributeEdit"), QStringLiteral("Attributes"));
    // The list's own name is its title.
    setWindowTitle(vsk::clipped(title));

    // The table is filled before a row is selected. An empty list selects nothing, and
    // editSelected then only gives the list focus.
    showRows();
    if (list->rowCount() > 0)
        list->selectRow(0);
    // Edit is the default button, so Enter edits the selected row rather than saving. Save accepts
    // and leaves the commit to the caller; Cancel rejects.
    connect(editButton, &QPushButton::clicked, this, &AttributesWindow::editSelected);
    connect(list, &QTableWidget::cellDoubleClicked, this, &AttributesWindow::editSelected);
    connect(saveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    closeOnCtrlF4(this);
}

void AttributesWindow::showRows()
{
    // setRowCount drops surplus rows, and every cell gets a new item that the table takes over, so
    // a second call shows the queue as it now is.
    list->setRowCount(int(m_work.count()));
    for (qsizetype i = 0; i < m_work.count(); ++i) {
        list->setItem(int(i), 0, new QTableWidgetItem(vsk::clipped(m_work[i].ATTRIBUTE.str())));
        list->setItem(int(i), 1, new QTableWidgetItem(vsk::clipped(m_work[i].VALUE.str())));
    }
}

void AttributesWindow::editSelected()
{
    const QList<QTableWidgetItem *> chosen = list->selectedItems();
    // Selection is single and by whole rows, so the first selected item's row is the row; nothing
    // selected gives -1.
    const int row = chosen.isEmpty() ? -1 : chosen.front()->row();
    // The row is checked against the queue's count as well as against -1 before it indexes m_work.
    if (row >= 0 && row < m_work.count()) {
        AttributeEditDialog edit(vsk::clipped(m_work[row].ATTRIBUTE.str()), vsk::clipped(m_work[row].VALUE.str()), this);
        // Only OK changes anything, and then only the work queue entry and its visible cell; the
        // stored list is untouched until Save.
        if (execInPlace(edit, kdl01CurrentSettings(), QStringLiteral("AttributeValue")) == QDialog::Accepted) {
            m_work[row].VALUE = edit.value->text();
            list->item(row, 1)->setText(vsk::clipped(m_work[row].VALUE.str()));
        }
    }
    // The same row is selected again, or row 0 when none was. Focus returns to the list so
    // keyboard use goes on.
    if (list->rowCount() > 0)
        list->selectRow(row >= 0 ? row : 0);
    list->setFocus();
}

AttributeEditDialog::AttributeEditDialog(const QString &name, const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditWindow"));
    setWindowTitle(QStringLiteral("Edit"));
    prompt = new QLabel(this);
    value = new QLineEdit(text, this);
    // At most 255 characters, and the field is at least 40 average characters wide.
    value->setMaxLength(255);
    value->setMinimumWidth(value->fontMetrics().averageCharWidth() * 40);
    ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setAutoDefault(false);
    layOutEntryDialog(this, prompt, value, ok, cancel);

    m_controls.setWindow(this);
    m_controls.add(prompt, QStringLiteral("?ATTRIBUTEPROMPT"), vsk::CT_PROMPT);
    m_controls.add(value, QStringLiteral("?EDITVALUE"), vsk::CT_ENTRY);
    m_controls.add(ok, QStringLiteral("?OKBUTTON"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("AttributeEdit"), QStringLiteral("EditWindow"));
    // The prompt is the attribute's own name.
    prompt->setText(name + QLatin1Char(':'));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    closeOnCtrlF4(this);
}

void PROATTRIBUTECLASS::EDIT(QWidget *parent)
{
    // LOAD runs first so the window shows the stored attributes. `work` is a separate queue, so
    // any result but Accepted returns with the list as loaded.
    LOAD();
    AttributeQ work;
    for (const ATTRIBUTEQTYPE &r : queue().rows())
        work.add(r);
    AttributesWindow window(NAME, work, parent);
    if (execInPlace(window, kdl01CurrentSettings(), QStringLiteral("Attributes")) != QDialog::Accepted)
        return;
    // The whole list is replaced by the edited copy and saved, only after Save.
    replaceAll(work);
    SAVE();
}

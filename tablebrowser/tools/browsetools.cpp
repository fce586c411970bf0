/*
 * Two modal choosers, one for a table from the browser list and one for a sort key. Each builds a
 * QDialog on the stack, fills a list, registers the widgets in a vsk::ControlList, calls
 * translateWindow, and runs the dialog through execInPlace. It answers the chosen row counted from
 * 0, or -1 when the dialog is not accepted. In the table chooser, the list subclass turns typed
 * keys into a search and mirrors the search text in a read-only line edit. Enter, a double click
 * and Select all run one lambda, which records the current row and accepts.
 */
#include "tablebrowser/tools/browsetools.h"

#include "controls/controls.h"
#include "datalib/protaalclass.h"
#include "tablebrowser/runtime/browseroutines.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The chooser's list: typing searches, Enter selects.
class TypeAheadList : public QListWidget {
public:
    // prompt and shown are sibling widgets in the same dialog. The list only updates them.
    TypeAheadList(QWidget *parent, QLabel *prompt, QLineEdit *shown) : QListWidget(parent), m_prompt(prompt), m_shown(shown) {}
    // Set by chooseTable. Enter is consumed even when this is empty.
    std::function<void()> onChoose;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Rebuilt on each key press, so the search always sees the list's current texts.
        QStringList names;
        for (int i = 0; i < count(); ++i)
            names << item(i)->text();
        // currentRow() is -1 when no row is current. The search then starts from row 0.
        const int selected = std::max(0, currentRow());
        int row = -1;
        // Checked before any search key, so Enter never reaches QListWidget's own handling.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (onChoose)
                onChoose();
            return;
        }
        if (e->key() == Qt::Key_F3)
            row = m_search.findNext(names, selected);
        else if (e->key() == Qt::Key_Backspace)
            row = m_search.backspace(names, selected);
        else if (e->key() == Qt::Key_Home && (e->modifiers() & Qt::ControlModifier)) {
            m_search.clear();
            row = 0;
        } else if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && e->text().size() == 1
                   && e->text()[0].isLetterOrNumber()) {
            row = m_search.type(e->text(), names, selected);
        }
        // A key the search did not take, or a negative row from it, gets the list's default
        // handling. Arrows and paging therefore still work.
        if (row < 0) {
            QListWidget::keyPressEvent(e);
            return;
        }
        setCurrentRow(row);
        m_shown->setText(m_search.text());
        // The prompt is greyed whenever the search text is empty, for example right after
        // Ctrl+Home.
        m_prompt->setEnabled(!m_search.text().isEmpty());
    }

private:
    QLabel *m_prompt;
    QLineEdit *m_shown;
    TypeAhead m_search;
};

} // namespace

// Returns the chosen row, or -1 when the dialog is rejected. There is no Cancel button, so Esc or
// the close box gives -1.
int chooseTable(QWidget *parent, const BrowserListQ &tables, int last, int lineHeight, vsk::INICLASS *settings)
{
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Select table"));
    auto *prompt = new QLabel(QStringLiteral("Search:"), &window);
    prompt->setObjectName(QStringLiteral("?PROMPT:SEARCH"));
    prompt->setEnabled(false);
    auto *search = new QLineEdit(&window);
    search->setObjectName(QStringLiteral("?SEARCHSTR"));
    // Read-only and never focused: keys always go to the list, and the list writes this text.
    search->setReadOnly(true);
    search->setFocusPolicy(Qt::NoFocus);
    auto *list = new TypeAheadList(&window, prompt, search);
    list->setObjectName(QStringLiteral("?BROWSERLISTQ"));
    for (const BROWSERLISTQTYPE &t : tables)
        list->addItem(t.BROWSERFILENAME.left(80));
    // With lineHeight 5 a row is max(10, 16) = 16 pixels, and with 12 it is 24. With 0 it is the
    // font height plus 4.
    const int rowHeight = lineHeight > 0 ? std::max(lineHeight * 2, 16) : list->fontMetrics().height() + 4;
    // Never fewer than ten rows.
    list->setMinimumHeight(rowHeight * std::max<int>(10, int(tables.size())) + 4);
    // A last of -1 or past the end starts at row 0.
    list->setCurrentRow(last >= 0 && last < int(tables.size()) ? last : 0);
    auto *select = new QPushButton(QStringLiteral("Select"), &window);
    select->setObjectName(QStringLiteral("?SELECTOTHERBUTTON"));
    select->setDefault(true);
    vsk::ControlList controls;
    controls.setWindow(&window);
    // The table names are data.
    vsk::Control &names = controls.add(list, QStringLiteral("?BROWSERLISTQ"), vsk::CT_LIST);
    names.headers = nullptr;
    names.setHeaders = nullptr;
    controls.add(prompt, QStringLiteral("?PROMPT:SEARCH"), vsk::CT_PROMPT);
    controls.add(search, QStringLiteral("?SEARCHSTR"), vsk::CT_ENTRY);
    controls.add(select, QStringLiteral("?SELECTOTHERBUTTON"), vsk::CT_BUTTON);
    translateWindow(controls, QStringLiteral("KDL01"), QStringLiteral("SelectTable"), QStringLiteral("Window"));
    int chosen = -1;
    // The lambda captures by reference. It runs only inside execInPlace, while the locals still
    // exist.
    auto choose = [&] {
        chosen = list->currentRow();
        window.accept();
    };
    list->onChoose = choose;
    QObject::connect(select, &QPushButton::clicked, &window, choose);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &window, choose);
    auto *row = new QHBoxLayout;
    row->addWidget(prompt);
    row->addWidget(search, 1);
    row->addWidget(select);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addLayout(row);
    // Focus on the list, so typing goes to the type-ahead search at once.
    list->setFocus();
    return execInPlace(window, settings, QStringLiteral("SelectTable")) == QDialog::Accepted ? chosen : -1;
}

int chooseSortKey(QWidget *parent, const KeyQ &keys, int last, int lineHeight, vsk::INICLASS *settings)
{
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("Select key for sorting"));
    auto *list = new QTreeWidget(&window);
    list->setObjectName(QStringLiteral("?SORTKEYQ"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Components")});
    for (const KEYQTYPE &k : keys.rows())
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{k.KEYLABEL.str(), k.KEYCOMPONENTS.str()}));
    // Only whether lineHeight is positive matters here. Its value sets no height.
    if (lineHeight > 0)
        list->setUniformRowHeights(true);
    list->header()->resizeSections(QHeaderView::ResizeToContents);
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(last >= 0 && last < list->topLevelItemCount() ? last : 0));
    auto *select = new QPushButton(QStringLiteral("Select"), &window);
    select->setObjectName(QStringLiteral("?SELECTBUTTON"));
    select->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    cancel->setObjectName(QStringLiteral("?CANCELBUTTON"));
    vsk::ControlList controls;
    controls.setWindow(&window);
    controls.add(list, QStringLiteral("?SORTKEYQ"), vsk::CT_LIST);
    controls.add(select, QStringLiteral("?SELECTBUTTON"), vsk::CT_BUTTON);
    controls.add(cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(controls, QStringLiteral("KDL01"), QStringLiteral("SelectSortKey"), QStringLiteral("Window"));
    int chosen = -1;
    auto choose = [&] {
        QTreeWidgetItem *item = list->currentItem();
        if (!item) {
            // Nothing selected: the first row, and the window stays.
            if (list->topLevelItemCount() > 0)
                list->setCurrentItem(list->topLevelItem(0));
            return;
        }
        chosen = list->indexOfTopLevelItem(item);
        window.accept();
    };
    QObject::connect(select, &QPushButton::clicked, &window, choose);
    // itemActivated covers the platform's activation, such as Enter or a double click, so it
    // passes through the same check as Select.
    QObject::connect(list, &QTreeWidget::itemActivated, &window, choose);
    QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addLayout(buttons);
    window.resize(460, 300);
    // Cancel, Esc and the close box all reject, which gives -1.
    return execInPlace(window, settings, QStringLiteral("SelectSortKey")) == QDialog::Accepted ? chosen : -1;
}

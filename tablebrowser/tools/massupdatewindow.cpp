/*
 * Runs a mass update from a table browse: it holds a MassUpdate built on the browse's table
 * definition and record fields, and keeps it in step with the browse's column list, its record
 * form and its record buffer. The work goes in a fixed order. The first show queues selectColumns,
 * which ticks columns through a tag window. setValues then fills the edit list through the record
 * form: Basic edits the record buffer once, and Extended reopens the form until the expressions
 * check. runUpdate needs values set since the last change to the list; it asks for confirmation
 * and runs MassUpdate::run through the progress runner.
 */
#include "tablebrowser/tools/massupdatewindow.h"

#include "browse/browseclass.h"
#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "tablebrowser/edit/browseedit.h"
#include "tablebrowser/tools/workprogress.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/state/tablebrowse.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// A function-local static, so every window shares one runner; whatever is assigned to the returned
// reference is used by every later runUpdate. The default lets the progress window show itself and
// block until the work has returned.
std::function<void(WorkProgressWindow &, const std::function<void(WorkControl &)> &)> &MassUpdateWindow::progressRunner()
{
    static std::function<void(WorkProgressWindow &, const std::function<void(WorkControl &)> &)> runner =
        [](WorkProgressWindow &w, const std::function<void(WorkControl &)> &work) { w.run(work); };
    return runner;
}

// MassUpdate keeps references to the table definition and the record fields, so the browse state
// must outlive this window.
MassUpdateWindow::MassUpdateWindow(TableBrowse &state, BrowseEdit &edit, int mode, QWidget *parent)
    : QDialog(parent), m_state(state), m_edit(edit), m_update(state.table().def(), state.recordFields(), mode)
{
    setObjectName(QStringLiteral("MassUpdateWindow"));
    setWindowTitle(QStringLiteral("Mass Update"));
    auto *sheet = new QTabWidget(this);
    sheet->setObjectName(QStringLiteral("?UPDATESHEET"));
    auto *page = new QWidget(sheet);
    sheet->addTab(page, QStringLiteral("Columns"));
    m_select = new QPushButton(QStringLiteral("Select columns to update"), page);
    m_select->setObjectName(QStringLiteral("?SELECTCOLUMNSBUTTON"));
    m_list = new QTableWidget(0, 2, page);
    m_list->setObjectName(QStringLiteral("?EDITFIELDQ"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Change to")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_setValues = new QPushButton(QStringLiteral("Set values"), page);
    m_setValues->setObjectName(QStringLiteral("?SETVALUESBUTTON"));
    m_updateButton = new QPushButton(QStringLiteral("Update"), page);
    m_updateButton->setObjectName(QStringLiteral("?UPDATEBUTTON"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("?MASSCLOSEBUTTON"));
    // With auto-default off, none of these buttons is pressed by Enter unless it has the focus.
    for (QPushButton *b : {m_select, m_setValues, m_updateButton, m_close})
        b->setAutoDefault(false);
    // Both stay disabled until selectColumns ticks a column and setValues takes values.
    m_setValues->setEnabled(false);
    m_updateButton->setEnabled(false);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(m_select);
    pageLayout->addWidget(m_list, 1);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_setValues);
    actions->addWidget(m_updateButton);
    actions->addStretch();
    pageLayout->addLayout(actions);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sheet, 1);
    layout->addLayout(bottom);
    resize(520, 360);

    connect(m_select, &QPushButton::clicked, this, &MassUpdateWindow::selectColumns);
    connect(m_setValues, &QPushButton::clicked, this, &MassUpdateWindow::setValues);
    connect(m_updateButton, &QPushButton::clicked, this, &MassUpdateWindow::runUpdate);
    // Close and Ctrl+F4 both go through close(), so closeEvent saves the settings and restores the
    // record form.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // The controls are registered under their use names before translateWindow, which finds them
    // by these names.
    m_controls.setWindow(this);
    m_controls.add(sheet, QStringLiteral("?UPDATESHEET"), vsk::CT_SHEET);
    m_controls.addTab(sheet, 0, QStringLiteral("?UPDATETAB"));
    m_controls.add(m_select, QStringLiteral("?SELECTCOLUMNSBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_list, QStringLiteral("?EDITFIELDQ"), vsk::CT_LIST);
    m_controls.add(m_setValues, QStringLiteral("?SETVALUESBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_updateButton, QStringLiteral("?UPDATEBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_close, QStringLiteral("?MASSCLOSEBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("MassUpdate"), QStringLiteral("MassUpdateWindow"));
    // The title names the mode (after the translation, which gives the window's plain title).
    setWindowTitle(mode == MassUpdate::Extended
                       ? massUpdateText("TitleExtended", "Mass update Extended - Expressions evaluated for each record, "
                                                         "not checked against pictures")
                       : massUpdateText("TitleBasic", "Mass update Basic - Constant values checked against pictures"));
    m_font.INIT(this, QStringLiteral("massupdate"), font().family(), font().pointSize());
    // Restores the window settings saved under "MassUpdate" by closeEvent.
    if (m_state.owner().INIMGR)
        m_state.owner().INIMGR->FETCH(QStringLiteral("MassUpdate"), this);

    if (!m_state.countKnown())
        m_state.countRecords();
    // The record buffer is what the record form edits in Basic mode, and takeBasicValues reads it
    // from there, so columns start empty rather than holding the browse's last record.
    vsk::clearRecord(m_state.table().def(), m_state.table().record());
    // Other tables' fields are taken once, at opening, so every check and run of this window sees
    // the same values.
    m_update.setConstants(m_state.view().otherTablesNow());
}

MassUpdateWindow::~MassUpdateWindow() = default;

// Looks among the four buttons only; an unknown use name gives nullptr.
QPushButton *MassUpdateWindow::button(const QString &useName) const
{
    for (QPushButton *b : {m_select, m_setValues, m_updateButton, m_close})
        if (b->objectName() == useName)
            return b;
    return nullptr;
}

void MassUpdateWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_started limits this to the first show. The zero-delay timer lets the show finish before
    // the modal tag window opens over the dialog.
    if (m_started)
        return;
    m_started = true;
    // Choosing the columns is the first thing to do.
    QTimer::singleShot(0, this, &MassUpdateWindow::selectColumns);
}

void MassUpdateWindow::setUpdateEnabled(bool on)
{
    m_updateButton->setEnabled(on);
    // The focus moves to Update only when it is enabled, so it never lands on a disabled button.
    if (on)
        m_updateButton->setFocus();
}

// Rebuilds every row from the edit list: the row count is set first so each setItem fits, and
// setItem replaces an older item in the same cell.
void MassUpdateWindow::showEdits()
{
    const EditFieldQ &edits = m_update.edits();
    m_list->setRowCount(int(edits.count()));
    for (int i = 0; i < int(edits.count()); ++i) {
        m_list->setItem(i, 0, new QTableWidgetItem(edits[i].FIELDNAME.str()));
        m_list->setItem(i, 1, new QTableWidgetItem(edits[i].FIELDDISPLAY.str()));
    }
}

void MassUpdateWindow::selectColumns()
{
    // A queued call can arrive after the window has closed, so m_closed turns it away.
    if (m_closed)
        return;
    // The column list belongs to the browse state and may hold ticks left by another use. Every
    // tick is cleared first, then only the columns whose COLFIELDNO matches an edit row's FIELDNO
    // are ticked again.
    ColumnNameQ &columns = m_state.columns();
    // Only the columns of this update are ticked.
    for (COLUMNNAMEQTYPE &c : columns)
        c.UPDATECOL = 0;
    for (const EDITFIELDQTYPE &e : m_update.edits().rows())
        for (COLUMNNAMEQTYPE &c : columns)
            if (c.COLFIELDNO == e.FIELDNO)
                c.UPDATECOL = 1;
    const vsk::TableDef &def = COLUMNNAMEQTYPE::definition();
    TagFields fields;
    fields.name = def.fieldIndex(QStringLiteral("RECORDFIELDNAME"));
    fields.tag = def.fieldIndex(QStringLiteral("UPDATECOL"));
    // A cancelled tag window leaves the edit list, the form and the buttons as they were.
    if (!TagRecords(this, massUpdateText("SelectColumns", "Select columns to update"), columns, fields,
                    m_state.owner().LINEHEIGHT))
        return;
    const bool changed = m_update.chooseColumns(columns);
    PRORECORDEDITCLASS &form = m_edit.form();
    // The record form hides every field, then shows only the ticked columns, so setValues edits
    // just these.
    form.HIDEALL(1);
    int ticked = 0;
    for (const COLUMNNAMEQTYPE &c : columns.rows()) {
        if (!c.UPDATECOL)
            continue;
        ++ticked;
        form.HIDEFIELD(c.RECORDCOLNAME.str(), 0);
    }
    showEdits();
    const QString plain = massUpdateText("SelectColumns", "Select columns to update");
    // With 3 columns ticked the text reads "Select columns to update - Number selected: 3"; with
    // none it is the plain text.
    m_select->setText(ticked > 0 ? plain + massUpdateText("NumberSelected", " - Number selected: ") + QString::number(ticked)
                                 : plain);
    m_setValues->setEnabled(ticked > 0);
    // With nothing ticked there is nothing to set or run, so both buttons go off.
    if (ticked == 0) {
        setUpdateEnabled(false);
        return;
    }
    m_setValues->setFocus();
    // New columns lead straight to their values.
    if (changed || !m_update.valuesSet()) {
        setUpdateEnabled(false);
        QTimer::singleShot(0, this, &MassUpdateWindow::setValues);
    }
}

// The returned pointer points into the caller's `holder`, so it is valid only while `holder`
// lives; an empty view gives nullptr.
const vsk::BrowseRow *MassUpdateWindow::firstRecord(vsk::BrowseRow *holder) const
{
    // A record of the view: its first while the list shows its start, else the highlighted one.
    vsk::BrowseModel &model = m_state.browse().model();
    if (model.isEmpty())
        return nullptr;
    // Row 0 is used when the list shows its start or has no current row; otherwise the highlighted
    // record is used.
    const int row = model.atStart() || model.currentRow() < 0 ? 0 : model.currentRow();
    *holder = model.row(row);
    return holder;
}

void MassUpdateWindow::setValues()
{
    // With no edit rows there is nothing for the form to edit.
    if (m_closed || m_update.edits().isEmpty())
        return;
    PRORECORDEDITCLASS &form = m_edit.form();
    PROBROWSECLASS &owner = m_state.owner();
    void *record = m_state.table().record();
    const QString title = massUpdateText("ColumnsToChange", "Columns to change");
    // Saving is not confirmed and updates do not cascade while the form edits values. The form is
    // only a value entry here, and both settings are restored from the owner afterwards.
    form.CONFIRMSAVE = 0;
    form.CASCADEUPDATES = 0;
    if (m_update.mode() == MassUpdate::Basic) {
        // A nonzero result from EDIT is taken as acceptance: only then are values read from the
        // buffer and Update enabled.
        if (form.EDIT(record, title, 0) != 0) {
            m_update.takeBasicValues(record);
            showEdits();
            setUpdateEnabled(true);
        }
        form.CONFIRMSAVE = owner.CONFIRMSAVE;
    } else {
        EvalErrorQ errors;
        vsk::BrowseRow holder;
        // The record is taken once, before the loop, and `holder` lives through all rounds of the
        // loop.
        const vsk::BrowseRow *first = firstRecord(&holder);
        while (!m_closed) {
            // The errors of the last round are cleared, so the view lists only the latest check.
            errors.free();
            // Extended edits the edit list itself; a zero result leaves the loop with the values
            // still unset.
            if (form.EDIT(record, title, 0, &m_update.edits()) == 0)
                break;
            const bool ok = m_update.checkExpressions(first, errors);
            showEdits();
            if (ok) {
                setUpdateEnabled(true);
                break;
            }
            PROQCLASS util;
            // After the errors are shown the loop reopens the form, so the user corrects the
            // expressions until they check or the form is left.
            util.VIEW(errors, massUpdateText("ErrorsTitle", "The expressions are incorrect"));
        }
        form.CONFIRMSAVE = 1;
    }
    form.CASCADEUPDATES = owner.CASCADEUPDATES;
}

void MassUpdateWindow::runUpdate()
{
    // Guards a call made without values set since the last change to the column list.
    if (!m_update.valuesSet())
        return;
    // The question names the current filter when the view has one, and all records otherwise. No
    // is the default answer.
    const QString question = m_state.view().anyFilter()
                                 ? massUpdateText("ConfirmFilter", "Changes will be final, backup table before update||"
                                                                   "Apply changes to records according to the current filter ?|")
                                 : massUpdateText("ConfirmAll", "Changes will be final, backup table before update||"
                                                                "Apply changes to all records in the table ?|");
    if (vsk::message(question, massUpdateText("ConfirmCaption", "Confirm"), vsk::Icon::Exclamation,
                     vsk::BUTTON_YES | vsk::BUTTON_NO, vsk::BUTTON_NO)
        != vsk::BUTTON_YES)
        return;
    MassUpdate::Setup setup;
    setup.view = m_state.view().viewRequest();
    setup.path = setup.view.path;
    // A RECORDSPERUPDATE of 0 or less falls back to 2500 records per transaction.
    setup.batchSize = m_state.owner().RECORDSPERUPDATE > 0 ? m_state.owner().RECORDSPERUPDATE : 2500;
    setup.lockSeconds = 3;
    QElapsedTimer clock;
    clock.start();
    WorkProgressWindow progress(massUpdateText("ProgressTitle", "Mass update"), QStringLiteral("MassUpdateProgress"),
                                QStringLiteral("?UPDATECOUNTSTRING"), QStringLiteral("?UPDATEPROGRESS"), this);
    // Stop calls into MassUpdate as well as setting the progress window's flag, so a run still
    // reading the view also stops.
    progress.onStop = [this] { m_update.stop(); };
    // The runner blocks until the work has returned, so the lambda's references to `setup` and
    // this window stay valid throughout.
    progressRunner()(progress, [&](WorkControl &control) { m_result = m_update.run(setup, control); });
    const qint64 elapsed = clock.elapsed();
    // The browse learns through changedRecords() that records were written and reads its list
    // again.
    if (m_result.updated > 0)
        m_changedRecords = true;
    if (!m_result.error.isEmpty())
        vsk::message(m_result.error, m_result.errorCaption, vsk::Icon::Exclamation);
    // The record buffer holds the last record written.
    vsk::Table &table = m_state.table();
    // No last position, or one that can no longer be fetched, leaves the buffer cleared rather
    // than holding a stale record.
    if (m_result.lastPosition == 0 || !table.getPosition(m_result.lastPosition))
        vsk::clearRecord(table.def(), table.record());
    vsk::message(MassUpdate::summary(m_result, elapsed), massUpdateText("ProgressTitle", "Mass update"),
                 vsk::Icon::Information);
}

void MassUpdateWindow::closeEvent(QCloseEvent *event)
{
    // m_closed makes the saving and restoring run once, however many close events arrive.
    if (!m_closed) {
        m_closed = true;
        if (m_state.owner().INIMGR)
            m_state.owner().INIMGR->UPDATE(QStringLiteral("MassUpdate"), this);
        // The record form shows its fields again (the browse's hidden and disabled ones aside).
        m_edit.form().HIDEALL(0);
        m_edit.applyDisableColumns();
    }
    QDialog::closeEvent(event);
    // done(0) ends the dialog's modal run with result 0.
    done(0);
}

void MassUpdateWindow::reject()
{
    // Escape goes through close(), so closeEvent's restoring runs as it does for the Close button.
    close();
}

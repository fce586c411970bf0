/*
 * Provides the data-set browse and its edit form, both working on the context's register table
 * QZS90 and its record buffer S90. DataSetsWindow lists the sets that are not soft-deleted in
 * number or name order. Insert and Edit open an EditDataSets form, Select loads the highlighted
 * row into S90 and activates it through DataSetActivation, and Delete marks the set deleted. The
 * form reads the context's GLOBALREQUEST in prime() to choose between view, insert and change, and
 * reports back through GLOBALRESPONSE. Both windows swap the error handler's procedure name when
 * they open and restore it when they finish, and a browse closed with no selection still activates
 * a set.
 */
#include "mainprog/datasets.h"

#include "classlib/helpfile.h"

#include "browse/browseview.h"
#include "datalib/anyfont.h"
#include "datalib/datafolder.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "ini/iniclass.h"
#include "mainprog/appframe.h"
#include "mainprog/datasetregister.h"
#include "mainprog/procedures.h"
#include "messages/messages.h"
#include "storage/record.h"
#include "window/windowplace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The application name under which both windows' texts are translated.
const QString kApp = QStringLiteral("VESK");

// The form's prompts, fields and tips in the order of the window.
struct FormField {
    const char *prompt;
    const char *field;
    const char *tip;
};
// Each field name must name a QZS90 field, because the constructor indexes the table definition
// with the index fieldIndex returns; the entries' order is the order of the grid rows.
const FormField kFormFields[] = {
    {"Data Set &Name .:", "DATASETNAME", "The data set name"},
    {"Data Set &Directory .:", "DATASETDIRECTORY", "The data set directory"},
    {"Address &1 .:", "ADD1", "The address line 1"},
    {"Address &2 .:", "ADD2", "The Address line 2"},
    {"&Town / City .:", "ADD3", "The address line 3"},
    {"&Post Code .:", "POSTCODE", "The post code"},
    {"T&elephone .:", "TELEPHONE", "The telephone #"},
    {"Cell .:", "CELL", "Cell phone number"},
    {"F&ax .:", "FAX", "The fax number"},
    {"e &Mail .:", "EMAIL", "The email address"},
    {"&VAT Registration # .:", "VATREGISTRATION", "The VAT Registration number"},
    {"1st BMP File .:", "DOCIMAGELEFT", "The left hand image file on documents"},
    {"2nd BMP File .:", "DOCIMAGERIGHT", "The image file name for documents right"},
};

constexpr NamedTexts text{"VESK", "EditDataSets"};

// Prefers the frame that holds this widget's window; a widget shown outside it falls back to the
// first AppFrame among the top-level widgets, or null when there is none.
AppFrame *findFrame(QWidget *from)
{
    if (auto *frame = qobject_cast<AppFrame *>(from->window()))
        return frame;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *frame = qobject_cast<AppFrame *>(w))
            return frame;
    return nullptr;
}

} // namespace

// ---- the form ------------------------------------------------------------------------------

EditDataSets::EditDataSets(ThreadContext &ctx, Qzs90Record &history, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_history(history)
{
    setWindowTitle(QStringLiteral("Edit Data Sets"));
    setObjectName(QStringLiteral("EditDataSets"));
    m_controls.setWindow(this);
    const vsk::TableDef &def = QZS90_DEF();
    auto *grid = new QGridLayout;
    int row = 0;
    for (const FormField &f : kFormFields) {
        const QString name = QString::fromLatin1(f.field);
        const int index = def.fieldIndex(name);
        auto *prompt = new QLabel(QString::fromLatin1(f.prompt), this);
        auto *edit = new QLineEdit(this);
        // A folder is never cut while typed or pasted: OK stores it whole or says why not.
        if (name != QLatin1String("DATASETDIRECTORY"))
            edit->setMaxLength(def.fields[size_t(index)].size);
        edit->setToolTip(QString::fromLatin1(f.tip));
        prompt->setBuddy(edit);
        edit->installEventFilter(this);
        grid->addWidget(prompt, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        // Registers each prompt and box in the control list under use names built from the field's
        // label.
        m_controls.add(prompt, QStringLiteral("?S90:") + def.fields[size_t(index)].label + QStringLiteral(":Prompt"),
                       vsk::CT_PROMPT);
        m_controls.add(edit, QStringLiteral("?S90:") + def.fields[size_t(index)].label, vsk::CT_ENTRY);
        // Pairs each table field index with its box; prime, save, field() and the Ctrl+' filter
        // all walk this list.
        m_fields.emplace_back(index, edit);
    }
    m_ok = new QPushButton(this);
    m_ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_controls.add(m_ok, QStringLiteral("?OK"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?Cancel"), vsk::CT_BUTTON);
    // OK goes through save(), which may keep the form open; Cancel goes through the overriding
    // reject().
    connect(m_ok, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    translateWindow(m_controls, kApp, QStringLiteral("EditDataSets"), QStringLiteral("QuickWindow"));
    applyAnyFont(this);
}

EditDataSets::~EditDataSets()
{
    // A form destroyed while primed and not yet finished still runs done(), so its clean-up
    // happens: an incomplete insert is cancelled, settings are saved and the procedure name is
    // restored.
    if (m_primed && !m_killed)
        done(QDialog::Rejected);
}

QLineEdit *EditDataSets::field(const QString &fieldName) const
{
    // Maps a field name to its index in QZS90 and returns the matching box, or null for a field
    // the form does not show.
    const int index = QZS90_DEF().fieldIndex(fieldName);
    for (const auto &[i, edit] : m_fields)
        if (i == index)
            return edit;
    return nullptr;
}

bool EditDataSets::prime()
{
    // Keeps the procedure name being replaced so done() can restore it.
    m_previousProcedure = kdl01CurrentErrors()->SETPROCEDURENAME(QStringLiteral("EditDataSets"));
    m_request = m_ctx.GLOBALREQUEST;
    // The response stays cancelled unless save() completes.
    m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
    m_primed = true;
    m_killed = false;
    if (m_request == vsk::InsertRecord) {
        // For an insert the buffer is primed first; when that fails the form counts as finished,
        // so done() skips its clean-up and run() never shows the form.
        if (m_ctx.ACCESS_QZS90.PRIMERECORD() != vsk::Level_Benign) {
            m_killed = true;
            kdl01CurrentErrors()->SETPROCEDURENAME(m_previousProcedure);
            return false;
        }
    }
    vsk::RecordRef rec(QZS90_DEF(), &m_ctx.S90);
    for (const auto &[index, edit] : m_fields) {
        edit->setText(rec.text(index).trimmed());
        edit->setReadOnly(m_request == vsk::ViewRecord);
    }
    // The folder as first shown; save() checks a folder only for an insert or when the text
    // differs from this.
    m_shownFolder = field(QStringLiteral("DATASETDIRECTORY"))->text();
    if (m_request == vsk::InsertRecord) {
        // The current folder is the program folder while the browse is open. Offered in the
        // form it is stored in; a folder that cannot be stored is shown whole and refused on OK.
        const QString folder = DataSetRegister(m_ctx).newSetFolder(QDir::currentPath());
        field(QStringLiteral("DATASETDIRECTORY"))
            ->setText(datafolder::storable(folder, programFolder(), datasets::FolderLength).value_or(folder));
    }
    // What a box holds shows whole (a data folder is often longer than the box's designed width).
    for (const auto &[index, edit] : m_fields)
        vsk::widenFor(edit, edit->text());
    // Loads the form's saved settings under its name; done() writes them back under the same name.
    kdl01CurrentSettings()->FETCH(QStringLiteral("EditDataSets"), this);
    return true;
}

bool EditDataSets::save()
{
    // A view writes nothing and closes as accepted through QDialog::done; the destructor then runs
    // this class's done(), which saves the settings and restores the procedure name.
    if (m_request == vsk::ViewRecord) {
        QDialog::done(QDialog::Accepted);
        return true;
    }
    QLineEdit *folderField = field(QStringLiteral("DATASETDIRECTORY"));
    QString folder = folderField->text().trimmed();
    // A new set's folder, or one typed anew, is checked; a set kept as it was keeps its folder.
    if (m_request == vsk::InsertRecord || folder != m_shownFolder.trimmed()) {
        const std::optional<QString> stored = storableFolder(folder);
        if (!stored) {
            folderField->setFocus();
            return false; // said why; nothing stored, the form stays open
        }
        folder = *stored;
    }
    const int folderIndex = QZS90_DEF().fieldIndex(QStringLiteral("DATASETDIRECTORY"));
    vsk::RecordRef rec(QZS90_DEF(), &m_ctx.S90);
    for (const auto &[index, edit] : m_fields)
        rec.setText(index, index == folderIndex ? folder : edit->text());
    // INSERT for a primed new record, UPDATE for a changed one.
    const int level = m_request == vsk::InsertRecord ? m_ctx.ACCESS_QZS90.INSERT() : m_ctx.ACCESS_QZS90.UPDATE();
    if (level != vsk::Level_Benign)
        return false; // the table manager has reported it; the form stays open
    // m_history is the browse's record, so the saved set outlives this form and the next form's
    // Ctrl+' reads from it.
    m_history = m_ctx.S90;
    // Set before done() so that done() does not cancel the insert's auto-increment.
    m_ctx.GLOBALRESPONSE = vsk::RequestCompleted;
    done(QDialog::Accepted);
    return true;
}

QString EditDataSets::programFolder() const
{
    const QString program = GLO_PROGRAMDIR.str().trimmed();
    // Falls back to the current folder when GLO_PROGRAMDIR is blank; the browse keeps the program
    // folder current while it is open.
    return program.isEmpty() ? QDir::currentPath() : program;
}

std::optional<QString> EditDataSets::storableFolder(const QString &folder)
{
    const QString caption = text("FolderCaption", "Data Set Directory");
    if (const std::optional<QString> name = datafolder::badName(folder, programFolder())) {
        QString shown = *name;
        // Control characters in the rejected name are replaced by U+FFFD so the message can show
        // it.
        for (QChar &c : shown)
            if (c.unicode() < 0x20 || c.category() == QChar::Other_Control)
                c = QChar(0xFFFD);
        vsk::message(text("BadFolderName", "The data set directory may not hold the name \"%1\".|A folder name may "
                                           "not be \"..\" and may not hold < > : \" ? *, a vertical bar or control "
                                           "characters.")
                         .arg(shown),
                     caption, vsk::Icon::Exclamation);
        return std::nullopt;
    }
    // Empty here means the folder is too long both whole and below the program folder.
    const std::optional<QString> stored = datafolder::storable(folder, programFolder(), datasets::FolderLength);
    if (!stored)
        vsk::message(text("FolderTooLong", "The data set directory %1 is too long to be kept.|At most %2 characters "
                                           "can be kept, or %2 below the program folder %3.|Choose a shorter "
                                           "directory.")
                         .arg(folder)
                         .arg(datasets::FolderLength)
                         .arg(programFolder()),
                     caption, vsk::Icon::Exclamation);
    return stored;
}

void EditDataSets::cancel()
{
    reject();
}

void EditDataSets::reject()
{
    // The Cancel button and the dialog's own rejection both end here.
    m_ctx.GLOBALRESPONSE = vsk::RequestCancelled;
    done(QDialog::Rejected);
}

void EditDataSets::done(int result)
{
    // The clean-up runs only once: m_killed stops a second call from the destructor or a repeated
    // done().
    if (m_primed && !m_killed) {
        m_killed = true;
        // An insert that did not complete gives back its auto-increment.
        if (m_request == vsk::InsertRecord && m_ctx.GLOBALRESPONSE != vsk::RequestCompleted)
            m_ctx.ACCESS_QZS90.CANCELAUTOINC();
        kdl01CurrentSettings()->UPDATE(QStringLiteral("EditDataSets"), this);
        kdl01CurrentErrors()->SETPROCEDURENAME(m_previousProcedure);
    }
    QDialog::done(result);
}

void EditDataSets::run()
{
    // prime() must run before exec(): it reads the request, fills the boxes and, for an insert,
    // primes the buffer.
    if (!prime())
        return;
    exec();
}

bool EditDataSets::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+' puts back the value the field had in the record this form saved last.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // After a set saved with Town "Pretoria", Ctrl+' in the next form's Town box puts
        // "Pretoria" back; the key is consumed even on a read-only box.
        if (key->key() == Qt::Key_Apostrophe && (key->modifiers() & Qt::ControlModifier)) {
            vsk::RecordRef rec(QZS90_DEF(), &m_history);
            for (const auto &[index, edit] : m_fields)
                if (edit == watched && !edit->isReadOnly())
                    edit->setText(rec.text(index).trimmed());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the browse ----------------------------------------------------------------------------

DataSetsWindow::DataSetsWindow(ThreadContext &ctx, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_browse(ctx, ctx.ACCESS_QZS90, &ctx.RELATE_QZS90)
{
    setObjectName(QStringLiteral("DataSets"));
    setWindowTitle(QStringLiteral("Data Sets"));
    // Always a selection list, whatever the caller asked; relative names resolve against the
    // program folder while it is open.
    m_ctx.GLOBALREQUEST = vsk::SelectRecord;
    m_programDir = GLO_PROGRAMDIR.str().trimmed();
    QDir::setCurrent(m_programDir);
    m_previousProcedure = kdl01CurrentErrors()->SETPROCEDURENAME(QStringLiteral("DataSets"));
    m_browse.INIT();
    m_ctx.ACCESS_QZS90.OPEN();

    const vsk::TableDef &def = QZS90_DEF();
    // One sort order for each tab; both get the same filter, so deleted sets are hidden whichever
    // tab is shown.
    m_browse.m_numberOrder = m_browse.ADDSORTORDER(S90_DATASETNUMBERKEY_NO);
    m_browse.m_nameOrder = m_browse.ADDSORTORDER(S90_DATASETNAMEKEY_NO);
    const int postCode = def.fieldIndex(QStringLiteral("POSTCODE"));
    // A row is listed unless its post code holds the delete mark, the same test as
    // datasets::isDeleted.
    auto listed = [postCode](const vsk::BrowseRow &r) { return r.text(postCode).trimmed() != datasets::DeletedMark; };
    m_browse.SETFILTER(m_browse.m_numberOrder, listed);
    m_browse.SETFILTER(m_browse.m_nameOrder, listed);
    m_browse.ADDFIELD(def.fieldIndex(QStringLiteral("DATASETNUMBER")), QStringLiteral("Set #"));
    m_browse.ADDFIELD(def.fieldIndex(QStringLiteral("DATASETNAME")), QStringLiteral("Set Name"));
    m_browse.ADDFIELD(def.fieldIndex(QStringLiteral("DATASETDIRECTORY")), QStringLiteral("Directory where Data Stored"));
    // Insert and Edit in the browse open the form through runForm; select and delete call back
    // here, and their boolean results tell the browse whether the action succeeded.
    m_browse.setUpdateForm([this] { runForm(); });
    m_browse.onSelect = [this] { return selectSet(); };
    m_browse.onDelete = [this] { return deleteSet(); };

    m_list = new vsk::BrowseView(m_browse, this);
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 220);
    m_list->setColumnWidth(2, 320);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(new QWidget(m_tabs), QStringLiteral("Set N&umber"));
    m_tabs->addTab(new QWidget(m_tabs), QStringLiteral("Set N&ame"));
    m_tabs->setMaximumHeight(m_tabs->tabBar()->sizeHint().height());
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { m_browse.setTab(tab); });

    const struct {
        const char *text;
        const char *tip;
        const char *useName;
    } buttons[] = {
        {"&Select", "Select the highlighted record", "?Select"},
        {"I&nsert", "Add a new data set", "?Insert"},
        {"Ed&it", "Edit the highlighted data set", "?Change"},
        {"&Delete", "Delete the reference to the highlighted data set", "?Delete"},
        {"Close", "Close this window with no action", "?Close"},
        {"Help", "Help on this topic", "?Help"},
    };
    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?Browse:1"));
    m_controls.add(m_tabs, QStringLiteral("?CurrentTab"));
    m_controls.addTab(m_tabs, 0, QStringLiteral("?Tab:1"));
    m_controls.addTab(m_tabs, 1, QStringLiteral("?Tab:2"));
    auto *buttonRow = new QHBoxLayout;
    for (const auto &b : buttons) {
        auto *button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setToolTip(QString::fromLatin1(b.tip));
        button->setAutoDefault(false);
        m_controls.add(button, QString::fromLatin1(b.useName), vsk::CT_BUTTON);
        m_buttons.push_back(button);
        buttonRow->addWidget(button);
    }
    // Hidden until an activation begins its checks; onChecking shows it.
    m_checking = new QLabel(QStringLiteral("Doing File Integrity checks ..."), this);
    m_checking->hide();
    m_controls.add(m_checking, QStringLiteral("?CheckingText"), vsk::CT_STRING);

    connect(button(QStringLiteral("?Select")), &QPushButton::clicked, this, [this] { m_browse.select(); });
    connect(button(QStringLiteral("?Insert")), &QPushButton::clicked, this, [this] { m_browse.insertRecord(); });
    connect(button(QStringLiteral("?Change")), &QPushButton::clicked, this, [this] { m_browse.changeRecord(); });
    connect(button(QStringLiteral("?Delete")), &QPushButton::clicked, this, [this] { m_browse.deleteRecord(); });
    connect(button(QStringLiteral("?Close")), &QPushButton::clicked, this, [this] { m_browse.close(); });
    connect(button(QStringLiteral("?Help")), &QPushButton::clicked, this,
            [this] { vsk::showHelpTopic(this, QStringLiteral("datasets")); });
    // Esc leaves the browse as its Close button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, button(QStringLiteral("?Close")), &QPushButton::click);
    // A close request from the browse goes through closeWindow, which closes the sub-window when
    // there is one.
    connect(&m_browse, &vsk::BROWSECLASS::closeRequested, this, &DataSetsWindow::closeWindow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_checking);
    layout->addLayout(buttonRow);
    resize(680, 380);

    translateWindow(m_controls, kApp, QStringLiteral("DataSets"), QStringLiteral("QuickWindow"));
    applyAnyFont(this);
    kdl01CurrentSettings()->FETCH(QStringLiteral("DataSets"), this);
    ThisMakeover.SETWINDOW(this);

    // OPEN: the last-used set is typed into the list, so the number locator highlights it
    // (or the next higher listed one).
    QDir::setCurrent(m_programDir);
    const int lastUsed = vsk::settings::lastUsed(vsk::settings::programCopyFile(m_programDir));
    m_browse.OPEN();
    // An empty register has no row to highlight, so the locator is left alone.
    if (m_ctx.QZS90.records() > 0)
        m_browse.takeLocatorKey(QString::number(lastUsed));
}

DataSetsWindow::~DataSetsWindow() = default;

// Looks a button up by object name; null when no button has that use name.
QPushButton *DataSetsWindow::button(const QString &useName) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == useName)
            return b;
    return nullptr;
}

int DataSetsWindow::highlightedNumber()
{
    // 0 when no row is highlighted, otherwise the highlighted row's set number.
    const int row = m_browse.model().currentRow();
    if (row < 0)
        return 0;
    return int(m_browse.model().row(row).integer(QZS90_DEF().fieldIndex(QStringLiteral("DATASETNUMBER"))));
}

void DataSetsWindow::closeWindow()
{
    // Inside the frame, this window is the widget of an MDI sub-window, and closing the sub-window
    // closes both.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

bool DataSetsWindow::activate()
{
    // A fresh activation for each call, bound to this window: the checking label is shown while it
    // checks, and the frame's caption is set once the settings are written.
    DataSetActivation activation(m_programDir);
    activation.onChecking = [this] {
        m_checking->show();
        m_checking->repaint();
    };
    activation.onCaption = [this](const QString &caption) {
        if (AppFrame *frame = findFrame(this))
            frame->setCaption(caption);
    };
    // Activates the set now held in S90, so UPDATEBUFFER or addDemo must have filled the buffer
    // first.
    m_outcome = activation.activate(m_ctx.S90);
    m_checking->hide();
    // Open windows take their tables from the set that is active now.
    if (m_outcome.activated)
        if (AppFrame *frame = findFrame(this))
            frame->dataSetActivated();
    return m_outcome.activated;
}

bool DataSetsWindow::selectSet()
{
    // Loads the highlighted row into S90; when that fails, the list stays open as it is.
    if (!m_browse.UPDATEBUFFER())
        return false;
    // A set whose folder cannot be made is not active: the list stays open for another choice.
    if (!activate())
        return false;
    // Records the choice so that kill() does not pick a set of its own when the window closes.
    m_selected = true;
    m_browse.setResponse(vsk::RequestCompleted);
    closeWindow();
    return true;
}

bool DataSetsWindow::deleteSet()
{
    if (m_browse.model().currentRow() < 0 || !m_browse.UPDATEBUFFER())
        return false;
    // The set is marked deleted only when FCDELETE returns 1.
    if (FCDELETE() != 1)
        return false;
    const bool ok = DataSetRegister(m_ctx).softDelete();
    // The list is reloaded from the table whether or not the write succeeded; the filter then
    // hides a set that was marked deleted.
    m_browse.RESETFROMFILE();
    return ok;
}

void DataSetsWindow::runForm()
{
    // m_history belongs to the window, so the last saved record carries from one form to the next
    // for Ctrl+'.
    EditDataSets form(m_ctx, m_history, this);
    form.run();
}

void DataSetsWindow::kill()
{
    // Runs only once, on the first close; later calls return at once.
    if (m_killed)
        return;
    m_killed = true;
    // Closing without a choice still activates a set: the highlighted row when listed sets exist
    // and one is highlighted, otherwise a Demo set added to the register; if neither is ready, no
    // set is activated.
    if (!m_selected) {
        constexpr NamedTexts chooseText{"VESK", "DataSets"};
        vsk::message(chooseText("NoneSelected", "You did not select a Data Set ...|Now automatically selecting the highlighted set"),
                     chooseText("NoneSelectedCaption", "Warning! No Data Set selected"), vsk::Icon::Exclamation);
        DataSetRegister reg(m_ctx);
        bool ready = false;
        if (reg.listedCount() > 0 && m_browse.model().currentRow() >= 0)
            ready = m_browse.UPDATEBUFFER();
        else
            ready = reg.addDemo(m_programDir);
        if (ready)
            activate();
    }
    m_browse.KILL();
    // Closed after the browse is killed; the constructor opened it.
    m_ctx.ACCESS_QZS90.CLOSE();
    kdl01CurrentSettings()->UPDATE(QStringLiteral("DataSets"), this);
    // Restores the procedure name that the constructor replaced.
    kdl01CurrentErrors()->SETPROCEDURENAME(m_previousProcedure);
}

void DataSetsWindow::closeEvent(QCloseEvent *event)
{
    kill();
    QWidget::closeEvent(event);
}

void registerDataSetProcedures()
{
    // Each start builds a new window on the given context with no parent of its own.
    frameProcedures()[QStringLiteral("DataSets")] = [](ThreadContext &ctx) -> QWidget * {
        return new DataSetsWindow(ctx);
    };
}

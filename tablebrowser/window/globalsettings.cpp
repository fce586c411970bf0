/*
 * Global and edit-in-place settings are kept here. GlobalSettings reads its start values from the
 * attribute store when it is built. The windows change its public fields, and save() writes them
 * back and reports in Saved what changed. GlobalSettingsWindow edits the separator, wildcards,
 * filter method and edit mode. Its Save copies these into the settings and saves, and the window
 * stays open when the separator is refused. Configure EIP opens EipSettingsWindow modally over
 * settings.eip; every close of that window copies its choices back, and they are stored at the
 * next global Save.
 */
#include "tablebrowser/window/globalsettings.h"

#include "datalib/protaalclass.h"
#include "messages/messages.h"
#include "tablebrowser/runtime/proattributeclass.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A label with the number stored for it; the combo box keeps the number as item data.
struct Choice {
    const char *text;
    int value;
};
// These numbers do not run in step with the list order, so combo boxes are matched by data, never
// by index.
const Choice kSaveChoices[] = {{"Default", 0}, {"Always", 1}, {"Never", 2}, {"Prompted", 4}};
const Choice kInsertChoices[] = {{"Before", 9}, {"After", 0}, {"Append", 10}};
const Choice kDeleteChoices[] = {{"Always", 1}, {"Prompted", 4}, {"Never", 2}};

template <size_t N>
QComboBox *choices(QWidget *parent, const Choice (&list)[N], int value, const QString &useName)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(useName);
    for (const Choice &c : list)
        box->addItem(QString::fromLatin1(c.text), c.value);
    const int at = box->findData(value);
    // A stored value that is not in the list shows the first entry, and take() then writes that
    // entry's value. For example, a save mode of 3 becomes 0 (Default).
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

int valueOf(const QComboBox *box)
{
    return box->currentData().toInt();
}

int number(PROATTRIBUTECLASS &a, const char *name)
{
    return a.VALUE(QString::fromLatin1(name)).toInt();
}

} // namespace

EipSettings EipSettings::unpack(int tab, int enter, int arrow, int focusLoss, int insertAt, int deleteAction)
{
    EipSettings s;
    // The low three bits hold the save mode and bit 8 means remain editing. For example, a
    // TabAction of 12 gives tabSave 4 (prompted) with tabRetain set.
    s.tabSave = tab & 7;
    s.tabRetain = tab & 8;
    s.enterSave = enter & 7;
    s.enterRetain = enter & 8;
    s.arrowSave = arrow & 7;
    s.arrowRetain = arrow & 8;
    // Bit 16, retain column, is read for arrows only.
    s.arrowRetainColumn = arrow & 16;
    // The focus-loss, insert and delete values are kept whole, with no masking.
    s.focusLoss = focusLoss;
    s.insertAt = insertAt;
    s.deleteAction = deleteAction;
    return s;
}

GlobalSettings::GlobalSettings(PROATTRIBUTECLASS &attributes, int windowFilterMethod, int windowEditMode, const QString &windowSeparator)
    : m_attributes(attributes), m_windowSeparator(windowSeparator)
{
    // Cut to the same lengths as the entry fields, 3 and 255 characters, and also as written back
    // in save().
    m_startSeparator = attributes.VALUE(QStringLiteral("CSVSeparator")).left(3);
    m_startWildcards = attributes.VALUE(QStringLiteral("DisableColumns")).left(255);
    this->separator = m_startSeparator;
    wildcards = m_startWildcards;
    // Only the two methods there are.
    m_startFilterMethod = windowFilterMethod == 2 ? 2 : 1;
    this->filterMethod = m_startFilterMethod;
    m_startEditMode = windowEditMode == 1 ? 1 : 0;
    this->editMode = m_startEditMode;
    eip = EipSettings::unpack(number(attributes, "TabAction"), number(attributes, "EnterAction"),
                              number(attributes, "ArrowAction"), number(attributes, "FocusLossAction"),
                              number(attributes, "EIPInsert"), number(attributes, "DeleteAction"));
}

QString GlobalSettings::separatorError(const QString &text)
{
    // A quote, CR or LF between the fields would make the rows unreadable.
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')))
        return QStringLiteral("The list separator cannot hold a double quote or a line break.");
    return QString();
}

bool GlobalSettings::save(Saved *saved)
{
    // Checked before anything is stored, so a refused separator leaves the attribute store
    // untouched.
    const QString why = separatorError(separator);
    if (!why.isEmpty()) {
        vsk::message(why, QStringLiteral("Global Settings"), vsk::Icon::Exclamation);
        return false;
    }
    *saved = Saved();
    // Starts from the separator the window uses now and changes only when a new non-blank one was
    // entered.
    saved->separator = m_windowSeparator;
    if (separator != m_startSeparator) {
        // A changed separator is stored even when blank, while the window keeps its current one.
        m_attributes.SET(QStringLiteral("CSVSeparator"), separator.left(3));
        // A blank separator leaves the window with the one it started with.
        if (!separator.trimmed().isEmpty())
            saved->separator = separator.left(3);
    }
    if (wildcards != m_startWildcards) {
        m_attributes.SET(QStringLiteral("DisableColumns"), wildcards.left(255));
        saved->wildcardsChanged = true;
    }
    if (filterMethod != m_startFilterMethod) {
        m_attributes.SET(QStringLiteral("FilterMethod"), QString::number(filterMethod));
        saved->filterMethodChanged = true;
    }
    if (editMode != m_startEditMode) {
        m_attributes.SET(QStringLiteral("AskProcedure"), QString::number(editMode));
        saved->editModeChanged = true;
    }
    // The edit-in-place actions are written on every save, changed or not, packed again in the
    // form unpack() reads.
    m_attributes.SET(QStringLiteral("ArrowAction"), QString::number(eip.arrowAction()));
    m_attributes.SET(QStringLiteral("DeleteAction"), QString::number(eip.deleteAction));
    m_attributes.SET(QStringLiteral("EnterAction"), QString::number(eip.enterAction()));
    m_attributes.SET(QStringLiteral("FocusLossAction"), QString::number(eip.focusLoss));
    m_attributes.SET(QStringLiteral("TabAction"), QString::number(eip.tabAction()));
    m_attributes.SET(QStringLiteral("EIPInsert"), QString::number(eip.insertAt));
    // One SAVE after all the SET calls.
    m_attributes.SAVE();
    // Even when the window's separator ends up blank, the save has still succeeded. The user is
    // told, and a comma is used instead.
    if (saved->separator.trimmed().isEmpty()) {
        vsk::message(QStringLiteral("Blank SELF.CSVSeparator"), QStringLiteral("Global Settings"), vsk::Icon::Exclamation);
        saved->separator = QStringLiteral(",");
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

EipSettingsWindow::EipSettingsWindow(EipSettings &settings, QWidget *parent, const QString &fontName, int fontSize)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("P25$EIPSETTINGWINDOW"));
    setWindowTitle(QStringLiteral("Edit-In-Place Settings"));
    // Makes a titled group box with the name used to find it.
    auto group = [this](const QString &title, const QString &useName) {
        auto *g = new QGroupBox(title, this);
        g->setObjectName(useName);
        return g;
    };
    QGroupBox *tab = group(QStringLiteral("Action upon tab at end of row"), QStringLiteral("?TabGroup"));
    m_tabSave = choices(tab, kSaveChoices, settings.tabSave, QStringLiteral("?THISTABSAVE"));
    m_tabRetain = new QCheckBox(QStringLiteral("Remain editing"), tab);
    m_tabRetain->setChecked(settings.tabRetain);
    QGroupBox *enter = group(QStringLiteral("Action upon ENTER key"), QStringLiteral("?EnterGroup"));
    m_enterSave = choices(enter, kSaveChoices, settings.enterSave, QStringLiteral("?THISENTERSAVE"));
    m_enterRetain = new QCheckBox(QStringLiteral("Remain editing"), enter);
    m_enterRetain->setChecked(settings.enterRetain);
    QGroupBox *arrow = group(QStringLiteral("Default action upon arrow key"), QStringLiteral("?ArrowGroup"));
    m_arrowSave = choices(arrow, kSaveChoices, settings.arrowSave, QStringLiteral("?THISARROWSAVE"));
    m_arrowRetain = new QCheckBox(QStringLiteral("Remain editing"), arrow);
    m_arrowRetain->setChecked(settings.arrowRetain);
    m_arrowRetainColumn = new QCheckBox(QStringLiteral("Retain column"), arrow);
    m_arrowRetainColumn->setChecked(settings.arrowRetainColumn);
    QGroupBox *focus = group(QStringLiteral("Action upon focus loss"), QStringLiteral("?FocusGroup"));
    m_focusLoss = choices(focus, kSaveChoices, settings.focusLoss, QStringLiteral("?THISFOCUSLOSSACTION"));
    QGroupBox *insert = group(QStringLiteral("Insertion point"), QStringLiteral("?InsertGroup"));
    m_insert = choices(insert, kInsertChoices, settings.insertAt, QStringLiteral("?THISEIPINSERT"));
    QGroupBox *del = group(QStringLiteral("Action  on delete"), QStringLiteral("?DeleteGroup"));
    m_delete = choices(del, kDeleteChoices, settings.deleteAction, QStringLiteral("?THISDELETEACTION"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("?EIPCLOSEBUTTON"));

    // Lays a group's widgets in one row, with a trailing stretch to keep them at the left.
    auto row = [](QGroupBox *g, std::initializer_list<QWidget *> widgets) {
        auto *l = new QHBoxLayout(g);
        for (QWidget *w : widgets)
            l->addWidget(w);
        l->addStretch();
    };
    row(tab, {m_tabSave, m_tabRetain});
    row(enter, {m_enterSave, m_enterRetain});
    row(arrow, {m_arrowSave, m_arrowRetain, m_arrowRetainColumn});
    row(focus, {m_focusLoss});
    row(insert, {m_insert});
    row(del, {m_delete});
    auto *layout = new QVBoxLayout(this);
    for (QGroupBox *g : {tab, enter, arrow, focus, insert, del})
        layout->addWidget(g);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The Close button and Ctrl+F4 both go through close(), so closeEvent copies the choices in.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    // Each control is listed with its name and type before translateWindow is applied to the
    // window.
    m_controls.setWindow(this);
    m_controls.add(tab, QStringLiteral("?TabGroup"), vsk::CT_GROUP);
    m_controls.add(m_tabSave, QStringLiteral("?THISTABSAVE"), vsk::CT_DROPLIST);
    m_controls.add(m_tabRetain, QStringLiteral("?THISTABRETAIN"), vsk::CT_CHECK);
    m_controls.add(enter, QStringLiteral("?EnterGroup"), vsk::CT_GROUP);
    m_controls.add(m_enterSave, QStringLiteral("?THISENTERSAVE"), vsk::CT_DROPLIST);
    m_controls.add(m_enterRetain, QStringLiteral("?THISENTERRETAIN"), vsk::CT_CHECK);
    m_controls.add(arrow, QStringLiteral("?ArrowGroup"), vsk::CT_GROUP);
    m_controls.add(m_arrowSave, QStringLiteral("?THISARROWSAVE"), vsk::CT_DROPLIST);
    m_controls.add(m_arrowRetain, QStringLiteral("?THISARROWRETAIN"), vsk::CT_CHECK);
    m_controls.add(m_arrowRetainColumn, QStringLiteral("?THISARROWRETAINCOL"), vsk::CT_CHECK);
    m_controls.add(focus, QStringLiteral("?FocusGroup"), vsk::CT_GROUP);
    m_controls.add(m_focusLoss, QStringLiteral("?THISFOCUSLOSSACTION"), vsk::CT_DROPLIST);
    m_controls.add(insert, QStringLiteral("?InsertGroup"), vsk::CT_GROUP);
    m_controls.add(m_insert, QStringLiteral("?THISEIPINSERT"), vsk::CT_DROPLIST);
    m_controls.add(del, QStringLiteral("?DeleteGroup"), vsk::CT_GROUP);
    m_controls.add(m_delete, QStringLiteral("?THISDELETEACTION"), vsk::CT_DROPLIST);
    m_controls.add(close, QStringLiteral("?EIPCLOSEBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("ConfigureEIP"), QStringLiteral("EIPSettingWindow"));
    // The global settings window's font section.
    const bool given = !fontName.trimmed().isEmpty() && fontSize > 0;
    m_font.INIT(this, QStringLiteral("GlobalSettings"), given ? fontName : font().family(),
                given ? fontSize : font().pointSize());
}

void EipSettingsWindow::take()
{
    m_settings.tabSave = valueOf(m_tabSave);
    m_settings.tabRetain = m_tabRetain->isChecked();
    m_settings.enterSave = valueOf(m_enterSave);
    m_settings.enterRetain = m_enterRetain->isChecked();
    m_settings.arrowSave = valueOf(m_arrowSave);
    m_settings.arrowRetain = m_arrowRetain->isChecked();
    m_settings.arrowRetainColumn = m_arrowRetainColumn->isChecked();
    m_settings.focusLoss = valueOf(m_focusLoss);
    m_settings.insertAt = valueOf(m_insert);
    m_settings.deleteAction = valueOf(m_delete);
}

// Escape reaches reject(); sending it through close() means it also passes closeEvent and keeps
// the choices.
void EipSettingsWindow::reject()
{
    close();
}

// take() runs before the base handler, then done(0) ends exec() with result 0.
void EipSettingsWindow::closeEvent(QCloseEvent *event)
{
    // Closing keeps the choices for the global settings' Save.
    take();
    QDialog::closeEvent(event);
    done(0);
}

// ---------------------------------------------------------------------------------------------

GlobalSettingsWindow::GlobalSettingsWindow(GlobalSettings &settings, QWidget *parent, const QString &fontName, int fontSize)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Global Settings"));
    auto *separatorPrompt = new QLabel(QStringLiteral("List separator for export:"), this);
    m_separator = new QLineEdit(settings.separator, this);
    m_separator->setObjectName(QStringLiteral("?THISCSVSEPARATOR"));
    // The length limits match the truncation in GlobalSettings, 3 and 255 characters.
    m_separator->setMaxLength(3);
    separatorPrompt->setBuddy(m_separator);
    auto *separatorNote = new QLabel(QStringLiteral("(Leave blank for default Windows setting)"), this);
    auto *wildcardPrompt = new QLabel(QStringLiteral("Wildcards to disable columns:"), this);
    m_wildcards = new QLineEdit(settings.wildcards, this);
    m_wildcards->setObjectName(QStringLiteral("?WILDCARDSTR"));
    m_wildcards->setMaxLength(255);
    wildcardPrompt->setBuddy(m_wildcards);
    auto *wildcardNote = new QLabel(QStringLiteral("(Delimit with pipe character if more than one)"), this);
    auto *filterGroup = new QGroupBox(QStringLiteral("Filter Method"), this);
    m_qbe = new QRadioButton(QStringLiteral("Advanced QBE list filter class"), filterGroup);
    m_text = new QRadioButton(QStringLiteral("Filter statements written by hand"), filterGroup);
    (settings.filterMethod == 2 ? m_qbe : m_text)->setChecked(true);
    auto *modeGroup = new QGroupBox(QStringLiteral("Edit mode"), this);
    m_form = new QRadioButton(QStringLiteral("Form"), modeGroup);
    m_eip = new QRadioButton(QStringLiteral("Edit-In-Place"), modeGroup);
    (settings.editMode == 1 ? m_form : m_eip)->setChecked(true);
    m_configure = new QPushButton(QStringLiteral("Configure EIP"), this);
    m_configure->setObjectName(QStringLiteral("?CONFIGUREEIPBUTTON"));
    // Configure EIP shows only in edit-in-place mode; the toggled connection below keeps it in
    // step.
    m_configure->setVisible(settings.editMode == 0);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("?SaveButton"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("?CancelButton"));
    // With auto-default off, Enter in an entry does not press any of these buttons.
    for (QPushButton *b : {m_configure, m_save, m_cancel})
        b->setAutoDefault(false);

    auto *filterLayout = new QVBoxLayout(filterGroup);
    filterLayout->addWidget(m_qbe);
    filterLayout->addWidget(m_text);
    auto *modeLayout = new QHBoxLayout(modeGroup);
    modeLayout->addWidget(m_form);
    modeLayout->addWidget(m_eip);
    modeLayout->addWidget(m_configure);
    modeLayout->addStretch();
    auto *form = new QFormLayout;
    form->addRow(separatorPrompt, m_separator);
    form->addRow(QString(), separatorNote);
    form->addRow(wildcardPrompt, m_wildcards);
    form->addRow(QString(), wildcardNote);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(filterGroup);
    layout->addWidget(modeGroup);
    layout->addLayout(buttons);

    connect(m_form, &QRadioButton::toggled, this, [this](bool on) { m_configure->setVisible(!on); });
    connect(m_configure, &QPushButton::clicked, this, &GlobalSettingsWindow::configureEip);
    connect(m_save, &QPushButton::clicked, this, &GlobalSettingsWindow::takeSave);
    // Cancel and Ctrl+F4 reject without copying the entries into the settings.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);

    m_controls.setWindow(this);
    m_controls.add(separatorPrompt, QStringLiteral("?THISCSVSEPARATOR:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_separator, QStringLiteral("?THISCSVSEPARATOR"), vsk::CT_ENTRY);
    m_controls.add(separatorNote, QStringLiteral("?SeparatorNote"), vsk::CT_STRING);
    m_controls.add(wildcardPrompt, QStringLiteral("?WILDCARDSTR:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_wildcards, QStringLiteral("?WILDCARDSTR"), vsk::CT_ENTRY);
    m_controls.add(wildcardNote, QStringLiteral("?WildcardNote"), vsk::CT_STRING);
    m_controls.add(filterGroup, QStringLiteral("?FilterMethod"), vsk::CT_GROUP);
    m_controls.add(m_qbe, QStringLiteral("?FilterMethod:Radio1"), vsk::CT_RADIO);
    m_controls.add(m_text, QStringLiteral("?FilterMethod:Radio2"), vsk::CT_RADIO);
    m_controls.add(modeGroup, QStringLiteral("?EditMode"), vsk::CT_GROUP);
    m_controls.add(m_form, QStringLiteral("?EditMode:Radio1"), vsk::CT_RADIO);
    m_controls.add(m_eip, QStringLiteral("?EditMode:Radio2"), vsk::CT_RADIO);
    m_controls.add(m_configure, QStringLiteral("?CONFIGUREEIPBUTTON"), vsk::CT_BUTTON);
    m_controls.add(m_save, QStringLiteral("?SaveButton"), vsk::CT_BUTTON);
    m_controls.add(m_cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("GlobalSettings"), QStringLiteral("Window"));
    const bool given = !fontName.trimmed().isEmpty() && fontSize > 0;
    // Kept so the edit-in-place window can open with the same font.
    m_fontName = given ? fontName : font().family();
    m_fontSize = given ? fontSize : font().pointSize();
    m_font.INIT(this, QStringLiteral("GlobalSettings"), m_fontName, m_fontSize);
}

void GlobalSettingsWindow::configureEip()
{
    // Modal over the same eip object, so the choices land in m_settings.eip when it closes.
    EipSettingsWindow window(m_settings.eip, this, m_fontName, m_fontSize);
    window.exec();
}

void GlobalSettingsWindow::takeSave()
{
    m_settings.separator = m_separator->text();
    m_settings.wildcards = m_wildcards->text();
    m_settings.filterMethod = m_qbe->isChecked() ? 2 : 1;
    m_settings.editMode = m_form->isChecked() ? 1 : 0;
    // On refusal save() has already shown a message. The focus returns to the separator and the
    // dialog stays open.
    if (!m_settings.save(&m_saved)) {
        m_separator->setFocus();
        return;
    }
    accept();
}

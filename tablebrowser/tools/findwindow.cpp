/*
 * Edits one browse column's find settings, held in its COLUMNNAMEQTYPE row, in a modal dialog. The
 * constructor fills the entries from the row's stored texts, shown through the column's picture.
 * It then registers the controls for translation and applies the saved replace state. The Find (or
 * Replace) button runs take, which turns both typed texts back into stored form with storedText,
 * warns when a replaced column appears in the sort order, and writes the row. The dialog is
 * accepted only when take succeeds; Cancel or Ctrl+F4 leave the row untouched.
 */
#include "tablebrowser/tools/findwindow.h"

#include "datalib/protaalclass.h"
#include "expr/picture.h"
#include "messages/messages.h"
#include "storage/dictionary.h"
#include "tablebrowser/tools/findreplace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

// An empty or blank picture counts as a plain string picture, so the typed text is kept as it is.
// Only a non-string picture with a non-blank text goes through deformat; a text the picture cannot
// read returns false and leaves *stored alone. A value that a non-text field cannot hold keeps its
// deformatted text rather than failing. Blank input always succeeds unchanged. The result is cut
// to 64 characters, so a 70-character text stores its first 64.
bool FindWindow::storedText(const vsk::FieldDef &field, const QString &picture, const QString &typed, QString *stored)
{
    const vsk::Picture p(picture.trimmed().isEmpty() ? QStringLiteral("@s255") : picture);
    QString value = typed;
    if (p.isValid() && p.kind() != vsk::Picture::Kind::String && !typed.trimmed().isEmpty()) {
        const vsk::DeformatResult d = p.deformat(typed);
        if (!d.ok)
            return false;
        value = d.value.toText();
    }
    // Numbers as the field holds them ("2.500" for a reading), so that "whole column" compares alike.
    vsk::BrowseCell cell;
    if (!field.isText() && !value.trimmed().isEmpty() && vsk::cellFromValue(field, vsk::ExprValue::text(value.trimmed()), &cell))
        value = findFieldText(field, cell);
    *stored = value.left(64);
    return true;
}

// The reverse of storedText, for display. Text fields, string or invalid pictures and blank values
// come back unchanged. Otherwise the trimmed stored text is formatted by the picture and trimmed
// again.
QString FindWindow::shownText(const vsk::FieldDef &field, const QString &picture, const QString &stored)
{
    const vsk::Picture p(picture);
    if (!p.isValid() || p.kind() == vsk::Picture::Kind::String || stored.trimmed().isEmpty() || field.isText())
        return stored;
    return p.format(vsk::ExprValue::text(stored.trimmed())).trimmed();
}

FindWindow::FindWindow(COLUMNNAMEQTYPE &column, const vsk::FieldDef &field, const QString &fieldName,
                       const QString &orderText, QWidget *parent)
    : QDialog(parent), m_column(column), m_field(field), m_fieldName(fieldName), m_orderText(orderText)
{
    setObjectName(QStringLiteral("FindWindow"));
    setWindowTitle(QStringLiteral("Find and Replace"));
    const QString picture = column.FIELDPICTURE.str();
    auto *name = new QLabel(fieldName, this);
    name->setObjectName(QStringLiteral("?FIELDNAME"));
    auto *findPrompt = new QLabel(QStringLiteral("Find:"), this);
    m_find = new QLineEdit(shownText(field, picture, column.FINDSTRING.str()), this);
    m_find->setObjectName(QStringLiteral("?THISFINDSTRING"));
    findPrompt->setBuddy(m_find);
    m_replaceCheck = new QCheckBox(QStringLiteral("Replace with:"), this);
    m_replaceCheck->setObjectName(QStringLiteral("?THISREPLACE"));
    m_replace = new QLineEdit(shownText(field, picture, column.REPLACESTRING.str()), this);
    m_replace->setObjectName(QStringLiteral("?THISREPLACESTRING"));
    auto *typeGroup = new QGroupBox(this);
    typeGroup->setObjectName(QStringLiteral("?THISFINDTYPE"));
    auto *whole = new QRadioButton(QStringLiteral("Match w&hole column"), typeGroup);
    auto *anywhere = new QRadioButton(QStringLiteral("Match anywhere &in column"), typeGroup);
    auto *wild = new QRadioButton(QStringLiteral("Match wi&ldcards"), typeGroup);
    m_types = new QButtonGroup(this);
    m_types->addButton(whole, 1);
    m_types->addButton(anywhere, 2);
    m_types->addButton(wild, 3);
    // A saved type outside 1 to 3, such as 0, falls back to whole column, so button(type) always
    // finds a button to check.
    const int type = column.FINDTYPE >= 1 && column.FINDTYPE <= 3 ? column.FINDTYPE : 1;
    m_types->button(type)->setChecked(true);
    m_case = new QCheckBox(QStringLiteral("Case &sensitive"), this);
    m_case->setObjectName(QStringLiteral("?THISFINDCASE"));
    m_case->setChecked(column.FINDCASE != 0);
    m_findButton = new QPushButton(QStringLiteral("&Find"), this);
    m_findButton->setObjectName(QStringLiteral("?FINDBUTTON"));
    // Enter in either entry presses Find, and Cancel never becomes the default when it takes
    // focus.
    m_findButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("?CANCELBUTTON"));
    cancel->setAutoDefault(false);

    auto *typeLayout = new QVBoxLayout(typeGroup);
    for (QRadioButton *r : {whole, anywhere, wild})
        typeLayout->addWidget(r);
    auto *grid = new QGridLayout;
    grid->addWidget(name, 0, 0, 1, 2);
    grid->addWidget(findPrompt, 1, 0);
    grid->addWidget(m_find, 1, 1);
    grid->addWidget(m_replaceCheck, 2, 0);
    grid->addWidget(m_replace, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_findButton);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(typeGroup);
    layout->addWidget(m_case);
    layout->addLayout(buttons);

    connect(m_replaceCheck, &QCheckBox::toggled, this, &FindWindow::showReplace);
    // On a failed take the window stays open, with focus already moved to the entry that did not
    // fit.
    connect(m_findButton, &QPushButton::clicked, this, [this] {
        if (take())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ctrl+F4 closes the window as Cancel does, without writing the row.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);

    // The controls are registered by name so that translateWindow can replace their texts in one
    // pass.
    m_controls.setWindow(this);
    m_controls.add(name, QStringLiteral("?FIELDNAME"), vsk::CT_STRING);
    m_controls.add(findPrompt, QStringLiteral("?THISFINDSTRING:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_find, QStringLiteral("?THISFINDSTRING"), vsk::CT_ENTRY);
    m_controls.add(m_replaceCheck, QStringLiteral("?THISREPLACE"), vsk::CT_CHECK);
    m_controls.add(m_replace, QStringLiteral("?THISREPLACESTRING"), vsk::CT_ENTRY);
    m_controls.add(typeGroup, QStringLiteral("?THISFINDTYPE"), vsk::CT_OPTION);
    m_controls.add(whole, QStringLiteral("?THISFINDTYPE:Radio1"), vsk::CT_RADIO);
    m_controls.add(anywhere, QStringLiteral("?THISFINDTYPE:Radio2"), vsk::CT_RADIO);
    m_controls.add(wild, QStringLiteral("?THISFINDTYPE:Radio3"), vsk::CT_RADIO);
    m_controls.add(m_case, QStringLiteral("?THISFINDCASE"), vsk::CT_CHECK);
    m_controls.add(m_findButton, QStringLiteral("?FINDBUTTON"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CANCELBUTTON"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("FindReplace"), QStringLiteral("FindWindow"));
    // Set again after translation, so the label shows this column's name whatever text the
    // translation gave it.
    name->setText(fieldName);
    // The replace state is applied after translation. showReplace is called directly because
    // setChecked emits toggled only on a change, so an already unticked box would otherwise leave
    // the replacement entry visible.
    m_replaceCheck->setChecked(column.REPLACE != 0);
    showReplace(column.REPLACE != 0);
    m_font.INIT(this, QStringLiteral("Find"), font().family(), font().pointSize());
}

void FindWindow::showReplace(bool on)
{
    m_replace->setVisible(on);
    // The button caption follows the box: Replace while replacing, Find otherwise.
    m_findButton->setText(on ? findText("ReplaceButton", "&Replace") : findText("FindButton", "&Find"));
}

bool FindWindow::take()
{
    // Both texts are converted even when the replace box is unticked, so a replacement that does
    // not fit still keeps the window open. Nothing is written to the row until both succeed, so a
    // failure leaves the saved settings as they were.
    const QString picture = m_column.FIELDPICTURE.str();
    QString find, replace;
    if (!storedText(m_field, picture, m_find->text(), &find)) {
        vsk::message(findText("BadFind", "The text to find does not fit the column's picture."), windowTitle(),
                     vsk::Icon::Exclamation);
        m_find->setFocus();
        return false;
    }
    const bool replacing = m_replaceCheck->isChecked();
    if (!storedText(m_field, picture, m_replace->text(), &replace)) {
        vsk::message(findText("BadReplace", "The replacement does not fit the column's picture."), windowTitle(),
                     vsk::Icon::Exclamation);
        m_replace->setFocus();
        return false;
    }
    if (replacing) {
        // Takes the part of the column's label after its first colon, or the whole label when it
        // has none: "INV:Amount" gives "Amount". That part is then looked for in the order text
        // regardless of case. The warning only informs; the settings are still taken.
        const QString label = m_column.RECORDCOLNAME.str().trimmed();
        const QString bare = label.mid(label.indexOf(QLatin1Char(':')) + 1);
        if (!bare.isEmpty() && m_orderText.contains(bare, Qt::CaseInsensitive))
            vsk::message(m_fieldName + findText("SortWarning1", " is part of the sort order:||") + m_orderText
                             + findText("SortWarning2", "||Changing this column will change the browse sequence"),
                         findText("WarningCaption", "Warning"), vsk::Icon::Information);
    }
    m_column.REPLACE = replacing ? 1 : 0;
    // checkedId is -1 when no button is checked, and that case is saved as type 1.
    m_column.FINDTYPE = uint8_t(m_types->checkedId() > 0 ? m_types->checkedId() : 1);
    m_column.FINDCASE = m_case->isChecked() ? 1 : 0;
    // Both texts are saved in stored form, not as shown, matching the form FindSettings expects.
    m_column.FINDSTRING = find;
    m_column.REPLACESTRING = replace;
    return true;
}

void FindWindow::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

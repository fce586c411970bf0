/*
 * Shows the dialog that asks where a report's pages go: four radio buttons in a group, with
 * Preview checked from the start, and OK and Cancel. The controls are registered by name so the
 * window can be translated and styled. chooseReportTarget builds the window and checks the
 * caller's current target. It passes the window to the saved settings before and after showing it
 * modally, and writes the choice back only when OK was pressed.
 */
#include "graphs/reporttarget.h"

#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "graphs/kdl03.h"
#include "graphs/periodreport.h"
#include "ini/iniclass.h"
#include "window/windowplace.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ReportTargetWindow::ReportTargetWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Report Output"));
    auto *group = new QGroupBox(QStringLiteral("Send the report to"), this);
    m_preview = new QRadioButton(QStringLiteral("Pre&view"), group);
    m_word = new QRadioButton(QStringLiteral("W&ord document"), group);
    m_excel = new QRadioButton(QStringLiteral("E&xcel workbook"), group);
    m_pdf = new QRadioButton(QStringLiteral("P&DF file"), group);
    // A button is checked from the start, so target() has a definite answer even if setTarget is
    // never called.
    m_preview->setChecked(true);
    auto *choices = new QVBoxLayout(group);
    for (QRadioButton *b : {m_preview, m_word, m_excel, m_pdf})
        choices->addWidget(b);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // The controls get their names before translateWindow runs, so the translation can find each
    // control by its name.
    m_controls.setWindow(this);
    m_controls.add(group, QStringLiteral("?Targets"), vsk::CT_GROUP);
    m_controls.add(m_preview, QStringLiteral("?Preview"), vsk::CT_RADIO);
    m_controls.add(m_word, QStringLiteral("?Word"), vsk::CT_RADIO);
    m_controls.add(m_excel, QStringLiteral("?Excel"), vsk::CT_RADIO);
    m_controls.add(m_pdf, QStringLiteral("?Pdf"), vsk::CT_RADIO);
    m_controls.add(ok, QStringLiteral("?OkButton"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL03"), QStringLiteral("ReportTarget"), QStringLiteral("Window"));
    ThisMakeover.SETWINDOW(this);
    // The whole title shows, in either language.
    setMinimumWidth(vsk::widthForTitle(this));

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Word, Excel and Pdf are tested in turn; when none of them is checked, the answer is Preview.
ReportTarget ReportTargetWindow::target() const
{
    if (m_word->isChecked())
        return ReportTarget::Word;
    if (m_excel->isChecked())
        return ReportTarget::Excel;
    if (m_pdf->isChecked())
        return ReportTarget::Pdf;
    return ReportTarget::Preview;
}

void ReportTargetWindow::setTarget(ReportTarget target)
{
    switch (target) {
    case ReportTarget::Preview: m_preview->setChecked(true); break;
    case ReportTarget::Word: m_word->setChecked(true); break;
    case ReportTarget::Excel: m_excel->setChecked(true); break;
    case ReportTarget::Pdf: m_pdf->setChecked(true); break;
    }
}

bool chooseReportTarget(ReportTarget &target, QWidget *parent)
{
    ReportTargetWindow window(parent);
    window.setTarget(target);
    // The settings may be absent; the window then shows only the caller's target, and nothing is
    // read or saved.
    vsk::INICLASS *settings = kdl03CurrentSettings();
    if (settings)
        settings->FETCH(QStringLiteral("ReportTarget"), &window);
    const bool chosen = window.exec() == QDialog::Accepted;
    // The window's state is saved after Cancel too, while `target` is changed only when the user
    // chose.
    if (settings)
        settings->UPDATE(QStringLiteral("ReportTarget"), &window);
    if (chosen)
        target = window.target();
    return chosen;
}

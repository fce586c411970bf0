/*
 * Shows the periods of KDL01 as a browse list sorted by period number, with Select and Cancel
 * buttons, run as a procedure window. The constructor opens the periods relation before the browse
 * is built on it, and closeTables kills the browse and then closes that relation. The buttons
 * never close the window themselves: both act on the browse, and the browse's closeRequested
 * signal makes the window leave with the browse's response.
 */
#include "graphs/selectperiod.h"

#include "browse/browseview.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "graphs/kdl03.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

SelectPeriodWindow::SelectPeriodWindow(ThreadContext &ctx, QWidget *parent)
    : CaptureWindow(ctx, QStringLiteral("SelectPeriod"), kdl03Windows(), parent)
{
    setWindowTitle(QStringLiteral("Select Period"));
    ctx.RELATE_KDL01.OPEN();
    m_browse = std::make_unique<vsk::BROWSECLASS>(ctx, ctx.ACCESS_KDL01);
    // Period number is the one sort order, with a step locator.
    m_browse->ADDSORTORDER(R01_PERIODNOKEY_NO, vsk::LocatorKind::Step);
    const vsk::TableDef &def = KDL01_DEF();
    const int number =
        m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("PERIODNO")), QStringLiteral("No"), QStringLiteral("@n6"));
    m_browse->model().setColumnAlignment(number, Qt::AlignLeft);
    m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("DESCRIPTION")), QStringLiteral("Description"),
                       QStringLiteral("@s15"));
    m_browse->INIT();
    m_browse->OPEN();

    m_list = new vsk::BrowseView(*m_browse, this);
    m_list->setToolTip(QStringLiteral("Browsing Records"));
    auto *select = new QPushButton(QStringLiteral("&Select"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Neither button becomes default when it takes focus, so Enter stays with the list.
    select->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(300, 380);

    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?List"), vsk::CT_LIST);
    m_controls.add(select, QStringLiteral("?Select"), vsk::CT_BUTTON);
    m_controls.add(cancel, QStringLiteral("?CancelButton"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL03"), QStringLiteral("SelectPeriod"), QStringLiteral("QuickWindow"));
    ThisMakeover.SETWINDOW(this);

    connect(select, &QPushButton::clicked, this, [this] { m_browse->select(); });
    connect(cancel, &QPushButton::clicked, this, [this] { m_browse->close(); });
    // The window leaves here, with the response the browse holds after a select or a close.
    connect(m_browse.get(), &vsk::BROWSECLASS::closeRequested, this, [this] { leave(m_browse->response()); });
    m_list->setFocus();
}

SelectPeriodWindow::~SelectPeriodWindow()
{
    finish();
}

void SelectPeriodWindow::closeTables()
{
    // The browse is killed before the relation it reads through is closed.
    m_browse->KILL();
    m_ctx.RELATE_KDL01.CLOSE();
}

void SELECTPERIOD(ThreadContext &ctx)
{
    runProcedureWindow(new SelectPeriodWindow(ctx), true);
}

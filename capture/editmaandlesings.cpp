/*
 * Lists the KDL06 readings in date-key order, opened at the last row, with all five columns edited
 * in place inside the list. While a row is edited, acceptColumn checks the place, point and type
 * against their tables or their pickers, and beforeSave refuses a row without a valid date and
 * writes the date's period into the row. The buttons drive the browse. OK and Cancel set the
 * browse's close response, and its closeRequested signal ends the window with that response.
 * closeTables kills the browse before closing the tables it reads.
 */
#include "capture/editmaandlesings.h"

#include "browse/browseview.h"
#include "capture/kdl02.h"
#include "capture/masterlists.h"
#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "messages/messages.h"
#include "storage/dates.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

EditMaandLesingsWindow::EditMaandLesingsWindow(ThreadContext &ctx, QWidget *parent)
    : CaptureWindow(ctx, QStringLiteral("EditMaandLesings"), kdl02Windows(), parent)
{
    setWindowTitle(QStringLiteral("Edit Readings"));
    // The first table that cannot be opened has been reported by its manager: the list does not open.
    if (!m_tables.open({&ctx.RELATE_KDL03, &ctx.RELATE_KDL04, &ctx.RELATE_KDL05, &ctx.RELATE_KDL06})) {
        // m_browse is never made on this path, which is why closeTables tests it before KILL.
        tablesFailed();
        return;
    }

    const vsk::TableDef &def = KDL06_DEF();
    m_browse = std::make_unique<vsk::BROWSECLASS>(ctx, ctx.ACCESS_KDL06, &ctx.RELATE_KDL06);
    m_browse->ADDSORTORDER(R06_DATUMKEY_NO);
    m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("PLEKNO")), QStringLiteral("Place"));
    m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("MEETPUNTNO")), QStringLiteral("Point"));
    m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("VESKDATUM")), QStringLiteral("Date"), QStringLiteral("@d6"));
    m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("VESKTIPENO")), QStringLiteral("Type"));
    m_browse->ADDFIELD(def.fieldIndex(QStringLiteral("VESKLESING")), QStringLiteral("Reading"), QStringLiteral("@n-10.3"));
    // The loop covers every enum value from PlaceColumn to ReadingColumn, in the same order as the
    // ADDFIELD calls, so each of the five columns gets its own editor.
    for (int c = PlaceColumn; c <= ReadingColumn; ++c)
        m_browse->setEditInPlace(c, std::make_shared<vsk::EDITENTRYCLASS>());
    m_browse->setOpenAtEnd(true);
    // Tab after the last column goes on in the next row.
    m_browse->eip()->options.tabAction = vsk::EipRemain;
    m_browse->eip()->options.insertAfterInsert = true;
    // The browse calls acceptColumn as a column is left, and it calls beforeSave before a row is
    // written; a false from beforeSave stops the write.
    m_browse->eip()->acceptColumn = [this](int column) { return acceptColumn(column); };
    m_browse->eip()->beforeSave = [this] { return beforeSave(); };
    m_browse->INIT();
    m_browse->OPEN();

    m_list = new vsk::BrowseView(*m_browse, this);
    auto *insert = new QPushButton(QStringLiteral("&Insert"), this);
    auto *change = new QPushButton(QStringLiteral("&Change"), this);
    auto *remove = new QPushButton(QStringLiteral("&Delete"), this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {insert, change, remove, ok, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(520, 420);

    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?Browse:1"), vsk::CT_LIST);
    m_controls.add(insert, QStringLiteral("?Insert"));
    m_controls.add(change, QStringLiteral("?Change"));
    m_controls.add(remove, QStringLiteral("?Delete"));
    m_controls.add(ok, QStringLiteral("?OK"));
    m_controls.add(cancel, QStringLiteral("?Cancel"));
    translateWindow(m_controls, QStringLiteral("KDL02"), QStringLiteral("EditMaandLesings"), QStringLiteral("QuickWindow"));
    ThisMakeover.SETWINDOW(this);

    connect(insert, &QPushButton::clicked, this, [this] { m_browse->insertRecord(); m_list->setFocus(); });
    connect(change, &QPushButton::clicked, this, [this] { m_browse->changeRecord(); m_list->setFocus(); });
    connect(remove, &QPushButton::clicked, this, [this] { m_browse->deleteRecord(); });
    // The response set here is what the browse's response() gives to leave once closeRequested
    // fires.
    connect(ok, &QPushButton::clicked, this, [this] { m_browse->setCloseResponse(vsk::RequestCompleted); m_browse->close(); });
    connect(cancel, &QPushButton::clicked, this, [this] { m_browse->setCloseResponse(vsk::RequestCancelled); m_browse->close(); });
    connect(m_browse.get(), &vsk::BROWSECLASS::closeRequested, this, [this] {
        leave(m_browse->response());
    });
    m_list->setFocus();
}

EditMaandLesingsWindow::~EditMaandLesingsWindow()
{
    finish();
}

bool EditMaandLesingsWindow::acceptColumn(int column)
{
    // R06 is the row being edited, shared through the context.
    Kdl06Record &r = m_ctx.R06;
    switch (column) {
    case PlaceColumn: {
        // The row is copied and restored afterwards, so the get or picker can change only the one
        // field that is taken back from the looked-up record.
        const Kdl06Record keep = r;
        m_ctx.R03 = {};
        m_ctx.R03.PLEKNO = keep.PLEKNO;
        if (!m_ctx.KDL03.get(R03_PLEKNOKEY) && !pickPlace(m_ctx))
            m_ctx.R03 = {};
        r = keep;
        r.PLEKNO = m_ctx.R03.PLEKNO;
        // This is remembered only when the Place column is accepted; until then it stays 0.
        m_place = m_ctx.R03.PLEKNO;
        return true;
    }
    case PointColumn: {
        const Kdl06Record keep = r;
        m_ctx.R04 = {};
        m_ctx.R04.MEETPUNTNO = keep.MEETPUNTNO;
        // The point is looked up under the place last accepted in this window, since the key joins
        // the point number with the place number.
        m_ctx.R04.PLEKNO = m_place;
        if (!m_ctx.KDL04.get(R04_MEETPUNTPLEKKEY) && !pickPoint(m_ctx, m_place))
            m_ctx.R04 = {};
        r = keep;
        r.MEETPUNTNO = m_ctx.R04.MEETPUNTNO;
        return true;
    }
    case TypeColumn: {
        const Kdl06Record keep = r;
        m_ctx.R05 = {};
        m_ctx.R05.VESKTIPENO = keep.VESKTIPENO;
        if (!m_ctx.KDL05.get(R05_VESKTIPEKEY) && !pickRainType(m_ctx))
            m_ctx.R05 = {};
        r = keep;
        r.VESKTIPENO = m_ctx.R05.VESKTIPENO;
        return true;
    }
    default:
        return true;
    }
}

bool EditMaandLesingsWindow::beforeSave()
{
    // Every row written carries the period of its date; a row without a valid date is not written.
    if (!vsk::isValidDayNumber(m_ctx.R06.VESKDATUM)) {
        constexpr NamedTexts text{"KDL02", "EditMaandLesings"};
        vsk::message(text("InvalidDate", "The date is not valid"), text("Warning", "Warning"), vsk::Icon::Exclamation);
        return false;
    }
    // The period is worked out again on every save, so a row whose date was changed gets the new
    // date's period.
    FCPERIODNO(m_ctx.R06.VESKDATUM, m_ctx.R06.WEEKNO);
    return true;
}

void EditMaandLesingsWindow::closeTables()
{
    // m_browse is null when the constructor returned because the tables failed to open.
    if (m_browse)
        m_browse->KILL();
    m_tables.close();
}

QWidget *EDITMAANDLESINGS(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new EditMaandLesingsWindow(ctx), modal);
}

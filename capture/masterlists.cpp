#include "capture/masterlists.h"

#include "browse/browseview.h"
#include "capture/kdl02.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "messages/messages.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Tab "No" (the first) reads by number, order 2; tab "Description" by description, order 1.
class MasterBrowse : public vsk::BROWSECLASS {
public:
    using BROWSECLASS::BROWSECLASS;
    int RESETSORT(int tab) override { return tab == 1 ? 1 : 2; }
};

struct KindSetUp {
    const char *procedure;
    const char *title;
    int nameKey;
    int numberKey;
    const char *numberField;
    const char *nameField;
};

const KindSetUp &setUpOf(MasterListWindow::Kind kind)
{
    static const KindSetUp kinds[] = {
        {"PlekkePlase", "Places / Farms", R03_PLEKNAAMKEY_NO, R03_PLEKNOKEY_NO, "PLEKNO", "PLEKBESKRYWING"},
        {"Meetpunte", "Reading Points", R04_MEETPUNTNAAMKEY_NO, R04_MEETPUNTNOKEY_NO, "MEETPUNTNO", "MEETPUNTBESKRYWING"},
        {"VeskTipes", "Rain Types", R05_VESKTIPENAAMKEY_NO, R05_VESKTIPEKEY_NO, "VESKTIPENO", "VESKTIPEBESKRYWING"},
    };
    return kinds[kind];
}

} // namespace

MasterListWindow::MasterListWindow(ThreadContext &ctx, Kind kind, quint16 place, QWidget *parent)
    : CaptureWindow(ctx, QString::fromLatin1(setUpOf(kind).procedure), kdl02Windows(), parent), m_kind(kind),
      m_place(place)
{
    const KindSetUp &k = setUpOf(kind);
    setWindowTitle(QString::fromLatin1(k.title));

    vsk::FILEMANAGER *file = nullptr;
    vsk::RELATIONMANAGER *relation = nullptr;
    const vsk::TableDef *def = nullptr;
    switch (kind) {
    case Places: file = &ctx.ACCESS_KDL03; relation = &ctx.RELATE_KDL03; def = &KDL03_DEF(); break;
    case Points: file = &ctx.ACCESS_KDL04; relation = &ctx.RELATE_KDL04; def = &KDL04_DEF(); break;
    case Types: file = &ctx.ACCESS_KDL05; relation = &ctx.RELATE_KDL05; def = &KDL05_DEF(); break;
    }
    if (!openTables()) {
        tablesFailed();
        return;
    }

    m_browse = std::make_unique<MasterBrowse>(ctx, *file, relation);
    m_browse->ADDSORTORDER(k.nameKey);
    const int byNumber = m_browse->ADDSORTORDER(k.numberKey);
    const int numberField = def->fieldIndex(QString::fromLatin1(k.numberField));
    const int nameField = def->fieldIndex(QString::fromLatin1(k.nameField));
    m_browse->ADDFIELD(numberField, QStringLiteral("No"));
    const int nameColumn = m_browse->ADDFIELD(nameField, kind == Places ? QStringLiteral("Desciption") : QStringLiteral("Description"));
    if (kind == Points) {
        const int plek = def->fieldIndex(QStringLiteral("PLEKNO"));
        m_browse->ADDFIELD(plek, QStringLiteral("Place/Farm No"));
        // Points of this place and those of no place (they belong to every place).
        m_browse->SETFILTER(byNumber, [this, plek](const vsk::BrowseRow &r) {
            return r.integer(plek) == m_place || r.integer(plek) == 0;
        });
        m_browse->eip()->primeRecord = [this] { m_ctx.R04.PLEKNO = m_place; };
    }
    m_columnFields = {numberField, nameField};
    if (kind == Points)
        m_columnFields.push_back(def->fieldIndex(QStringLiteral("PLEKNO")));
    m_def = def;
    m_browse->setEditInPlace(nameColumn, std::make_shared<vsk::EDITENTRYCLASS>());
    m_browse->setDeleteConfirmation([] { return FCDELETE() == 1; });
    m_browse->eip()->beforeSave = [this] { return described(); };
    m_browse->INIT();
    m_browse->OPEN();

    m_sheet = new QTabWidget(this);
    m_sheet->addTab(new QWidget(m_sheet), QStringLiteral("No"));
    m_sheet->addTab(new QWidget(m_sheet), QStringLiteral("Description"));
    m_sheet->setMaximumHeight(m_sheet->tabBar()->sizeHint().height() + 4);
    m_list = new vsk::BrowseView(*m_browse, this);
    auto *select = new QPushButton(QStringLiteral("&Select"), this);
    auto *insert = new QPushButton(QStringLiteral("&Insert"), this);
    auto *change = new QPushButton(QStringLiteral("&Change"), this);
    auto *remove = new QPushButton(QStringLiteral("&Delete"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    QPushButton *points = kind == Places ? new QPushButton(QStringLiteral("ReadingPoints"), this) : nullptr;
    select->setVisible(m_browse->selectMode());
    for (QPushButton *b : {insert, change, remove})
        b->setVisible(!m_browse->viewMode());
    // No button waits for Enter: in the list Enter chooses or edits the row, elsewhere it does nothing.
    for (QPushButton *b : {select, insert, change, remove, close, points})
        if (b)
            b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    if (points)
        buttons->addWidget(points);
    buttons->addStretch();
    for (QPushButton *b : {select, insert, change, remove, close})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(kind == Points ? 520 : 420, 360);

    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?Browse:1"), vsk::CT_LIST);
    m_controls.add(m_sheet, QStringLiteral("?CurrentTab"), vsk::CT_SHEET);
    m_controls.addTab(m_sheet, 0, QStringLiteral("?Tab:1"));
    m_controls.addTab(m_sheet, 1, QStringLiteral("?Tab:2"));
    m_controls.add(select, QStringLiteral("?Select"));
    m_controls.add(insert, QStringLiteral("?Insert"));
    m_controls.add(change, QStringLiteral("?Change"));
    m_controls.add(remove, QStringLiteral("?Delete"));
    m_controls.add(close, QStringLiteral("?Close"));
    if (points)
        m_controls.add(points, QStringLiteral("?ReadingPoints"));
    translateWindow(m_controls, QStringLiteral("KDL02"), procedureName(), QStringLiteral("QuickWindow"));
    if (kind == Places && m_browse->selectMode())
        setWindowTitle(NamedTexts{"KDL02", "PlekkePlase"}("SelectTitle", "Select a Place/Farm please ..."));
    ThisMakeover.SETWINDOW(this);
    sizeColumns();
    // The opening size is the least the window is made; it holds every button's text whole (the
    // lookup adds Select beside the place's ReadingPoints, and the Afrikaans texts are longer).
    resize(size().expandedTo(minimumSizeHint()));
    setMinimumSize(size());

    connect(m_sheet, &QTabWidget::currentChanged, this, [this](int tab) { m_browse->setTab(tab); });
    // The buttons end the row with what is typed in its field, as leaving the window does.
    connect(select, &QPushButton::clicked, this, [this] {
        if (settleEditing())
            m_browse->select();
    });
    connect(insert, &QPushButton::clicked, this, [this] { m_browse->insertRecord(); m_list->setFocus(); });
    connect(change, &QPushButton::clicked, this, [this] { m_browse->changeRecord(); m_list->setFocus(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteRow(); });
    connect(close, &QPushButton::clicked, this, [this] {
        if (settleEditing())
            m_browse->close();
    });
    if (points)
        connect(points, &QPushButton::clicked, this, &MasterListWindow::readingPoints);
    connect(m_browse.get(), &vsk::BROWSECLASS::closeRequested, this, [this] {
        leave(m_browse->response());
    });
    m_list->setFocus();
}

MasterListWindow::~MasterListWindow()
{
    finish();
}

void MasterListWindow::sizeColumns()
{
    // Each column as wide as its title (in the language shown) and the longest value its
    // field holds; a description is not wrapped. The window widens to show them all.
    m_list->setWordWrap(false);
    const QFontMetrics values(m_list->font());
    const QFontMetrics titles(m_list->horizontalHeader()->font());
    static const QRegularExpression digits(QStringLiteral("^@[nN]-?(\\d+)"));
    int total = 0;
    for (int c = 0; c < int(m_columnFields.size()); ++c) {
        const vsk::FieldDef &f = m_def->fields[size_t(m_columnFields[size_t(c)])];
        int chars = f.size;
        if (!f.isText()) {
            const QRegularExpressionMatch m = digits.match(f.picture);
            chars = m.hasMatch() ? m.captured(1).toInt() : 6;
        }
        const QString title = m_list->model()->headerData(c, Qt::Horizontal).toString();
        // A text's characters as wide as a lower-case n (a little above the average, so that
        // words of wide letters fit too); digits at theirs.
        const int content = values.horizontalAdvance(QString(chars, f.isText() ? QLatin1Char('n') : QLatin1Char('9')));
        const int width = std::max(content, titles.horizontalAdvance(title)) + 2 * kCellPadding;
        m_list->setColumnWidth(c, width);
        total += width;
    }
    const int frame = m_list->frameWidth() * 2 + m_list->verticalScrollBar()->sizeHint().width();
    const int margins = layout() ? layout()->contentsMargins().left() + layout()->contentsMargins().right() : 0;
    if (width() < total + frame + margins)
        resize(total + frame + margins, height());
}

QString MasterListWindow::procedureName() const
{
    return QString::fromLatin1(setUpOf(m_kind).procedure);
}

void MasterListWindow::readingPoints()
{
    if (!m_browse->UPDATEBUFFER())
        return;
    m_ctx.GLOBALREQUEST = 0;
    // The keys come back to the list when the points close, whichever way they close.
    m_list->setFocus();
    MEETPUNTE(m_ctx, m_ctx.R03.PLEKNO, true);
    m_browse->RESETFROMFILE();
    m_list->setFocus();
}

bool MasterListWindow::described()
{
    QString description;
    switch (m_kind) {
    case Places: description = m_ctx.R03.PLEKBESKRYWING.str(); break;
    case Points: description = m_ctx.R04.MEETPUNTBESKRYWING.str(); break;
    case Types: description = m_ctx.R05.VESKTIPEBESKRYWING.str(); break;
    }
    if (!description.trimmed().isEmpty())
        return true;
    constexpr NamedTexts text{"KDL02", "MasterLists"};
    vsk::message(text("NoDescription", "Type a description: a row without one is not stored."),
                 text("Warning", "Warning"), vsk::Icon::Exclamation);
    return false;
}

void MasterListWindow::deleteRow()
{
    // A row being typed goes after the same question as a stored one.
    vsk::BROWSEEIPMANAGER *eip = m_browse->eip();
    if (eip->isNewRow()) {
        if (FCDELETE() == 1)
            eip->cancel();
        else
            Q_EMIT eip->editCell(eip->row(), eip->column());
        return;
    }
    m_browse->deleteRecord();
}

bool MasterListWindow::openTables()
{
    // Places open with their points, so that the relation can refuse a delete.
    switch (m_kind) {
    case Places: return m_tables.open({&m_ctx.RELATE_KDL03, &m_ctx.RELATE_KDL04});
    case Points: return m_tables.open({&m_ctx.RELATE_KDL04});
    case Types: return m_tables.open({&m_ctx.RELATE_KDL05});
    }
    return false;
}

bool MasterListWindow::settleEditing()
{
    vsk::BROWSEEIPMANAGER *eip = m_browse->eip();
    if (!eip->isEditing())
        return true;
    // Leaving the window is leaving the row, with what is typed in its field; a started row
    // with nothing typed goes, so no numbered record without a description is left behind.
    QWidget *control = m_list ? m_list->editor() : nullptr;
    vsk::EDITCLASS *edit = eip->edit(eip->column());
    const QString typed = control && edit ? edit->controlText(control) : eip->text(eip->column());
    if (eip->isNewRow() && typed.trimmed().isEmpty()) {
        eip->cancel();
        return true;
    }
    return m_list && m_list->endEdit();
}

void MasterListWindow::closeEvent(QCloseEvent *event)
{
    // A row whose save was refused (said so) keeps the window open with what was typed.
    if (m_browse && !settleEditing()) {
        event->ignore();
        return;
    }
    CaptureWindow::closeEvent(event);
}

void MasterListWindow::closeTables()
{
    if (m_browse) {
        // The window goes whatever happens: a row that could not be saved is dropped.
        if (!settleEditing())
            m_browse->eip()->cancel();
        m_browse->KILL();
    }
    m_tables.close();
}

bool MasterListWindow::followDataSet()
{
    // A row that cannot be saved where it was typed (the save said why) keeps the window on
    // that set, so that nothing typed is lost.
    vsk::BROWSEEIPMANAGER *eip = m_browse->eip();
    if (eip->isEditing() && !eip->takeKey(vsk::EipKey::LeaveRow))
        return true;
    m_tables.close();
    if (!openTables())
        return false;
    m_browse->RESETFROMFILE();
    return true;
}

QWidget *PLEKKEPLASE(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new MasterListWindow(ctx, MasterListWindow::Places), modal);
}

QWidget *MEETPUNTE(ThreadContext &ctx, quint16 place, bool modal)
{
    return runProcedureWindow(new MasterListWindow(ctx, MasterListWindow::Points, place), modal);
}

QWidget *VESKTIPES(ThreadContext &ctx, bool modal)
{
    return runProcedureWindow(new MasterListWindow(ctx, MasterListWindow::Types), modal);
}

namespace {

// The answer of a lookup that has run on `ctx`: `chosen` is read from its buffer.
std::optional<quint16> answer(const ThreadContext &ctx, quint16 chosen)
{
    if (ctx.GLOBALRESPONSE != vsk::RequestCompleted)
        return std::nullopt;
    return chosen;
}

} // namespace

std::optional<quint16> pickPlace(ThreadContext &ctx)
{
    ctx.GLOBALREQUEST = vsk::SelectRecord;
    PLEKKEPLASE(ctx);
    return answer(ctx, ctx.R03.PLEKNO);
}

std::optional<quint16> pickPoint(ThreadContext &ctx, quint16 place)
{
    ctx.GLOBALREQUEST = vsk::SelectRecord;
    MEETPUNTE(ctx, place);
    return answer(ctx, ctx.R04.MEETPUNTNO);
}

std::optional<quint16> pickRainType(ThreadContext &ctx)
{
    ctx.GLOBALREQUEST = vsk::SelectRecord;
    VESKTIPES(ctx);
    return answer(ctx, ctx.R05.VESKTIPENO);
}

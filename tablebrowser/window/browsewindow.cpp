/*
 * A top-level window that browses one table: a list with a separate vertical thumb, a toolbar and
 * a Tools menu, a status line with a Stop button, and a hidden query-filter panel. The constructor
 * only builds and names the controls; init must run next to open the table state, build the
 * columns and edit handler, and apply any given filter. openWindow then places the window. The
 * actions change the shared TableBrowse state, then call watchBuild, refreshEnds, updateThumb and
 * showSummary to bring the snapshot build, thumb and status line into line. kill stores widths and
 * placement once, whether reached from closeEvent or the destructor. runBrowseWindow runs each
 * window in its own event loop, chained over the window below.
 */
#include "tablebrowser/window/browsewindow.h"

#include "browse/browseview.h"
#include "datalib/proqclass.h"
#include "datalib/protaalclass.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "storage/table.h"
#include "storage/errors.h"
#include "tablebrowser/edit/browseedit.h"
#include "tablebrowser/export/exportwindow.h"
#include "tablebrowser/filter/filterpanel.h"
#include "tablebrowser/runtime/proattributeclass.h"
#include "tablebrowser/tools/browsetools.h"
#include "tablebrowser/tools/buildkeys.h"
#include "tablebrowser/tools/findreplace.h"
#include "tablebrowser/tools/findwindow.h"
#include "tablebrowser/tools/massupdatewindow.h"
#include "tablebrowser/tools/workprogress.h"
#include "tablebrowser/runtime/browseroutines.h"
#include "tablebrowser/window/fixedcolumns.h"
#include "tablebrowser/window/globalsettings.h"
#include "tablebrowser/state/tablebrowse.h"
#include "window/windowplace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Translated texts for this window's messages, each called with a key and its English default.
constexpr NamedTexts browseText{"KDL01", "Browse"};

BrowseWindow::BrowseWindow(TableBrowse &state, QWidget *parent) : QWidget(parent, Qt::Window), m_state(state)
{
    setObjectName(QStringLiteral("P1$BROWSEWINDOW"));
    setWindowTitle(QStringLiteral("Browse:"));
    // Closing only hides the window. runBrowseWindow deletes it itself after its loop, and first
    // reads isKilled through its QPointer.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The order matters: buildQueryPanel filters the list's viewport, so the list comes first.
    // layOut needs every widget, and nameControls registers the toolbar, menu and panel before
    // translating them.
    QToolBar *bar = buildToolbar();
    buildList();
    QStatusBar *status = buildStatusBar();
    buildQueryPanel();
    layOut(bar, status);
    nameControls(bar);
    addShortcuts();
    resize(720, 420);
}

// Each button is kept in m_buttons, which button() searches by object name and nameControls
// registers. The icon is a QStyle standard pixmap given as an int, and the text falls back to the
// tooltip.
QToolButton *BrowseWindow::addButton(QToolBar *bar, const QString &useName, const QString &tip, int icon,
                                     const QString &text)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(useName);
    b->setToolTip(tip);
    b->setText(text.isEmpty() ? tip : text);
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    // As every tool bar's: a click acts, Tab passes it by and the keys stay in the list.
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    m_buttons.push_back(b);
    return b;
}

QToolBar *BrowseWindow::buildToolbar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("?TOOLBAR"));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QToolButton *open = addButton(bar, QStringLiteral("?OPENBUTTON"), QStringLiteral("Open other tables"), QStyle::SP_DirOpenIcon);
    QToolButton *sort = addButton(bar, QStringLiteral("?SORTBUTTON"), QStringLiteral("Sort according to keys"), QStyle::SP_ArrowDown);
    bar->addSeparator();
    QToolButton *insert = addButton(bar, QStringLiteral("?INSERT"), QStringLiteral("Insert Record"), QStyle::SP_FileIcon);
    QToolButton *change = addButton(bar, QStringLiteral("?EDIT"), QStringLiteral("Edit Record"), QStyle::SP_FileDialogDetailedView);
    QToolButton *remove = addButton(bar, QStringLiteral("?DELETE"), QStringLiteral("Delete Record"), QStyle::SP_TrashIcon);
    bar->addSeparator();
    QToolButton *findButton = addButton(bar, QStringLiteral("?FIND"), QStringLiteral("Find / Replace"), QStyle::SP_FileDialogContentsView);
    QToolButton *filter = addButton(bar, QStringLiteral("?FILTER"), QStringLiteral("Set Filter"), QStyle::SP_FileDialogListView);
    QToolButton *resetFilter = addButton(bar, QStringLiteral("?RESET"), QStringLiteral("Reset Filter"), QStyle::SP_DialogResetButton);
    // Reset starts disabled. init, editFilter, applyQuery, resetFilter and globalSettings enable
    // it once a filter is in force.
    resetFilter->setEnabled(false);
    bar->addSeparator();
    QToolButton *related = addButton(bar, QStringLiteral("?RELATEDBUTTON"), QStringLiteral("Browse related tables"), QStyle::SP_FileLinkIcon);
    QToolButton *exportButton = addButton(bar, QStringLiteral("?EXPORTBUTTON"), QStringLiteral("Export to CSV"), QStyle::SP_DialogSaveButton);
    QToolButton *tools = addButton(bar, QStringLiteral("?TOOLSBUTTON"), QStringLiteral("Tools"), QStyle::SP_FileDialogInfoView);
    bar->addSeparator();
    QToolButton *info = addButton(bar, QStringLiteral("?INFOBUTTON"), QStringLiteral("Info"), QStyle::SP_MessageBoxInformation);
    // The expanding spacer pushes the Close button to the right end of the bar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QToolButton *close = addButton(bar, QStringLiteral("?CLOSE"), QStringLiteral("Close Window"), QStyle::SP_DialogCloseButton,
                                   QStringLiteral("Close Window"));
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    connect(insert, &QToolButton::clicked, this, &BrowseWindow::insertRecord);
    connect(change, &QToolButton::clicked, this, &BrowseWindow::changeRecord);
    connect(remove, &QToolButton::clicked, this, &BrowseWindow::deleteRecord);
    connect(open, &QToolButton::clicked, this, &BrowseWindow::openOther);
    connect(sort, &QToolButton::clicked, this, &BrowseWindow::chooseSortKey);
    connect(related, &QToolButton::clicked, this, [this] { openRelated(); });
    connect(info, &QToolButton::clicked, this, &BrowseWindow::showInfo);
    connect(exportButton, &QToolButton::clicked, this, &BrowseWindow::exportRows);
    connect(filter, &QToolButton::clicked, this, &BrowseWindow::takeFilter);
    connect(findButton, &QToolButton::clicked, this, [this] { find(false); });
    connect(resetFilter, &QToolButton::clicked, this, &BrowseWindow::resetFilter);
    // Closing goes through close(), so closeEvent can still keep the window open while a row is
    // being edited.
    connect(close, &QToolButton::clicked, this, [this] {
        m_state.owner().DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Close ThisWindow.TakeAccepted"));
        this->close();
    });
    buildToolsMenu(tools);
    return bar;
}

void BrowseWindow::buildToolsMenu(QToolButton *tools)
{
    // The Tools menu is built once, so its items are translated with the window.
    m_toolsMenu = new QMenu(this);
    QAction *hide = m_toolsMenu->addAction(QStringLiteral("Hide columns"));
    QAction *resetWidths = m_toolsMenu->addAction(QStringLiteral("Reset column width"));
    m_toolsMenu->addSeparator();
    QAction *massBasic = m_toolsMenu->addAction(QStringLiteral("Mass update - Basic"));
    QAction *massExtended = m_toolsMenu->addAction(QStringLiteral("Mass update - Extended"));
    m_toolsMenu->addSeparator();
    QAction *keys = m_toolsMenu->addAction(QStringLiteral("Build keys"));
    m_toolsMenu->addSeparator();
    QAction *settings = m_toolsMenu->addAction(QStringLiteral("Global settings"));
    connect(hide, &QAction::triggered, this, &BrowseWindow::hideColumns);
    connect(resetWidths, &QAction::triggered, this, &BrowseWindow::resetColumnWidths);
    connect(massBasic, &QAction::triggered, this, [this] { massUpdate(MassUpdate::Basic); });
    connect(massExtended, &QAction::triggered, this, [this] { massUpdate(MassUpdate::Extended); });
    connect(keys, &QAction::triggered, this, &BrowseWindow::buildKeys);
    connect(settings, &QAction::triggered, this, &BrowseWindow::globalSettings);
    // The menu opens just below the Tools button's lower-left corner.
    connect(tools, &QToolButton::clicked, this,
            [this, tools] { m_toolsMenu->exec(tools->mapToGlobal(QPoint(0, tools->height()))); });
}

void BrowseWindow::buildList()
{
    m_list = new vsk::BrowseView(m_state.browse(), this);
    m_list->setObjectName(QStringLiteral("?LIST"));
    // The list's own scroll bar would measure only the rows loaded. m_thumb stands for the whole
    // order instead.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumb = new QScrollBar(Qt::Vertical, this);
    m_thumb->setObjectName(QStringLiteral("?THUMB"));
    m_thumb->setRange(0, kThumbRange);
    // A click in the trough moves a twentieth of the order.
    m_thumb->setPageStep(kThumbRange / 20);
    connect(m_thumb, &QScrollBar::valueChanged, this, &BrowseWindow::thumbMoved);
    // A new current row and a model reset both place the thumb again.
    connect(&m_state.browse().model(), &vsk::BrowseModel::currentRowChanged, this, &BrowseWindow::updateThumb);
    connect(&m_state.browse().model(), &vsk::BrowseModel::modelReset, this, &BrowseWindow::updateThumb);
    // A close asked for by the browse state goes through closeEvent like any other.
    connect(&m_state.browse(), &vsk::BROWSECLASS::closeRequested, this, &QWidget::close);
    // Related tables need a row to relate to.
    auto relatedState = [this] {
        if (QToolButton *b = button(QStringLiteral("?RELATEDBUTTON")))
            b->setEnabled(!m_state.browse().model().isEmpty() && !m_state.owner().RELATEDBROWSERQ->empty());
        // An export needs rows to write.
        if (QToolButton *b = button(QStringLiteral("?EXPORTBUTTON")))
            b->setEnabled(!m_state.browse().model().isEmpty());
    };
    // Run on reset, insert and remove, so these buttons follow the row count as it changes.
    connect(&m_state.browse().model(), &vsk::BrowseModel::modelReset, this, relatedState);
    connect(&m_state.browse().model(), &vsk::BrowseModel::rowsInserted, this, relatedState);
    connect(&m_state.browse().model(), &vsk::BrowseModel::rowsRemoved, this, relatedState);
    m_list->horizontalHeader()->setSectionsClickable(true);
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
        // Ctrl or Shift passes extend as true, so the click adds a column to the header order
        // rather than replacing it.
        sortByHeader(column, mods & (Qt::ControlModifier | Qt::ShiftModifier));
    });
}

QStatusBar *BrowseWindow::buildStatusBar()
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("?STATUS"));
    auto *status = new QStatusBar(this);
    // The label takes the spare width. The Stop button stays at the right and is shown only while
    // watchBuild sees a running build.
    status->addWidget(m_status, 1);
    m_stop = new QToolButton(this);
    m_stop->setObjectName(QStringLiteral("?STOPBUTTON"));
    m_stop->setText(QStringLiteral("Stop"));
    m_stop->setVisible(false);
    status->addPermanentWidget(m_stop);
    connect(m_stop, &QToolButton::clicked, this, &BrowseWindow::stopBuild);
    return status;
}

void BrowseWindow::buildQueryPanel()
{
    // The query-filter panel, below the list and hidden until ?FILTER shows it (method 2).
    m_panel = new FilterPanel(m_state.view().queryList(), this);
    m_panel->setVisible(false);
    m_state.view().queryList().W = this;
    connect(m_panel, &FilterPanel::applyRequested, this, &BrowseWindow::applyQuery);
    // A cell dragged from the list carries its column's header and stored value ("FilterObj").
    m_list->viewport()->installEventFilter(this);
}

void BrowseWindow::layOut(QToolBar *bar, QStatusBar *status)
{
    auto *listRow = new QHBoxLayout;
    listRow->setSpacing(0);
    listRow->addWidget(m_list, 1);
    listRow->addWidget(m_thumb);
    auto *layout = new QVBoxLayout(this);
    // No bottom margin, so the status bar meets the window's edge. When the panel shows, the list
    // and panel share height 3 to 2.
    layout->setContentsMargins(2, 2, 2, 0);
    layout->addWidget(bar);
    layout->addLayout(listRow, 3);
    layout->addWidget(m_panel, 2);
    layout->addWidget(status);
}

void BrowseWindow::nameControls(QToolBar *bar)
{
    m_controls.setWindow(this);
    m_controls.add(bar, QStringLiteral("?TOOLBAR"), vsk::CT_TOOLBAR);
    for (QToolButton *b : m_buttons)
        m_controls.add(b, b->objectName(), vsk::CT_BUTTON);
    m_controls.add(m_toolsMenu, QStringLiteral("?TOOLSMENU"));
    // These six names are matched, in order, to the six actions buildToolsMenu adds; the two lists
    // must change together. Separators are skipped when matching.
    const char *items[] = {"?HIDECOLUMNS", "?RESETWIDTHS", "?MASSBASIC", "?MASSEXTENDED", "?BUILDKEYS", "?GLOBALSETTINGS"};
    int item = 0;
    for (QAction *a : m_toolsMenu->actions())
        if (!a->isSeparator())
            m_controls.add(a, QString::fromLatin1(items[item++]));
    m_controls.add(m_panel, QStringLiteral("?QBEGROUP"), vsk::CT_GROUP);
    m_controls.add(m_panel->rows(), QStringLiteral("?FILTERLIST"), vsk::CT_LIST);
    for (QAbstractButton *b : m_panel->controlButtons())
        m_controls.add(b, b->objectName());
    // The list's columns are the table's own, so it has no headers to translate.
    vsk::Control &list = m_controls.add(m_list, QStringLiteral("?LIST"), vsk::CT_LIST);
    list.headers = nullptr;
    list.setHeaders = nullptr;
    m_controls.add(m_status, QStringLiteral("?STATUS"), vsk::CT_STRING);
    m_controls.add(m_stop, QStringLiteral("?STOPBUTTON"), vsk::CT_BUTTON);
    // Translation runs after every control is registered, so the menu items, panel buttons and
    // status are all covered.
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("Browse"), QStringLiteral("P1$BROWSEWINDOW"));
}

void BrowseWindow::addShortcuts()
{
    // Escape and Ctrl+F4 also go through closeEvent.
    for (const QKeySequence &k : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
        auto *s = new QShortcut(k, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, &QWidget::close);
    }
    auto *findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(findKey, &QShortcut::activated, this, [this] { find(false); });
    auto *nextKey = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(nextKey, &QShortcut::activated, this, [this] { find(true); });
    // m_lastColumn keeps the column of the last clicked cell or header.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { m_lastColumn = index.column(); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { m_lastColumn = column; });
    // Ctrl+Shift+F2 opens the record-field and column queues in the queue viewer.
    auto *debug = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2), this);
    connect(debug, &QShortcut::activated, this, [this] {
        PROQCLASS util;
        util.VIEW(m_state.recordFields(), QStringLiteral("RecordFieldQ"));
        util.VIEW(m_state.columns(), QStringLiteral("ColumnNameQ"));
    });
}

QSize BrowseWindow::firstSize() const
{
    // Every column whole, and the status bar's summary, as far as the screen allows (the place
    // on the screen bounds it).
    int last = -1;
    // Finds the last visible column, which is the one the header stretches.
    for (int c = 0; c < m_list->model()->columnCount(); ++c)
        if (!m_list->isColumnHidden(c))
            last = c;
    // The last column fills the rest of the list, so its width as it was left says only how wide
    // the window was: counted, it would widen the window by the list's frame at every opening.
    // It counts with the width its values need.
    int columns = 0;
    for (int c = 0; c <= last; ++c) {
        if (m_list->isColumnHidden(c))
            continue;
        const bool fills = c == last && m_list->horizontalHeader()->stretchLastSection();
        columns += fills && c < m_state.columns().count() ? int(m_state.columns()[c].DEFAULTWIDTH) : m_list->columnWidth(c);
    }
    const QMargins margins = layout()->contentsMargins();
    // The list's width: the columns, the frame on both sides, the row header if shown, the thumb,
    // the layout's side margins, and 4 more pixels.
    const int listWidth = columns + 2 * m_list->frameWidth() + (m_list->verticalHeader()->isVisible() ? m_list->verticalHeader()->width() : 0)
                          + m_thumb->sizeHint().width() + margins.left() + margins.right() + 4;
    // The summary whole: its text, and what the window puts around the label: its margins, the
    // status bar's lead of 2 pixels, and the size grip it shows once the window is up, 6 pixels on.
    int around = margins.left() + margins.right() + 2 + 2 * (m_status->margin() + m_status->frameWidth());
    if (const auto *bar = qobject_cast<const QStatusBar *>(m_status->parentWidget()); bar && bar->isSizeGripEnabled())
        if (const auto *grip = bar->findChild<const QSizeGrip *>())
            around += 6 + grip->sizeHint().width();
    const int statusWidth = m_status->fontMetrics().horizontalAdvance(m_status->text()) + around + 1;
    // Never narrower or shorter than the window already is, and at least as tall as its minimum
    // size hint.
    return QSize(std::max({width(), listWidth, statusWidth}), std::max(height(), minimumSizeHint().height()));
}

QRect BrowseWindow::firstPlace(const QWidget *below) const
{
    const QSize wanted = firstSize();
    // A browse over another one stands a title bar off it, never on its corner.
    if (below && below->isVisible())
        return vsk::placeOver(this, below->geometry(), wanted);
    // The first one opens in the middle of the screen the person works on.
    const QWidget *active = QApplication::activeWindow();
    // With no active window, or one without a screen, the primary screen is used. With no screen
    // at all, the place stays at the origin for placeOnScreen to fit.
    const QScreen *screen = active && active->screen() ? active->screen() : QGuiApplication::primaryScreen();
    QRect place(QPoint(), wanted);
    if (screen)
        place.moveCenter(screen->availableGeometry().center());
    return vsk::placeOnScreen(this, place);
}

BrowseWindow::~BrowseWindow()
{
    // Does nothing if closeEvent has already run kill.
    kill();
}

// A linear search by object name that returns null when no button has it. init dereferences the
// result unchecked, so the names it asks for must be those buildToolbar gives.
QToolButton *BrowseWindow::button(const QString &useName) const
{
    for (QToolButton *b : m_buttons)
        if (b->objectName() == useName)
            return b;
    return nullptr;
}

bool BrowseWindow::init()
{
    PROBROWSECLASS &owner = m_state.owner();
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Beginnig of ThisWindow.Init"));
    owner.CONTEXT->GLOBALREQUEST = 0;
    // A table that will not open makes init fail, and runBrowseWindow deletes the window unshown.
    if (!m_state.open()) {
        owner.CONTEXT->GLOBALREQUEST = 0;
        return false;
    }
    // A refused given filter is reported, but the browse still opens.
    if (const QString &refusal = m_state.givenFilterRefusal(); !refusal.isEmpty())
        vsk::message(refusal, browseText("IllegalFilter", "Illegal filter"), vsk::Icon::Exclamation);
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Before ThisWindow.Open"));
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("After ThisWindow.Open"));
    // A set line height applies both to the list and to the filter panel's rows.
    if (owner.LINEHEIGHT > 0) {
        m_list->verticalHeader()->setDefaultSectionSize(listLineHeight(owner.LINEHEIGHT, m_list->fontMetrics()));
        QTableView *rows = m_panel->rows();
        rows->verticalHeader()->setDefaultSectionSize(listLineHeight(owner.LINEHEIGHT, rows->fontMetrics()));
    }
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("ThisWindow.Init Before Loop FieldNo"));
    const QFontMetrics metrics = m_list->fontMetrics();
    // Column widths are measured with the list's font. The metrics are copied into the lambda.
    m_state.buildColumns([metrics](const QString &t) { return metrics.horizontalAdvance(t); });
    applyColumns();
    // The header sorts only where the browse allows it.
    m_list->horizontalHeader()->setSectionsClickable(owner.COLUMNSORTING != 0);
    if (m_state.fileLoaded())
        m_state.browse().model().setPageSize(int(std::max<qint64>(m_state.records(), 20)));
    m_state.browse().OPEN();
    // Built after the browse is open. Setting written routes every write it makes through
    // afterWrite.
    m_edit = std::make_unique<BrowseEdit>(m_state, this);
    if (owner.DEBUGON && owner.FIELDDEFQ && owner.FIELDDEFQ->count() > 0) {
        PROQCLASS util;
        util.VIEW(*owner.FIELDDEFQ, QStringLiteral("FieldDefQ"));
    }
    m_edit->init();
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("ThisWindow.Init After Loop FieldNo"));
    m_edit->written = [this](qint64 position) { afterWrite(position); };
    button(QStringLiteral("?INSERT"))->setEnabled(owner.ALLOWINSERT != 0);
    button(QStringLiteral("?EDIT"))->setEnabled(owner.ALLOWCHANGE != 0);
    button(QStringLiteral("?DELETE"))->setEnabled(owner.ALLOWDELETE != 0);
    // A filter in force at opening is applied at once, and its build is watched like any later
    // one.
    if (m_state.view().anyFilter()) {
        m_state.view().applyFilters();
        button(QStringLiteral("?RESET"))->setEnabled(true);
        watchBuild();
    }
    button(QStringLiteral("?RELATEDBUTTON"))->setEnabled(!owner.RELATEDBROWSERQ->empty() && !m_state.browse().model().isEmpty());
    button(QStringLiteral("?EXPORTBUTTON"))->setEnabled(!m_state.browse().model().isEmpty());
    // The Open button needs this table and at least one other in the list.
    if (!owner.BROWSERLISTQ || owner.BROWSERLISTQ->size() < 2)
        button(QStringLiteral("?OPENBUTTON"))->setEnabled(false);
    // Never smaller than designed; the list follows the window.
    m_resizer.INIT(this, true, false, false);
    setWindowTitle(owner.BROWSEVIEW->name().trimmed());
    m_font.INIT(this, QStringLiteral("anybrowse"), font().family(), font().pointSize());
    showSummary();
    // The first rows are read: a table too large to be read whole is counted meanwhile.
    m_state.startCount([this] { showSummary(); });
    // The ends are read once the first rows are there, and the thumb is placed from them.
    refreshEnds();
    updateThumb();
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("End of ThisWindow.Init"));
    return true;
}

void BrowseWindow::openWindow(const QWidget *below)
{
    PROBROWSECLASS &owner = m_state.owner();
    owner.DEBUGOUTPUT(QStringLiteral("Browse"),
                      QStringLiteral("Before PARENT.TakeWindowEvent() EVENT:OpenWindow ThisWindow.TakeWindowEvent"));
    // Maximized wins over a stored place, and a stored place wins over a computed first place.
    if (owner.MAXIMIZED || owner.OPENMAXIMIZED)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (owner.WIDTH > 0 && owner.HEIGHT > 0)
        vsk::putOnScreen(this, QRect(owner.XPOS, owner.YPOS, owner.WIDTH, owner.HEIGHT)); // where it was left
    else
        setGeometry(firstPlace(below));
    // The keys go to the list from the start (Down, PgDn, Ctrl+End), not to the toolbar.
    m_list->setFocus();
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("After EVENT:OpenWindow ThisWindow.TakeWindowEvent"));
}

void BrowseWindow::applyColumns()
{
    const ColumnBuildResult &built = m_state.built();
    QHeaderView *header = m_list->horizontalHeader();
    header->setSectionsMovable(false);
    for (int c = 0; c < int(built.columns.size()); ++c) {
        const BuiltColumn &col = built.columns[size_t(c)];
        // JUSTIFY "R" aligns right, "C" centres, and anything else aligns left, all centred
        // vertically.
        const Qt::Alignment align = col.format.JUSTIFY == QLatin1String("R")   ? Qt::AlignRight | Qt::AlignVCenter
                                    : col.format.JUSTIFY == QLatin1String("C") ? Qt::AlignHCenter | Qt::AlignVCenter
                                                                                : Qt::AlignLeft | Qt::AlignVCenter;
        m_state.browse().model().setColumnAlignment(c, align);
        const bool hidden = m_state.columns()[c].HIDECOL != 0;
        m_list->setColumnHidden(c, hidden);
        if (!hidden)
            header->resizeSection(c, std::max(col.format.WIDTH, 8));
    }
    m_list->setShowGrid(m_state.owner().GRIDON != 0);
    if (m_state.owner().DEBUGON) {
        PROQCLASS util;
        util.VIEW(m_state.columns(), QStringLiteral("ColumnNameQ"));
    }
    // The fixed columns (column 1's format, and FIXEDCOLNO) stay at the left while the rest scrolls.
    int lastFixed = -1;
    for (int c = 0; c < int(built.columns.size()); ++c)
        if (built.columns[size_t(c)].format.FIXED)
            lastFixed = c;
    if (m_state.owner().FIXEDCOLNO > 0)
        lastFixed = std::max(lastFixed, std::min(int(m_state.owner().FIXEDCOLNO), int(built.columns.size())) - 1);
    // The fixed view is made once; later calls only move its boundary.
    if (!m_fixed)
        m_fixed = new FixedColumnView(m_list);
    m_fixed->setLastFixed(lastFixed);
}

std::vector<int> BrowseWindow::columnWidths() const
{
    std::vector<int> widths;
    for (qsizetype c = 0; c < m_state.columns().count(); ++c)
        widths.push_back(m_list->isColumnHidden(int(c)) ? 0 : m_list->columnWidth(int(c)));
    return widths;
}

void BrowseWindow::afterWrite(qint64 position)
{
    // A filtered or sorted list is a snapshot: built again so that it holds what is there now.
    const bool rebuilt = m_state.view().rebuildAfterWrite(position);
    // The record count follows inserts and deletes, in the status bar and the Info list.
    m_state.recount([this] { showSummary(); });
    if (rebuilt)
        watchBuild();
}

void BrowseWindow::afterNested()
{
    // A window closed while the nested browse ran is not touched again.
    if (m_killed)
        return;
    // The nested browse may have changed this table, so the view and rows are read again.
    // afterWrite then recounts and rebuilds any snapshot, and the ends are read anew.
    m_state.view().reset();
    m_state.browse().RESETFROMFILE();
    afterWrite(0);
    refreshEnds();
    updateThumb();
}

void BrowseWindow::openRelated(int row)
{
    auto &related = *m_state.owner().RELATEDBROWSERQ;
    if (related.empty() || m_state.browse().model().isEmpty())
        return;
    // A negative row means ask. One relation needs no menu.
    if (row < 0) {
        if (related.size() == 1) {
            row = 0;
        } else {
            QMenu menu(this);
            std::vector<QAction *> items;
            // The menu text is split on '|', and "-" lines become separators. Only actions are
            // counted, so "A|-|B" makes B row 1. Escape yields no action and leaves.
            const QStringList lines = m_state.owner().relatedMenuText().split(QLatin1Char('|'));
            for (const QString &line : lines) {
                if (line == QLatin1String("-"))
                    menu.addSeparator();
                else
                    items.push_back(menu.addAction(line));
            }
            QAction *chosen = menu.exec(QCursor::pos());
            auto it = std::find(items.begin(), items.end(), chosen);
            if (it == items.end())
                return;
            row = int(it - items.begin());
        }
    }
    if (row < 0 || row >= int(related.size()))
        return;
    // Copied before the nested browse, which can change the queue.
    const RELATEDBROWSERQTYPE relation = related[size_t(row)];
    QString filter;
    std::vector<vsk::BrowseCell> keyValues;
    // The highlighted record is read again now: a nested browse of this table moves the buffer.
    if (!m_state.relatedArguments(relation, &filter, &keyValues))
        return;
    relation.BROWSER->browseHeld(filter, relation.RELATIONKEY, relation.LOCATORFIELD, relation.KEYFIELD, keyValues);
    afterNested();
}

void BrowseWindow::openOther()
{
    PROBROWSECLASS &owner = m_state.owner();
    if (!owner.BROWSERLISTQ || owner.BROWSERLISTQ->size() < 2)
        return;
    // m_otherChoice passes the last choice to the chooser and takes the new one.
    const int row = chooseTable(this, *owner.BROWSERLISTQ, m_otherChoice, owner.LINEHEIGHT, owner.INIMGR);
    if (row < 0)
        return;
    m_otherChoice = row;
    (*owner.BROWSERLISTQ)[size_t(row)].BROWSER->BROWSE();
    afterNested();
}

void BrowseWindow::chooseSortKey()
{
    const int row = ::chooseSortKey(this, m_state.view().keys(), m_state.view().chosenKey(), m_state.owner().LINEHEIGHT,
                                     m_state.owner().INIMGR);
    if (row < 0)
        return;
    // A chosen key replaces any header order, so the header marks go and the headers get their
    // plain text back.
    m_sortHeader.clear();
    restoreHeaders();
    m_state.view().chooseKey(row);
    watchBuild();
    refreshEnds();
    updateThumb();
    showSummary();
}

void BrowseWindow::hideColumns()
{
    ColumnNameQ &columns = m_state.columns();
    ColumnNameQ before;
    // The copy serves both to restore on Cancel and to find the columns whose flag changed.
    CopyQueue(columns, before);
    const vsk::TableDef &def = COLUMNNAMEQTYPE::definition();
    TagFields fields;
    fields.name = def.fieldIndex(QStringLiteral("RECORDFIELDNAME"));
    fields.tag = def.fieldIndex(QStringLiteral("HIDECOL"));
    while (true) {
        if (!TagRecords(this, browseText("HideTitle", "Select columns to hide"), columns, fields, m_state.owner().LINEHEIGHT)) {
            CopyQueue(before, columns);
            return;
        }
        // A field hides with every column that shows it (the elements of an array).
        for (qsizetype i = 0; i < columns.count(); ++i)
            if (columns[i].HIDECOL)
                for (qsizetype j = 0; j < columns.count(); ++j)
                    if (columns[j].RECORDCOLNAME.str() == columns[i].RECORDCOLNAME.str())
                        columns[j].HIDECOL = 1;
        // An empty queue counts as not all hidden, so the loop never traps it.
        bool allHidden = columns.count() > 0;
        for (const COLUMNNAMEQTYPE &c : columns.rows())
            allHidden = allHidden && c.HIDECOL;
        if (!allHidden)
            break;
        vsk::message(browseText("CannotHideAll", "Cannot hide all columns"), browseText("Denied", "Denied"), vsk::Icon::Exclamation);
    }
    // Only columns whose flag changed are touched. A column shown again gets its default width.
    for (qsizetype i = 0; i < columns.count(); ++i) {
        if (columns[i].HIDECOL == before[i].HIDECOL)
            continue;
        m_list->setColumnHidden(int(i), columns[i].HIDECOL != 0);
        if (!columns[i].HIDECOL)
            m_list->setColumnWidth(int(i), columns[i].DEFAULTWIDTH);
    }
    showSummary();
    // The edit handler is told which columns are now hidden.
    m_edit->applyDisableColumns();
}

void BrowseWindow::resetColumnWidths()
{
    // Nothing changes unless the answer is Yes. Then every column is shown again at its default
    // width.
    if (vsk::message(browseText("ResetWidths", "Reset all columns to it's default width"), browseText("Confirm", "Confirm"), vsk::Icon::Question,
                     vsk::BUTTON_YES | vsk::BUTTON_NO)
        != vsk::BUTTON_YES)
        return;
    ColumnNameQ &columns = m_state.columns();
    for (qsizetype i = 0; i < columns.count(); ++i) {
        columns[i].HIDECOL = 0;
        m_list->setColumnHidden(int(i), false);
        if (m_list->columnWidth(int(i)) != columns[i].DEFAULTWIDTH)
            m_list->setColumnWidth(int(i), columns[i].DEFAULTWIDTH);
    }
    showSummary();
    m_edit->applyDisableColumns();
}

void BrowseWindow::insertRecord()
{
    if (!m_state.owner().ALLOWINSERT)
        return;
    // The view is reset only after a completed insert or change, but the ends and thumb are
    // refreshed in either case.
    if (m_edit->insert())
        m_state.view().reset();
    refreshEnds();
    updateThumb();
}

void BrowseWindow::changeRecord()
{
    if (!m_state.owner().ALLOWCHANGE)
        return;
    if (m_edit->change())
        m_state.view().reset();
    refreshEnds();
    updateThumb();
}

void BrowseWindow::deleteRecord()
{
    if (!m_state.owner().ALLOWDELETE)
        return;
    // After a delete the ends may have moved, so they are read again.
    m_edit->remove();
    refreshEnds();
    updateThumb();
}

void BrowseWindow::editFilter()
{
    PROBROWSECLASS &owner = m_state.owner();
    const QString title = browseText("FilterTitle", "Filter: ") + owner.BROWSEVIEW->name().trimmed();
    QString text = m_state.view().filterText();
    m_state.dictionary().setWindowParent(this);
    while (true) {
        if (!m_state.dictionary().EDITTEXT(title, text, 1))
            return;
        // A blank text keeps the filter in force.
        if (text.trimmed().isEmpty())
            return;
        // An error reopens the editor with the text as typed, until it is accepted or the editor
        // is cancelled.
        const QString error = m_state.view().setFilterText(text);
        if (error.isEmpty())
            break;
        vsk::message(error, browseText("IllegalFilter", "Illegal filter"), vsk::Icon::Exclamation);
    }
    button(QStringLiteral("?RESET"))->setEnabled(true);
    watchBuild();
}

void BrowseWindow::resetFilter()
{
    // With the query panel (method 2), Reset hides the panel and has the panel reset itself;
    // nothing else here runs.
    if (m_state.filterMethod() == 2) {
        showQueryPanel(false);
        m_panel->takeReset();
        return;
    }
    m_state.view().resetFilter();
    // Reset stays enabled only if some filter is still in force after resetting.
    button(QStringLiteral("?RESET"))->setEnabled(m_state.view().anyFilter());
    watchBuild();
}

void BrowseWindow::takeFilter()
{
    // With method 2 the button shows or hides the panel; any other method opens the text editor.
    if (m_state.filterMethod() == 2)
        showQueryPanel(m_panel->isHidden());
    else
        editFilter();
}

void BrowseWindow::showQueryPanel(bool on)
{
    m_panel->setVisible(on);
    if (on)
        m_panel->rows()->setFocus();
    else
        m_list->setFocus();
}

void BrowseWindow::applyQuery()
{
    const QString error = m_state.view().applyQuery();
    if (!error.isEmpty()) {
        vsk::message(error, browseText("IllegalFilter", "Illegal filter"), vsk::Icon::Exclamation);
        return;
    }
    button(QStringLiteral("?RESET"))->setEnabled(m_state.view().anyFilter());
    watchBuild();
}

bool BrowseWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Drags start only from the list's viewport, and only while the panel is open to take them.
    if (watched != m_list->viewport() || !m_panel->isVisible())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only a left press can start a drag. Its point is kept for measuring the distance and
        // finding the cell.
        m_pressed = e->button() == Qt::LeftButton;
        m_pressAt = e->position().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressed = false;
    } else if (event->type() == QEvent::MouseMove && m_pressed) {
        auto *e = static_cast<QMouseEvent *>(event);
        // The drag starts once the mouse has moved the platform's drag distance (Manhattan length)
        // from the press.
        if ((e->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressed = false;
            const QModelIndex index = m_list->indexAt(m_pressAt);
            vsk::BrowseModel &model = m_state.browse().model();
            const int column = index.column();
            if (index.isValid() && column < int(m_state.built().columns.size())) {
                // FIELDNO counts from 1, while the table's fields are indexed from 0.
                const int field = m_state.recordFields().rows()[size_t(m_state.built().columns[size_t(column)].recordRow)].FIELDNO - 1;
                const vsk::FieldDef &f = m_state.table().def().fields[size_t(field)];
                const QString value = vsk::cellValue(f, model.row(index.row()).cells[size_t(field)]).toText();
                const QString header = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
                auto *mime = new QMimeData;
                // The payload is "header;value" in UTF-8, under the FilterObj type.
                mime->setData(QString::fromLatin1(kFilterObjMime), (header + QLatin1Char(';') + value).toUtf8());
                auto *drag = new QDrag(m_list);
                drag->setMimeData(mime);
                drag->exec(Qt::CopyAction);
                // Consumed, so the list does not also start a selection from the same move.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BrowseWindow::restoreHeaders()
{
    // All header texts return to their formats, which removes any sort marks.
    for (int c = 0; c < int(m_state.built().columns.size()); ++c)
        m_state.browse().model().setColumnHeader(c, m_state.built().columns[size_t(c)].format.HEADER);
}

void BrowseWindow::sortByHeader(int column, bool extend)
{
    const ColumnBuildResult &built = m_state.built();
    if (!m_state.owner().COLUMNSORTING || column < 0 || column >= int(built.columns.size()))
        return;
    // The click adds, moves or turns the column in the header order, depending on extend.
    m_sortHeader.click(column, extend);
    std::vector<vsk::SortColumn> order;
    for (const SortHeader::Entry &e : m_sortHeader.entries()) {
        const BuiltColumn &c = built.columns[size_t(e.column)];
        const int field = m_state.recordFields().rows()[size_t(c.recordRow)].FIELDNO - 1;
        // Text orders as the header shows it: with regard to case.
        order.push_back({field, false, e.descending});
    }
    // The first page's read before anything else: "Sorting ..." is said on the screen once it is
    // under way (on a large table in parts on other threads), the headers follow it, and the
    // status keeps saying it until the whole order is built.
    m_state.view().setHeaderOrder(order, [this] {
        m_status->setText(browseText("Sorting", "Sorting ..."));
        m_status->repaint();
    });
    restoreHeaders();
    for (const SortHeader::Entry &e : m_sortHeader.entries())
        m_state.browse().model().setColumnHeader(e.column, m_sortHeader.headerText(e.column, built.columns[size_t(e.column)].format.HEADER));
    watchBuild();
    refreshEnds();
    updateThumb();
}

void BrowseWindow::stopBuild()
{
    // Stopping has effect only while a builder exists.
    if (vsk::SnapshotBuilder *b = m_state.view().builder())
        b->stop();
}

namespace {

// A count in the status bar, its thousands grouped as the record count's are.
QString grouped(qint64 count)
{
    // An English locale groups with commas on every system: 1234567 becomes "1,234,567".
    return QLocale(QLocale::English).toString(count);
}

// The count of the rows a filter lets through, ahead of the summary.
QString inFilter(qint64 count)
{
    // Two trailing spaces separate the count from the summary that follows.
    return browseText("InFilter", "Records in filter: %1").arg(grouped(count)) + QStringLiteral("  ");
}

} // namespace

void BrowseWindow::showSummary()
{
    QString summary;
    // The record summary comes first; a build's state then replaces it or goes in front of it.
    m_state.info().build(size(), font(), &summary);
    if (m_state.view().builder()) {
        vsk::SnapshotBuilder *b = m_state.view().builder();
        const vsk::RowSnapshot &snap = *b->snapshot();
        // A sort has nothing to tell until it is done, nor a filter before its first match.
        if (b->running() && b->filtered() && b->matches() >= 0)
            summary = inFilter(b->matches()) + summary;
        else if (b->running() && !b->filtered())
            summary = browseText("Sorting", "Sorting ...");
        else if (b->running() && (b->scanned() <= 0 || b->total() <= 0 || b->found() <= 0))
            summary = browseText("Filtering", "Filtering ...");
        else if (b->running())
            summary = browseText("Reading", "Reading %1 of %2 records, %3 found").arg(grouped(b->scanned()), grouped(b->total()), grouped(b->found()));
        else if (!b->error().isEmpty())
            summary = browseText("FilterFailed", "The filter could not be applied: ") + b->error();
        else if (snap.stopped())
            summary = browseText("Stopped", "Stopped: %1 records found").arg(grouped(snap.count())) + QStringLiteral("  ") + summary;
        else if (m_state.view().anyFilter()) // a header order alone filters nothing
            summary = inFilter(snap.count()) + summary;
    } else if (m_state.view().anyFilter()) {
        // A related browse's own filter, served by its key range.
        if (const qint64 n = m_state.view().filteredCount(); n >= 0)
            summary = inFilter(n) + summary;
    }
    m_status->setText(summary);
}

void BrowseWindow::watchBuild()
{
    vsk::SnapshotBuilder *b = m_state.view().builder();
    // Stop shows only while a build is running.
    m_stop->setVisible(b && b->running());
    // Connected before the summary is read: a count that comes in between is never missed.
    if (b) {
        connect(b, &vsk::SnapshotBuilder::progress, this, [this] { showSummary(); });
        connect(b, &vsk::SnapshotBuilder::counted, this, [this] { showSummary(); });
    }
    showSummary();
    if (!b)
        return;
    // The thumb moves as the snapshot grows and once more when it is done.
    connect(b, &vsk::SnapshotBuilder::grown, this, [this] { updateThumb(); });
    connect(b, &vsk::SnapshotBuilder::finished, this, [this] {
        m_stop->setVisible(false);
        showSummary();
        updateThumb();
    });
    // A small build may have ended before it was watched.
    if (!b->running()) {
        m_stop->setVisible(false);
        showSummary();
    }
}

void BrowseWindow::globalSettings()
{
    PROBROWSECLASS &owner = m_state.owner();
    if (!owner.BROWSEATTRIBUTE)
        return;
    const int method = m_state.filterMethod();
    // The form mode is passed as 1 or 0, alongside the filter method and CSV separator in force.
    GlobalSettings settings(*owner.BROWSEATTRIBUTE, method, m_edit->formMode() ? 1 : 0, m_state.csvSeparator());
    GlobalSettingsWindow window(settings, this, m_font.DEFAULTFONTNAME, m_font.DEFAULTFONTSIZE);
    if (execInPlace(window, owner.INIMGR, QStringLiteral("GlobalSettings")) != QDialog::Accepted)
        return;
    const GlobalSettings::Saved &saved = window.saved();
    // The separator is taken even when nothing else changed.
    m_state.setCsvSeparator(saved.separator);
    if (saved.filterMethodChanged) {
        // Switching methods clears the other method's filter, so the list starts from all rows.
        m_state.setFilterMethod(settings.filterMethod);
        // The other method's filter goes: the new one starts from all rows.
        if (settings.filterMethod == 2) {
            m_state.view().clearFilter();
        } else {
            showQueryPanel(false);
            m_state.view().queryList().RESET();
            m_panel->refresh();
            m_state.view().setQueryFilter(QString());
        }
        button(QStringLiteral("?RESET"))->setEnabled(m_state.view().anyFilter());
        watchBuild();
    }
    // The edit handler takes the new settings, and the view is reset, whether or not the method
    // changed.
    m_edit->applySettings();
    m_state.view().reset();
    showSummary();
}

void BrowseWindow::massUpdate(int mode)
{
    if (!m_edit)
        return;
    // The mode is Basic or Extended, as picked from the Tools menu.
    MassUpdateWindow window(m_state, *m_edit, mode, this);
    window.exec();
    // The view is reset after every run, even one that changed nothing.
    m_state.view().reset();
    if (!window.changedRecords())
        return;
    // The changed values may move records in or out of the filter and along the order.
    if (m_state.view().anyFilter() || !m_state.view().headerOrder().empty()) {
        m_state.view().applyFilters();
        watchBuild();
    } else {
        // With no filter or header order, reading the rows again is enough.
        m_state.browse().RESETFROMFILE();
    }
    refreshEnds();
    updateThumb();
}

void BrowseWindow::buildKeys()
{
    const BuildKeysResult result = BuildKeys(m_state.table(), this, m_state.owner().INIMGR);
    // Refused before the table was let go: the list is as it was, and reading it now would wait.
    if (!result.closed)
        return;
    // A table that would not open again leaves nothing to browse.
    if (!result.reopened) {
        close();
        return;
    }
    m_state.view().reset();
    m_state.browse().RESETFROMFILE();
    // The key files were rebuilt, so the ends are read from the new order.
    refreshEnds();
    updateThumb();
}

void BrowseWindow::exportRows()
{
    // Export is skipped when there are no rows.
    if (m_state.browse().model().isEmpty())
        return;
    exportBrowse(m_state, this);
    showSummary();
}

QString BrowseWindow::orderText() const
{
    QStringList order;
    // The header order wins. Without it, the chosen key's columns are shown, all ascending.
    std::vector<vsk::SortColumn> shown = m_state.view().headerOrder();
    if (shown.empty())
        for (const vsk::OrderColumn &c : m_state.view().orderColumns())
            shown.push_back({c.field, c.noCase, false});
    for (const vsk::SortColumn &c : shown)
        order << m_state.owner().FILEPREFIX + QLatin1Char(':') + m_state.table().def().fields[size_t(c.field)].label;
    return order.join(QStringLiteral(","));
}

void BrowseWindow::showInfo()
{
    // The records are counted only when the count is not known. A failed count shows the table's
    // file error, and the Info list still opens.
    if (!m_state.countKnown() && !m_state.countRecords())
        vsk::message(m_state.table().connection().fileErrorText(), browseText("ReadError", "Error Reading"),
                     vsk::Icon::Exclamation);
    showSummary();
    PROQCLASS util;
    util.VIEW(m_state.info().rows(), QStringLiteral("Info"));
}

void BrowseWindow::kill()
{
    if (m_killed)
        return;
    // Set first, so the destructor's call and later handlers return at once.
    m_killed = true;
    PROBROWSECLASS &owner = m_state.owner();
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("Beginnig of ThisWindow.Kill"));
    const bool maximized = isMaximized();
    // A maximized window stores its normal geometry, so reopening unmaximized gives back its
    // earlier size.
    const QRect place = maximized ? normalGeometry() : geometry();
    m_state.close(columnWidths(), place, maximized);
    // Written back to the owner as well, so the next openWindow can reopen the window where it was
    // left.
    owner.XPOS = place.x();
    owner.YPOS = place.y();
    owner.WIDTH = place.width();
    owner.HEIGHT = place.height();
    owner.MAXIMIZED = maximized ? 1 : 0;
    owner.CONTEXT->GLOBALREQUEST = 0;
    if (owner.DEBUGON)
        vsk::message(QStringLiteral("ReturnValue = 0"), QStringLiteral("ThisWindow.Kill"));
    owner.DEBUGOUTPUT(QStringLiteral("Browse"), QStringLiteral("End of ThisWindow.Kill"));
}

bool BrowseWindow::leaveEditing()
{
    // After kill, nothing is in editing. Otherwise the list's endEdit decides.
    return m_killed || m_list->endEdit();
}

void BrowseWindow::closeEvent(QCloseEvent *event)
{
    // A row edited in place is left first, with what was typed last (a new row with nothing
    // typed goes); when it stays in editing the window stays open. A session that is ending
    // has had its rows left already.
    const BrowseSession *session = m_state.owner().SESSION;
    if (!(session && session->aborted) && !leaveEditing()) {
        event->ignore();
        return;
    }
    // kill runs before the base handler, and closed is emitted last, so runBrowseWindow's loop
    // quits only after the state is stored.
    kill();
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

void runBrowseWindow(TableBrowse &state)
{
    BrowseSession *session = state.owner().SESSION;
    // Above the frame, as its own window: not a child of a window the chain disables.
    QWidget *parent = nullptr;
    if (session && session->owner) {
        QWidget *top = session->owner->window();
        // The frame's top window becomes the parent only when it differs from the owner itself.
        parent = top != session->owner ? top : nullptr;
    }
    // The window below this one waits: the chain is modal to itself only.
    QPointer<QWidget> below;
    if (session && !session->windows.empty())
        below = session->windows.back();
    else if (session && session->owner)
        below = session->owner;
    QPointer<BrowseWindow> window = new BrowseWindow(state, parent);
    if (!window->init()) {
        // A window whose init fails is deleted without ever being shown.
        delete window.data();
        return;
    }
    // Only a browse window below is passed for placement; any other owner counts as none.
    window->openWindow(qobject_cast<BrowseWindow *>(below.data()));
    if (session)
        session->windows.push_back(window.data());
    if (below)
        below->setEnabled(false);
    QEventLoop loop;
    QObject::connect(window.data(), &BrowseWindow::closed, &loop, &QEventLoop::quit);
    // Destruction also ends the loop, so a window deleted elsewhere cannot leave it waiting.
    QObject::connect(window.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    window->raise();
    window->activateWindow();
    // An aborted session skips the loop, and the window is closed at once below.
    if (!(session && session->aborted))
        loop.exec();
    // If the loop ended some other way, the window is closed here so that kill runs.
    if (window && !window->isKilled())
        window->close();
    if (session)
        std::erase_if(session->windows, [&](const QPointer<QWidget> &w) { return !w || w == window.data(); });
    if (below)
        below->setEnabled(true);
    // A null pointer here, after the window was destroyed elsewhere, deletes nothing.
    delete window.data();
}

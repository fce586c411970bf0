/*
 * Lists the dictionary's tables and opens a browse for the chosen one. DescribeDictionary fills
 * the dictionary, and TableListState::init turns it into the list rows. Init also builds one
 * browser per table found in the dictionary, links the Kdl03 and Kdl04 browsers both ways, and
 * finds the table browsed last time. BrowseAnyTable creates the state, shows the list window, and
 * waits in a local event loop until the window closes or is destroyed. It then calls kill, which
 * saves the last table browsed and frees the browsers.
 */
#include "tablebrowser/window/browseanytable.h"
#include "storage/values.h"
#include "tablebrowser/runtime/browseroutines.h"

#include "classlib/errorclass.h"
#include "datalib/anyfont.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "ini/iniclass.h"
#include "messages/messages.h"
#include "tablebrowser/runtime/proattributeclass.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QScreen>
#include <QGuiApplication>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The settings section and key under which kill saves the last table browsed and init reads it
// back.
const char *const kSection = "KDL01_BrowseAnyTable";
const char *const kPreviousKey = "PreviousBrowseTable";

QString labelOf(const vsk::TableDef &def)
{
    // The mixed-case label is preferred; when it is empty the plain label is used.
    return def.mixedLabel.isEmpty() ? def.label : def.mixedLabel;
}

constexpr NamedTexts browserText{"KDL01", "BrowseAnyTable"};

} // namespace

// Each table is added with its fields. A field's dims go in only when above 1, so a single value
// passes 0.
void DescribeDictionary(PRODICTIONARYCLASS &dictionary)
{
    // The dictionary's own order; the older program's file first.
    const vsk::TableDef *order[] = {&KDLA_DEF(),  &KDLTW_DEF(), &KDW50_DEF(), &KDL01_DEF(), &KDL03_DEF(),
                                    &KDL04_DEF(), &KDL05_DEF(), &KDL06_DEF(), &QZS90_DEF()};
    for (const vsk::TableDef *def : order) {
        // The KDLA table is added with prefix "Ra1" and driver "DOS"; every other table gets its
        // own prefix and the table driver's name.
        const bool older = def->id == TABLE_KDLA;
        dictionary.ADDFILE(labelOf(*def), def->description, older ? QStringLiteral("Ra1") : def->prefix,
                           older ? QStringLiteral("DOS") : QString::fromLatin1(kTableDriverName));
        for (const vsk::FieldDef &f : def->fields)
            dictionary.ADDFIELD(f.label.isEmpty() ? f.name : f.label, f.description, QString::fromLatin1(vsk::typeName(f.type)),
                                f.picture, QString(), f.dims > 1 ? f.dims : 0, 0, 0, 0);
    }
    FileDefQ &tables = *dictionary.FILEDEFQ;
    std::vector<FILEDEFQTYPE> rows = tables.rows();
    // The sort is stable and case-sensitive, so "KDLTW" sorts before "Kdl01" because 'D' comes
    // before 'd'.
    std::stable_sort(rows.begin(), rows.end(), [](const FILEDEFQTYPE &a, const FILEDEFQTYPE &b) {
        return a.FILENAME.str() < b.FILENAME.str(); // case-sensitive, as the runtime sorts
    });
    // The queue is emptied and refilled in sorted order.
    tables.free();
    for (const FILEDEFQTYPE &r : rows)
        tables.add(r);
}

// ---------------------------------------------------------------------------------------------

TableListState::TableListState(ThreadContext &ctx) : m_ctx(ctx) {}

TableListState::~TableListState()
{
    // kill is guarded by m_killed, so a state already killed by its owner does nothing more here.
    kill();
}

void TableListState::init()
{
    // Clearing m_killed lets a killed state be initialised again and killed again.
    m_killed = false;
    m_attributes = std::make_unique<PROATTRIBUTECLASS>();
    m_attributes->INIT(QStringLiteral("browse"), QDir::currentPath());
    m_attributes->LOAD();
    const std::pair<const char *, const char *> defaults[] = {
        {"CSVSeparator", nullptr}, {"DisableColumns", nullptr}, {"FilterMethod", "1"}, {"AskProcedure", "1"},
        {"ArrowAction", "24"},     {"DeleteAction", "1"},      {"EnterAction", "0"},  {"FocusLossAction", "0"},
        {"TabAction", "0"},        {"EIPInsert", "0"}};
    // A null value is added as an empty string.
    for (const auto &[name, value] : defaults)
        m_attributes->ADD(QString::fromLatin1(name), value ? QString::fromLatin1(value) : QString());
    m_attributes->SAVE();

    // The range is set before loadOneTimeSecrets runs.
    m_oneTime.RANDOMMIN = 10000;
    m_oneTime.RANDOMMAX = 99999;
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        loadOneTimeSecrets(m_oneTime, *settings);

    m_dictionary.SETFILEDEFQ(m_fileDefs);
    DescribeDictionary(m_dictionary);
    // List rows are numbered from 1 in the sorted dictionary order.
    for (qsizetype i = 0; i < m_fileDefs.count(); ++i) {
        const FILEDEFQTYPE &d = m_fileDefs[i];
        FILEQTYPE row;
        row.NO = int32_t(i + 1);
        row.FILENAME = d.FILENAME.str();
        row.FILEDESCRIPTION = d.FILEDESCRIPTION.str();
        row.FILEPREFIX = d.FILEPREFIX.str();
        row.FILEDRIVER = d.FILEDRIVER.str();
        int columns = 0;
        if (auto *fields = static_cast<FieldDefQ *>(d.FIELDQ.queue))
            for (const FIELDDEFQTYPE &f : fields->rows()) {
                // A field counts the product of its positive dims: DIM1 3 and DIM2 4 with the rest
                // 0 give 12, and all dims 0 give 1.
                int n = 1;
                for (int dim : {f.DIM1, f.DIM2, f.DIM3, f.DIM4})
                    if (dim > 0)
                        n *= dim;
                columns += n;
            }
        row.COLUMNS = columns;
        m_files.add(row);
    }

    // Each entry ties a dictionary label to its relation manager, its table and the key the browse
    // opens on.
    struct Wiring {
        const char *label;
        vsk::RELATIONMANAGER *relation;
        vsk::Table *table;
        int key;
    };
    const Wiring wiring[] = {
        {"Kdl03", &m_ctx.RELATE_KDL03, &m_ctx.KDL03, R03_PLEKNOKEY_NO},
        {"Kdl01", &m_ctx.RELATE_KDL01, &m_ctx.KDL01, R01_PERIODNOKEY_NO},
        {"Kdl04", &m_ctx.RELATE_KDL04, &m_ctx.KDL04, R04_MEETPUNTNOKEY_NO},
        {"Kdl05", &m_ctx.RELATE_KDL05, &m_ctx.KDL05, R05_VESKTIPEKEY_NO},
        {"Kdl06", &m_ctx.RELATE_KDL06, &m_ctx.KDL06, R06_TRANNOKEY_NO},
        {"KDLTW", &m_ctx.RELATE_KDLTW, &m_ctx.KDLTW, TW_DAGKEY_NO},
        {"KdW50", &m_ctx.RELATE_KDW50, &m_ctx.KDW50, W50_PLEKNOKEY_NO},
        {"QzS90", &m_ctx.RELATE_QZS90, &m_ctx.QZS90, S90_DATASETNUMBERKEY_NO},
    };
    PROBROWSECLASS *places = nullptr;
    PROBROWSECLASS *points = nullptr;
    for (const Wiring &w : wiring) {
        const QString label = QString::fromLatin1(w.label);
        if (label == QLatin1String("KDLTW")) {
            // The older program's file is described but never listed.
            for (qsizetype i = 0; i < m_files.count(); ++i)
                if (m_files[i].FILENAME.str() == QLatin1String("KDLA")) {
                    m_files.remove(i);
                    break;
                }
        }
        // A label the dictionary cannot position on gets no browser, and browser() returns nullptr
        // for its row.
        if (!m_dictionary.SETTOFIELDQ(label))
            continue;
        auto browser = std::make_unique<PROBROWSECLASS>();
        PROBROWSECLASS *b = browser.get();
        // The browse's key field is the first field of that key.
        const int keyField = w.table->def().keys[size_t(w.key)].fields.front();
        b->CONTEXT = &m_ctx;
        b->SESSION = &m_session;
        b->INIT(label, w.relation, w.table, w.key, keyField, m_dictionary.currentFields(), m_fileDefs.rec.FILEPREFIX.str(),
                &m_browserList, m_attributes.get(), kdl01CurrentSettings(), kdl01CurrentErrors());
        // The list holds a raw pointer, while m_browsers owns the browser.
        addToBrowserList(m_browserList, label, b);
        b->OPENMAXIMIZED = 0;
        b->GRIDON = 1;
        b->ALLOWINSERT = 1;
        b->ALLOWCHANGE = 1;
        b->ALLOWDELETE = 1;
        b->CONFIRMSAVE = 1;
        b->CASCADEUPDATES = 2;
        b->LINEHEIGHT = 10;
        b->COLUMNWIDTH = 60;
        b->FILELOADEDMAX = 256;
        b->COLUMNSORTING = 1;
        b->COLUMNWARNING = 1;
        b->DEBUGON = 0;
        b->DEBUGOUTPUTON = 0;
        if (label == QLatin1String("Kdl03"))
            places = b;
        if (label == QLatin1String("Kdl04"))
            points = b;
        m_browsers.push_back(std::move(browser));
        // The one relation of the dictionary, both ways, once both ends exist.
        if (places && points && (b == places || b == points)) {
            places->ADDRELATEDBROWSER(QStringLiteral("Kdl04"), QStringLiteral("1:MANY"), QStringLiteral("R03:PlekNo"),
                                      QStringLiteral("R04:PlekNo"), R03_PLEKNOKEY_NO, KDL03_DEF().fieldIndex(QStringLiteral("PLEKNO")),
                                      R04_PLEKNOKEY_NO, KDL04_DEF().fieldIndex(QStringLiteral("PLEKNO")), points);
            points->ADDRELATEDBROWSER(QStringLiteral("Kdl03"), QStringLiteral("MANY:1"), QStringLiteral("R04:PlekNo"),
                                      QStringLiteral("R03:PlekNo"), R04_PLEKNOKEY_NO, KDL04_DEF().fieldIndex(QStringLiteral("PLEKNO")),
                                      R03_PLEKNOKEY_NO, KDL03_DEF().fieldIndex(QStringLiteral("PLEKNO")), places);
        }
    }

    m_previous.clear();
    m_remembered = 0;
    if (vsk::INICLASS *settings = kdl01CurrentSettings())
        m_previous = settings->FETCH(QString::fromLatin1(kSection), QString::fromLatin1(kPreviousKey)).left(64);
    if (!m_previous.trimmed().isEmpty())
        for (qsizetype i = 0; i < m_files.count(); ++i)
            if (vsk::clipped(m_files[i].FILENAME.str()).toLower() == vsk::clipped(m_previous).toLower()) {
                m_remembered = int(i);
                break;
            }
}

void TableListState::kill()
{
    if (m_killed)
        return;
    m_killed = true;
    // The session is aborted before the dictionary and browsers are freed.
    m_session.abort();
    m_dictionary.FREEFILEDEFQ(m_fileDefs);
    if (m_attributes)
        m_attributes->KILL();
    if (!m_previous.trimmed().isEmpty())
        if (vsk::INICLASS *settings = kdl01CurrentSettings())
            settings->UPDATE(QString::fromLatin1(kSection), QString::fromLatin1(kPreviousKey), m_previous.trimmed());
    // The list's raw pointers are cleared before m_browsers destroys the browsers they point to.
    m_browserList.clear();
    m_browsers.clear();
}

QStringList TableListState::names() const
{
    QStringList out;
    // Names come in list order, so a search's row index is a list row.
    for (const FILEQTYPE &r : m_files.rows())
        out << r.FILENAME.str();
    return out;
}

PROBROWSECLASS *TableListState::browser(int row)
{
    if (row < 0 || row >= m_files.count())
        return nullptr;
    // The browser is found by file name, not by row.
    for (const BROWSERLISTQTYPE &b : m_browserList)
        if (b.BROWSERFILENAME == m_files[row].FILENAME.str())
            return b.BROWSER;
    return nullptr;
}

void TableListState::browse(int row)
{
    PROBROWSECLASS *b = browser(row);
    if (!b)
        return;
    // The name is remembered before BROWSE, so kill saves it whatever the browse does.
    m_previous = m_files[row].FILENAME.str();
    b->BROWSE();
}

// ---------------------------------------------------------------------------------------------

BrowseAnyTableWindow::BrowseAnyTableWindow(TableListState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("Window"));
    setWindowTitle(QStringLiteral("Browse Any Dictionary Table"));
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("?List"));
    m_model = new QStandardItemModel(0, 6, m_list);
    m_model->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("File"), QStringLiteral("Prefix"),
                                        QStringLiteral("Driver"), QStringLiteral("Columns"), QStringLiteral("Description")});
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // The list's line height, 10, as the browses' own.
    m_list->verticalHeader()->setDefaultSectionSize(listLineHeight(10, m_list->fontMetrics()));
    m_list->horizontalHeader()->setStretchLastSection(true);
    // The rows come from the state's files in their order, so a model row matches a files row and
    // browser(row).
    for (const FILEQTYPE &r : state.files().rows()) {
        QList<QStandardItem *> items{new QStandardItem(QString::number(r.NO).left(4)), new QStandardItem(r.FILENAME.str()),
                                     new QStandardItem(r.FILEPREFIX.str()),        new QStandardItem(r.FILEDRIVER.str()),
                                     new QStandardItem(QString::number(r.COLUMNS)), new QStandardItem(r.FILEDESCRIPTION.str())};
        items[4]->setTextAlignment(Qt::AlignCenter);
        m_model->appendRow(items);
    }
    // Keys on the list go first through eventFilter, which handles the type-ahead search.
    m_list->installEventFilter(this);
    m_searchText = new QLineEdit(this);
    m_searchText->setObjectName(QStringLiteral("?SEARCHSTR"));
    // The search box only shows the typed text; it takes neither focus nor input.
    m_searchText->setReadOnly(true);
    m_searchText->setFocusPolicy(Qt::NoFocus);
    m_browse = new QPushButton(QStringLiteral("Browse"), this);
    m_browse->setObjectName(QStringLiteral("?BrowseButton"));
    m_prompt = new QLabel(QStringLiteral("Search:"), this);
    m_prompt->setObjectName(QStringLiteral("?SEARCHSTR:Prompt"));
    m_prompt->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("?Close"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_browse);
    bottom->addWidget(m_prompt);
    bottom->addWidget(m_searchText, 1);
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);

    connect(m_browse, &QPushButton::clicked, this, &BrowseAnyTableWindow::takeBrowse);
    connect(m_list, &QTableView::doubleClicked, this, &BrowseAnyTableWindow::takeBrowse);
    // Inside an MDI area the subwindow is closed, so the frame goes too; a standalone window
    // closes itself.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });

    m_controls.setWindow(this);
    m_controls.add(m_list, QStringLiteral("?List"), vsk::CT_LIST);
    m_controls.add(m_searchText, QStringLiteral("?SEARCHSTR"), vsk::CT_STRING);
    m_controls.add(m_browse, QStringLiteral("?BrowseButton"), vsk::CT_BUTTON);
    m_controls.add(m_prompt, QStringLiteral("?SEARCHSTR:Prompt"), vsk::CT_PROMPT);
    m_controls.add(m_close, QStringLiteral("?Close"), vsk::CT_BUTTON);
    translateWindow(m_controls, QStringLiteral("KDL01"), QStringLiteral("BrowseAnyTable"), QStringLiteral("Window"));
    applyAnyFont(this);
    ThisMakeover.SETWINDOW(this);
    // The columns as designed, widened for their headings in the language and font shown and for
    // the longest entry; the window opens wide enough for all of them, within the screen.
    const int widths[] = {18, 140, 60, 70, 36, 320};
    const QFontMetrics metrics = m_list->fontMetrics();
    // The starting width leaves room for the frame on both sides and a vertical scrollbar.
    int listWidth = 2 * m_list->frameWidth() + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    for (int c = 0; c < 6; ++c) {
        // The designed width is taken times 1.5 (140 becomes 210) and raised to the heading's hint
        // and to the longest entry plus 12.
        int width = std::max(widths[c] * 3 / 2, m_list->horizontalHeader()->sectionSizeHint(c));
        for (int r = 0; r < m_model->rowCount(); ++r)
            width = std::max(width, metrics.horizontalAdvance(m_model->item(r, c)->text()) + 12);
        m_list->setColumnWidth(c, width);
        listWidth += width;
    }
    const QMargins margins = layout->contentsMargins();
    int opening = listWidth + margins.left() + margins.right();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        opening = std::min(opening, screen->availableGeometry().width() - 40);
    resize(opening, 330);
    // Never smaller than it opened.
    m_resizer.INIT(this, true, false, false);
    selectRow(state.rememberedRow());
    m_list->setFocus();
}

BrowseAnyTableWindow::~BrowseAnyTableWindow() = default;

int BrowseAnyTableWindow::selectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // Returns -1 when nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void BrowseAnyTableWindow::selectRow(int row)
{
    // An out-of-range row leaves the selection as it is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_list->setCurrentIndex(m_model->index(row, 0));
    m_list->selectRow(row);
}

void BrowseAnyTableWindow::showSearch()
{
    m_searchText->setText(m_state.search().text());
    m_prompt->setEnabled(!m_state.search().text().isEmpty());
}

bool BrowseAnyTableWindow::takeKey(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    const QStringList names = m_state.names();
    // With no selection the search starts from row 0.
    const int selected = std::max(0, selectedRow());
    int row = -1;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        takeBrowse();
        return true;
    }
    if (key == Qt::Key_F3) {
        row = m_state.search().findNext(names, selected);
    } else if (key == Qt::Key_Backspace) {
        row = m_state.search().backspace(names, selected);
    } else if (key == Qt::Key_Home && (modifiers & Qt::ControlModifier)) {
        m_state.search().clear();
        row = 0;
    } else if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)) && text.size() == 1 && text[0].isLetterOrNumber()
               && text[0].unicode() < 128) {
        row = m_state.search().type(text, names, selected);
    }
    // A key the search does not handle returns false, so the list treats it as usual.
    if (row < 0)
        return false;
    selectRow(row);
    showSearch();
    return true;
}

bool BrowseAnyTableWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // A key taken by the search is consumed, and the list never sees it.
        if (takeKey(k->key(), k->modifiers(), k->text()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BrowseAnyTableWindow::takeBrowse()
{
    const int row = selectedRow();
    // With nothing selected the first row is selected and nothing is opened; a second Browse opens
    // it.
    if (row < 0) {
        selectRow(0);
        return;
    }
    // The window may have been destroyed by the time BROWSE returns, so `self` is checked before
    // it is touched again.
    QPointer<BrowseAnyTableWindow> self(this);
    m_state.browse(row);
    if (self && !m_closed)
        selectRow(row);
}

void BrowseAnyTableWindow::closeEvent(QCloseEvent *event)
{
    // Closing the list closes every browse opened from it; a row that stays in editing keeps
    // them all open.
    if (!m_closed && !m_state.session().abort()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (!m_closed) {
        m_closed = true;
        // `closed` is emitted once, and it ends the local loop in BrowseAnyTable.
        Q_EMIT closed();
    }
}

void BrowseAnyTable(ThreadContext &ctx, QWidget *beside, QPointer<QWidget> *shown)
{
    vsk::ERRORCLASS *errors = kdl01CurrentErrors();
    // The error handler's procedure name is switched for the list's lifetime and restored on each
    // way out.
    const QString previousProcedure = errors ? errors->SETPROCEDURENAME(QStringLiteral("BrowseAnyTable")) : QString();
    TableListState state(ctx);
    state.init();
    if (state.files().isEmpty()) {
        vsk::message(browserText("NoFiles", "No files to Browse"),
                     browserText("NoFilesCaption", "Browse Any Table"), vsk::Icon::Exclamation);
        // An empty list still gets kill, so the state is freed and saved before the early return.
        state.kill();
        if (errors)
            errors->SETPROCEDURENAME(previousProcedure);
        return;
    }
    QMdiArea *area = nullptr;
    // The MDI area is searched upward from `beside`; without one the window opens on its own.
    for (QWidget *w = beside; w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea *>(w);
    QPointer<BrowseAnyTableWindow> window = new BrowseAnyTableWindow(state);
    QPointer<QMdiSubWindow> sub;
    if (area) {
        sub = area->addSubWindow(window.data());
        // The subwindow deletes itself when closed, and the QPointers below see that.
        sub->setAttribute(Qt::WA_DeleteOnClose);
    }
    state.session().owner = window.data();
    if (shown)
        *shown = window.data();
    QEventLoop loop;
    QObject::connect(window.data(), &BrowseAnyTableWindow::closed, &loop, &QEventLoop::quit);
    // The loop also quits if the window is destroyed without closing, so it never waits for a
    // window that is gone.
    QObject::connect(window.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    if (sub)
        sub->show();
    window->show();
    loop.exec();
    // kill runs before the window is removed.
    state.kill();
    if (errors)
        errors->SETPROCEDURENAME(previousProcedure);
    if (shown)
        *shown = nullptr;
    // A subwindow is closed, and with it the window; a standalone window that still exists is
    // deleted directly.
    if (sub)
        sub->close();
    else if (window)
        delete window.data();
}

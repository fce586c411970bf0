#include "mainprog/appframe.h"

#include "capture/editvesklesings.h"
#include "capture/jaarlesings.h"

#include "classlib/helpfile.h"
#include "messages/messages.h"
#include "datalib/anyfont.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/shared.h"
#include "datalib/threadcontext.h"
#include "mainprog/helpwindow.h"
#include "mainprog/procedures.h"
#include "mainprog/registerupgrade.h"
#include "mainprog/startup.h"
#include "ini/inifile.h"
#include "ini/iniclass.h"
#include "report/printsetup.h"
#include "rights/rights.h"
#include "window/windowplace.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleOptionTitleBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

namespace settings = vsk::settings;

namespace {

constexpr NamedTexts frameText{"VESK", "Main"};

// Sunday first; the shown names come from the language data.
const char *const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr int kMaxLanguages = 10;

#define LANGUAGELYS_FIELDS(F) F(TAAL, vsk::Str<80>, "Taal", "@s80", "")
VSK_QUEUE(LanguageRow, "", LANGUAGELYS_FIELDS)

// Room the window system's title bar and borders take around the frame.
const QSize kDecoration(16, 40);

// A first frame of `wanted` size, in the middle of the screen's working area and whole on it.
void fitToScreen(QWidget *frame, const QSize &wanted)
{
    const QScreen *screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        frame->resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect place(QPoint(), wanted);
    place.moveCenter(available.center());
    vsk::putOnScreen(frame, place);
}

// The sub-window whose contents `widget` is in, when it is a child window of `area`; a
// window of its own (a lookup over a child window) is not.
QMdiSubWindow *childWindowOf(QWidget *widget, const QMdiArea *area)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w); sub && sub->mdiArea() == area)
            return sub;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Commands that work without an active data set: the choice of one, and the import, which
// names its own folder.
bool needsDataSet(const QString &procedure)
{
    return procedure != QLatin1String("DataSets") && procedure != QLatin1String("DOSOmskakeling");
}

const char *const kProcedure = "vskProcedure";

// A procedure's child window in the frame. It owns the context the procedure was started on,
// which the procedure's window and its widgets use until they are gone: the window goes first.
class ProcedureSubWindow : public QMdiSubWindow {
public:
    ProcedureSubWindow(std::unique_ptr<ThreadContext> ctx, QWidget *area) : QMdiSubWindow(area), m_ctx(std::move(ctx))
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~ProcedureSubWindow() override { delete widget(); }

private:
    std::unique_ptr<ThreadContext> m_ctx;
};

const QString kSaveFolders = QStringLiteral("SaveFolders");

QLocale localeOf(int language)
{
    return language == 2 ? QLocale(QLocale::Afrikaans, QLocale::SouthAfrica) : QLocale(QLocale::English, QLocale::SouthAfrica);
}

} // namespace

QString AppFrame::statusDateText(const QDate &date, int language)
{
    const int weekday = date.dayOfWeek() % 7; // Sunday is 0
    const QString day = frameText(QStringLiteral("Day%1").arg(weekday), QLatin1StringView(kDays[weekday]), int16_t(language));
    return QStringLiteral("%1, %2 %3, %4")
        .arg(day, localeOf(language).monthName(date.month(), QLocale::LongFormat))
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString AppFrame::statusTimeText(const QTime &time, int language)
{
    // Afrikaans clocks read the 24-hour time (as South Africa writes it, and as the Afrikaans
    // locale gives it); its "vm."/"nm." are seldom seen on a clock and an English "AM" is wrong.
    if (language == 2)
        return time.toString(QStringLiteral("HH:mm"));
    return QLocale(QLocale::English).toString(time, QStringLiteral("h:mm AP"));
}

QString AppFrame::titleText(int language, const QString &caption)
{
    const QString product = frameText("Product", "Vesk Rainfall Records", int16_t(language));
    return QStringLiteral("%1 %2 [%3]").arg(product, FCVERSION(), caption.trimmed());
}

AppFrame::AppFrame(VeskProgram &program, qint32 login, const QString &caption)
    : m_program(program), m_login(login), m_caption(caption), m_savedLanguage(GLO_LANGUAGENO & 0xff)
{
    setObjectName(QStringLiteral("AppFrame"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("?MdiArea"));
    // A child window that lies partly outside the area can be scrolled into view.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    m_controls.setWindow(this);
    buildMenus();
    buildToolbar();

    m_dateZone = new QLabel(this);
    m_timeZone = new QLabel(this);
    statusBar()->addPermanentWidget(m_dateZone);
    statusBar()->addPermanentWidget(m_timeZone);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &AppFrame::refreshStatusBar);
    m_clock->start();

    translateWindow(m_controls, QStringLiteral("VESK"), QStringLiteral("Main"), QStringLiteral("AppFrame"));
    followTips();
    buildLanguageMenu();
    applyAnyFont(this);

    auto *rights = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8), this);
    rights->setContext(Qt::WindowShortcut);
    connect(rights, &QShortcut::activated, this, &AppFrame::openRightsEditor);

    // The Help buttons of the windows show the frame's help window at their topic.
    vsk::setHelpViewer([this](QWidget *, const QString &topic) { showHelp(int(vsk::HelpWindow::Page::Contents), topic); });

    // The frame's place is kept in the program folder's settings, which it reads before any data
    // set is active.
    const QString programSettings = QDir(GLO_PROGRAMDIR.str().trimmed()).absoluteFilePath(QStringLiteral("VESK.INI"));
    m_settings.INIT(programSettings);
    // The save dialogs' folders are kept there too, so that the next run opens them where the
    // user saved last.
    vsk::setSaveFolderStore(
        [programSettings](const QString &kind) { return vsk::profileString(programSettings, kSaveFolders, kind, QString()); },
        [programSettings](const QString &kind, const QString &folder) {
            vsk::writeProfileString(programSettings, kSaveFolders, kind, folder);
        });
    // At the first start the frame shows its largest child windows whole: the enquiry's twelve
    // months side by side and the month grid's 31 days.
    if (!m_settings.FETCH(QStringLiteral("Main"), this))
        fitToScreen(this, sizeForChild(JaarLesingsWindow::openingSize().expandedTo(EditVeskLesingsWindow::openingSize())));
    qApp->installEventFilter(this);
    ThisMakeover.SETWINDOW(this);
    followLanguage();
    refreshStatusBar();
}

AppFrame::~AppFrame()
{
    vsk::setSaveFolderStore({}, {});
    qApp->removeEventFilter(this);
    vsk::setHelpViewer({});
}

QAction *AppFrame::addCommand(QMenu *menu, const QString &name, const QString &text, const QString &tip,
                              const QString &useName)
{
    QAction *a = menu->addAction(text);
    if (!tip.isEmpty())
        a->setToolTip(tip);
    m_controls.add(a, useName);
    if (!name.isEmpty())
        m_commands.insert(name, a);
    return a;
}

QAction *AppFrame::command(const QString &name) const
{
    return m_commands.value(name);
}

void AppFrame::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [&](const QString &text, const QString &useName, const QString &tip = QString()) {
        QMenu *m = bar->addMenu(text);
        if (!tip.isEmpty()) {
            m->setToolTip(tip);
            m->menuAction()->setToolTip(tip);
        }
        m_controls.add(m, useName);
        return m;
    };
    // Commands whose procedure is registered start it; the others stay disabled.
    auto start = [this](QAction *a) {
        const QString procedure = m_commands.key(a);
        a->setEnabled(frameProcedures().count(procedure) > 0);
        connect(a, &QAction::triggered, this, [this, procedure] { startProcedure(procedure); });
    };

    QMenu *file = menu(QStringLiteral("&File"), QStringLiteral("?FileMenu"));
    start(addCommand(file, QStringLiteral("DataSets"), QStringLiteral("&Select a Data Set"),
                     QStringLiteral("Select a Data set to work on"), QStringLiteral("?SelectDataSet")));
    QAction *backup = addCommand(file, QString(), QStringLiteral("&Backup / Restore"), QStringLiteral("The Backup / Restore Utility"),
                                 QStringLiteral("?BackupRestore"));
    connect(backup, &QAction::triggered, this, [this] { runCompanion(QStringLiteral("VeskBack")); });
    start(addCommand(file, QStringLiteral("DOSOmskakeling"), QStringLiteral("&Convert DOS Programs"), QString(),
                     QStringLiteral("?ConvertDos")));
    QAction *printSetup = addCommand(file, QString(), QStringLiteral("P&rint Setup..."), QStringLiteral("Setup Printer"),
                                     QStringLiteral("?PrintSetup"));
    connect(printSetup, &QAction::triggered, this, [this] { vsk::printSetup(this); });
    start(addCommand(file, QStringLiteral("CHECKPASSWORD"), QStringLiteral("Browse &Any Table"), QString(),
                     QStringLiteral("?BrowseAnyTable")));
    QAction *exit = addCommand(file, QStringLiteral("Exit"), QStringLiteral("E&xit"), QStringLiteral("Exit this application"),
                               QStringLiteral("?Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menu(QStringLiteral("&Edit"), QStringLiteral("?EditMenu"));
    connect(addCommand(edit, QString(), QStringLiteral("Cu&t"), QStringLiteral("Remove item to Windows Clipboard"),
                       QStringLiteral("?Cut")),
            &QAction::triggered, this, [this] { clipboard("cut"); });
    connect(addCommand(edit, QString(), QStringLiteral("&Copy"), QStringLiteral("Copy item to Windows Clipboard"),
                       QStringLiteral("?Copy")),
            &QAction::triggered, this, [this] { clipboard("copy"); });
    connect(addCommand(edit, QString(), QStringLiteral("&Paste"), QStringLiteral("Paste contents of Windows Clipboard"),
                       QStringLiteral("?Paste")),
            &QAction::triggered, this, [this] { clipboard("paste"); });

    QMenu *maintenance = menu(QStringLiteral("&Maintenance"), QStringLiteral("?MaintenanceMenu"));
    start(addCommand(maintenance, QStringLiteral("PLEKKEPLASE"), QStringLiteral("P&laces / Farms"), QString(),
                     QStringLiteral("?PlacesFarms")));
    start(addCommand(maintenance, QStringLiteral("VESKTIPES"), QStringLiteral("Ra&in Types"), QString(),
                     QStringLiteral("?RainTypes")));

    QMenu *transactions = menu(QStringLiteral("&Transactions"), QStringLiteral("?TransactionsMenu"));
    start(addCommand(transactions, QStringLiteral("EDITVESKLESINGS"), QStringLiteral(" Re&cordings"), QString(),
                     QStringLiteral("?Recordings")));
    start(addCommand(transactions, QStringLiteral("JAARLESINGS"), QStringLiteral("Recor&dings Enquiry"), QString(),
                     QStringLiteral("?RecordingsEnquiry")));

    QMenu *reports = menu(QStringLiteral("&Reports"), QStringLiteral("?ReportsMenu"));
    start(addCommand(reports, QStringLiteral("PRNDAYMONTHREPORT"), QStringLiteral("&Day/Month Report"), QString(),
                     QStringLiteral("?DayMonthReport")));
    start(addCommand(reports, QStringLiteral("PRNMONTHYEARREPORT"), QStringLiteral("Month /&Year Report"), QString(),
                     QStringLiteral("?MonthYearReport")));
    start(addCommand(reports, QStringLiteral("PRNFIVEDAYREPORT"), QStringLiteral("F&ive Day Report"), QString(),
                     QStringLiteral("?FiveDayReport")));
    QMenu *graphs = reports->addMenu(QStringLiteral("Gra&phs"));
    m_controls.add(graphs, QStringLiteral("?GraphsMenu"));
    start(addCommand(graphs, QStringLiteral("DAYMONTHGRAPH"), QStringLiteral("Day /M&onth Graph"), QString(),
                     QStringLiteral("?DayMonthGraph")));
    start(addCommand(graphs, QStringLiteral("MONTHSYEARGRAPH"), QStringLiteral("Months / &Year Graph"), QString(),
                     QStringLiteral("?MonthsYearGraph")));
    start(addCommand(graphs, QStringLiteral("YEARGRAPH"), QStringLiteral("Ye&ar Graph"), QString(), QStringLiteral("?YearGraph")));
    start(addCommand(graphs, QStringLiteral("FIVEDAYGRAPH"), QStringLiteral("Fi&ve Day Graph"), QString(),
                     QStringLiteral("?FiveDayGraph")));

    QMenu *window = menu(QStringLiteral("&Window"), QStringLiteral("?WindowMenu"), QStringLiteral("Create and Arrange windows"));
    connect(addCommand(window, QString(), QStringLiteral("T&ile"), QStringLiteral("Make all open windows visible"),
                       QStringLiteral("?Tile")),
            &QAction::triggered, m_mdi, &QMdiArea::tileSubWindows);
    connect(addCommand(window, QString(), QStringLiteral("&Cascade"), QStringLiteral("Stack all open windows"),
                       QStringLiteral("?Cascade")),
            &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    connect(addCommand(window, QString(), QStringLiteral("&Arrange Icons"), QStringLiteral("Align all window icons"),
                       QStringLiteral("?Arrange")),
            &QAction::triggered, this, &AppFrame::arrangeIcons);

    QMenu *help = menu(QStringLiteral("&Help"), QStringLiteral("?HelpMenu"), QStringLiteral("Windows Help"));
    connect(addCommand(help, QString(), QStringLiteral("&Contents"), QStringLiteral("View the contents of the help file"),
                       QStringLiteral("?HelpContents")),
            &QAction::triggered, this, [this] { showHelp(int(vsk::HelpWindow::Page::Contents)); });
    connect(addCommand(help, QString(), QStringLiteral("&Search for Help On..."), QStringLiteral("Search for help on a subject"),
                       QStringLiteral("?HelpSearch")),
            &QAction::triggered, this, [this] { showHelp(int(vsk::HelpWindow::Page::Search)); });
    connect(addCommand(help, QString(), QStringLiteral("&How to Use Help"), QStringLiteral("How to use Windows Help"),
                       QStringLiteral("?HelpOnHelp")),
            &QAction::triggered, this, [this] { showHelp(int(vsk::HelpWindow::Page::HowToUse)); });
}

void AppFrame::buildToolbar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("?Toolbar"));
    bar->setMovable(false);
    auto button = [&](const QString &text, const QString &tip, const QString &useName, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(bar);
        b->setText(text);
        b->setToolTip(tip);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // As every tool bar's: a click starts it, the keys never rest on it (Enter on the exit
        // button would end the program at once).
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        m_controls.add(b, useName, vsk::CT_BUTTON);
        return b;
    };
    QToolButton *exit = button(QStringLiteral("Exit"), QStringLiteral("Close down this program and return to the desktop"),
                               QStringLiteral("?ExitButton"), QStyle::SP_DialogCloseButton);
    connect(exit, &QToolButton::clicked, this, &QWidget::close);
    auto *panel = new QFrame(bar);
    panel->setFrameShape(QFrame::VLine);
    bar->addWidget(panel);
    m_controls.add(panel, QStringLiteral("?Panel"), vsk::CT_PANEL);
    const struct {
        const char *procedure;
        const char *text;
        const char *useName;
        QStyle::StandardPixmap icon;
    } starts[] = {{"PLEKKEPLASE", "Places", "?PlacesButton", QStyle::SP_DirHomeIcon},
                  {"VESKTIPES", "Rain Types", "?RainTypesButton", QStyle::SP_FileDialogDetailedView},
                  {"EDITVESKLESINGS", "Recordings", "?RecordingsButton", QStyle::SP_FileDialogContentsView}};
    for (const auto &s : starts) {
        QToolButton *b = button(QString::fromLatin1(s.text), QString(), QString::fromLatin1(s.useName), s.icon);
        const QString procedure = QString::fromLatin1(s.procedure);
        b->setEnabled(frameProcedures().count(procedure) > 0);
        connect(b, &QToolButton::clicked, this, [this, procedure] { startProcedure(procedure); });
    }
}

void AppFrame::buildLanguageMenu()
{
    if (m_languageMenu) {
        // A choice in this very menu may be what rebuilds it: the old menu goes once its click
        // has been handled.
        menuBar()->removeAction(m_languageMenu->menuAction());
        m_languageMenu->deleteLater();
        m_languageMenu = nullptr;
    }
    m_languageItems.clear();
    m_languageNumbers.clear();
    const QString caption = frameText("LanguageMenu", "&Language");
    if (PROTAALCLASS::GETTAALMODE() != PROTAALCLASS::ModeTranslate)
        return;
    vsk::Queue<LanguageRow> list;
    PROTAALCLASS::GETTAALLYS(list);
    if (list.count() <= 1)
        return;
    m_languageMenu = menuBar()->addMenu(caption);
    m_languageMenu->setObjectName(QStringLiteral("?LanguageMenu"));
    if (list.count() > kMaxLanguages)
        vsk::message(QStringLiteral("More than ") + QString::number(kMaxLanguages) + QStringLiteral(" languages"),
                     QStringLiteral("No Of Languages: ") + QString::number(list.count()));
    for (qsizetype i = 0; i < list.count() && i < kMaxLanguages; ++i) {
        const QString row = list[i].TAAL.str();
        const int number = row.left(2).toInt();
        QAction *item = m_languageMenu->addAction(row.mid(3).trimmed());
        item->setCheckable(true);
        item->setChecked(number == PROTAALCLASS::GETTAALNO());
        connect(item, &QAction::triggered, this, [this, item] { chooseLanguage(item); });
        m_languageItems << item;
        m_languageNumbers.push_back(number);
    }
}

void AppFrame::followTips()
{
    // Menu tips show in the status bar as the user moves over them, in the language the frame was
    // last translated to. A menu's tip is translated on the menu; its entry in the bar shows it.
    for (QAction *a : findChildren<QAction *>()) {
        if (QMenu *m = a->menu()) {
            a->setToolTip(m->toolTip());
            a->setStatusTip(m->toolTip());
        } else {
            a->setStatusTip(a->toolTip() == QString(a->text()).remove(QLatin1Char('&')) ? QString() : a->toolTip());
        }
    }
}

void AppFrame::chooseLanguage(QAction *item)
{
    const int index = int(m_languageItems.indexOf(item));
    if (index < 0)
        return;
    if (!item->isChecked()) {
        // The ticked language was picked again: nothing changes.
        item->setChecked(true);
        return;
    }
    GLO_LANGUAGENO = int16_t(m_languageNumbers[size_t(index)]);
    PROTAALCLASS::STELTAAL(GLO_LANGUAGENO);
    settings::writeDefaultLanguage(GLO_INIFILE, GLO_LANGUAGENO);
    PROTAALCLASS::VERTAALSTRUKTUUR(m_controls, QStringLiteral("VESK"), QStringLiteral("Main"), QStringLiteral("AppFrame"),
                                   m_controls.lastNumber(), GLO_LANGUAGENO);
    followTips();
    buildLanguageMenu();
    // The keys go back to the active child window, not to the rebuilt menu bar.
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow(); sub && sub->widget() && !sub->isAncestorOf(QApplication::focusWidget())) {
        QWidget *inside = sub->widget()->focusWidget();
        (inside ? inside : sub->widget())->setFocus(Qt::OtherFocusReason);
    }
    // Locale, help file, the service's messages and the control files follow at the next event.
    QTimer::singleShot(0, this, &AppFrame::followLanguage);
}

void AppFrame::followLanguage()
{
    setWindowTitle(titleText(GLO_LANGUAGENO, m_caption));
    QLocale::setDefault(localeOf(GLO_LANGUAGENO));
    const QString folder = GLO_PROGRAMDIR.str().trimmed();
    vsk::setHelpFile(folder + QLatin1Char('/') + languageHelpFile());
    vsk::ds_SetLanguage(languageMessageFile());
    if ((GLO_LANGUAGENO & 0xff) != m_savedLanguage) {
        SETCONTROLFILES();
        m_savedLanguage = GLO_LANGUAGENO & 0xff;
    }
    refreshStatusBar();
}

bool AppFrame::event(QEvent *event)
{
    // The title follows a data-set activation at the frame's next event.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::UpdateRequest) {
        const QString title = titleText(GLO_LANGUAGENO, m_caption);
        if (windowTitle() != title)
            setWindowTitle(title);
    }
    return QMainWindow::event(event);
}

void AppFrame::setCaption(const QString &caption)
{
    m_caption = caption;
    setWindowTitle(titleText(GLO_LANGUAGENO, m_caption));
}

void AppFrame::refreshStatusBar()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_dateZone->setText(statusDateText(now.date(), GLO_LANGUAGENO));
    m_timeZone->setText(statusTimeText(now.time(), GLO_LANGUAGENO));
}

void AppFrame::startProcedure(const QString &name)
{
    auto it = frameProcedures().find(name);
    if (it == frameProcedures().end())
        return;
    // The windows work on the active data set's tables: without one they would open (and create)
    // tables in the program folder.
    if (needsDataSet(name) && !dataSetActive()) {
        vsk::message(frameText("NoDataSet", "No data set is active. Select a data set first."),
                     QString(), vsk::Icon::Exclamation);
        return;
    }
    auto ctx = std::make_unique<ThreadContext>();
    QWidget *window = it->second(*ctx);
    if (!window)
        return;
    const QPoint kept = window->pos();
    const bool restored = window->property(vsk::kRestoredPlace).toBool();
    // Taking the window in forgets which of its widgets has the focus.
    QWidget *focus = window->focusWidget();
    auto *sub = new ProcedureSubWindow(std::move(ctx), m_mdi->viewport());
    sub->setWidget(window);
    m_mdi->addSubWindow(sub);
    if (focus)
        focus->setFocus();
    sub->setProperty(kProcedure, name);
    // The child opens at least as large as its window asked to be.
    if (window->testAttribute(Qt::WA_Resized))
        sub->resize(sub->sizeHint().expandedTo(window->size() + (sub->size() - sub->contentsRect().size())));
    window->show();
    placeChild(sub, restored, kept);
    if (name == QLatin1String("DataSets"))
        dataSetLeft();
}

void AppFrame::placeChild(QMdiSubWindow *sub, bool restored, const QPoint &kept)
{
    const QRect area = m_mdi->viewport()->rect();
    const auto whole = [&](const QPoint &at) { return area.contains(QRect(at, sub->size())); };
    // Where the user left it, moved in just as far as it takes to be whole.
    if (restored) {
        vsk::keepInArea(sub, kept);
        return;
    }
    if (whole(sub->pos()))
        return;
    // The area placed it (partly) outside: the first step of a cascade where it is whole and
    // does not cover another child's corner, else the top left.
    const int step = std::max(8, sub->height() - sub->contentsRect().height());
    for (QPoint at(0, 0); whole(at); at += QPoint(step, step)) {
        bool taken = false;
        for (QMdiSubWindow *other : m_mdi->subWindowList())
            taken = taken || (other != sub && other->pos() == at);
        if (!taken) {
            sub->move(at);
            return;
        }
    }
    vsk::keepInArea(sub, QPoint(0, 0));
}

QSize AppFrame::sizeForChild(const QSize &content) const
{
    // The child window's frame: its borders and title bar.
    QStyleOptionTitleBar option;
    option.titleBarFlags = Qt::SubWindow;
    const int border = m_mdi->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, m_mdi);
    const int title = m_mdi->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, m_mdi);
    const QSize child = content + QSize(2 * border, title + 2 * border);
    // The frame's own bars around its area; a little room for the layout's spacing.
    int bars = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    for (const QToolBar *bar : findChildren<QToolBar *>())
        bars += bar->sizeHint().height();
    const int areaFrame = 2 * m_mdi->frameWidth();
    return child + QSize(areaFrame + 8, areaFrame + bars + 8);
}

bool AppFrame::dataSetActive()
{
    const QString folder = GLO_DATADIR.str().trimmed();
    if (folder.isEmpty())
        return false;
    const QString active = QFileInfo(folder).canonicalFilePath();
    return !active.isEmpty() && active == QFileInfo(QDir::currentPath()).canonicalFilePath();
}

void AppFrame::dataSetLeft()
{
    followDataSet(false);
}

void AppFrame::dataSetActivated()
{
    followDataSet(true);
}

void AppFrame::followDataSet(bool activated)
{
    if (m_closing)
        return;
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        const QString procedure = sub->property(kProcedure).toString();
        if (procedure.isEmpty() || !needsDataSet(procedure))
            continue;
        QWidget *window = sub->widget();
        // A window that follows a data set saves what was typed into the set it shows and
        // takes its tables from the new one; while no set is active it keeps the tables it has.
        if (window && window->metaObject()->indexOfMethod("followDataSet()") >= 0) {
            if (!activated)
                continue;
            bool followed = false;
            QMetaObject::invokeMethod(window, "followDataSet", Qt::DirectConnection, Q_RETURN_ARG(bool, followed));
            if (followed)
                continue;
        }
        sub->close();
    }
}

bool AppFrame::runCompanion(const QString &program)
{
    // Companion programs come from the program's own folder, never from the current folder.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(program);
    QProcess process;
    QEventLoop wait;
    connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            wait.quit();
    });
    process.setProgram(path);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    setEnabled(false);
    process.start();
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    setEnabled(true);
    if (process.error() == QProcess::FailedToStart) {
        vsk::message(QStringLiteral("%1 could not be started.|%2").arg(program, path), QStringLiteral("Backup / Restore"),
                     vsk::Icon::Exclamation);
        return false;
    }
    return true;
}

void AppFrame::openRightsEditor()
{
    vsk::ds_SetAccess(m_login, QStringLiteral("Main"), QString::fromLatin1(vsk::rights::kAccessRight));
}

void AppFrame::showHelp(int page, const QString &topic)
{
    if (!m_help)
        m_help = new vsk::HelpWindow(this);
    m_help->show(vsk::HelpWindow::Page(page), vsk::helpFile(), helpTexts(), topic);
}

void AppFrame::clipboard(const char *operation)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        focus = spin->findChild<QLineEdit *>();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        QMetaObject::invokeMethod(focus, operation);
}

bool AppFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The platform's own close key of a child window is Ctrl+W under X11; the users know Ctrl+F4.
    // Taken before any shortcut, so that the child window's own key does not compete with it.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F4 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            auto *widget = qobject_cast<QWidget *>(watched);
            QMdiSubWindow *sub = childWindowOf(widget, m_mdi);
            // The keys rest in the frame itself (its menu bar, or nowhere after a menu): the
            // active child window is meant.
            if (!sub && widget && widget->window() == this)
                sub = m_mdi->activeSubWindow();
            if (sub) {
                event->accept();
                if (event->type() == QEvent::KeyPress)
                    sub->close();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void AppFrame::arrangeIcons()
{
    int x = 0;
    const int bottom = m_mdi->viewport()->height();
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
}

void AppFrame::closeEvent(QCloseEvent *event)
{
    // The data-set browse activates a set as it closes: the windows closing with it need not
    // follow.
    m_closing = true;
    // The first window that stays (something typed kept) stops the exit: it is not asked again
    // through another window of its chain.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        children << sub;
    for (const QPointer<QMdiSubWindow> &sub : children)
        if (sub && !sub->close())
            break;
    if (!m_mdi->subWindowList().isEmpty()) {
        m_closing = false;
        event->ignore();
        return;
    }
    m_settings.UPDATE(QStringLiteral("Main"), this);
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}

void runMainFrame(VeskProgram &program)
{
    ThreadContext *ctx = kdl01LoadingContext();
    const QString previous = program.errors.SETPROCEDURENAME(QStringLiteral("Main"));
    const qint32 login = vsk::ds_LoginText(0, AppNameDesc.str().trimmed() + QStringLiteral(" | Main"));
    if (login == 0) {
        program.errors.SETPROCEDURENAME(previous);
        return;
    }
    AppNumQueue.push_back(login);
    auto logout = [&] {
        vsk::ds_Logout(login);
        std::erase(AppNumQueue, login);
        program.errors.SETPROCEDURENAME(previous);
    };

    GLO_PROGRAMDIR = QDir::currentPath();
    const QString programCopy = settings::programCopyFile(GLO_PROGRAMDIR);
    const QString caption = settings::dataSetName(programCopy);
    settings::writeProg(programCopy);
    SETCONTROLFILES();

    const QString rights = vsk::ds_UserAllowed(login, QStringLiteral("Main"));
    if (!rights.startsWith(QLatin1Char('1'))) {
        vsk::ds_ShowMessage(QString::fromLatin1(vsk::rights::kAccessRestricted));
        if (ctx)
            ctx->GLOBALRESPONSE = vsk::RequestCancelled;
        logout();
        return;
    }
    if (ctx)
        ctx->GLOBALREQUEST = ctx->GLOBALRESPONSE = 0;

    AppFrame frame(program, login, caption);
    QEventLoop loop;
    QObject::connect(&frame, &AppFrame::closed, &loop, &QEventLoop::quit);
    frame.show();
    // The register is brought to its current layout before the first browse opens it.
    upgradeDataSetRegister(GLO_SYS90.str());
    // The data-set browse starts as soon as the event loop runs.
    if (QAction *select = frame.command(QStringLiteral("DataSets")); select && select->isEnabled())
        QTimer::singleShot(0, select, &QAction::trigger);
    loop.exec();
    logout();
}

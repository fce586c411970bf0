#include "backup/mainframe.h"

#include "backup/backupplan.h"
#include "backup/makebackups.h"
#include "backup/restorebackups.h"
#include "backup/unfinishedswaps.h"
#include "ini/iniclass.h"
#include "report/printsetup.h"
#include "storage/folderswap.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace veskback {

MainFrame::MainFrame(const BackupProcess &process, QWidget *parent)
    : QMainWindow(parent)
    , m_process(process)
{
    // What a backup or restore of a process that died left in the data folder goes now: a swap
    // or a rotation of the generations cut short is undone, and the work folders of finished or
    // undone ones are removed.
    // One left under another computer name is undone only when the user says that computer is
    // not running it.
    offerToUndoForeignSwaps(m_process.settings.currentDir, QStringLiteral("Backup / Restore"));
    recoverBackupFolder(m_process.settings.currentDir, m_process.settings.stem);
    if (m_process.settings.dataDir != m_process.settings.currentDir) {
        offerToUndoForeignSwaps(m_process.settings.dataDir, QStringLiteral("Backup / Restore"));
        recoverBackupFolder(m_process.settings.dataDir, m_process.settings.stem);
    }
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Tolmarin Backup / Restore"));
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    statusBar();

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction *backup = file->addAction(QStringLiteral("&Backup /Rugsteun"), this, [this] { startBackup(); });
    backup->setObjectName(QStringLiteral("?FileBackup"));
    QAction *restore = file->addAction(QStringLiteral("&Restore /Herstel"), this, [this] { startRestore(); });
    restore->setObjectName(QStringLiteral("?FileRestore"));
    file->addSeparator();
    QAction *setup = file->addAction(QStringLiteral("&Print Setup..."), this, &MainFrame::printSetup);
    setup->setObjectName(QStringLiteral("?PrintSetup"));
    setup->setStatusTip(QStringLiteral("Setup Printer"));
    QAction *exit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("?Exit"));
    exit->setStatusTip(QStringLiteral("Exit this application"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setStatusTip(QStringLiteral("Windows Help"));
    const struct {
        const char *text;
        const char *name;
        vsk::HelpWindow::Page page;
    } helpItems[] = {{"&Contents", "?HelpContents", vsk::HelpWindow::Page::Contents},
                     {"&Search for Help On...", "?HelpSearch", vsk::HelpWindow::Page::Search},
                     {"&How to Use Help", "?HelpOnHelp", vsk::HelpWindow::Page::HowToUse}};
    for (const auto &item : helpItems) {
        const vsk::HelpWindow::Page page = item.page;
        help->addAction(QString::fromLatin1(item.text), this, [this, page] { showHelp(page); })
            ->setObjectName(QString::fromLatin1(item.name));
    }

    QToolBar *tools = addToolBar(QStringLiteral("Toolbar"));
    tools->setObjectName(QStringLiteral("?Toolbar"));
    const auto addTool = [&](const char *text, const char *name, const std::function<void()> &start) {
        QAction *a = tools->addAction(QString::fromLatin1(text), this, start);
        a->setObjectName(QString::fromLatin1(name));
        // A tool button shows the action's icon text; given with its "&", the key is underlined
        // and Alt+B or Alt+R presses the button.
        a->setIconText(a->text());
        if (auto *button = qobject_cast<QToolButton *>(tools->widgetForAction(a)))
            m_tools << button;
    };
    addTool("&Backup", "?BackupTool", [this] { startBackup(); });
    addTool("&Restore", "?RestoreTool", [this] { startRestore(); });
    // The window in front has the say over its own keys: its Backup (Alt+B) or Restore (Alt+R)
    // button is pressed, not the tool button that would open another such window.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MainFrame::yieldToolKeys);
}

void MainFrame::yieldToolKeys(QMdiSubWindow *active)
{
    for (QToolButton *tool : std::as_const(m_tools)) {
        const QKeySequence key = QKeySequence::mnemonic(tool->text());
        bool taken = false;
        if (active && active->widget())
            for (const QAbstractButton *b : active->widget()->findChildren<QAbstractButton *>())
                taken = taken || (b->isVisibleTo(active->widget()) && QKeySequence::mnemonic(b->text()) == key);
        tool->setShortcut(taken ? QKeySequence() : key);
    }
}

MainFrame::~MainFrame() = default;

void MainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_placed && m_process.ini)
        m_process.ini->FETCH(QStringLiteral("Main"), this);
    m_placed = true;
}

void MainFrame::closeEvent(QCloseEvent *event)
{
    // The children keep their places first.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    if (m_process.ini && m_placed)
        m_process.ini->UPDATE(QStringLiteral("Main"), this);
    QMainWindow::closeEvent(event);
}

void MainFrame::addChild(QWidget *window)
{
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
}

MakeBackups *MainFrame::startBackup()
{
    auto *window = new MakeBackups(m_process);
    addChild(window);
    return window;
}

RestoreBackups *MainFrame::startRestore()
{
    auto *window = new RestoreBackups(m_process);
    addChild(window);
    return window;
}

vsk::HelpWindow *MainFrame::showHelp(vsk::HelpWindow::Page page)
{
    if (!m_help) {
        m_help = new vsk::HelpWindow(this);
        if (m_process.ini) {
            m_process.ini->FETCH(QStringLiteral("Help"), m_help);
            connect(m_help, &QDialog::finished, this, [this] { m_process.ini->UPDATE(QStringLiteral("Help"), m_help); });
        }
    }
    m_help->show(page, backupHelpFile(m_process.settings.programDir), backupHelpTexts());
    return m_help;
}

void MainFrame::printSetup()
{
    vsk::printSetup(this);
}

} // namespace veskback

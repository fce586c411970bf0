/*
 * Builds the help dialog: a row with a Contents button, a search field and a Find button sits
 * above a text browser, and Ctrl+F4 rejects the dialog. showPage fills the browser either with a
 * fixed page on using help or with the help file read as UTF-8 HTML, scrolled to its "contents"
 * anchor, and then shows, raises and activates the window. Enter in the field and the Find button
 * both run findNext, which searches forward from the cursor and wraps once to the start.
 */
#include "backup/backuphelp.h"

#include "backup/backupsettings.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace veskback {

// localPath turns backslashes into slashes, so a program folder "C:\Vesk" gives
// "C:/Vesk/Veske.Hlp".
QString backupHelpFile(const QString &programDir)
{
    return QDir(localPath(programDir)).filePath(QStringLiteral("Veske.Hlp"));
}

BackupHelp::BackupHelp(const QString &helpFile, QWidget *parent)
    : QDialog(parent)
    , m_helpFile(helpFile)
{
    setObjectName(QStringLiteral("Help"));
    setWindowTitle(QStringLiteral("Help"));
    resize(600, 480);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_contents = new QPushButton(QStringLiteral("&Contents"), this);
    m_contents->setObjectName(QStringLiteral("?ContentsButton"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("?SearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search for"));
    m_find = new QPushButton(QStringLiteral("&Find"), this);
    m_find->setObjectName(QStringLiteral("?FindButton"));
    row->addWidget(m_contents);
    row->addWidget(m_search, 1);
    row->addWidget(m_find);
    layout->addLayout(row);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("?HelpText"));
    // Links inside the help file only: nothing outside is opened from here.
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
    // Closed as the program's other windows are: Esc, the close box, Ctrl+F4.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);
    connect(m_contents, &QPushButton::clicked, this, [this] { showPage(Page::Contents); });
    connect(m_search, &QLineEdit::returnPressed, this, &BackupHelp::findNext);
    connect(m_find, &QPushButton::clicked, this, &BackupHelp::findNext);
}

void BackupHelp::showPage(Page page)
{
    if (page == Page::HowToUse) {
        m_browser->setHtml(QStringLiteral(
            "<h1>How to use Help</h1><p>Click a subject in the contents to read it. Type a word in the search "
            "field and press Enter or Find to find it in the help; press Enter again for the next place. "
            "Contents brings you back to the list of subjects.</p>"));
    } else {
        // Contents and Search both reread the file on every call, so the page always shows the
        // file as it is on disk now; an unreadable file shows its native path, HTML-escaped,
        // instead.
        QFile file(m_helpFile);
        if (file.open(QIODevice::ReadOnly))
            m_browser->setHtml(QString::fromUtf8(file.readAll()));
        else
            m_browser->setHtml(QStringLiteral("<p>The help file %1 cannot be read.</p>")
                                   .arg(QDir::toNativeSeparators(m_helpFile).toHtmlEscaped()));
        m_browser->scrollToAnchor(QStringLiteral("contents"));
    }
    show();
    raise();
    activateWindow();
    // Focus is set after activateWindow, so it lands in the window that is now active.
    if (page == Page::Search)
        m_search->setFocus();
}

void BackupHelp::findNext()
{
    // Surrounding spaces are ignored, and a blank field does nothing.
    const QString text = m_search->text().trimmed();
    if (text.isEmpty())
        return;
    // With no match after the cursor, the search starts again from the top, so repeated Enter
    // cycles through every place; a second miss is ignored.
    if (!m_browser->find(text)) {
        m_browser->moveCursor(QTextCursor::Start);
        m_browser->find(text);
    }
}

} // namespace veskback

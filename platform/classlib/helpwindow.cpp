#include "classlib/helpwindow.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vsk {

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    m_contents = new QPushButton(this);
    m_contents->setObjectName(QStringLiteral("?ContentsButton"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("?SearchField"));
    m_find = new QPushButton(this);
    m_find->setObjectName(QStringLiteral("?FindButton"));
    // Enter in the search field finds (the field passes it on to the window's default button).
    m_find->setDefault(true);
    m_contents->setAutoDefault(false);
    row->addWidget(m_contents);
    row->addWidget(m_search, 1);
    row->addWidget(m_find);
    layout->addLayout(row);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("?HelpText"));
    // Links inside the help file only: nothing outside is opened from here.
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
    // Closed as the programs' other windows are: Esc, the close box, Ctrl+F4.
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);
    connect(m_contents, &QPushButton::clicked, this, [this] { showFile(QString()); });
    connect(m_find, &QPushButton::clicked, this, &HelpWindow::findNext);
}

void HelpWindow::show(Page page, const QString &helpFile, const HelpTexts &texts, const QString &topic)
{
    // The window follows the language of the moment it is shown in.
    setWindowTitle(texts.title);
    m_contents->setText(texts.contents);
    m_find->setText(texts.find);
    m_search->setPlaceholderText(texts.searchFor);
    m_helpFile = helpFile;
    if (page == Page::HowToUse)
        m_browser->setHtml(texts.howToUse);
    else
        showFile(topic);
    QDialog::show();
    raise();
    activateWindow();
    if (page == Page::Search)
        m_search->setFocus();
}

void HelpWindow::showFile(const QString &topic)
{
    QFile file(m_helpFile);
    if (file.open(QIODevice::ReadOnly))
        m_browser->setHtml(QString::fromUtf8(file.readAll()));
    else
        m_browser->setHtml(QStringLiteral("<p>%1</p>").arg(QDir::toNativeSeparators(m_helpFile).toHtmlEscaped()));
    m_browser->scrollToAnchor(topic.isEmpty() ? QStringLiteral("contents") : topic);
}

void HelpWindow::findNext()
{
    const QString text = m_search->text().trimmed();
    if (text.isEmpty())
        return;
    if (!m_browser->find(text)) {
        m_browser->moveCursor(QTextCursor::Start);
        m_browser->find(text);
    }
}

} // namespace vsk

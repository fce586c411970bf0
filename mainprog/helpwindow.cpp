#include "mainprog/helpwindow.h"

#include "datalib/globals.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString howToUse()
{
    if (GLO_LANGUAGENO == 2)
        return QStringLiteral("<h1>Hoe om Hulp te gebruik</h1><p>Klik op 'n onderwerp in die inhoud om dit te lees. "
                              "Tik 'n woord in die soekveld en druk Enter om dit in die hulp te vind; druk weer "
                              "Enter vir die volgende plek.</p>");
    return QStringLiteral("<h1>How to use Help</h1><p>Click a subject in the contents to read it. Type a word "
                          "in the search field and press Enter to find it in the help; press Enter again for the "
                          "next place.</p>");
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Help"));
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("?SearchField"));
    m_find = new QPushButton(QStringLiteral("&Find"), this);
    QPushButton *find = m_find;
    searchRow->addWidget(m_search);
    searchRow->addWidget(find);
    layout->addLayout(searchRow);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("?HelpText"));
    // Links inside the help file only: nothing outside is opened from here.
    m_browser->setOpenExternalLinks(false);
    layout->addWidget(m_browser);
    connect(m_search, &QLineEdit::returnPressed, this, &HelpWindow::findNext);
    connect(find, &QPushButton::clicked, this, &HelpWindow::findNext);
}

void HelpWindow::show(Page page, const QString &helpFile, const QString &topic)
{
    // The window follows the language of the moment it is shown in.
    const bool afrikaans = GLO_LANGUAGENO == 2;
    setWindowTitle(afrikaans ? QStringLiteral("Hulp") : QStringLiteral("Help"));
    m_find->setText(afrikaans ? QStringLiteral("&Soek") : QStringLiteral("&Find"));
    if (page == Page::HowToUse) {
        m_browser->setHtml(howToUse());
    } else {
        QFile file(helpFile);
        if (file.open(QIODevice::ReadOnly))
            m_browser->setHtml(QString::fromUtf8(file.readAll()));
        else
            m_browser->setHtml(QStringLiteral("<p>%1</p>").arg(helpFile.toHtmlEscaped()));
        m_browser->scrollToAnchor(topic.isEmpty() ? QStringLiteral("contents") : topic);
    }
    QDialog::show();
    raise();
    if (page == Page::Search)
        m_search->setFocus();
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

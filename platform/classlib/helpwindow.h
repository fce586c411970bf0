#pragma once
// A program's help window: its help file (HTML) at the contents or at a topic, a search through
// it, and how to use help; a Contents button leads back to the contents from every page. Esc,
// the close box and Ctrl+F4 close it. Each program gives the texts of its language.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace vsk {

struct HelpTexts {
    QString title;
    QString contents; // the button back to the contents
    QString find;
    QString searchFor; // shown in the empty search field
    QString howToUse;  // the page "How to use Help" (HTML)
};

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    enum class Page { Contents, Search, HowToUse };
    explicit HelpWindow(QWidget *parent = nullptr);
    // `topic`: an anchor of the help file to show instead of its contents.
    void show(Page page, const QString &helpFile, const HelpTexts &texts, const QString &topic = QString());

    QTextBrowser *browser() const { return m_browser; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *contentsButton() const { return m_contents; }
    QPushButton *findButton() const { return m_find; }

private:
    void showFile(const QString &topic);
    void findNext();

    QString m_helpFile;
    QTextBrowser *m_browser;
    QLineEdit *m_search;
    QPushButton *m_find;
    QPushButton *m_contents;
};

} // namespace vsk

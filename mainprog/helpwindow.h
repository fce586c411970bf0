#pragma once
// The help window: the current help file (HTML) with its contents and a search.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTextBrowser;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    enum class Page { Contents, Search, HowToUse };
    explicit HelpWindow(QWidget *parent = nullptr);
    // `topic`: an anchor of the help file to show instead of its contents.
    void show(Page page, const QString &helpFile, const QString &topic = QString());
    QTextBrowser *browser() const { return m_browser; }
    QLineEdit *searchField() const { return m_search; }

private:
    void findNext();
    QTextBrowser *m_browser;
    QLineEdit *m_search;
    QPushButton *m_find;
};

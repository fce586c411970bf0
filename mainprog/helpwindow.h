#pragma once
// The help window: the current help file (HTML) with its contents and a search.

#include <QDialog>

class QLineEdit;
class QTextBrowser;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    enum class Page { Contents, Search, HowToUse };
    explicit HelpWindow(QWidget *parent = nullptr);
    void show(Page page, const QString &helpFile);
    QTextBrowser *browser() const { return m_browser; }
    QLineEdit *searchField() const { return m_search; }

private:
    void findNext();
    QTextBrowser *m_browser;
    QLineEdit *m_search;
};

#pragma once
// VeskBack's help window: the program's help file (HTML) at its contents, a search through it,
// and how to use help; a Contents button leads back to the contents from every page.

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace veskback {

class BackupHelp : public QDialog {
    Q_OBJECT
public:
    enum class Page { Contents, Search, HowToUse };
    // `helpFile`: the help file of the program folder.
    explicit BackupHelp(const QString &helpFile, QWidget *parent = nullptr);
    void showPage(Page page);

    QTextBrowser *browser() const { return m_browser; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *contentsButton() const { return m_contents; }

private:
    void findNext();

    QString m_helpFile;
    QTextBrowser *m_browser = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_contents = nullptr;
};

// The help file VeskBack shows: the English one of the program folder.
QString backupHelpFile(const QString &programDir);

} // namespace veskback

#pragma once
// The application frame "Main": the multiple-document main window with its menu, toolbar,
// status bar and language menu, from which every function of the system starts.

#include "controls/controls.h"
#include "ini/iniclass.h"
#include "storage/queue.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTime>
#include <vector>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class VeskProgram;
namespace vsk {
class HelpWindow;
}

class AppFrame : public QMainWindow {
    Q_OBJECT
public:
    AppFrame(VeskProgram &program, qint32 login, const QString &caption);
    ~AppFrame() override;

    // The status bar's date zone ("Monday, December 14, 2026") and time zone ("6:05 PM"; in
    // Afrikaans the 24-hour "18:05").
    static QString statusDateText(const QDate &date, int language);
    static QString statusTimeText(const QTime &time, int language);
    // "Vesk Rainfall Records 2.0a [caption]" in the language.
    static QString titleText(int language, const QString &caption);

    QMdiArea *mdiArea() const { return m_mdi; }
    QMenu *languageMenu() const { return m_languageMenu; }
    vsk::ControlList &controls() { return m_controls; }
    QAction *command(const QString &name) const;
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // Starts a registered procedure in a context of its own, its window a child of the frame.
    // Every command but the data-set browse and the import is refused while no data set is
    // active (none chosen yet, or the browse has made the program folder current).
    void startProcedure(const QString &name);
    // A data set is active: chosen, and its folder the current folder.
    static bool dataSetActive();
    // The data-set browse made the program folder current: windows that would open tables there
    // close. A set was activated: windows that can follow it take their tables from its folder,
    // the others close.
    void dataSetLeft();
    void dataSetActivated();
    // The frame's size that shows a child window of `content` whole in its area.
    QSize sizeForChild(const QSize &content) const;
    // Runs a companion program from the program's own folder and waits without freezing the
    // drawing; a program that cannot start is reported. False when it did not run.
    bool runCompanion(const QString &program);
    // The language menu's items in order, and the choice of one (as a click on it).
    QList<QAction *> languageItems() const { return m_languageItems; }
    void chooseLanguage(QAction *item);
    void refreshStatusBar();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    // Ctrl+F4 closes the active child window, whatever key the platform gives that.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildLanguageMenu();
    void followTips();
    void followLanguage();
    void openRightsEditor();
    void showHelp(int page, const QString &topic = QString());
    void clipboard(const char *operation);
    void arrangeIcons();
    void placeChild(QMdiSubWindow *sub, bool restored, const QPoint &kept);
    void followDataSet(bool activated);
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text, const QString &tip,
                        const QString &useName);

    VeskProgram &m_program;
    qint32 m_login;
    QString m_caption;
    int m_savedLanguage;
    vsk::ControlList m_controls;
    QHash<QString, QAction *> m_commands; // by procedure or command name
    QMdiArea *m_mdi = nullptr;
    QMenu *m_languageMenu = nullptr;
    QList<QAction *> m_languageItems;
    std::vector<int> m_languageNumbers;
    QLabel *m_dateZone = nullptr;
    QLabel *m_timeZone = nullptr;
    QTimer *m_clock = nullptr;
    QPointer<vsk::HelpWindow> m_help;
    bool m_following = false;
    bool m_closing = false;
    vsk::INICLASS m_settings; // the program folder's VESK.INI
};

// The frame procedure "Main": login, the right to "Main", the program folder and shared
// settings, then the frame until it closes. Returns at once when the login or the right fails.
void runMainFrame(VeskProgram &program);

/*
 * Turns a named section of a style settings file into one Qt style sheet and keeps it applied to
 * each window taken in, forgetting windows that have since been destroyed. LOAD builds the sheet
 * and REFRESH pushes it to the windows; SETWINDOW styles a new window with whatever sheet is
 * current.
 */
#include "classlib/makeover.h"

#include "ini/inifile.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace vsk {

namespace {

// Style keys and the style-sheet rule each colours.
struct StyleKey {
    const char *key;
    const char *rule;
};
// A key missing from the section, or holding a value the pattern refuses, leaves its rule out of
// the sheet; a TabColor value of navy adds "QTabBar::tab { background-color: navy; }".
constexpr StyleKey kKeys[] = {
    {"WindowColor", "QMainWindow, QDialog, QMdiSubWindow > QWidget { background-color: %1; }"},
    {"TextColor", "QLabel, QCheckBox, QRadioButton, QGroupBox { color: %1; }"},
    {"EntryColor", "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit { background-color: %1; }"},
    {"ListColor", "QTableView, QListView, QTreeView { background-color: %1; }"},
    {"ListAlternateColor", "QTableView, QListView, QTreeView { alternate-background-color: %1; }"},
    {"SelectionColor", "QTableView, QListView, QTreeView { selection-background-color: %1; }"},
    {"HeaderColor", "QHeaderView::section { background-color: %1; }"},
    {"TabColor", "QTabBar::tab { background-color: %1; }"},
    {"SelectedTabColor", "QTabBar::tab:selected { background-color: %1; }"},
    {"ButtonColor", "QPushButton { background-color: %1; }"},
};

} // namespace

int MAKEOVER::GETCOLORDEPTH() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}

bool MAKEOVER::LOAD(const QString &name)
{
    m_name = name;
    // The sheet is emptied before the checks, so a failed load leaves it empty; no window is
    // restyled here, only by a later SETWINDOW or REFRESH.
    m_sheet.clear();
    if (ININAME.isEmpty() || !profileSections(ININAME).contains(name, Qt::CaseInsensitive))
        return false;
    QStringList rules;
    for (const StyleKey &k : kKeys) {
        const QString value = profileString(ININAME, name, QString::fromLatin1(k.key)).trimmed();
        // Only plain colour names and #rrggbb values reach the style sheet.
        static const QRegularExpression colour(QStringLiteral("^(#[0-9A-Fa-f]{3,8}|[A-Za-z]{3,20})$"));
        if (!value.isEmpty() && colour.match(value).hasMatch())
            rules << QString::fromLatin1(k.rule).arg(value);
    }
    m_sheet = rules.join(QLatin1Char('\n'));
    REFRESH();
    return true;
}

void MAKEOVER::SETWINDOW(QWidget *window)
{
    if (!window)
        return;
    m_windows.emplace_back(window);
    window->setStyleSheet(m_sheet);
}

void MAKEOVER::REFRESH()
{
    std::erase_if(m_windows, [](const QPointer<QWidget> &w) { return w.isNull(); });
    // Windows whose sheet already matches are not set again, which spares restyling them.
    for (const QPointer<QWidget> &w : m_windows)
        if (w->styleSheet() != m_sheet)
            w->setStyleSheet(m_sheet);
}

} // namespace vsk

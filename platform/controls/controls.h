#pragma once
// The controls of a window or report as the translator sees them. A window lists its controls
// once, in its constructor, in the order its design gives them; each gets the next number (0 is
// the window or report itself), its use name ("?OKBUTTON", which also becomes the widget's
// object name), its control type and access to its translatable texts: text, help identifier,
// tooltip and, for list-like controls, the column headers.
//
//   m_controls.setWindow(this);                       // control 0: the title
//   m_controls.add(m_list, QStringLiteral("?LIST"));  // 1, a list: its column headers
//   m_controls.add(m_ok, QStringLiteral("?OKBUTTON")); // 2, a button: its text and tooltip
//
// Types follow from the widget's class unless given; anything a widget does not say by itself
// (a list whose headers are data, a custom widget's text) is set on the returned Control.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace vsk {

// Control types, the numbers the language file stores (its control-type table lists them).
enum ControlType : int {
    CT_WINDOW = 1,
    CT_STRING = 2, // a fixed text; also the type of a single translated text
    CT_IMAGE = 3,
    CT_REGION = 4,
    CT_LINE = 5,
    CT_BOX = 6,
    CT_ELLIPSE = 7,
    CT_ENTRY = 8,
    CT_BUTTON = 9,
    CT_PROMPT = 10,
    CT_OPTION = 11,
    CT_CHECK = 12,
    CT_GROUP = 13,
    CT_LIST = 14,
    CT_COMBO = 15,
    CT_SPIN = 16,
    CT_TEXT = 17,
    CT_CUSTOM = 18,
    CT_MENU = 19,
    CT_ITEM = 20, // a menu item
    CT_RADIO = 21,
    CT_MENUBAR = 22,
    CT_TOOLBAR = 23,
    CT_SHEET = 24,
    CT_TAB = 25,
    CT_PANEL = 26,
    CT_PROGRESS = 27,
    CT_SLIDER = 28,
    CT_DROPLIST = 33,
    CT_DROPCOMBO = 34,
    CT_REPORT = 40,
};

// Lists, combos, drop lists and drop combos: their column headers are translated.
bool isListLike(int type);
// The type of a name (any case); 0 when unknown.
int controlTypeByName(const QString &name);
// The type a widget is listed as when none is given.
int controlTypeOf(const QObject *object);

// A control's help identifier (the topic the help window shows for it), kept on the object.
QString helpId(const QObject *object);
void setHelpId(QObject *object, const QString &id);

struct Control {
    QString useName;
    int type = CT_CUSTOM;
    QPointer<QObject> object; // the widget or action, when there is one

    // Empty functions: the control has no such text.
    std::function<QString()> text;
    std::function<void(const QString &)> setText;
    std::function<QString()> help;
    std::function<void(const QString &)> setHelp;
    std::function<QString()> tip;
    std::function<void(const QString &)> setTip;
    std::function<QStringList()> headers;
    std::function<void(const QStringList &)> setHeaders;

    QString textValue() const { return text ? text() : QString(); }
    QString helpValue() const { return help ? help() : QString(); }
    QString tipValue() const { return tip ? tip() : QString(); }
    QStringList headerValues() const { return headers ? headers() : QStringList(); }
    void applyText(const QString &t) const { if (setText) setText(t); }
    void applyHelp(const QString &h) const { if (setHelp) setHelp(h); }
    void applyTip(const QString &t) const { if (setTip) setTip(t); }
    void applyHeaders(const QStringList &h) const { if (setHeaders) setHeaders(h); }
};

class ControlList {
public:
    // Windows number their controls 1, 2, ...; reports -1, -2, ... (both start at 0).
    enum class Numbering { Up, Down };
    explicit ControlList(Numbering numbering = Numbering::Up);
    ControlList(const ControlList &) = delete;
    ControlList &operator=(const ControlList &) = delete;
    ControlList(ControlList &&) = default;
    ControlList &operator=(ControlList &&) = default;

    // Control 0: the window (its title, help and tooltip).
    Control &setWindow(QWidget *window, int type = CT_WINDOW, const QString &useName = QString());
    Control &setSelf(Control control);

    // Each appends the next control and returns it; its number is lastNumber() afterwards.
    Control &add(QWidget *widget, const QString &useName, int type = 0);
    Control &add(QAction *action, const QString &useName, int type = CT_ITEM);
    Control &add(QMenu *menu, const QString &useName);
    Control &addTab(QTabWidget *sheet, int index, const QString &useName);
    Control &add(Control control);

    int count() const { return int(m_controls.size()); } // with control 0
    int step() const { return m_numbering == Numbering::Up ? 1 : -1; }
    // The last control's number: count - 1 going up, 1 - count going down.
    int lastNumber() const { return (count() - 1) * step(); }
    bool contains(int number) const;
    // By number (0, 1, ... or 0, -1, ...).
    Control &control(int number);
    const Control &control(int number) const;
    // The number of the control with this use name (any case); -1 going up, 1 going down, when
    // there is none.
    int number(const QString &useName) const;
    Control *find(const QString &useName);

private:
    Numbering m_numbering;
    std::deque<Control> m_controls; // stable addresses: callers keep the references add returns
};

} // namespace vsk

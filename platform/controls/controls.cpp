/*
 * Builds the translator's list of a window's or report's controls. Each add overload and addTab
 * records a Control with its use name and type, then fills its text, help, tooltip and header
 * accessors with lambdas bound to the widget, action, menu or tab page. Those lambdas hold
 * QPointer guards, so once the object is deleted they read empty strings and ignore writes.
 * Control 0 exists from construction and is replaced by setWindow or setSelf. Numbers map to deque
 * indices through step(), so report numbers run negative.
 */
#include "controls/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

namespace vsk {

namespace {

// Dynamic property that holds the help identifier, so the identifier travels with the object
// itself.
constexpr const char *kHelpProperty = "vskHelpId";

struct TypeName {
    int type;
    const char *name;
};
// Searched in order by controlTypeByName; each type appears once, so at most one entry can match a
// name.
constexpr TypeName kTypeNames[] = {
    {CT_WINDOW, "Window"},     {CT_STRING, "String"},      {CT_IMAGE, "Image"},      {CT_REGION, "Region"},
    {CT_LINE, "Line"},         {CT_BOX, "Box"},            {CT_ELLIPSE, "Ellipse"},  {CT_ENTRY, "Entry"},
    {CT_BUTTON, "Button"},     {CT_PROMPT, "Prompt"},      {CT_OPTION, "Option"},    {CT_CHECK, "Check"},
    {CT_GROUP, "Group"},       {CT_LIST, "List"},          {CT_COMBO, "Combo"},      {CT_SPIN, "Spin"},
    {CT_TEXT, "Text"},         {CT_CUSTOM, "Custom"},      {CT_MENU, "Menu"},        {CT_ITEM, "Item"},
    {CT_RADIO, "Radio"},       {CT_MENUBAR, "Menubar"},    {CT_TOOLBAR, "Toolbar"},  {CT_SHEET, "Sheet"},
    {CT_TAB, "Tab"},           {CT_PANEL, "Panel"},        {CT_PROGRESS, "Progress"}, {CT_SLIDER, "Slider"},
    {CT_DROPLIST, "DropList"}, {CT_DROPCOMBO, "DropCombo"}, {CT_REPORT, "Report"},
};

// Help identifier and tooltip of any object that has them.
void bindHelp(Control &c, QObject *o)
{
    // Guarded pointer: a Control can outlive its object, and the lambdas then pass null, which
    // helpId reads as empty text and setHelpId ignores.
    QPointer<QObject> p(o);
    c.help = [p] { return helpId(p); };
    c.setHelp = [p](const QString &h) { setHelpId(p, h); };
}

void bindTip(Control &c, QWidget *w)
{
    QPointer<QWidget> p(w);
    c.tip = [p] { return p ? p->toolTip() : QString(); };
    c.setTip = [p](const QString &t) {
        if (p)
            p->setToolTip(t);
    };
}

void bindHeaders(Control &c, QAbstractItemView *view)
{
    QPointer<QAbstractItemView> p(view);
    // Reads the horizontal header of every model column; the list is empty when the view is gone
    // or has no model yet.
    c.headers = [p] {
        QStringList out;
        if (!p || !p->model())
            return out;
        const QAbstractItemModel *m = p->model();
        for (int i = 0; i < m->columnCount(); ++i)
            out << m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    };
    c.setHeaders = [p](const QStringList &headers) {
        if (!p || !p->model())
            return;
        QAbstractItemModel *m = p->model();
        // Writes up to the shorter of the model's columns and the given list: three headers on a
        // two-column model set two, and one header leaves the second column's header as it was.
        for (int i = 0; i < m->columnCount() && i < headers.size(); ++i)
            m->setHeaderData(i, Qt::Horizontal, headers[i], Qt::DisplayRole);
    };
}

// The text as an action shows it for its default tooltip: without accelerator marks and dots.
QString strippedText(QString s)
{
    // Both the three-dot form and the single ellipsis character are dropped before the ampersands.
    s.remove(QStringLiteral("..."));
    s.remove(QChar(0x2026));
    // After a removal the loop steps past the character that slid into place, so '&&' leaves one
    // '&'; '&Save As...' becomes 'Save As'.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == QLatin1Char('&'))
            s.remove(i, 1);
    return s.trimmed();
}

} // namespace

bool isListLike(int type)
{
    return type == CT_LIST || type == CT_COMBO || type == CT_DROPLIST || type == CT_DROPCOMBO;
}

// Trims the name and compares in any case, so ' droplist ' gives CT_DROPLIST; an unknown name
// gives 0, which is no ControlType.
int controlTypeByName(const QString &name)
{
    for (const TypeName &t : kTypeNames)
        if (name.trimmed().compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.type;
    return 0;
}

int controlTypeOf(const QObject *o)
{
    // A null object counts as custom; no other path here returns CT_CUSTOM.
    if (!o)
        return CT_CUSTOM;
    // Menus are tested before the window test at the end, since a menu is a top-level popup
    // widget.
    if (qobject_cast<const QMenu *>(o))
        return CT_MENU;
    if (qobject_cast<const QAction *>(o))
        return CT_ITEM;
    // Check and radio boxes are tested before QAbstractButton, their base class, or they would
    // come out as plain buttons.
    if (qobject_cast<const QCheckBox *>(o))
        return CT_CHECK;
    if (qobject_cast<const QRadioButton *>(o))
        return CT_RADIO;
    if (qobject_cast<const QAbstractButton *>(o))
        return CT_BUTTON;
    // A label showing a pixmap is an image; otherwise a label with a buddy is the prompt for that
    // widget.
    if (const auto *label = qobject_cast<const QLabel *>(o)) {
        if (!label->pixmap().isNull())
            return CT_IMAGE;
        return label->buddy() ? CT_PROMPT : CT_STRING;
    }
    if (qobject_cast<const QLineEdit *>(o))
        return CT_ENTRY;
    if (qobject_cast<const QAbstractSpinBox *>(o))
        return CT_SPIN;
    if (qobject_cast<const QTextEdit *>(o) || qobject_cast<const QPlainTextEdit *>(o))
        return CT_TEXT;
    // Editable combos become drop combos and the rest drop lists; CT_COMBO is never chosen here.
    if (const auto *combo = qobject_cast<const QComboBox *>(o))
        return combo->isEditable() ? CT_DROPCOMBO : CT_DROPLIST;
    // QHeaderView derives from QAbstractItemView, so it must be tested first; a header is listed
    // as a region, not a list.
    if (qobject_cast<const QHeaderView *>(o))
        return CT_REGION;
    if (qobject_cast<const QAbstractItemView *>(o))
        return CT_LIST;
    if (qobject_cast<const QGroupBox *>(o))
        return CT_GROUP;
    if (qobject_cast<const QTabWidget *>(o))
        return CT_SHEET;
    if (qobject_cast<const QProgressBar *>(o))
        return CT_PROGRESS;
    if (qobject_cast<const QSlider *>(o))
        return CT_SLIDER;
    if (qobject_cast<const QMenuBar *>(o))
        return CT_MENUBAR;
    if (qobject_cast<const QToolBar *>(o))
        return CT_TOOLBAR;
    // Only a top-level widget that matched nothing above is a window; any other widget, or a
    // non-widget QObject, falls through to region.
    if (const auto *w = qobject_cast<const QWidget *>(o); w && w->isWindow())
        return CT_WINDOW;
    return CT_REGION;
}

QString helpId(const QObject *object)
{
    // An object without the property reads as an empty string.
    return object ? object->property(kHelpProperty).toString() : QString();
}

void setHelpId(QObject *object, const QString &id)
{
    if (object)
        object->setProperty(kHelpProperty, id);
}

ControlList::ControlList(Numbering numbering) : m_numbering(numbering)
{
    // Slot 0 is reserved at once so added controls start at 1 (or -1); until setWindow or setSelf
    // replaces it, it has only a type and empty accessors.
    Control self;
    self.type = numbering == Numbering::Up ? CT_WINDOW : CT_REPORT;
    m_controls.push_back(self);
}

Control &ControlList::setWindow(QWidget *window, int type, const QString &useName)
{
    Control c;
    c.useName = useName;
    c.type = type;
    c.object = window;
    QPointer<QWidget> p(window);
    // The window's title is its translatable text.
    c.text = [p] { return p ? p->windowTitle() : QString(); };
    c.setText = [p](const QString &t) {
        if (p)
            p->setWindowTitle(t);
    };
    bindHelp(c, window);
    bindTip(c, window);
    // Replaces control 0 rather than appending, so calling it again leaves the count unchanged.
    return setSelf(c);
}

Control &ControlList::setSelf(Control control)
{
    m_controls.front() = std::move(control);
    return m_controls.front();
}

Control &ControlList::add(QWidget *widget, const QString &useName, int type)
{
    Control c;
    c.useName = useName;
    // Type 0 means deduce it from the widget's class; an explicit type wins, and it also decides
    // below whether a label counts as an image.
    c.type = type ? type : controlTypeOf(widget);
    c.object = widget;
    // The use name doubles as the object name; an empty use name keeps the widget's existing
    // object name.
    if (widget && !useName.isEmpty())
        widget->setObjectName(useName);
    bindHelp(c, widget);
    bindTip(c, widget);
    // Exactly one text source is bound, chosen by the first matching branch: button text, label
    // text unless the control is an image, group title, an item view's headers, or a window title.
    // Other widgets get no text accessors, which the caller can set on the returned Control.
    if (auto *b = qobject_cast<QAbstractButton *>(widget)) {
        QPointer<QAbstractButton> p(b);
        c.text = [p] { return p ? p->text() : QString(); };
        c.setText = [p](const QString &t) {
            if (p)
                p->setText(t);
        };
    } else if (auto *l = qobject_cast<QLabel *>(widget); l && c.type != CT_IMAGE) {
        QPointer<QLabel> p(l);
        c.text = [p] { return p ? p->text() : QString(); };
        c.setText = [p](const QString &t) {
            if (p)
                p->setText(t);
        };
    } else if (auto *g = qobject_cast<QGroupBox *>(widget)) {
        QPointer<QGroupBox> p(g);
        c.text = [p] { return p ? p->title() : QString(); };
        c.setText = [p](const QString &t) {
            if (p)
                p->setTitle(t);
        };
    } else if (auto *v = qobject_cast<QAbstractItemView *>(widget); v && !qobject_cast<QHeaderView *>(widget)) {
        bindHeaders(c, v);
    } else if (auto *w = qobject_cast<QWidget *>(widget); w && c.type == CT_WINDOW) {
        QPointer<QWidget> p(w);
        c.text = [p] { return p ? p->windowTitle() : QString(); };
        c.setText = [p](const QString &t) {
            if (p)
                p->setWindowTitle(t);
        };
    }
    return add(std::move(c));
}

Control &ControlList::add(QAction *action, const QString &useName, int type)
{
    Control c;
    c.useName = useName;
    c.type = type;
    c.object = action;
    if (action && !useName.isEmpty())
        action->setObjectName(useName);
    // The tip lambda compares against strippedText. For text '&Open...' with no tooltip of its
    // own, toolTip() returns 'Open', which matches, so the tip reads empty. A tooltip set to
    // exactly that text also reads empty.
    QPointer<QAction> p(action);
    // Menu items give their text with its '&' accelerator mark, as QAction stores it.
    c.text = [p] { return p ? p->text() : QString(); };
    c.setText = [p](const QString &t) {
        if (p)
            p->setText(t);
    };
    // An action without a tooltip of its own reports its text as one; only a tooltip set on it counts.
    c.tip = [p] { return p && p->toolTip() != strippedText(p->text()) ? p->toolTip() : QString(); };
    c.setTip = [p](const QString &t) {
        if (p)
            p->setToolTip(t);
    };
    bindHelp(c, action);
    return add(std::move(c));
}

Control &ControlList::add(QMenu *menu, const QString &useName)
{
    Control c;
    c.useName = useName;
    c.type = CT_MENU;
    c.object = menu;
    if (menu && !useName.isEmpty())
        menu->setObjectName(useName);
    QPointer<QMenu> p(menu);
    c.text = [p] { return p ? p->title() : QString(); };
    c.setText = [p](const QString &t) {
        if (p)
            p->setTitle(t);
    };
    bindHelp(c, menu);
    bindTip(c, menu);
    return add(std::move(c));
}

Control &ControlList::addTab(QTabWidget *sheet, int index, const QString &useName)
{
    Control c;
    c.useName = useName;
    c.type = CT_TAB;
    // The page is looked up once here. An index out of range gives a null page, and then every
    // accessor reads empty and writes nothing.
    QWidget *page = sheet ? sheet->widget(index) : nullptr;
    c.object = page;
    if (page && !useName.isEmpty())
        page->setObjectName(useName);
    QPointer<QTabWidget> s(sheet);
    QPointer<QWidget> pg(page);
    // The page's index is found again on each call, so text and tip follow the page if tabs are
    // moved, inserted or removed after listing. It is -1 once the sheet or page is gone or the
    // page has left the sheet.
    auto at = [s, pg] { return s && pg ? s->indexOf(pg) : -1; };
    c.text = [s, at] { return at() >= 0 ? s->tabText(at()) : QString(); };
    c.setText = [s, at](const QString &t) {
        if (at() >= 0)
            s->setTabText(at(), t);
    };
    c.tip = [s, at] { return at() >= 0 ? s->tabToolTip(at()) : QString(); };
    c.setTip = [s, at](const QString &t) {
        if (at() >= 0)
            s->setTabToolTip(at(), t);
    };
    // Help sits on the page widget, since a tab is not an object of its own.
    bindHelp(c, page);
    return add(std::move(c));
}

Control &ControlList::add(Control control)
{
    m_controls.push_back(std::move(control));
    return m_controls.back();
}

bool ControlList::contains(int number) const
{
    // Numbers become indices by multiplying with step. Going down, number -2 is index 2, and a
    // positive number gives a negative index that is rejected.
    const int index = number * step();
    return index >= 0 && index < count();
}

Control &ControlList::control(int number)
{
    // The number must satisfy contains(); find checks that before calling.
    return m_controls[size_t(number * step())];
}

const Control &ControlList::control(int number) const
{
    return m_controls[size_t(number * step())];
}

int ControlList::number(const QString &useName) const
{
    // Compares in any case, and the first match wins, so a duplicate use name resolves to the
    // earlier control. Going down, a match at index 3 returns -3, and no match returns 1, which
    // contains rejects as index -1.
    for (int i = 0; i < count(); ++i)
        if (m_controls[size_t(i)].useName.compare(useName, Qt::CaseInsensitive) == 0)
            return i * step();
    return -step();
}

Control *ControlList::find(const QString &useName)
{
    const int n = number(useName);
    return contains(n) ? &control(n) : nullptr;
}

} // namespace vsk

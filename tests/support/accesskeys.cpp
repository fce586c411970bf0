/*
 * Checks Qt windows in tests for access-key clashes and for button texts cut off by too narrow a
 * button. accessKey finds the key letter of a text, add files each text under its key, and clashes
 * makes one line for every key claimed by more than one text. menuClashes checks a menu bar's
 * titles and then each menu reachable from it, each menu's items among themselves.
 * accessKeyClashes pools the window's visible, enabled controls with its menu bar titles and the
 * given menu titles in one map. expectOwnAccessKeys turns both kinds of finding into test
 * failures, showing a hidden window first so that clippedButtons measures laid-out widths.
 */
#include "support/accesskeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <gtest/gtest.h>
#include <map>

namespace fixture {

namespace {

using KeyedTexts = std::map<QChar, QStringList>;

// Texts without a key are skipped. Two equal texts still count as two, so two "&OK" buttons clash
// on 'o'.
void add(KeyedTexts &keys, const QString &text)
{
    const QChar key = accessKey(text);
    if (!key.isNull())
        keys[key] << text;
}

QStringList clashes(const KeyedTexts &keys, const QString &where = QString())
{
    QStringList lines;
    // The map is sorted, so lines come out in key order, e.g. key 'o' holding "&Open" and "Cl&ose"
    // gives `Alt+O: "&Open", "Cl&ose"` after the `where` prefix.
    for (const auto &[key, texts] : keys)
        if (texts.size() > 1)
            lines << where + QStringLiteral("Alt+%1: \"%2\"").arg(QString(key.toUpper()), texts.join(QStringLiteral("\", \"")));
    return lines;
}

// Separators and hidden actions have no key a person can press, so every menu check leaves them
// out.
QList<QAction *> shownActions(const QWidget *menu)
{
    QList<QAction *> shown;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            shown << a;
    return shown;
}

} // namespace

QChar accessKey(const QString &text)
{
    // The loop stops before the last character because a trailing "&" marks nothing. "&&" is a
    // literal ampersand: the ++i below and the loop's own step skip both characters, so "Save &&
    // &Quit" gives 'q'. Lower-casing makes "&A" and "&a" one key.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return QChar();
}

QStringList menuTitles(const QMenuBar *bar)
{
    QStringList titles;
    // A null bar gives no titles.
    if (bar)
        for (QAction *a : shownActions(bar))
            titles << a->text();
    return titles;
}

QStringList menuClashes(const QMenuBar *bar)
{
    KeyedTexts titles;
    for (const QString &t : menuTitles(bar))
        add(titles, t);
    QStringList lines = clashes(titles, QStringLiteral("menu bar: "));
    // Submenus are appended while the loop runs, so menus are visited breadth-first with an index,
    // since push_back can move the vector's storage.
    std::vector<const QMenu *> menus;
    for (QAction *a : shownActions(bar))
        if (a->menu())
            menus.push_back(a->menu());
    for (size_t i = 0; i < menus.size(); ++i) {
        KeyedTexts items;
        for (QAction *a : shownActions(menus[i])) {
            add(items, a->text());
            if (a->menu())
                menus.push_back(a->menu());
        }
        lines << clashes(items, menus[i]->title() + QStringLiteral(": "));
    }
    return lines;
}

QStringList accessKeyClashes(const QWidget *window, const QStringList &menus)
{
    KeyedTexts keys;
    for (const QString &m : menus)
        add(keys, m);
    // Only the first menu bar found counts, and only if it would be visible along with the window.
    if (auto *bar = window->findChild<QMenuBar *>(); bar && bar->isVisibleTo(window))
        for (const QString &m : menuTitles(bar))
            add(keys, m);
    // Visibility is judged relative to `window`, so a control counts even while the window itself
    // is not shown yet.
    const auto shown = [window](const QWidget *w) { return w->isVisibleTo(window) && w->isEnabled(); };
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!shown(w))
            continue;
        // Buttons come first. A label counts only when it has a buddy, since its key then moves
        // the focus to that buddy. Tabs count one by one, each only if visible and enabled.
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            add(keys, b->text());
        else if (auto *l = qobject_cast<const QLabel *>(w); l && l->buddy())
            add(keys, l->text());
        else if (auto *g = qobject_cast<const QGroupBox *>(w))
            add(keys, g->title());
        else if (auto *t = qobject_cast<const QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i) && t->isTabEnabled(i))
                    add(keys, t->tabText(i));
    }
    return clashes(keys);
}

QStringList clippedButtons(const QWidget *window)
{
    QStringList lines;
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const bool push = qobject_cast<const QPushButton *>(b);
        const bool check = qobject_cast<const QCheckBox *>(b);
        // Only push, check and radio buttons with text that are visible within the window are
        // measured.
        if (!(push || check || qobject_cast<const QRadioButton *>(b)) || b->text().isEmpty() || !b->isVisibleTo(window))
            continue;
        // The text as drawn (an access key's "&" takes no room), and what the style puts beside it.
        QString shown = b->text();
        // "&&" draws as one "&", so it is set aside as \x01 while the key markers are removed and
        // then put back: "Save && &Quit" is measured as "Save & Quit".
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
        const QStyle *style = b->style();
        int needs = b->fontMetrics().horizontalAdvance(shown);
        if (!b->icon().isNull())
            needs += b->iconSize().width() + 4;
        // A push button adds its frame on both sides. A check box adds its indicator and spacing,
        // e.g. text 60, indicator 13, spacing 4 gives 77, so a 70-wide box is reported.
        if (push)
            needs += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        else if (check)
            needs += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b)
                     + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        else
            needs += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b)
                     + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
        // An exactly wide enough button passes.
        if (b->width() < needs)
            lines << QStringLiteral("\"%1\" is %2 wide, needs %3").arg(b->text()).arg(b->width()).arg(needs);
    }
    return lines;
}

void expectOwnAccessKeys(QWidget *window, const QString &name, int language, const QStringList &menus)
{
    ASSERT_NE(window, nullptr) << name.toStdString();
    // Clashes do not need the window shown, since visibility is taken relative to it.
    for (const QString &clash : accessKeyClashes(window, menus))
        ADD_FAILURE() << name.toStdString() << " (language " << language << ") " << clash.toStdString();
    // Only a shown window has its controls laid out (a tab's page, a group's insides). Showing
    // lays them out at once; what the window would do once open waits in the event queue, not run.
    const bool shown = window->isVisible();
    if (!shown)
        window->show();
    for (const QString &cut : clippedButtons(window))
        ADD_FAILURE() << name.toStdString() << " (language " << language << ") cuts its button " << cut.toStdString();
    // The window is left hidden again, as it was found.
    if (!shown)
        window->hide();
}

} // namespace fixture

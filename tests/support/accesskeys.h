#pragma once
// The access keys of a window as a person meets them: every visible control that answers to
// Alt+letter, and the menus of the window it sits in. Two on one key is a clash: the first press
// only moves the focus, or opens a menu instead of pressing the button.

#include <QChar>
#include <QString>
#include <QStringList>

class QMenuBar;
class QWidget;

namespace fixture {

// The letter after a single "&" in a text, in lower case; null when it has none.
QChar accessKey(const QString &text);

// The clashes among the visible buttons, check boxes, radio buttons, labels with a buddy, group
// boxes and tab titles of `window`, its own menu bar's titles, and `menus` (the titles of the
// menu bar of the frame it sits in or opens over); one line a clash: the key and the texts.
QStringList accessKeyClashes(const QWidget *window, const QStringList &menus = {});

// The clashes of a menu bar: among its titles, and among the items of each of its menus.
QStringList menuClashes(const QMenuBar *bar);

// The titles of a menu bar's visible menus.
QStringList menuTitles(const QMenuBar *bar);

// The visible push buttons, check boxes and radio buttons of a shown `window` narrower than their
// text needs: the person reads "leetpunte" for "Meetpunte". One line each: the text, its width
// and the width it needs.
QStringList clippedButtons(const QWidget *window);

// Fails the test with each clash of `window`, and each button whose text it cuts, naming the
// window and the language. A window not shown yet is shown for the look, and hidden again.
void expectOwnAccessKeys(QWidget *window, const QString &name, int language, const QStringList &menus = {});

} // namespace fixture

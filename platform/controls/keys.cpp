/*
 * Installs event filters for the Enter key. One application-wide filter makes Enter click a
 * focused, enabled, visible push or tool button, and it consumes the key so no default button
 * fires as well. Per-widget filters from onEnter run a given action instead. Both accept
 * ShortcutOverride first, so Enter arrives as a key press rather than triggering a window
 * shortcut.
 */
#include "controls/keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace vsk {

namespace {

bool isEnter(const QKeyEvent *key)
{
    // The keypad flag is masked off so keypad Enter counts; any other modifier, as in Shift+Enter,
    // makes it not plain Enter.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

// A push or tool button with the focus, one that a click presses (not one that opens a menu).
QAbstractButton *pressableButton(QObject *watched)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
        return nullptr;
    // A push button with a menu is left alone, as is a tool button whose instant popup opens a
    // menu; check and radio boxes get null and keep Qt's own handling.
    if (auto *push = qobject_cast<QPushButton *>(button))
        return push->menu() ? nullptr : push;
    if (auto *tool = qobject_cast<QToolButton *>(button))
        return tool->popupMode() == QToolButton::InstantPopup && tool->menu() ? nullptr : tool;
    return nullptr;
}

class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isEnter(key))
            return false;
        QAbstractButton *button = pressableButton(watched);
        if (!button)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // The key comes to the button, not to a shortcut of the window.
            event->accept();
            return false;
        }
        // Holding the key clicks once; repeats are still swallowed.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

class EnterAction : public QObject {
public:
    EnterAction(QObject *parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride && isEnter(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return false;
        }
        // Runs on every Enter press, auto-repeats included, and consumes it.
        if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
            m_action();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

void installEnterPressesButton(QCoreApplication *app)
{
    // The function-local static makes a second call a no-op; the filter is parented to the
    // application and is deleted with it.
    static EnterPressesButton *filter = nullptr;
    if (filter || !app)
        return;
    filter = new EnterPressesButton(app);
    app->installEventFilter(filter);
}

void onEnter(QWidget *widget, std::function<void()> action)
{
    // The filter is parented to the widget and is deleted with it; each call adds another filter.
    widget->installEventFilter(new EnterAction(widget, std::move(action)));
}

} // namespace vsk

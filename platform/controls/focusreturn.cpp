#include "controls/focusreturn.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vsk {

namespace {

// A window the person works in: a window of its own or a child window of a multiple-document
// area; not a menu, a tip or a list that drops down.
bool isWorkWindow(const QWidget *w)
{
    if (qobject_cast<const QMdiSubWindow *>(w))
        return true;
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet: return true;
    default: return false;
    }
}

// The window `w` is in as the person sees it: its child window, else its window of its own.
QWidget *unitOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<QMdiSubWindow *>(p) || p->isWindow())
            return p;
    return nullptr;
}

bool holds(const QWidget *window, const QWidget *w)
{
    return w && (w == window || window->isAncestorOf(w));
}

class FocusReturn : public QObject {
public:
    explicit FocusReturn(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now)
                note(now);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!isWorkWindow(window))
            return false;
        if (type == QEvent::Show) {
            if (!m_from.contains(window)) {
                m_from.insert(window, cameFrom(window));
                connect(window, &QObject::destroyed, this, [this, window] { m_from.remove(window); });
            }
            return false;
        }
        const QPointer<QWidget> from = m_from.take(window);
        // Only the window that held the keys (or a window closing while the program has them
        // nowhere) hands them back: one closed in the background (a data set changed under it,
        // the program ending) leaves the focus where it is.
        QWidget *focus = QApplication::focusWidget();
        const bool held = holds(window, focus) || holds(window, lastFocus()) || QApplication::activeWindow() == window
                          || (!focus && QApplication::activeWindow());
        if (from && held)
            QTimer::singleShot(0, this, [from] { giveBack(from); });
        return false;
    }

private:
    void note(QWidget *now)
    {
        m_recent.removeIf([now](const QPointer<QWidget> &w) { return !w || w == now; });
        m_recent.append(now);
        if (m_recent.size() > 16)
            m_recent.removeFirst();
    }

    // The last widget that had the focus and is still there: a message box gone with its
    // buttons leaves the keys with the window it was shown over.
    QWidget *lastFocus() const
    {
        for (qsizetype i = m_recent.size() - 1; i >= 0; --i)
            if (QWidget *w = m_recent[i])
                return w;
        return nullptr;
    }

    // The widget that had the focus before `window` came: the focus may have moved into the
    // window already (its opening gave it to one of its own widgets).
    QWidget *cameFrom(const QWidget *window) const
    {
        QWidget *focus = QApplication::focusWidget();
        if (focus && !holds(window, focus))
            return focus;
        for (qsizetype i = m_recent.size() - 1; i >= 0; --i) {
            QWidget *w = m_recent[i];
            if (w && !holds(window, w) && w->isVisible())
                return w;
        }
        return nullptr;
    }

    static void giveBack(const QPointer<QWidget> &from)
    {
        if (!from || !from->isVisible() || !from->isEnabled())
            return;
        // Another modal window is up: it keeps the keys.
        QWidget *top = from->window();
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != top && !holds(modal, from))
            return;
        // The window's own closing placed the focus in the window the person came from.
        QWidget *focus = QApplication::focusWidget();
        if (focus && unitOf(focus) == unitOf(from))
            return;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(unitOf(from)))
            if (QMdiArea *area = sub->mdiArea(); area && area->activeSubWindow() != sub)
                area->setActiveSubWindow(sub);
        if (QApplication::activeWindow() != top)
            top->activateWindow();
        from->setFocus(Qt::OtherFocusReason);
    }

    QList<QPointer<QWidget>> m_recent; // the last widgets that had the focus, the latest last
    QHash<const QWidget *, QPointer<QWidget>> m_from;
};

QPointer<FocusReturn> g_focusReturn;

} // namespace

void installFocusReturn(QCoreApplication *app)
{
    if (g_focusReturn || !qobject_cast<QApplication *>(app))
        return;
    g_focusReturn = new FocusReturn(app);
    app->installEventFilter(g_focusReturn);
}

} // namespace vsk

/*
 * Keeps a window's child widgets placed as the window is resized: each registered widget moves or
 * grows by a percentage of the window's change in size since the last resize. INIT takes the
 * window's current size as its minimum and previous size and installs this object as the window's
 * event filter, so each Resize event runs RESIZE. The ADD calls register widgets in RESIZECONTROLQ
 * through control(). RESIZE first holds the window to its minimum or fixed size, then applies the
 * change to every entry. VIEW shows the size fields in a queue viewer.
 */
#include "tablebrowser/runtime/proresizeclass.h"

#include "datalib/proqclass.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

// The two columns of the rows VIEW shows, a name and its value as text.
#define RESIZEVIEW_FIELDS(F)                     \
    F(VARNAME, vsk::Str<40>, "VarName", "@s40", "") \
    F(VARVAL, vsk::Str<80>, "VarVal", "@s80", "")
VSK_QUEUE(ResizeViewRow, "", RESIZEVIEW_FIELDS)

void PRORESIZECLASS::INIT(QWidget *window, bool fixMinimum, bool fixWidth, bool fixHeight)
{
    // A second INIT detaches from the earlier window so its resizes no longer run RESIZE.
    if (RESIZEWINDOW)
        RESIZEWINDOW->removeEventFilter(this);
    RESIZEWINDOW = window;
    FIXMINIMUM = fixMinimum;
    FIXWIDTH = fixWidth;
    FIXHEIGHT = fixHeight;
    // Every width starts equal, so the first RESIZE measures change from the size the window had
    // here.
    WINDOWWIDTH = MINWIDTH = PREVIOUSWIDTH = CURRENTWIDTH = window->width();
    WINDOWHEIGHT = MINHEIGHT = PREVIOUSHEIGHT = CURRENTHEIGHT = window->height();
    if (FIXMINIMUM)
        window->setMinimumSize(MINWIDTH, MINHEIGHT);
    window->installEventFilter(this);
}

// One entry per widget: ADDMOVEX and later ADDRESIZEY on the same widget both set fields of that
// one entry.
PRORESIZECLASS::Control &PRORESIZECLASS::control(QWidget *w)
{
    for (Control &c : RESIZECONTROLQ)
        if (c.FEQ == w)
            return c;
    Control c;
    c.FEQ = w;
    c.XPOS = w->x();
    c.YPOS = w->y();
    c.WIDTH = w->width();
    c.HEIGHT = w->height();
    RESIZECONTROLQ.push_back(c);
    return RESIZECONTROLQ.back();
}

void PRORESIZECLASS::ADDMOVEX(QWidget *w, double p) { control(w).MOVEX = p; }
void PRORESIZECLASS::ADDMOVEY(QWidget *w, double p) { control(w).MOVEY = p; }
void PRORESIZECLASS::ADDMOVEXY(QWidget *w, double px, double py)
{
    Control &c = control(w);
    c.MOVEX = px;
    c.MOVEY = py;
}
void PRORESIZECLASS::ADDRESIZEX(QWidget *w, double p) { control(w).RESIZEX = p; }
void PRORESIZECLASS::ADDRESIZEY(QWidget *w, double p) { control(w).RESIZEY = p; }
void PRORESIZECLASS::ADDRESIZEXY(QWidget *w, double px, double py)
{
    Control &c = control(w);
    c.RESIZEX = px;
    c.RESIZEY = py;
}

void PRORESIZECLASS::RESIZE()
{
    if (!RESIZEWINDOW)
        return;
    // Nonzero while RESIZE runs, so eventFilter ignores the window's Resize events until it ends
    // and RESIZE does not call itself.
    ++m_resizing;
    CURRENTWIDTH = RESIZEWINDOW->width();
    CURRENTHEIGHT = RESIZEWINDOW->height();
    bool reset = false;
    // With FIXMINIMUM and MINWIDTH 400, a window dragged to 350 wide is set back to 400.
    if ((FIXMINIMUM && CURRENTWIDTH < MINWIDTH) || (FIXWIDTH && CURRENTWIDTH != MINWIDTH)) {
        CURRENTWIDTH = MINWIDTH;
        reset = true;
    }
    if ((FIXMINIMUM && CURRENTHEIGHT < MINHEIGHT) || (FIXHEIGHT && CURRENTHEIGHT != MINHEIGHT)) {
        CURRENTHEIGHT = MINHEIGHT;
        reset = true;
    }
    if (reset)
        RESIZEWINDOW->resize(CURRENTWIDTH, CURRENTHEIGHT);
    // A window widened from 300 to 400 gives WIDTHCHANGE 100; a MOVEX of 50 then moves the widget
    // 50 right, rounded by lround.
    WIDTHCHANGE = CURRENTWIDTH - PREVIOUSWIDTH;
    HEIGHTCHANGE = CURRENTHEIGHT - PREVIOUSHEIGHT;
    for (Control &c : RESIZECONTROLQ) {
        if (!c.FEQ)
            continue;
        QRect g = c.FEQ->geometry();
        if (WIDTHCHANGE && c.MOVEX)
            g.moveLeft(int(std::lround(g.x() + WIDTHCHANGE * c.MOVEX / 100.0)));
        if (HEIGHTCHANGE && c.MOVEY)
            g.moveTop(int(std::lround(g.y() + HEIGHTCHANGE * c.MOVEY / 100.0)));
        if (WIDTHCHANGE && c.RESIZEX)
            g.setWidth(int(std::lround(g.width() + WIDTHCHANGE * c.RESIZEX / 100.0)));
        if (HEIGHTCHANGE && c.RESIZEY)
            g.setHeight(int(std::lround(g.height() + HEIGHTCHANGE * c.RESIZEY / 100.0)));
        // XPOS to HEIGHT keep the geometry just applied.
        c.FEQ->setGeometry(g);
        c.XPOS = g.x();
        c.YPOS = g.y();
        c.WIDTH = g.width();
        c.HEIGHT = g.height();
    }
    // The next RESIZE measures its change from this size.
    PREVIOUSWIDTH = CURRENTWIDTH;
    PREVIOUSHEIGHT = CURRENTHEIGHT;
    --m_resizing;
}

bool PRORESIZECLASS::eventFilter(QObject *watched, QEvent *event)
{
    // The event is always passed on to QObject, so the window still handles it.
    if (watched == RESIZEWINDOW && event->type() == QEvent::Resize && !m_resizing)
        RESIZE();
    return QObject::eventFilter(watched, event);
}

void PRORESIZECLASS::VIEW()
{
    vsk::Queue<ResizeViewRow> q;
    const std::pair<const char *, int> values[] = {{"WindowWidth", WINDOWWIDTH},     {"WindowHeight", WINDOWHEIGHT},
                                                   {"PreviousWidth", PREVIOUSWIDTH}, {"PreviousHeight", PREVIOUSHEIGHT},
                                                   {"CurrentWidth", CURRENTWIDTH},   {"CurrentHeight", CURRENTHEIGHT},
                                                   {"WidthChange", WIDTHCHANGE},     {"HeightChange", HEIGHTCHANGE},
                                                   {"MinWidth", MINWIDTH},           {"MinHeight", MINHEIGHT}};
    for (const auto &[name, value] : values) {
        q.rec.VARNAME = name;
        q.rec.VARVAL = QString::number(value);
        q.add();
    }
    PROQCLASS util;
    util.VIEW(q, QStringLiteral("Properties"));
}

#pragma once
// Another font for a window, with the window and each of its controls (place, size, a list's
// column widths and line height) scaled in proportion to the font's size, and the choice
// remembered in the attribute list "font_<settings name>" when no font is given.

#include "tablebrowser/runtime/proattributeclass.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QWidget;

// A list's columns as INIT found them and as SET made them.
#define LISTCOLUMNQTYPE_FIELDS(F)              \
    F(COLUMNNO, int32_t, "ColumnNo", "@n6", "") \
    F(OLDWIDTH, int32_t, "OldWidth", "@n6", "") \
    F(NEWWIDTH, int32_t, "NewWidth", "@n6", "")
VSK_QUEUE(LISTCOLUMNQTYPE, "", LISTCOLUMNQTYPE_FIELDS)
using ListColumnQ = vsk::Queue<LISTCOLUMNQTYPE>;

// The fonts a list shows besides its own (its column headers).
#define LISTSTYLEQTYPE_FIELDS(F)                          \
    F(OLDFONTNAME, Str<80>, "OldFontName", "@s80", "")    \
    F(OLDFONTSIZE, int32_t, "OldFontSize", "@n6", "")
VSK_QUEUE(LISTSTYLEQTYPE, "", LISTSTYLEQTYPE_FIELDS)
using ListStyleQ = vsk::Queue<LISTSTYLEQTYPE>;

// One control of the window, in pixels.
#define FONTCONTROLQTYPE_FIELDS(F)                         \
    F(FEQ, int32_t, "Feq", "@n6", "")                      \
    F(CONTROLTYPE, int32_t, "ControlType", "@n6", "")      \
    F(OLDFONTNAME, Str<80>, "OldFontName", "@s80", "")     \
    F(OLDFONTSIZE, int32_t, "OldFontSize", "@n6", "")      \
    F(OLDXPOS, int32_t, "OldXPos", "@n6", "")              \
    F(OLDYPOS, int32_t, "OldYPos", "@n6", "")              \
    F(OLDWIDTH, int32_t, "OldWidth", "@n6", "")            \
    F(OLDHEIGHT, int32_t, "OldHeight", "@n6", "")          \
    F(OLDLINEHEIGHT, int32_t, "OldLineHeight", "@n6", "")  \
    F(NEWXPOS, int32_t, "NewXPos", "@n6", "")              \
    F(NEWYPOS, int32_t, "NewYPos", "@n6", "")              \
    F(NEWWIDTH, int32_t, "NewWidth", "@n6", "")            \
    F(NEWHEIGHT, int32_t, "NewHeight", "@n6", "")          \
    F(NEWLINEHEIGHT, int32_t, "NewLineHeight", "@n6", "")
VSK_QUEUE(FONTCONTROLQTYPE, "", FONTCONTROLQTYPE_FIELDS)
using FontControlQ = vsk::Queue<FONTCONTROLQTYPE>;

class PROFONTCLASS {
public:
    PROFONTCLASS();
    virtual ~PROFONTCLASS(); // remembers the font when it is kept in the attribute list

    uint8_t DEBUGON = 0;
    QString DEFAULTFONTNAME;
    int32_t DEFAULTFONTSIZE = 0;
    QString FONTNAME;
    int32_t FONTSIZE = 0;
    QPointer<QWidget> THEWINDOW;
    // One row per control (a widget named by its use name, "?..."), in the window's order;
    // FEQ is the row's number.
    FontControlQ FONTCONTROLQ;
    int32_t PWINDOWWIDTH = 0, PWINDOWHEIGHT = 0;
    int32_t POLDWIDTH = 0, POLDHEIGHT = 0;
    int32_t PNEWWIDTH = 0, PNEWHEIGHT = 0;
    uint8_t ATTRIBUTEINITIALIZED = 0;

    // Pixels of 100 dialog units in the window's font now.
    virtual void GETSTANDARDDIMENSIONS(int32_t &width, int32_t &height);
    virtual void INIT(QWidget *window, const QString &settingsName = QString(), const QString &fontName = QString(),
                      int32_t fontSize = 0);
    virtual void KILL() {}
    // The fonts of the list `control` (a row of FONTCONTROLQ, from 1) shows besides its own.
    virtual void SAVELISTSTYLES(int32_t control, ListStyleQ &styles);
    virtual void SELECT();
    virtual void SET(const QString &fontName, int32_t fontSize);
    // The window's sizes in a message, then FONTCONTROLQ in the queue viewer.
    virtual void VIEWPROPERTIES();

    PROATTRIBUTECLASS &attributes() { return m_attributes; }
    // The widget of FONTCONTROLQ row `control` (from 1); nullptr when gone.
    QWidget *control(int32_t control) const;

private:
    struct ControlState {
        QPointer<QWidget> widget;
        ListColumnQ columns;
        ListStyleQ styles;
    };
    // Each object keeps its own list: windows on other threads never share one.
    PROATTRIBUTECLASS m_attributes;
    std::vector<std::unique_ptr<ControlState>> m_controls;
};

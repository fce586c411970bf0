#pragma once
// Another font for a window, with the window's size scaled in proportion to the font's and the
// choice remembered in the attribute list "font_<settings name>" when no font is given.

#include "tablebrowser/proattributeclass.h"

#include <QPointer>
#include <QString>

class QWidget;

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
    int32_t PWINDOWWIDTH = 0, PWINDOWHEIGHT = 0;
    int32_t POLDWIDTH = 0, POLDHEIGHT = 0;
    int32_t PNEWWIDTH = 0, PNEWHEIGHT = 0;
    uint8_t ATTRIBUTEINITIALIZED = 0;

    // Pixels of 100 dialog units in the window's font now.
    virtual void GETSTANDARDDIMENSIONS(int32_t &width, int32_t &height);
    virtual void INIT(QWidget *window, const QString &settingsName = QString(), const QString &fontName = QString(),
                      int32_t fontSize = 0);
    virtual void KILL() {}
    virtual void SELECT();
    virtual void SET(const QString &fontName, int32_t fontSize);

    PROATTRIBUTECLASS &attributes() { return m_attributes; }

private:
    // Each object keeps its own list: windows on other threads never share one.
    PROATTRIBUTECLASS m_attributes;
};

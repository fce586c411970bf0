#pragma once
// The window-styling object: colours for windows, tab sheets and lists, read from a style
// settings file ("VeskS.Ini") and applied to a window as a style sheet.

#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace vsk {

class MAKEOVER {
public:
    virtual ~MAKEOVER() = default;

    QString ININAME;      // the style settings file
    QString GRAPHICSPATH; // folder of the style's pictures
    int CONTROLOFFSET = 1000;

    // The screen's colour depth in bits (24 when there is no screen).
    virtual int GETCOLORDEPTH() const;
    // Reads the style `name` (a section of ININAME); false when the file or section is missing,
    // and windows then keep the platform's look.
    virtual bool LOAD(const QString &name);
    // Takes a window into the style and styles it.
    virtual void SETWINDOW(QWidget *window);
    // Styles every window taken in again (after a load, a resize or a tab change).
    virtual void REFRESH();
    virtual void TAKEEVENT() { REFRESH(); }

    QString styleName() const { return m_name; }
    QString styleSheet() const { return m_sheet; }

private:
    QString m_name;
    QString m_sheet;
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace vsk

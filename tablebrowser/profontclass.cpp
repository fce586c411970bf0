/*
 * Scales a window to a chosen font. INIT records the window's font, dialog-unit size and pixel
 * size, can read a font kept in a settings list named after the caller's setting name, and applies
 * it with SET. SET changes the window's font, measures the new units and resizes the window by the
 * ratio of new units to the units recorded at INIT, storing the font when settings are open.
 * SELECT offers a font dialog, and the destructor writes the last font once more. SET and SELECT
 * do nothing until INIT has set THEWINDOW.
 */
#include "tablebrowser/profontclass.h"
#include "tablebrowser/browseroutines.h"

#include "classlib/messages.h"

#include <QDir>
#include <QFontDialog>
#include <QFontMetrics>
#include <QWidget>

PROFONTCLASS::PROFONTCLASS() = default;

PROFONTCLASS::~PROFONTCLASS()
{
    // The font is written only when INIT opened the settings and a usable name and size are known.
    if (ATTRIBUTEINITIALIZED && !FONTNAME.trimmed().isEmpty() && FONTSIZE > 0) {
        m_attributes.SET(QStringLiteral("FontName"), FONTNAME);
        m_attributes.SET(QStringLiteral("FontSize"), QString::number(FONTSIZE));
        m_attributes.SAVE();
        m_attributes.KILL();
    }
}

void PROFONTCLASS::GETSTANDARDDIMENSIONS(int32_t &width, int32_t &height)
{
    // A dialog unit is a quarter of the average character's width and an eighth of its height.
    const QFontMetrics m(THEWINDOW ? THEWINDOW->font() : QFont());
    // Multiplying by 100 before dividing keeps two decimals: an average width of 7 pixels gives
    // 175, and a height of 16 gives 200.
    width = int32_t(m.averageCharWidth() * 100 / 4);
    height = int32_t(m.height() * 100 / 8);
}

void PROFONTCLASS::INIT(QWidget *window, const QString &settingsName, const QString &fontName, int32_t fontSize)
{
    THEWINDOW = window;
    DEFAULTFONTNAME = FONTNAME = window->font().family();
    DEFAULTFONTSIZE = FONTSIZE = window->font().pointSize();
    // The old units and window size are taken before any font change. SET always scales from these
    // base values, so repeated changes do not pile up rounding.
    GETSTANDARDDIMENSIONS(POLDWIDTH, POLDHEIGHT);
    PWINDOWWIDTH = window->width();
    PWINDOWHEIGHT = window->height();
    QString name = fontName;
    int32_t size = fontSize;
    // An explicit name and a nonzero size skip the settings. Otherwise the list is "font", or
    // "font_" plus the setting name, kept in the current directory.
    if (fontName.trimmed().isEmpty() || fontSize == 0) {
        const QString list = settingsName.trimmed().isEmpty() ? QStringLiteral("font") : QStringLiteral("font_") + settingsName.trimmed();
        m_attributes.INIT(list, QDir::currentPath());
        ATTRIBUTEINITIALIZED = 1;
        m_attributes.LOAD();
        m_attributes.ADD(QStringLiteral("FontName"), FONTNAME);
        m_attributes.ADD(QStringLiteral("FontSize"), QString::number(FONTSIZE));
        m_attributes.SAVE();
        name = m_attributes.VALUE(QStringLiteral("FontName"));
        size = m_attributes.VALUE(QStringLiteral("FontSize")).toInt();
    }
    SET(name, size);
}

void PROFONTCLASS::SET(const QString &fontName, int32_t fontSize)
{
    if (!THEWINDOW || fontName.trimmed().isEmpty() || fontSize <= 0)
        return;
    // The same family (ignoring case and outer spaces) at the same size changes nothing and saves
    // nothing.
    if (fontName.trimmed().compare(FONTNAME.trimmed(), Qt::CaseInsensitive) == 0 && fontSize == FONTSIZE)
        return;
    QFont f = THEWINDOW->font();
    f.setFamily(fontName.trimmed());
    f.setPointSize(fontSize);
    THEWINDOW->setFont(f);
    // Example: units going from 175x200 to 200x250 turn an 800x600 window into 800*200/175 = 914
    // by 600*250/200 = 750. The qint64 products keep size times units from overflowing.
    GETSTANDARDDIMENSIONS(PNEWWIDTH, PNEWHEIGHT);
    // The window keeps its proportions to the font; the layout places the controls.
    if (POLDWIDTH > 0 && POLDHEIGHT > 0)
        THEWINDOW->resize(int(qint64(PWINDOWWIDTH) * PNEWWIDTH / POLDWIDTH), int(qint64(PWINDOWHEIGHT) * PNEWHEIGHT / POLDHEIGHT));
    FONTNAME = fontName.trimmed();
    FONTSIZE = fontSize;
    if (ATTRIBUTEINITIALIZED) {
        m_attributes.SET(QStringLiteral("FontName"), FONTNAME);
        m_attributes.SET(QStringLiteral("FontSize"), QString::number(FONTSIZE));
        m_attributes.SAVE();
    }
}

void PROFONTCLASS::SELECT()
{
    if (!THEWINDOW)
        return;
    // A maximized window cannot be resized to fit the font, so the change is refused with a
    // message.
    if (THEWINDOW->isMaximized()) {
        vsk::message(browserText("Browse", "FontMaximized", "Cannot set if window maximized||Reset size and ask again"),
                     browserText("Browse", "Denied", "Denied"),
                     vsk::Icon::Exclamation);
        return;
    }
    bool ok = false;
    // A size of -1 lets QFont pick its default when no size is known yet.
    QFont start(FONTNAME, FONTSIZE > 0 ? FONTSIZE : -1);
    const QFont chosen = QFontDialog::getFont(&ok, start, THEWINDOW, QStringLiteral("Select new font"));
    // A cancelled dialog leaves the font and window as they were.
    if (ok)
        SET(chosen.family(), chosen.pointSize());
}

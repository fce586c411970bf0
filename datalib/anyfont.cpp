/*
 * Applies the process-wide window-font overrides held in the AnyFont globals. The first call is
 * marked by bit kReadDone of AnyFont_Save; it lays the settings file's section over the globals'
 * current values, and later calls skip that read. Each call then changes only what the globals
 * set: family, size, style flags and text colour.
 */
#include "datalib/anyfont.h"

#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/settingsfiles.h"
#include "ini/iniclass.h"

#include <QFont>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace {

constexpr int kReadDone = 16;  // bit 4 of AnyFont_Save: the overrides were read
constexpr int kItalic = 0x1000;
constexpr int kUnderline = 0x2000;
constexpr int kStrikeOut = 0x4000;

} // namespace

void applyAnyFont(QWidget *window)
{
    if (!(AnyFont_Save & kReadDone)) {
        vsk::settings::AnyFontSettings defaults;
        defaults.fontName = AnyFont_Fontname;
        defaults.fontSize = AnyFont_FontSize;
        defaults.fontColor = AnyFont_FontColor;
        defaults.fontStyle = AnyFont_FontStyle;
        defaults.fontCharset = AnyFont_FontCharset;
        defaults.disable = AnyFont_Disable;
        // The file is read only for the default section. Any other save section keeps the globals
        // as they are, but still marks them as read.
        const QString section = AnyFont_SaveSection.isEmpty() ? vsk::settings::AnyFontSection : AnyFont_SaveSection.str();
        const QString file = kdl01CurrentSettings()->fileName();
        const vsk::settings::AnyFontSettings s = section == vsk::settings::AnyFontSection
                                                     ? vsk::settings::readAnyFont(file, defaults)
                                                     : defaults;
        AnyFont_Fontname = s.fontName;
        AnyFont_FontSize = s.fontSize;
        AnyFont_FontColor = s.fontColor;
        AnyFont_FontStyle = s.fontStyle;
        AnyFont_FontCharset = s.fontCharset;
        AnyFont_Disable = s.disable;
        AnyFont_Save |= kReadDone;
    }
    // A null window still runs the read above.
    if (!window || AnyFont_Disable != 0)
        return;
    QFont font = window->font();
    bool changed = false;
    if (!AnyFont_Fontname.isEmpty()) {
        font.setFamily(AnyFont_Fontname);
        changed = true;
    }
    if (AnyFont_FontSize > 0) {
        font.setPointSize(AnyFont_FontSize);
        changed = true;
    }
    // The low 12 bits are a weight clamped to 100..900, and 0 keeps the window's weight. The next
    // three bits switch italic, underline and strike-out. Example: 0x1190 gives weight 400 and
    // italic only.
    if (AnyFont_FontStyle >= 0) {
        const int weight = AnyFont_FontStyle & 0xfff;
        if (weight > 0)
            font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
        font.setItalic(AnyFont_FontStyle & kItalic);
        font.setUnderline(AnyFont_FontStyle & kUnderline);
        font.setStrikeOut(AnyFont_FontStyle & kStrikeOut);
        changed = true;
    }
    if (changed)
        window->setFont(font);
    // Example: 0x0000FF gives red 255 and 0xFF0000 gives blue 255. The colour is set for both the
    // WindowText and the Text roles.
    if (AnyFont_FontColor >= 0) {
        // The colour is stored as the runtime does: red in the low byte.
        const QColor colour(AnyFont_FontColor & 0xff, (AnyFont_FontColor >> 8) & 0xff, (AnyFont_FontColor >> 16) & 0xff);
        QPalette palette = window->palette();
        palette.setColor(QPalette::WindowText, colour);
        palette.setColor(QPalette::Text, colour);
        window->setPalette(palette);
    }
}

/*
 * Defines the process-wide paths, names, language settings, login queue, font overrides and
 * window-style object declared in globals.h. clearGlobals returns them to their starting values.
 */
#include "datalib/globals.h"

vsk::WholeText GLO_INIFILE;
vsk::Str<160> GLO_COMPUTERNAME;
vsk::Str<80> GLO_WINDOWSUSERNAME;
vsk::WholeText GLO_PROGRAMDIR;
vsk::WholeText GLO_DATADIR;
vsk::WholeText GLO_SYS90;
vsk::WholeText GLO_KDL01;
int16_t GLO_LANGUAGENO = 0;
uint8_t GLO_LANGUAGEMODE = 0;

vsk::Str<20> AppNameDesc;
std::vector<int32_t> AppNumQueue;

vsk::Str<31> AnyFont_Fontname;
vsk::Str<255> AnyFont_SaveName;
vsk::Str<255> AnyFont_SaveSection;
int32_t AnyFont_FontSize = -1;
int32_t AnyFont_FontColor = -1;
int32_t AnyFont_FontStyle = -1;
int32_t AnyFont_FontCharset = -1;
int32_t AnyFont_Save = 0;
int32_t AnyFont_Disable = 0;

vsk::MAKEOVER ThisMakeover;

void clearGlobals()
{
    GLO_INIFILE.clear();
    GLO_COMPUTERNAME.clear();
    GLO_WINDOWSUSERNAME.clear();
    GLO_PROGRAMDIR.clear();
    GLO_DATADIR.clear();
    GLO_SYS90.clear();
    GLO_KDL01.clear();
    GLO_LANGUAGENO = 0;
    GLO_LANGUAGEMODE = 0;
    AppNameDesc.clear();
    AppNumQueue.clear();
    AnyFont_Fontname.clear();
    AnyFont_SaveName.clear();
    AnyFont_SaveSection.clear();
    // ThisMakeover is left untouched; the font settings go back to -1 and the two flags to 0.
    AnyFont_FontSize = AnyFont_FontColor = AnyFont_FontStyle = AnyFont_FontCharset = -1;
    AnyFont_Save = AnyFont_Disable = 0;
}

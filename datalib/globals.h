#pragma once
// The process-wide globals of the data library, shared by every context and library.

#include "classlib/makeover.h"
#include "storage/values.h"

#include <cstdint>
#include <vector>

extern vsk::WholeText GLO_INIFILE;
extern vsk::Str<160> GLO_COMPUTERNAME;
extern vsk::Str<80> GLO_WINDOWSUSERNAME;
extern vsk::WholeText GLO_PROGRAMDIR;
extern vsk::WholeText GLO_DATADIR;
extern vsk::WholeText GLO_SYS90;
extern vsk::WholeText GLO_KDL01;
extern int16_t GLO_LANGUAGENO;
extern uint8_t GLO_LANGUAGEMODE;

// The user-rights service's application name and login numbers.
extern vsk::Str<20> AppNameDesc;
extern std::vector<int32_t> AppNumQueue;

// Font overrides of the main program's windows (-1: none).
extern vsk::Str<31> AnyFont_Fontname;
extern vsk::Str<255> AnyFont_SaveName;
extern vsk::Str<255> AnyFont_SaveSection;
extern int32_t AnyFont_FontSize;
extern int32_t AnyFont_FontColor;
extern int32_t AnyFont_FontStyle;
extern int32_t AnyFont_FontCharset;
extern int32_t AnyFont_Save;
extern int32_t AnyFont_Disable;

// The process-wide window-style object.
extern vsk::MAKEOVER ThisMakeover;

// Clears every global to its value at load.
void clearGlobals();

#pragma once
// What VeskBack's help window shows: the program folder's English help file, and its texts.

#include "classlib/helpwindow.h"

namespace veskback {

// The help file VeskBack shows: the English one of the program folder.
QString backupHelpFile(const QString &programDir);
vsk::HelpTexts backupHelpTexts();

} // namespace veskback

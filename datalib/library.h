#pragma once
// The data library's process-wide state: its own error manager and the current one through
// which every window, manager and procedure of the library reports.

#include "classlib/errorclass.h"

vsk::ERRORCLASS *kdl01CurrentErrors();
void kdl01SetCurrentErrors(vsk::ERRORCLASS *errors);
vsk::ERRORCLASS &kdl01OwnErrors();

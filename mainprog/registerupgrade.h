#pragma once
// The upgrade of the data-set register from its earlier layout QZS90A (the register without
// S90:CELL) to the current one, run by the frame before the first data-set browse.

#include "storage/dictionary.h"

#include <QString>

// The earlier register layout: the current one without the cell number.
const vsk::TableDef &QZS90A_DEF();

// Converts the register file `registerName` (GLO_SYS90 in the program) when, and only when, it
// holds the earlier layout: every set is copied by field name in one transaction into a new
// file, which replaces the old one only when complete; on failure the old file stays as it was
// and "Error on Opening QzS90|" with the error is shown. A missing file is left to its first
// open; a current one is not touched. False only when a conversion failed.
bool upgradeDataSetRegister(const QString &registerName);

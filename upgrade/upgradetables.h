#pragma once
// The tables VeskConv brings up to date, with the structure versions it registers with the
// file-upgrade kit, and the earlier layouts the kit converts from.

#include "datalib/dictionary.h"

#include <QString>

struct UpgradeTable {
    const vsk::TableDef &(*def)(); // label, prefix and structure version as the dictionary gives them
};

// In the order of registration. The older program's data file is not registered.
inline constexpr UpgradeTable kUpgradeTables[] = {
    {KDLTW_DEF}, {KDW50_DEF}, {KDL01_DEF}, {KDL03_DEF}, {KDL04_DEF}, {KDL05_DEF}, {KDL06_DEF}, {QZS90_DEF},
};

// The readings before they had a reading number (version 5).
const vsk::TableDef &readingsWithoutNumber();
// The register before it had a cell number (version 0).
const vsk::TableDef &registerWithoutCell();

// Sets up the process's kit once: its settings file ".\fm3.ini", the data folder it works in,
// the table driver, and every table with its version and earlier layouts. Readings converted
// from the layout without a reading number are numbered on the copy before its keys are built:
// a unique key cannot hold the zero that every one of them would get.
void setUpUpgradeKit(const QString &dataDir);

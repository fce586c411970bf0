/*
 * Builds the two earlier layouts once each, on first call, and wires them and every registered
 * table into the process's upgrade kit, with the readings' renumbering hooked to run on each copy
 * of the readings table.
 */
#include "upgrade/upgradetables.h"

#include "datalib/dictionary.h"
#include "fileupgrade/upgradekit.h"
#include "upgrade/renumbering.h"

const vsk::TableDef &readingsWithoutNumber()
{
    // A function-local static, so the layout is derived from the dictionary's readings definition
    // on the first call and every later call returns the same object.
    static const vsk::TableDef def = vsk::earlierLayout(KDL06_DEF(), 5, {QStringLiteral("TRANNO")});
    return def;
}

const vsk::TableDef &registerWithoutCell()
{
    static const vsk::TableDef def = vsk::earlierLayout(QZS90_DEF(), 0, {QStringLiteral("CELL")});
    return def;
}

void setUpUpgradeKit(const QString &dataDir)
{
    vsk::ds_PassHandleForUpgrading();
    vsk::ds_SetOption(QStringLiteral("inifilename"), QStringLiteral(".\\fm3.ini"));
    vsk::ds_SetUPGPath(dataDir, 0);
    vsk::ds_SetOption(QStringLiteral("BadFile"), QStringLiteral("0"));
    vsk::ds_AddDriver(QStringLiteral("Tps"));
    vsk::ds_IgnoreDriver(QStringLiteral("AllFiles"), 1);
    vsk::ds_SetOption(QStringLiteral("SPCreate"), QStringLiteral("1"));
    // Each table is registered at the structure version its own dictionary definition gives, in
    // the array's order.
    for (const UpgradeTable &t : kUpgradeTables)
        vsk::ds_UsingFileEx(t.def(), t.def().version);

    vsk::UpgradeKit &kit = vsk::upgradeKit();
    kit.addEarlierLayout(readingsWithoutNumber());
    kit.addEarlierLayout(registerWithoutCell());
    // Each copy gets a fresh renumbering that runs in one go; false means it failed, with the
    // error held by the connection.
    kit.setAfterCopy(KDL06_DEF().label, [](vsk::Connection &conn, const QString &table, int, QString *) {
        return ReadingRenumbering(conn, table).run();
    });
}

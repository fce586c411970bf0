#include "mainprog/registerupgrade.h"

#include "classlib/threadcontext.h"
#include "datalib/dictionary.h"
#include "fileupgrade/upgradekit.h"
#include "messages/messages.h"

#include <QApplication>
#include <QGuiApplication>

const vsk::TableDef &QZS90A_DEF()
{
    // Version 0: the structure every register had before the cell number.
    static const vsk::TableDef def = vsk::earlierLayout(QZS90_DEF(), 0, {QStringLiteral("CELL")});
    return def;
}

bool upgradeDataSetRegister(const QString &registerName)
{
    if (registerName.trimmed().isEmpty())
        return true;
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    {
        vsk::ThreadContextBase ctx;
        Qzs90Record record;
        vsk::Table table(ctx.connection(), QZS90_DEF(), &record);
        table.setName(registerName.trimmed());
        vsk::UpgradeKit kit;
        kit.addDriver(QStringLiteral("Tps"));
        kit.usingFile(QZS90_DEF(), QZS90_DEF().version);
        kit.addEarlierLayout(QZS90A_DEF());
        // Only a file in the earlier layout is converted; anything else is left to the
        // register's own open, which reports what is wrong with it.
        if (kit.state(table) == vsk::FileState::Older) {
            if (kit.fileOpen(table, vsk::OpenMode::Exclusive)) {
                table.close();
            } else {
                ok = false;
                if (gui)
                    QGuiApplication::restoreOverrideCursor();
                vsk::message(QStringLiteral("Error on Opening QzS90|") + ctx.connection().errorText(), QString(),
                             vsk::Icon::Exclamation);
                return false;
            }
        }
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    return ok;
}

/*
 * Builds the QZSY01 definition once, on the first call, from the same field list that makes
 * Qzsy01Record. clear resets a record to a value-initialised one.
 */
#include "backup/qzsy01.h"

const vsk::TableDef &QZSY01_DEF()
{
    static const vsk::TableDef table = [] {
        using RecordType = Qzsy01Record;
        vsk::TableDef def;
        def.id = 1;
        def.label = QStringLiteral("QZSY01");
        def.prefix = QStringLiteral("S01");
        def.description = QStringLiteral("Backup files");
        def.mixedLabel = QStringLiteral("QzSy01");
        def.recordSize = 27;
        QZSY01_FIELDS(VSK_FIELDDEF)
        def.structSize = sizeof(RecordType);
        def.clear = [](void *record) { *static_cast<RecordType *>(record) = RecordType(); };
        return def;
    }();
    return table;
}

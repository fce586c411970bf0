#pragma once
// VeskBack's list of backup files, QzSy01: one row per zip file found, and the final
// "Ext drive" row. It lives in memory: it is rebuilt each time the restore window opens, and a
// file of it in the data folder would be backed up and restored with the data set.

#include "storage/dictionary.h"

#include <cstdint>

using vsk::Str;

// F(name, type, label, picture, description)
// BACKUPNAME holds a whole file name: a cut name would restore another file or none.
// SIZE holds any file size; its picture shows blank for 0 (the "Ext drive" row).
#define QZSY01_FIELDS(F)                                                       \
    F(BACKUPNUMBER, uint16_t, "BackupNumber", "@n3", "Row number")             \
    F(BACKUPNAME, Str<255>, "BackupName", "@s255", "Backup file name")         \
    F(BACKUPDATE, int32_t, "BackupDate", "@d17B", "File date")                 \
    F(BACKUPTIME, int32_t, "BackupTime", "@t1B", "File time")                  \
    F(SIZE, double, "Size", "@n15B", "File size in bytes")

struct Qzsy01Record { QZSY01_FIELDS(VSK_MEMBER) };

const vsk::TableDef &QZSY01_DEF();

// The name of the last row of the list.
inline const QString ExtDriveRow = QStringLiteral("Ext drive");

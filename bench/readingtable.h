// The readings table the browse benchmarks share: the shape of the rain readings, keyed as a
// browse reads them.
#pragma once

#include "storage/connection.h"
#include "storage/dates.h"
#include "storage/table.h"

namespace benchtable {

using Reading = vsk::Dec<7, 3>;

#define READING_FIELDS(F)                              \
    F(NO, int32_t, "No", "@n-14", "")                 \
    F(PLACE, uint16_t, "Place", "@n6", "")            \
    F(POINT, uint16_t, "Point", "@n6", "")            \
    F(KIND, uint16_t, "Kind", "@n6", "")              \
    F(DAY, int32_t, "Day", "@d6", "")                 \
    F(AMOUNT, Reading, "Amount", "@n-10.3", "")

struct ReadingRecord {
    READING_FIELDS(VSK_MEMBER)
};

// Key numbers follow the order of the addKey calls below: NOKEY 0, DAYKEY 1, POINTDAYKEY 2.
enum { NOKEY, DAYKEY, POINTDAYKEY };
// Field numbers count the entries of READING_FIELDS from 0, so they hold only while the two lists
// stay in the same order.
enum { F_NO, F_PLACE, F_POINT, F_KIND, F_DAY, F_AMOUNT };

inline const vsk::TableDef &readingDef()
{
    // The definition is built once, on the first call, and every later call returns that same
    // object.
    static const vsk::TableDef table = [] {
        using RecordType = ReadingRecord;
        vsk::TableDef def;
        def.id = 950;
        def.label = QStringLiteral("READINGS");
        def.prefix = QStringLiteral("RD");
        def.mixedLabel = QStringLiteral("Readings");
        READING_FIELDS(VSK_FIELDDEF)
        vsk::addKey(def, "NOKEY", "RD:NoKey", vsk::KEY_PRIMARY | vsk::KEY_AUTO, "NO");
        vsk::addKey(def, "DAYKEY", "RD:DayKey", vsk::KEY_DUP, "DAY");
        // A duplicate key over place, point and day, the order in which a browse of one point
        // reads its days.
        vsk::addKey(def, "POINTDAYKEY", "RD:PointDayKey", vsk::KEY_DUP, "PLACE,POINT,DAY");
        def.structSize = sizeof(ReadingRecord);
        // Resetting a record means assigning a default-constructed ReadingRecord.
        def.clear = [](void *r) { *static_cast<ReadingRecord *>(r) = ReadingRecord(); };
        return def;
    }();
    return table;
}

#undef READING_FIELDS

// Writes `rows` readings to `file` in one transaction: 100 a day from 1 January 1998, spread over
// 10 places of 10 points and four kinds.
inline void writeReadings(const QString &file, int rows)
{
    constexpr int kPoints = 100;
    const int32_t firstDay = vsk::dayNumber(1998, 1, 1);
    vsk::Connection c;
    ReadingRecord r;
    vsk::Table t(c, readingDef(), &r);
    t.setName(file);
    // The table must be open and joined to the connection's transaction before any add; either
    // failure ends the run.
    if (!t.open() || !c.logout(10, {&t}))
        qFatal("open failed: %s", qPrintable(c.errorText()));
    for (int i = 0; i < rows; ++i) {
        r.NO = i + 1;
        // For i = 237: i % 100 = 37, so PLACE = 37 / 10 + 1 = 4, POINT = 38, KIND = 237 % 4 = 1
        // and DAY = firstDay + 2.
        r.PLACE = uint16_t(i % kPoints / 10 + 1);
        r.POINT = uint16_t(i % kPoints + 1);
        r.KIND = uint16_t(i % 4);
        r.DAY = firstDay + i / kPoints;
        r.AMOUNT = vsk::Decimal(i % 997, 1);
        if (!t.add())
            qFatal("add failed: %s", qPrintable(c.errorText()));
    }
    if (!c.commit())
        qFatal("commit failed");
}

} // namespace benchtable

#pragma once
// The renumbering of readings: every reading without a reading number (0) gets its position in
// place, point and date order, counting every reading, numbered or not. When another reading
// holds that number already, it gets the next number above the highest, so no reading is left
// without one. Readings that have a number keep it.
//
// It works on any table of the readings' layout through that table's connection (the readings
// of a data set, or a copy that the file-upgrade kit is building), inside the caller's
// transaction, a number of readings per step so that a window stays responsive.

#include "storage/connection.h"
#include "storage/positionwalk.h"

#include <QSet>
#include <QString>
#include <vector>

class ReadingRenumbering {
public:
    // `table` is the table's qualified SQL name (Table::sqlName()); `file`, the table file's
    // path, is named in the error of a damaged file.
    ReadingRenumbering(vsk::Connection &conn, const QString &table, const QString &file = QString());

    // Collects the numbers in use. False on a read error (the connection holds it).
    bool start();
    // Reads and numbers up to `readings` readings. False on a read or write error.
    bool step(int readings);
    bool atEnd() const { return m_atEnd; }
    // start() and every step at once.
    bool run();

    int renumbered() const { return m_renumbered; }
    // True when the failure was a write (the error is the connection's).
    bool writeFailed() const { return m_writeFailed; }

private:
    bool taken(qint64 number) const;
    bool failed(int rc);

    vsk::Connection &m_conn;
    QString m_table;
    QString m_file;
    QString m_number; // the reading number's column
    vsk::PositionWalk m_readings; // by place, point, date and position, with their numbers
    std::vector<qint64> m_inUse; // numbers present at the start, sorted
    QSet<qint64> m_assignedAbove; // numbers given as "next above the highest"
    qint64 m_highest = 0;
    qint64 m_position = 0;
    bool m_started = false;
    bool m_atEnd = false;
    bool m_writeFailed = false;
    int m_renumbered = 0;
};

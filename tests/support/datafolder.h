#pragma once
// A data folder of its own for each test (the current folder while it lives), with places,
// points, rain types and readings written from values in the test.

#include "messages/messages.h"
#include "datalib/threadcontext.h"
#include "support/currentfolder.h"
#include "support/printers.h"

#include <QString>
#include <memory>

namespace fixture {

// The data set's four tables, empty, in `folder` (the current folder when empty), as a new set's
// first activation makes them; a file already there is left as it is.
void makeSetTables(const QString &folder = QString());

class DataFolder : public CurrentFolder {
public:
    DataFolder();
    ~DataFolder();
    // A context of its own over the folder, as a procedure's thread has one.
    std::unique_ptr<ThreadContext> context() const;

    void addPlace(quint16 no, const QString &name);
    void addPoint(quint16 no, const QString &name, quint16 place);
    void addType(quint16 no, const QString &name);
    // A reading of `thousandths` of a millimetre on the given day.
    void addReading(qint32 tranNo, quint16 place, quint16 point, int year, int month, int day, qint64 thousandths,
                    quint16 type = 0);
    // `n` readings numbered from 1 in one transaction: reading i at place i % 10 + 1, point
    // i % 100 + 1, a day for each hundred from 1 January 2000, i % 997 tenths of a millimetre.
    void addReadings(int n);
    // A month of place 1, point 1 (2 millimetres on each of its days) amid `around` readings
    // of point 2 in 2020 before it and as many in 2021 after it, numbered from 1 in the order
    // added, in one transaction. Returns the index (from 0, in that order) of the month's middle
    // reading, so that a damaged page can be put under the month.
    qint64 addMonthAmid(int year, int month, int around);
    // Closes the writer's tables so that other contexts see everything.
    void done();

private:
    std::unique_ptr<ThreadContext> m_writer;
};

} // namespace fixture

/*
 * Builds test data sets through a writer context whose four tables stay open from construction
 * until done(). Each add method clears a record buffer, fills it and adds it, so any field not set
 * keeps its cleared value. addReadings and addMonthAmid put many adds in one transaction and write
 * nothing when logout fails. Contexts from context() are separate from the writer.
 */
#include "datafolder.h"

#include "datalib/fcperiodno.h"
#include "storage/dates.h"

namespace fixture {

void makeSetTables(const QString &folder)
{
    // A throwaway context. Opening and closing each table at once is enough to leave its file in
    // the folder.
    ThreadContext c;
    for (vsk::Table *t : {&c.KDL03, &c.KDL04, &c.KDL05, &c.KDL06}) {
        t->setFolder(folder);
        t->open();
        t->close();
    }
}

DataFolder::DataFolder() : m_writer(std::make_unique<ThreadContext>())
{
    for (vsk::Table *t : {&m_writer->KDL03, &m_writer->KDL04, &m_writer->KDL05, &m_writer->KDL06})
        t->open();
}

DataFolder::~DataFolder() = default;

// A new context on each call. It shares no record buffers with the writer.
std::unique_ptr<ThreadContext> DataFolder::context() const
{
    return std::make_unique<ThreadContext>();
}

void DataFolder::done()
{
    for (vsk::Table *t : {&m_writer->KDL03, &m_writer->KDL04, &m_writer->KDL05, &m_writer->KDL06})
        t->close();
}

void DataFolder::addPlace(quint16 no, const QString &name)
{
    // Clearing first keeps fields of the previous record from carrying over.
    m_writer->R03 = {};
    m_writer->R03.PLEKNO = no;
    m_writer->R03.PLEKBESKRYWING = name;
    m_writer->KDL03.add();
}

void DataFolder::addPoint(quint16 no, const QString &name, quint16 place)
{
    m_writer->R04 = {};
    m_writer->R04.MEETPUNTNO = no;
    m_writer->R04.MEETPUNTBESKRYWING = name;
    m_writer->R04.PLEKNO = place;
    m_writer->KDL04.add();
}

void DataFolder::addType(quint16 no, const QString &name)
{
    m_writer->R05 = {};
    m_writer->R05.VESKTIPENO = no;
    m_writer->R05.VESKTIPEBESKRYWING = name;
    m_writer->KDL05.add();
}

void DataFolder::addReading(qint32 tranNo, quint16 place, quint16 point, int year, int month, int day,
                            qint64 thousandths, quint16 type)
{
    m_writer->R06 = {};
    m_writer->R06.TRANNO = tranNo;
    m_writer->R06.PLEKNO = place;
    m_writer->R06.MEETPUNTNO = point;
    m_writer->R06.VESKTIPENO = type;
    m_writer->R06.VESKDATUM = vsk::dayNumber(year, month, day);
    m_writer->R06.VESKLESING.raw = thousandths;
    // The period is stored with every reading, as the readings list does.
    FCPERIODNO(m_writer->R06.VESKDATUM, m_writer->R06.WEEKNO);
    m_writer->KDL06.add();
}

void DataFolder::addReadings(int n)
{
    vsk::Connection &c = m_writer->connection();
    // When logout fails, nothing is added and nothing is committed.
    if (!c.logout(10, {&m_writer->KDL06}))
        return;
    const qint32 first = vsk::dayNumber(2000, 1, 1);
    for (int i = 1; i <= n; ++i) {
        m_writer->R06 = {};
        m_writer->R06.TRANNO = i;
        // E.g. i = 123: place 4, point 24, the day after the first, 123 tenths. WEEKNO keeps its
        // cleared value here.
        m_writer->R06.PLEKNO = quint16(i % 10 + 1);
        m_writer->R06.MEETPUNTNO = quint16(i % 100 + 1);
        m_writer->R06.VESKDATUM = first + i / 100;
        m_writer->R06.VESKLESING = vsk::Decimal(i % 997, 1);
        m_writer->KDL06.add();
    }
    c.commit();
}

qint64 DataFolder::addMonthAmid(int year, int month, int around)
{
    vsk::Connection &c = m_writer->connection();
    if (!c.logout(10, {&m_writer->KDL06}))
        return -1;
    qint32 tranNo = 0;
    auto add = [&](quint16 point, int y, int m, int d) {
        Kdl06Record &r = m_writer->R06;
        r = {};
        r.TRANNO = ++tranNo;
        r.PLEKNO = 1;
        r.MEETPUNTNO = point;
        r.VESKDATUM = vsk::dayNumber(y, m, d);
        r.VESKLESING.raw = 2000;
        FCPERIODNO(r.VESKDATUM, r.WEEKNO);
        m_writer->KDL06.add();
    };
    // Days cycle through 1 to 28 so that every month has each date.
    for (int i = 0; i < around; ++i)
        add(2, 2020, 1 + i % 12, 1 + i % 28);
    const int days = vsk::daysInMonth(year, month);
    for (int d = 1; d <= days; ++d)
        add(1, year, month, d);
    for (int i = 0; i < around; ++i)
        add(2, 2021, 1 + i % 12, 1 + i % 28);
    c.commit();
    // E.g. around = 5 and a 30-day month: the month holds indices 5 to 34, and 5 + 15 = 20 is its
    // 16th day.
    return around + days / 2;
}

} // namespace fixture

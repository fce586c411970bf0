#include "capture/yearenquiry.h"

#include "datalib/threadcontext.h"
#include "storage/dates.h"

namespace {

using Reading = Dec5_2 KdltwRecord::*;
using Type = uint16_t KdltwRecord::*;
const Reading kReadings[12] = {&KdltwRecord::MMJAN, &KdltwRecord::MMFEB, &KdltwRecord::MMMAR, &KdltwRecord::MMAPR,
                               &KdltwRecord::MMMEI, &KdltwRecord::MMJUN, &KdltwRecord::MMJUL, &KdltwRecord::MMAUG,
                               &KdltwRecord::MMSEP, &KdltwRecord::MMOKT, &KdltwRecord::MMNOV, &KdltwRecord::MMDES};
const Type kTypes[12] = {&KdltwRecord::TIPEJAN, &KdltwRecord::TIPEFEB, &KdltwRecord::TIPEMAR, &KdltwRecord::TIPEAPR,
                         &KdltwRecord::TIPEMEI, &KdltwRecord::TIPEJUN, &KdltwRecord::TIPEJUL, &KdltwRecord::TIPEAUG,
                         &KdltwRecord::TIPESEP, &KdltwRecord::TIPEOKT, &KdltwRecord::TIPENOV, &KdltwRecord::TIPEDES};

} // namespace

YearEnquiry::YearEnquiry(ThreadContext &ctx) : m_ctx(ctx)
{
    ctx.RELATE_KDL03.OPEN();
    ctx.RELATE_KDL04.OPEN();
    ctx.RELATE_KDL05.OPEN();
    ctx.RELATE_KDL06.OPEN();
    // The data folder's work table would be shared by every enquiry: this one is the window's own.
    ctx.KDLTW.setDriver(vsk::Driver::Memory);
    ctx.RELATE_KDLTW.OPEN();
}

YearEnquiry::~YearEnquiry()
{
    m_ctx.KDLTW.empty();
    m_ctx.RELATE_KDLTW.CLOSE();
    m_ctx.RELATE_KDL06.CLOSE();
    m_ctx.RELATE_KDL05.CLOSE();
    m_ctx.RELATE_KDL04.CLOSE();
    m_ctx.RELATE_KDL03.CLOSE();
}

void YearEnquiry::fill(quint16 place, quint16 point, int year)
{
    // The year laid out in memory first, then written as 31 rows: no reading is ever locked.
    std::array<KdltwRecord, 31> days{};
    for (int d = 0; d < 31; ++d)
        days[size_t(d)].DAG = uint16_t(d + 1);
    m_totals.fill(vsk::Decimal());

    Kdl06Record &r = m_ctx.R06;
    const qint32 first = vsk::dayNumber(year, 1, 1);
    const qint32 last = vsk::dayNumber(year, 12, 31);
    if (first != 0) {
        r = {};
        r.PLEKNO = place;
        r.MEETPUNTNO = point;
        r.VESKDATUM = first;
        m_ctx.KDL06.setFrom(R06_VESKDATUMKEY);
        r.VESKDATUM = last;
        m_ctx.KDL06.setLimit();
        while (m_ctx.KDL06.next()) {
            if (r.PLEKNO != place || r.MEETPUNTNO != point || r.VESKDATUM > last)
                break;
            const int m = vsk::monthOf(r.VESKDATUM) - 1;
            KdltwRecord &row = days[size_t(vsk::dayOf(r.VESKDATUM) - 1)];
            row.*kReadings[m] = r.VESKLESING.value().rescaled(2);
            row.*kTypes[m] = r.VESKTIPENO;
            m_totals[size_t(m)] += r.VESKLESING.value().rescaled(2);
        }
    }

    // One transaction (a plain one: the work table is the window's own, in memory) for the 31 rows.
    vsk::Connection &conn = m_ctx.connection();
    const bool own = !conn.inTransaction() && conn.logout(1, {&m_ctx.KDLTW});
    m_ctx.KDLTW.empty();
    for (const KdltwRecord &row : days) {
        m_ctx.TW = row;
        m_ctx.KDLTW.add();
    }
    if (own && !conn.commit())
        conn.rollback();
}

YearEnquiry::Cell YearEnquiry::cell(int day, int month)
{
    m_ctx.TW = {};
    m_ctx.TW.DAG = uint16_t(day);
    if (!m_ctx.KDLTW.get(TW_DAGKEY))
        return {};
    return {(m_ctx.TW.*kReadings[month - 1]).value(), m_ctx.TW.*kTypes[month - 1]};
}

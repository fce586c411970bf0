#include "capture/yearenquiry.h"

#include "capture/pointreadings.h"
#include "datalib/threadcontext.h"
#include "storage/connection.h"
#include "storage/dates.h"
#include "storage/errors.h"

#include <algorithm>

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
    // The data folder's work table would be shared by every enquiry: this one is the window's own.
    ctx.KDLTW.setDriver(vsk::Driver::Memory);
    m_tables.open({&ctx.RELATE_KDL03, &ctx.RELATE_KDL04, &ctx.RELATE_KDL05, &ctx.RELATE_KDL06, &ctx.RELATE_KDLTW});
}

YearEnquiry::~YearEnquiry()
{
    if (m_ctx.KDLTW.isOpen())
        m_ctx.KDLTW.empty();
}

bool YearEnquiry::fill(quint16 place, quint16 point, int year)
{
    m_cells = {};
    m_totals.fill(vsk::Decimal());
    const qint32 first = vsk::dayNumber(year, 1, 1);
    const qint32 last = vsk::dayNumber(year, 12, 31);
    if (first != 0) {
        // A day's readings in the order they were added: its cell takes the later one's type.
        static const std::vector<int> wanted{KDL06_DEF().fieldIndex(QStringLiteral("VESKTIPENO")),
                                             KDL06_DEF().fieldIndex(QStringLiteral("VESKLESING"))};
        const auto take = [&](const Kdl06Record &r) {
            const int m = vsk::monthOf(r.VESKDATUM) - 1;
            const vsk::Decimal reading = r.VESKLESING.value().rescaled(2);
            Cell &cell = m_cells[size_t(vsk::dayOf(r.VESKDATUM) - 1)][size_t(m)];
            cell.reading += reading;
            cell.type = r.VESKTIPENO;
            m_totals[size_t(m)] += reading;
        };
        const bool read = readPointReadings(m_ctx, place, point, first, last, wanted, true, take);
        // A read error (a damaged table) has been shown: no part of the year is shown as if it
        // were the whole.
        if (!read) {
            clear();
            return false;
        }
    }
    writeRows();
    return true;
}


void YearEnquiry::clear()
{
    m_cells = {};
    m_totals.fill(vsk::Decimal());
    writeRows();
}

void YearEnquiry::writeRows()
{
    // The work table's columns hold up to 999.99: a wider sum is written as that, never dropped
    // with its row (the window shows the whole sum from the cells).
    const qint64 largest = vsk::pow10(Dec5_2::digits) - 1;
    // One commit for the month's 31 rows instead of one a row (the work table is in memory).
    vsk::Connection &conn = m_ctx.connection();
    const bool own = !conn.inTransaction() && conn.logout(1, {&m_ctx.KDLTW});
    m_ctx.KDLTW.empty();
    for (int d = 0; d < 31; ++d) {
        KdltwRecord row{};
        row.DAG = uint16_t(d + 1);
        for (int m = 0; m < 12; ++m) {
            const Cell &cell = m_cells[size_t(d)][size_t(m)];
            const qint64 units = std::clamp(cell.reading.rescaled(Dec5_2::scale).units(), -largest, largest);
            row.*kReadings[m] = vsk::Decimal(units, Dec5_2::scale);
            row.*kTypes[m] = cell.type;
        }
        m_ctx.TW = row;
        m_ctx.KDLTW.add();
    }
    if (own && !conn.commit())
        conn.rollback();
}

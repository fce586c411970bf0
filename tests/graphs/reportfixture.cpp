/*
 * ReportContext takes a context from a DataFolder, moves its KDW50 work table into memory, opens
 * the relation managers and clears the work table, so a fill can be run on it and its rows read
 * back by day or by year. The free helpers add a home place and point, check that registered
 * procedures open parameter windows, add periods, and format one work cell as text.
 */
#include "reportfixture.h"

#include "datalib/shared.h"
#include "graphs/parameterwindow.h"
#include "graphs/reportfills.h"

#include <gtest/gtest.h>

namespace fixture {

ReportContext::ReportContext(const DataFolder &data) : m_ctx(data.context())
{
    // The driver is set before any relation opens, so this context's work table is held in memory
    // rather than in the data folder.
    m_ctx->KDW50.setDriver(vsk::Driver::Memory);
    for (vsk::RELATIONMANAGER *r : {&m_ctx->RELATE_KDW50, static_cast<vsk::RELATIONMANAGER *>(&m_ctx->RELATE_KDL03),
                                    static_cast<vsk::RELATIONMANAGER *>(&m_ctx->RELATE_KDL04), &m_ctx->RELATE_KDL05,
                                    &m_ctx->RELATE_KDL06, &m_ctx->RELATE_KDL01})
        r->OPEN();
    EXPECT_TRUE(FCCLEARWORK(*m_ctx));
}

ReportContext::~ReportContext()
{
    // The relations close in the reverse of the order they were opened in, with the work table
    // last.
    for (vsk::RELATIONMANAGER *r : {&m_ctx->RELATE_KDL01, &m_ctx->RELATE_KDL06, &m_ctx->RELATE_KDL05,
                                    static_cast<vsk::RELATIONMANAGER *>(&m_ctx->RELATE_KDL04),
                                    static_cast<vsk::RELATIONMANAGER *>(&m_ctx->RELATE_KDL03), &m_ctx->RELATE_KDW50})
        r->CLOSE();
}

Kdw50Record ReportContext::rowByDay(int day)
{
    // The record is cleared first so that only the key field is set for the lookup; on a miss the
    // failure names the day, and the buffer is returned as the get left it.
    m_ctx->W50 = {};
    m_ctx->W50.DAG = uint16_t(day);
    EXPECT_TRUE(m_ctx->KDW50.get(W50_DAGKEY)) << "day " << day;
    return m_ctx->W50;
}

Kdw50Record ReportContext::rowByYear(int year)
{
    m_ctx->W50 = {};
    m_ctx->W50.JAAR = uint16_t(year);
    EXPECT_TRUE(m_ctx->KDW50.get(W50_JAARKEY)) << "year " << year;
    return m_ctx->W50;
}

void addHomeFarm(DataFolder &data)
{
    data.addPlace(1, QStringLiteral("Home Farm"));
    data.addPoint(1, QStringLiteral("Gauge A"), 1);
}

void expectParameterWindows(const DataFolder &data,
                            const std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures,
                            std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        ASSERT_EQ(procedures.count(QString::fromLatin1(name)), 1u) << name;
        auto ctx = data.context();
        // The window is owned by unique_ptr here; WA_DeleteOnClose is switched off after it is
        // checked, so nothing but the unique_ptr deletes the window.
        std::unique_ptr<QWidget> window(procedures.at(QString::fromLatin1(name))(*ctx));
        auto *parameters = qobject_cast<ReportParameterWindow *>(window.get());
        ASSERT_NE(parameters, nullptr) << name;
        EXPECT_TRUE(parameters->testAttribute(Qt::WA_DeleteOnClose));
        parameters->setAttribute(Qt::WA_DeleteOnClose, false);
    }
}

void addPeriods(const std::vector<std::pair<int, QString>> &periods)
{
    // A fresh ThreadContext of its own, so the rows go to the periods table that the current
    // folder holds.
    ThreadContext writer;
    ASSERT_TRUE(writer.KDL01.open());
    for (const auto &[no, text] : periods) {
        writer.R01 = {};
        writer.R01.PERIODNO = uint16_t(no);
        writer.R01.DESCRIPTION = text;
        ASSERT_TRUE(writer.KDL01.add());
    }
}

QString cell(const Kdw50Record &row, int column)
{
    // kKdw50Columns is indexed from 0 while columns are numbered from 1, so column 1 reads
    // kKdw50Columns[0] and column 12 reads kKdw50Columns[11].
    return vsk::Decimal(row.*kKdw50Columns[column - 1]).toString(2);
}

} // namespace fixture

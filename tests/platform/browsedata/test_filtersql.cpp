// Filters as SQL: one bracket per run of an operator, the bounds a reader may seek by, and SQL
// that SQLite cannot take said before any read.

#include "browsedata/filtersql.h"
#include "datalib/dictionary.h"
#include "expr/evaluator.h"
#include "expr/recordbinding.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Translates filters on KDL06 as the browse does, each name R06:<field> a field of the table.
struct Kdl06Sql {
    const vsk::TableDef &def = KDL06_DEF();
    vsk::Evaluator evaluator;
    Kdl06Sql()
    {
        for (const vsk::FieldDef &f : def.fields) {
            vsk::ExprBinding b;
            b.type = vsk::exprTypeOf(f);
            b.get = [] { return vsk::ExprValue::integer(0); };
            evaluator.bind(def.prefix + QLatin1Char(':') + f.name, b);
        }
    }
    std::optional<vsk::SqlFilter> operator()(const QString &filter)
    {
        auto resolve = [&](const QString &name) {
            const int i = def.fieldIndex(name.mid(name.indexOf(QLatin1Char(':')) + 1));
            return vsk::FilterName{i, std::nullopt};
        };
        return vsk::filterAsSql(evaluator.compile(filter), def, resolve);
    }
};

} // namespace

TEST(FilterSql, ChainsAreFlatAndSqlThatCannotBePreparedIsSaid)
{
    // A run of one operator is one bracket, however long; an alternation nested deeper than
    // SQLite's parser takes is left to the evaluator.
    Kdl06Sql toSql;
    QString chain = QStringLiteral("R06:PLEKNO = 1");
    for (int k = 0; k < 300; ++k)
        chain += k % 2 ? QStringLiteral(" AND R06:MEETPUNTNO <> %1").arg(k) : QStringLiteral(" AND R06:TRANNO <> %1").arg(k);
    const auto flat = toSql(chain);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->params.size(), 301u);
    int depth = 0, deepest = 0;
    for (const QChar c : flat->condition) {
        depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
        deepest = std::max(deepest, depth);
    }
    EXPECT_EQ(deepest, 2); // the run's bracket and each comparison's
    QString deep = QStringLiteral("R06:PLEKNO = 1");
    for (int level = 0; level < 40; ++level)
        deep = QStringLiteral("(R06:TRANNO > %1 %2 (%3))").arg(level).arg(level % 2 ? QStringLiteral("OR") : QStringLiteral("AND"), deep);
    const auto deepSql = toSql(deep);
    EXPECT_FALSE(deepSql.has_value()) << deepSql->condition.toStdString();

    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath(QStringLiteral("t.db")).toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(PlekNo INTEGER, TranNo INTEGER, MeetpuntNo INTEGER)", nullptr, nullptr, nullptr);
    EXPECT_EQ(vsk::sqlFilterProblem(db, QStringLiteral("t"), *flat), QString());
    QString nested = QStringLiteral("(\"PlekNo\" = 1)");
    for (int level = 0; level < 40; ++level)
        nested = QStringLiteral("((\"TranNo\" > %1) %2 %3)").arg(level).arg(level % 2 ? QStringLiteral("OR") : QStringLiteral("AND"), nested);
    EXPECT_EQ(vsk::sqlFilterProblem(db, QStringLiteral("t"), vsk::SqlFilter{nested, {}, {}}), QStringLiteral("parser stack overflow"));
    sqlite3_close(db);
}

TEST(FilterSql, BoundsComeFromEveryOutermostAndTermAndNoneFromUnderOrOrNot)
{
    // What the translation holds each field to, "FIELD lo..hi" ('-' where an end is open).
    Kdl06Sql toSql;
    auto described = [&](const vsk::SqlFilter &f) {
        QStringList out;
        for (const auto &[field, b] : f.bounds) {
            if (!b.lower && !b.upper)
                continue;
            auto end = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
            out << QStringLiteral("%1 %2..%3").arg(toSql.def.fields[size_t(field)].name, end(b.lower), end(b.upper));
        }
        return out.join(QStringLiteral(", "));
    };
    struct Case {
        const char *filter;
        const char *bounds;
    };
    const Case cases[] = {
        // One flat run: every operand bounds.
        {"R06:VESKDATUM >= 100 AND R06:PLEKNO = 3 AND R06:VESKDATUM < 200 AND R06:VESKDATUM <= 150", "PLEKNO 3..3, VESKDATUM 100..150"},
        // Runs bracketed inside the outermost run are still outermost terms.
        {"R06:PLEKNO = 1 AND (R06:VESKDATUM >= 100 AND (R06:VESKDATUM <= 150 AND R06:PLEKNO >= 0))", "PLEKNO 1..1, VESKDATUM 100..150"},
        {"R06:VESKDATUM > 100 AND (R06:VESKDATUM <= 150 OR R06:PLEKNO = 2)", "VESKDATUM 101..-"},
        {"R06:VESKDATUM >= 100 OR R06:VESKDATUM <= 50", ""},
        {"(R06:VESKDATUM >= 100 AND R06:VESKDATUM <= 150) OR R06:PLEKNO = 1", ""},
        {"NOT (R06:VESKDATUM < 100) AND R06:PLEKNO <= 4", "PLEKNO -..4"},
        {"NOT (R06:VESKDATUM >= 100 AND R06:PLEKNO = 1)", ""},
    };
    for (const Case &c : cases) {
        const auto sql = toSql(QString::fromUtf8(c.filter));
        ASSERT_TRUE(sql.has_value()) << c.filter;
        EXPECT_EQ(described(*sql), QString::fromUtf8(c.bounds)) << c.filter;
    }
    // A run far longer than the nesting SQL may hold: one bracket, and still every term bounds.
    QString chain = QStringLiteral("R06:PLEKNO <= 9");
    for (int k = 0; k < 300; ++k)
        chain += QStringLiteral(" AND R06:VESKDATUM >= %1").arg(k);
    const auto flat = toSql(chain);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(described(*flat), QStringLiteral("PLEKNO -..9, VESKDATUM 299..-"));
}

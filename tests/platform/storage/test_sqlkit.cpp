// The SQL toolkit beside the connection: quoting, the statement guard and the transaction guard.

#include "storage/connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

using namespace vsk;

namespace {

// An in-memory database that must close cleanly: a statement left unfinalised makes
// sqlite3_close() refuse.
class Db {
public:
    Db() { sqlite3_open(":memory:", &m_db); }
    ~Db() { EXPECT_EQ(sqlite3_close(m_db), SQLITE_OK) << "a statement was left open"; }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    operator sqlite3 *() const { return m_db; }
    void exec(const QString &sql) const
    {
        ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << qPrintable(sql) << ": " << sqlite3_errmsg(m_db);
    }
    qint64 count(const char *table) const
    {
        qint64 n = -1;
        EXPECT_EQ(Statement(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).scalar(&n),
                  SQLITE_OK);
        return n;
    }

private:
    sqlite3 *m_db = nullptr;
};

TEST(Quoting, MarksAreDoubledAndTheWholeEnclosed)
{
    struct Case {
        QString text;
        QChar mark;
        QString quoted;
    } const cases[] = {
        {QStringLiteral("Plek"), u'"', QStringLiteral("\"Plek\"")},
        {QString(), u'"', QStringLiteral("\"\"")},
        {QStringLiteral("a\"b"), u'"', QStringLiteral("\"a\"\"b\"")},
        {QStringLiteral("\""), u'"', QStringLiteral("\"\"\"\"")},
        {QStringLiteral("\"start and end\""), u'"', QStringLiteral("\"\"\"start and end\"\"\"")},
        {QStringLiteral("it's"), u'"', QStringLiteral("\"it's\"")}, // the other mark stays single
        {QStringLiteral("O'Neil"), u'\'', QStringLiteral("'O''Neil'")},
        {QStringLiteral("''"), u'\'', QStringLiteral("''''''")},
        // A CSV field: separators and line breaks stay inside the quotes as they are.
        {QStringLiteral("1,5 mm\r\n\"wet\""), u'"', QStringLiteral("\"1,5 mm\r\n\"\"wet\"\"\"")},
        {QStringLiteral("Ströme 😀"), u'"', QStringLiteral("\"Ströme 😀\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inQuotes(c.text, c.mark), c.quoted) << qPrintable(c.text);
}

TEST(Quoting, OddNamesAndTextsReachSQLiteUnchanged)
{
    Db db;
    const QString names[] = {QStringLiteral("plain"),   QStringLiteral("with space"), QStringLiteral("select"),
                             QStringLiteral("a\"b"),    QStringLiteral("\"\""),       QStringLiteral("semi;colon"),
                             QStringLiteral("Ärger ✓"), QStringLiteral("x'); DROP TABLE t; --")};
    for (const QString &name : names) {
        db.exec(QStringLiteral("CREATE TABLE %1 (%1 TEXT)").arg(inQuotes(name)));
        db.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES (%2)").arg(inQuotes(name), inQuotes(name, u'\'')));
        Statement read(db, QStringLiteral("SELECT %1 FROM %1").arg(inQuotes(name)));
        ASSERT_EQ(read.step(), SQLITE_ROW) << qPrintable(name);
        EXPECT_EQ(read.text(0), name); // the text written as a literal comes back whole
        Statement found(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
        qint64 n = 0;
        EXPECT_EQ(found.bind(1, name).scalar(&n), SQLITE_OK);
        EXPECT_EQ(n, 1) << qPrintable(name);
    }
}

TEST(StatementGuard, FinalisesWhenItGoesAlsoAfterAMove)
{
    Db db;
    db.exec(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)"));
    {
        Statement insert(db, "INSERT INTO t VALUES (?1, ?2)");
        ASSERT_TRUE(insert.ok());
        EXPECT_TRUE(insert.bind(1, qint64(7)).bind(2, QStringLiteral("seven")).run());
        Statement moved = std::move(insert);
        EXPECT_FALSE(insert.ok());
        Statement other(db, "SELECT a FROM t");
        other.step(); // left in mid-read
        other = std::move(moved);
        EXPECT_NE(sqlite3_next_stmt(db, nullptr), nullptr);
    }
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);

    Statement read(db, "SELECT a, b, b FROM t");
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_EQ(read.integer(0), 7);
    EXPECT_EQ(read.text(1), QStringLiteral("seven"));
    EXPECT_EQ(read.bytes(2), QByteArray("seven"));
    EXPECT_EQ(read.step(), SQLITE_DONE);
}

TEST(StatementGuard, WhatCannotBePreparedFailsEveryStepWithItsReason)
{
    Db db;
    Statement bad(db, "SELECT * FROM missing");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.result(), SQLITE_ERROR);
    bad.bind(1, qint64(1)).bind(2, QStringLiteral("x")); // harmless
    EXPECT_EQ(bad.step(), SQLITE_ERROR);
    EXPECT_FALSE(bad.run());
    qint64 untouched = 42;
    EXPECT_EQ(bad.scalar(&untouched), SQLITE_ERROR);
    EXPECT_EQ(untouched, 42);

    Statement none(nullptr, "SELECT 1");
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.step(), SQLITE_MISUSE);
}

TEST(StatementGuard, ScalarReadsTheFirstColumnOrLeavesTheValueWithoutARow)
{
    Db db;
    db.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    qint64 v = -1;
    EXPECT_EQ(Statement(db, "SELECT a FROM t").scalar(&v), SQLITE_OK);
    EXPECT_EQ(v, -1);
    db.exec(QStringLiteral("INSERT INTO t VALUES (5), (6)"));
    EXPECT_EQ(Statement(db, "SELECT a FROM t ORDER BY a").scalar(&v), SQLITE_OK);
    EXPECT_EQ(v, 5);
}

// How a guarded block ends, and whether its row is there afterwards.
enum class Ending { Commit, EarlyReturn, Exception, ExplicitRollback };

void guardedInsert(sqlite3 *db, Ending ending)
{
    Transaction t(db, "BEGIN IMMEDIATE");
    ASSERT_TRUE(t.begun());
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    switch (ending) {
    case Ending::Commit: EXPECT_TRUE(t.commit()); return;
    case Ending::EarlyReturn: return;
    case Ending::Exception: throw std::runtime_error("cut short");
    case Ending::ExplicitRollback:
        t.rollback();
        EXPECT_FALSE(t.commit()); // nothing left to commit
        return;
    }
}

TEST(TransactionGuard, RollsBackUnlessCommitted)
{
    struct Case {
        Ending ending;
        qint64 rows;
    } const cases[] = {
        {Ending::Commit, 1},
        {Ending::EarlyReturn, 0},
        {Ending::Exception, 0},
        {Ending::ExplicitRollback, 0},
    };
    for (const Case &c : cases) {
        Db db;
        db.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
        try {
            guardedInsert(db, c.ending);
        } catch (const std::runtime_error &) {
            EXPECT_EQ(c.ending, Ending::Exception);
        }
        EXPECT_TRUE(sqlite3_get_autocommit(db)) << "the transaction outlived its guard, case " << int(c.ending);
        EXPECT_EQ(db.count("t"), c.rows) << "case " << int(c.ending);
    }
}

TEST(TransactionGuard, ABeginThatFailsLeavesTheOpenTransactionAlone)
{
    Db db;
    db.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    Transaction outer(db);
    ASSERT_TRUE(outer.begun());
    db.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    {
        Transaction inner(db); // SQLite has no nested BEGIN
        EXPECT_FALSE(inner.begun());
        EXPECT_EQ(inner.result(), SQLITE_ERROR);
        EXPECT_FALSE(inner.commit());
    }
    EXPECT_FALSE(sqlite3_get_autocommit(db));
    EXPECT_TRUE(outer.commit());
    EXPECT_EQ(db.count("t"), 1);

    Transaction none(nullptr);
    EXPECT_FALSE(none.begun());
}

TEST(TransactionGuard, ThroughAConnectionAFailureIsTheConnectionsErrorAndARollbackKeepsIt)
{
    Connection conn;
    ASSERT_TRUE(conn.exec(QStringLiteral("CREATE TEMP TABLE t (a INTEGER)")));
    Transaction outer(conn);
    ASSERT_TRUE(outer.begun());
    {
        Transaction inner(conn);
        EXPECT_FALSE(inner.begun());
    }
    const int code = conn.errorCode();
    const QString text = conn.fileErrorText();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(conn.exec(QStringLiteral("INSERT INTO t VALUES (1)")));
    conn.setError(code, text);
    outer.rollback();
    EXPECT_EQ(conn.errorCode(), code);
    EXPECT_EQ(conn.fileErrorText(), text);
    qint64 rows = -1;
    EXPECT_EQ(Statement(conn.db(), "SELECT count(*) FROM t").scalar(&rows), SQLITE_OK);
    EXPECT_EQ(rows, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The look at another holder's lock answers at once for each kind of lock a writer or reader of
// another program may hold, and a file that cannot be opened is no lock.
TEST(LockedElsewhere, TellsEachHoldersLockAtOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.db"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Case {
        const char *hold; // what the other connection is doing; nullptr: nothing
        bool locked;
        bool writing;
    } const cases[] = {{nullptr, false, false}, {"BEGIN IMMEDIATE", true, true}, {"BEGIN EXCLUSIVE", true, true}};
    for (const Case &c : cases) {
        if (c.hold) {
            ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        EXPECT_EQ(lockedElsewhere(path), c.locked) << (c.hold ? c.hold : "free");
        EXPECT_EQ(writeLockedElsewhere(path), c.writing) << (c.hold ? c.hold : "free");
        if (c.hold)
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A reader in the middle of its read: it keeps out an exclusive lock, not a writer's start.
    sqlite3_stmt *read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT a FROM t", -1, &read, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_TRUE(lockedElsewhere(path));
    EXPECT_FALSE(writeLockedElsewhere(path));
    sqlite3_finalize(read);
    EXPECT_FALSE(lockedElsewhere(path));
    sqlite3_close(other);
    EXPECT_FALSE(lockedElsewhere(folder.filePath(QStringLiteral("missing/t.db"))));
}

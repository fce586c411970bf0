// The SQL toolkit beside the connection: quoting, the statement guard and the transaction guard.

#include "storage/connection.h"
#include "storage/errors.h"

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
    // Each test that builds a Db thereby also checks, when the Db goes out of scope, that every
    // Statement it made was finalised by its guard, including the temporary ones that count()
    // builds.
    ~Db() { EXPECT_EQ(sqlite3_close(m_db), SQLITE_OK) << "a statement was left open"; }
    // Copying is deleted so that exactly one object owns the handle; a copy would close the same
    // handle a second time.
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    // This implicit conversion lets a Db go wherever a sqlite3 * is taken, as in Statement(db,
    // ...), sqlite3_next_stmt(db, ...) and guardedInsert(db, ...).
    operator sqlite3 *() const { return m_db; }
    void exec(const QString &sql) const
    {
        // A fatal gtest assertion only returns from the function it is in, so a failed exec ends
        // exec itself and the calling test goes on with its next line.
        ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << qPrintable(sql) << ": " << sqlite3_errmsg(m_db);
    }
    qint64 count(const char *table) const
    {
        qint64 n = -1;
        // The temporary Statement is destroyed at the end of this full expression, so it is
        // finalised before count returns. The table name is pasted in unquoted, so only plain
        // names work here.
        EXPECT_EQ(Statement(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).scalar(&n),
                  SQLITE_OK);
        return n;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Each occurrence of the mark is doubled and the result is wrapped in it. For example, a"b with "
// becomes "a""b", and a single " becomes four of them.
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
    // The text goes into the failure message, so a failing case shows which input broke.
    for (const Case &c : cases)
        EXPECT_EQ(inQuotes(c.text, c.mark), c.quoted) << qPrintable(c.text);
}

// Each name is used as a table name and a column name, both quoted with ", and also as a literal
// quoted with '. It is then read back, so the quoting must hold for keywords, embedded marks and
// statement separators alike.
TEST(Quoting, OddNamesAndTextsReachSQLiteUnchanged)
{
    Db db;
    const QString names[] = {QStringLiteral("plain"),   QStringLiteral("with space"), QStringLiteral("select"),
                             QStringLiteral("a\"b"),    QStringLiteral("\"\""),       QStringLiteral("semi;colon"),
                             QStringLiteral("Ärger ✓"), QStringLiteral("x'); DROP TABLE t; --")};
    for (const QString &name : names) {
        // One %1 fills both places, so the table and its single column share the name.
        db.exec(QStringLiteral("CREATE TABLE %1 (%1 TEXT)").arg(inQuotes(name)));
        // A single arg() call with two strings fills %1 and %2 in one pass, so a marker inside an
        // inserted name would not be replaced again.
        db.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES (%2)").arg(inQuotes(name), inQuotes(name, u'\'')));
        Statement read(db, QStringLiteral("SELECT %1 FROM %1").arg(inQuotes(name)));
        ASSERT_EQ(read.step(), StepResult::Row) << qPrintable(name);
        EXPECT_EQ(read.text(0), name); // the text written as a literal comes back whole
        // Here the name is bound as a parameter rather than quoted, so this check of sqlite_master
        // does not rest on inQuotes.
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
        // bind returns the statement, so calls can be chained before run().
        EXPECT_TRUE(insert.bind(1, qint64(7)).bind(2, QStringLiteral("seven")).run());
        Statement moved = std::move(insert);
        // A moved-from guard owns no statement, so its ok() is false.
        EXPECT_FALSE(insert.ok());
        Statement other(db, "SELECT a FROM t");
        other.step(); // left in mid-read
        // Move assignment has to finalise the statement that other held, even though it stopped in
        // mid-read; otherwise it would stay live and the Db destructor would report it.
        other = std::move(moved);
        // The moved insert, now held by other, is still the one live statement.
        EXPECT_NE(sqlite3_next_stmt(db, nullptr), nullptr);
    }
    // With every guard in the block gone, the connection has no prepared statement left.
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);

    // Column b is read twice, once as text and once as raw bytes, so both accessors are checked on
    // the same value.
    Statement read(db, "SELECT a, b, b FROM t");
    ASSERT_EQ(read.step(), StepResult::Row);
    EXPECT_EQ(read.integer(0), 7);
    EXPECT_EQ(read.text(1), QStringLiteral("seven"));
    EXPECT_EQ(read.bytes(2), QByteArray("seven"));
    EXPECT_EQ(read.step(), StepResult::Done);
}

TEST(StatementGuard, WhatCannotBePreparedFailsEveryStepWithItsReason)
{
    Db db;
    Statement bad(db, "SELECT * FROM missing");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.result(), SQLITE_ERROR);
    // The failed prepare keeps its code through these binds, as the next checks show.
    bad.bind(1, qint64(1)).bind(2, QStringLiteral("x")); // harmless
    EXPECT_EQ(bad.step(), StepResult::Error);
    EXPECT_EQ(bad.result(), SQLITE_ERROR);
    EXPECT_FALSE(bad.run());
    qint64 untouched = 42;
    // Without a statement, scalar returns the stored code and writes nothing.
    EXPECT_EQ(bad.scalar(&untouched), SQLITE_ERROR);
    EXPECT_EQ(untouched, 42);

    // A null handle gives SQLITE_MISUSE, which tells it apart from a statement that failed to
    // prepare.
    Statement none(nullptr, "SELECT 1");
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.step(), StepResult::Error);
    EXPECT_EQ(none.result(), SQLITE_MISUSE);
}

TEST(StatementGuard, ScalarReadsTheFirstColumnOrLeavesTheValueWithoutARow)
{
    Db db;
    db.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    qint64 v = -1;
    // Without a row, scalar still returns OK and leaves v at -1.
    EXPECT_EQ(Statement(db, "SELECT a FROM t").scalar(&v), SQLITE_OK);
    EXPECT_EQ(v, -1);
    db.exec(QStringLiteral("INSERT INTO t VALUES (5), (6)"));
    // Only the first row is read; ORDER BY makes that row 5.
    EXPECT_EQ(Statement(db, "SELECT a FROM t ORDER BY a").scalar(&v), SQLITE_OK);
    EXPECT_EQ(v, 5);
}

// Each step says what it came to, and keeps SQLite's code for the words of a failure: a read
// or a write on a file, also on a handle that may not write and against another's lock, which a
// handle that does not wait reports at once.
TEST(StatementGuard, EachStepSaysWhatItCameTo)
{
    // A file on disk, unlike :memory:, lets two handles see each other's locks.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.db"));
    {
        // The setup handle is closed at the end of this block, so it holds nothing while the cases
        // run.
        Database setup;
        ASSERT_TRUE(setup.open(path, Database::Mode::Create));
        ASSERT_EQ(setup.exec("CREATE TABLE t (a INTEGER UNIQUE); INSERT INTO t VALUES (1)"), SQLITE_OK);
    }
    // This handle stands for the other program and takes the lock named in each case.
    Database other;
    ASSERT_TRUE(other.open(path, Database::Mode::ReadWrite));
    using M = Database::Mode;
    struct Case {
        const char *name;
        M mode;
        const char *held; // by the other handle; nullptr: nothing
        const char *sql;
        StepResult step;
        SqlResult code;
    } const cases[] = {
        {"a row", M::ReadWrite, nullptr, "SELECT a FROM t", StepResult::Row, SqlResult::Ok},
        {"no row", M::ReadWrite, nullptr, "SELECT a FROM t WHERE a > 1", StepResult::Done, SqlResult::Ok},
        {"a write", M::ReadWrite, nullptr, "UPDATE t SET a = 1", StepResult::Done, SqlResult::Ok},
        {"a duplicate", M::ReadWrite, nullptr, "INSERT INTO t VALUES (1)", StepResult::Error, SqlResult::Constraint},
        {"a write on a read-only handle", M::ReadOnly, nullptr, "INSERT INTO t VALUES (2)", StepResult::Error,
         SqlResult::ReadOnly},
        {"a read under another's exclusive lock", M::ReadOnly, "BEGIN EXCLUSIVE", "SELECT a FROM t", StepResult::Busy,
         SqlResult::Busy},
        {"a write under another's write lock", M::ReadWrite, "BEGIN IMMEDIATE", "INSERT INTO t VALUES (2)",
         StepResult::Busy, SqlResult::Busy},
    };
    for (const Case &c : cases) {
        {
            Database db;
            ASSERT_TRUE(db.open(path, c.mode)) << c.name;
            Statement st(db, c.sql); // prepared before the lock: preparing reads the schema
            ASSERT_TRUE(st.ok()) << c.name;
            if (c.held) {
                ASSERT_EQ(other.exec(c.held), SQLITE_OK) << c.name;
            }
            EXPECT_EQ(st.step(), c.step) << c.name;
            EXPECT_EQ(sqlResult(st.result()), c.code) << c.name << ": " << sqlite3_errstr(st.result());
        }
        // The lock is released only after the case's handle has closed, so the next case starts
        // with the file free.
        if (c.held)
            other.exec("ROLLBACK");
    }
    // The duplicate, the read-only insert and the refused inserts must all have left the single
    // first row alone; the update rewrote the same value.
    qint64 rows = 0;
    EXPECT_EQ(Statement(other, "SELECT count(*) FROM t").scalar(&rows), SQLITE_OK);
    EXPECT_EQ(rows, 1) << "a refused write left a row";
}

// What a code comes to decides a caller's message and error code: an extended code counts as its
// primary one.
TEST(SqlResults, EachCodeHasItsKindAndOurErrorCode)
{
    struct Case {
        int rc;
        SqlResult kind;
        int ours;
        bool damage;
    } const cases[] = {
        {SQLITE_OK, SqlResult::Ok, 0, false},
        {SQLITE_BUSY, SqlResult::Busy, ERR_FILE_LOCKED, false},
        {SQLITE_BUSY_SNAPSHOT, SqlResult::Busy, ERR_FILE_LOCKED, false},
        {SQLITE_LOCKED_SHAREDCACHE, SqlResult::Busy, ERR_FILE_LOCKED, false},
        {SQLITE_CONSTRAINT_UNIQUE, SqlResult::Constraint, ERR_DUPLICATE_KEY, false},
        {SQLITE_READONLY, SqlResult::ReadOnly, ERR_ACCESS_DENIED, false},
        {SQLITE_PERM, SqlResult::ReadOnly, ERR_ACCESS_DENIED, false},
        {SQLITE_CANTOPEN_ISDIR, SqlResult::CantOpen, ERR_FILE_NOT_FOUND, false},
        {SQLITE_CORRUPT_INDEX, SqlResult::Corrupt, ERR_INVALID_RECORD_DECLARATION, true},
        {SQLITE_NOTADB, SqlResult::NotADatabase, ERR_INVALID_RECORD_DECLARATION, true},
        {SQLITE_FULL, SqlResult::Full, ERR_FILE_SYSTEM, false},
        {SQLITE_INTERRUPT, SqlResult::Interrupted, ERR_FILE_SYSTEM, false},
        {SQLITE_ERROR_MISSING_COLLSEQ, SqlResult::Error, ERR_FILE_SYSTEM, false},
        {SQLITE_IOERR_READ, SqlResult::Other, ERR_FILE_SYSTEM, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sqlResult(c.rc), c.kind) << c.rc;
        // For SQLITE_OK the table's own column is 0 and is not asked of storageErrorOf.
        if (c.kind != SqlResult::Ok) {
            EXPECT_EQ(storageErrorOf(c.rc), c.ours) << c.rc;
        }
        // In this table only the index corruption and the not-a-database codes count as damage.
        EXPECT_EQ(isDamage(c.rc), c.damage) << c.rc;
    }
}

// The hook stops a long statement once asked to, lets one run whole while it is not, and is gone
// with its guard.
TEST(InterruptGuard, StopsALongStatementWhileItLivesAndNoLonger)
{
    Db db;
    // The recursive query steps through 200000 rows, enough for the hook to be called while it
    // runs.
    const char *longCount =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) SELECT count(*) FROM n";
    bool stop = false;
    int asked = 0;
    {
        // The callback counts its calls and answers with the current value of stop.
        const InterruptGuard guard(db, [&] {
            ++asked;
            return stop;
        }, 100);
        Statement running(db, longCount);
        ASSERT_EQ(running.step(), StepResult::Row);
        EXPECT_EQ(running.integer(0), 200000);
        // A count above zero proves the hook ran during the statement, even though it let it
        // finish.
        EXPECT_GT(asked, 0);

        // Only statements stepped after this point are stopped; the first one has already
        // completed.
        stop = true;
        Statement stopped(db, longCount);
        EXPECT_EQ(stopped.step(), StepResult::Error);
        EXPECT_EQ(sqlResult(stopped.result()), SqlResult::Interrupted);
    }
    // After the guard is gone, a full run with the count still at zero shows the hook was removed.
    asked = 0;
    Statement after(db, longCount);
    ASSERT_EQ(after.step(), StepResult::Row);
    EXPECT_EQ(after.integer(0), 200000);
    EXPECT_EQ(asked, 0);
}

// How a guarded block ends, and whether its row is there afterwards.
enum class Ending { Commit, EarlyReturn, Exception, ExplicitRollback };

void guardedInsert(sqlite3 *db, Ending ending)
{
    // The begin statement is passed in, so this guard opens a write transaction at once.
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

// Each case gets a new in-memory database, so no row or open transaction carries over to the next
// one.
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
        // Autocommit being on means no transaction is open, so the guard ended it on every path,
        // the thrown one included.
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
        // Beginning fails because outer's transaction is already open.
        Transaction inner(db); // SQLite has no nested BEGIN
        EXPECT_FALSE(inner.begun());
        EXPECT_EQ(inner.result(), SQLITE_ERROR);
        EXPECT_FALSE(inner.commit());
    }
    // The failed inner guard must not roll back at its end; outer's transaction is still open
    // here.
    EXPECT_FALSE(sqlite3_get_autocommit(db));
    EXPECT_TRUE(outer.commit());
    EXPECT_EQ(db.count("t"), 1);

    // A guard on a null handle begins nothing.
    Transaction none(nullptr);
    EXPECT_FALSE(none.begun());
}

TEST(TransactionGuard, ThroughAConnectionAFailureIsTheConnectionsErrorAndARollbackKeepsIt)
{
    Connection conn;
    // A TEMP table lives in the connection's own temporary schema, so no file is needed.
    ASSERT_TRUE(conn.exec(QStringLiteral("CREATE TEMP TABLE t (a INTEGER)")));
    Transaction outer(conn);
    ASSERT_TRUE(outer.begun());
    {
        Transaction inner(conn);
        EXPECT_FALSE(inner.begun());
    }
    // The inner failure was recorded on the connection; its code and text are kept to compare
    // after the rollback.
    const int code = conn.errorCode();
    const QString text = conn.fileErrorText();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(conn.exec(QStringLiteral("INSERT INTO t VALUES (1)")));
    // The saved error is set again before rolling back, so the checks below show that the rollback
    // leaves it as it found it.
    conn.setError(code, text);
    outer.rollback();
    EXPECT_EQ(conn.errorCode(), code);
    EXPECT_EQ(conn.fileErrorText(), text);
    qint64 rows = -1;
    EXPECT_EQ(Statement(conn, "SELECT count(*) FROM t").scalar(&rows), SQLITE_OK);
    // The insert made after the failed inner begin belonged to outer's transaction and was rolled
    // back with it.
    EXPECT_EQ(rows, 0);
}

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object exists for the whole test run.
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
    // A raw connection apart from the code under test stands for the other program.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Case {
        const char *hold; // what the other connection is doing; nullptr: nothing
        bool writing;
    } const cases[] = {{nullptr, false}, {"BEGIN IMMEDIATE", true}, {"BEGIN EXCLUSIVE", true}};
    for (const Case &c : cases) {
        if (c.hold) {
            ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);
        }
        EXPECT_EQ(writeLockedElsewhere(path), c.writing) << (c.hold ? c.hold : "free");
        // The rollback frees the file before the next case.
        if (c.hold)
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A reader in the middle of its read: it keeps out an exclusive lock, not a writer's start.
    sqlite3_stmt *read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT a FROM t", -1, &read, nullptr), SQLITE_OK);
    // A statement stopped on a row keeps its read lock while it is live.
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    EXPECT_FALSE(writeLockedElsewhere(path));
    // Finalising the statement ends the read and releases its lock.
    sqlite3_finalize(read);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(writeLockedElsewhere(path));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_FALSE(writeLockedElsewhere(path));
    sqlite3_close(other);
    // A file that cannot be opened reports no lock at all.
    EXPECT_FALSE(writeLockedElsewhere(folder.filePath(QStringLiteral("missing/t.db"))));
}

#pragma once
// One SQLite connection per thread context. Table files are attached to it under their labels;
// a transaction locks only the tables it names, and commits or rolls back all of them at once.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vsk {

class Table;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *db() const { return m_db; }
    // False when its main database could not be opened; errorCode() then says why.
    bool isOpen() const { return m_db != nullptr; }

    // The last operation's outcome, as the runtime's ERRORCODE(), ERROR() and FILEERROR().
    int errorCode() const { return m_errorCode; }
    QString errorText() const;
    QString fileErrorText() const { return m_fileError; }
    QString errorFile() const { return m_errorFile; }
    void setError(int code, const QString &fileError = QString(), const QString &file = QString());
    void clearError();
    // Maps a SQLite result code to ours and records it; returns false.
    bool sqliteFailed(int rc, const QString &file = QString());

    // A transaction over the named tables, which must be open on this connection; waits up to
    // `timeoutSeconds` for the files' write locks. Other files stay free for other writers.
    bool logout(int timeoutSeconds, const std::vector<Table *> &tables);
    bool commit();
    bool rollback();
    bool inTransaction() const { return m_inTransaction; }

    // A prepared statement, cached by its text. Always reset it after use: a statement left
    // open holds a read lock that makes other contexts' commits time out.
    sqlite3_stmt *statement(const QString &sql);
    // Changes whenever cached statements are finalised: whoever keeps one must ask again.
    quint64 statementGeneration() const { return m_statementGeneration; }
    bool exec(const QString &sql);

    // Attachment of table files, shared by the tables of one file. `rollbackJournal`: the caller
    // read the file's header and found it in the rollback journal, so it is not asked again.
    QString attach(const QString &path, const QString &wantedAlias, bool rollbackJournal = false);
    void detach(const QString &alias);

    // The connection's main database, a scratch file that holds nothing. A commit over several
    // files writes its super-journal beside it.
    QString mainPath() const { return m_mainPath; }

    static constexpr int kDefaultBusyMs = 10000;

private:
    bool openMain(const QString &folder);
    void forgetStatements(const QString &alias);
    void endTransaction();

    struct Attachment {
        QString path;
        int users = 0;
    };
    sqlite3 *m_db = nullptr;
    QString m_mainPath;
    QString m_mainFolder;
    QString m_privateFolder;
    int m_errorCode = 0;
    QString m_fileError;
    QString m_systemError; // the system's reason of a file system error
    QString m_errorFile;
    bool m_inTransaction = false;
    QHash<QString, sqlite3_stmt *> m_statements;
    quint64 m_statementGeneration = 0;
    QHash<QString, Attachment> m_attached; // by alias
    std::vector<QString> m_pendingDetach;
};

// The text of a failed SQLite call on `db` for the user. Damaged pages name the file and advise
// restoring a backup: a read that fails so never passes for the end of a table.
QString sqliteErrorText(sqlite3 *db, int rc, const QString &file);

// Registers our collation VSKNOCASE, which compares text without regard to case, also beyond ASCII.
void registerCollations(sqlite3 *db);

// What a SQLite result code comes to, for code that decides by it without SQLite's numbers.
// Extended codes count as their primary one.
enum class SqlResult {
    Ok, // also a step's row or end
    Busy, // a lock held elsewhere, waited for in vain (busy or locked)
    Constraint,
    ReadOnly, // also a refused permission
    CantOpen,
    Corrupt, // a damaged page
    NotADatabase, // a damaged first page, or a file that is no database
    Full,
    Interrupted,
    Error, // the SQL itself: a missing table, a syntax error
    Other, // I/O and the rest
};
SqlResult sqlResult(int rc);
// A damaged page, or a damaged first page that no longer reads as a database.
bool isDamage(int rc);
// Our error code for a failed SQLite call, as ERRORCODE() reports it.
int storageErrorOf(int rc);

// `text` between two `mark`s, each `mark` within it doubled: a name in SQL ("a""b"), a text in
// SQL ('O''Neil', with mark '\''), a field of a CSV line.
QString inQuotes(QStringView text, QChar mark = u'"');

// A database file on a handle of its own, outside any Connection (a reader of its own, a check,
// a copy), closed when it goes; statements on it are finalised first.
class Database {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    Database() = default;
    ~Database();
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens `path` with extended result codes, waiting up to `busyMs` for a lock. False when it
    // cannot: result() and errorText() say why.
    bool open(const QString &path, Mode mode, int busyMs = 0);
    void close();
    sqlite3 *handle() const { return m_db; }
    // The code of the failed open, else of the last call on the handle.
    int result() const;
    QString errorText() const;
    // The system's error number of the last failed file operation, 0 for none.
    int systemError() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;
    // Runs `sql` (its rows are not wanted): SQLITE_OK or the error (see sqlResult()).
    int exec(const char *sql);
    // In a transaction begun on this database, its read lock taken now (a deferred begin takes it
    // at the first read), so that every read of it sees the file as it is at this moment:
    // SQLITE_OK or the error (SqlResult::Busy while a writer holds it).
    int takeReadLock();
    // The whole of `source` copied over this database: SQLITE_OK or the error.
    int copyFrom(const Database &source);

private:
    sqlite3 *m_db = nullptr;
    int m_openResult = 0;
    QString m_openError;
    int m_openSystemError = 0;
};

// Whether another connection or program is writing the database file `path` (holds its
// reserved, pending or exclusive lock); readers, which finish on their own, do not count. Asked
// on a handle of its own that never waits, so the answer comes at once. A file that cannot be
// opened reads as not locked: whoever opens it says why.
bool writeLockedElsewhere(const QString &path);

// While it lives, a statement running on `db` fails (SqlResult::Interrupted; one that writes takes
// its transaction back with it) once `stop` says so; `stop` is asked every `steps` steps of SQLite's machine,
// on the thread running the statement. One at a time per handle: SQLite keeps one such hook.
class InterruptGuard {
public:
    InterruptGuard(sqlite3 *db, std::function<bool()> stop, int steps = 1000);
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

private:
    static int ask(void *guard);

    sqlite3 *m_db;
    std::function<bool()> m_stop;
};

// What a step of a statement came to; result() holds SQLite's code for a Busy or an Error.
enum class StepResult { Row, Done, Busy, Error };

// A statement of one use, finalised when it goes. (The connection's cached statements are reset
// after use instead; they are never wrapped in this.)
class Statement {
public:
    Statement() = default;
    // Prepared on `db` (none: result() is SQLITE_MISUSE); ok() tells whether it was.
    Statement(sqlite3 *db, const char *sql);
    Statement(sqlite3 *db, const QString &sql);
    // Prepared on the connection's database, or on the database's own handle.
    Statement(const Connection &conn, const QString &sql);
    Statement(const Database &db, const char *sql);
    Statement(const Database &db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *handle() const { return m_stmt; }
    // SQLite's code of preparing it, then of its last step (see sqlResult()).
    int result() const { return m_result; }

    Statement &bind(int index, const QString &value); // as UTF-8
    Statement &bind(int index, const QByteArray &value);
    Statement &bind(int index, qint64 value);
    Statement &bindReal(int index, double value);
    Statement &bindNull(int index);
    // A statement that was not prepared fails every step with the code of preparing it.
    StepResult step();
    // Ready to step again from the start; the values bound stay until bound anew.
    void reset();
    // True when the statement ran to its end.
    bool run();
    // The first column of the first row into *value when there is a row (none leaves it):
    // SQLITE_OK, or the error.
    int scalar(qint64 *value);
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray bytes(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_prepared = 0;
    int m_result = 0;
};

// BEGIN ... COMMIT: rolled back when it goes uncommitted (an early return, an exception). The
// rollback leaves the last failure where it was, in the connection or in the database handle.
class Transaction {
public:
    // `begin` e.g. "BEGIN IMMEDIATE", which takes the write lock at once.
    explicit Transaction(sqlite3 *db, const char *begin = "BEGIN");
    // Through the connection, which keeps a failed BEGIN or COMMIT as its error.
    explicit Transaction(Connection &conn, const char *begin = "BEGIN");
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool begun() const { return m_begun; }
    // The result of the last BEGIN or COMMIT (see sqlResult()).
    int result() const { return m_result; }
    bool commit();
    void rollback();

private:
    bool run(const char *sql);

    sqlite3 *m_db = nullptr;
    Connection *m_conn = nullptr;
    int m_result = 0;
    bool m_begun = false;
    bool m_done = false;
};

} // namespace vsk

#pragma once
// One SQLite connection per thread context. Table files are attached to it under their labels;
// a transaction locks only the tables it names, and commits or rolls back all of them at once.

#include <QHash>
#include <QString>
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

    // Attachment of table files, shared by the tables of one file.
    QString attach(const QString &path, const QString &wantedAlias);
    void detach(const QString &alias);
    bool isAttached(const QString &alias) const;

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

} // namespace vsk

#pragma once
// A worker's own connection to one table file, for the browse tools that change many records
// (mass update, replace all): records read and changed by position, in transactions that lock
// only this file and wait a given time for it. Names in the SQL come from the dictionary only;
// values are bound.

#include "browsedata/browserow.h"
#include "storage/dictionary.h"

#include <QHash>
#include <QString>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class TableRows {
public:
    TableRows(const vsk::TableDef &def, const QString &path);
    ~TableRows();
    TableRows(const TableRows &) = delete;
    TableRows &operator=(const TableRows &) = delete;

    // Opens the file for reading and writing; `lockSeconds` is how long a transaction or a
    // write waits for the file's lock.
    bool open(int lockSeconds);
    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // The record at `position`; false when it is gone (error empty) or cannot be read.
    bool read(qint64 position, vsk::BrowseRow *row);
    // Sets `fields` of the record at `position` to `cells`; false with the error's text.
    bool update(qint64 position, const std::vector<int> &fields, const std::vector<vsk::BrowseCell> &cells);

    // The last failure in the runtime's terms: "Creates Duplicate Key", "File Is Locked", ...
    QString errorText() const { return m_error; }
    int errorCode() const { return m_code; }

    static QString quoted(const QString &name);
    static vsk::BrowseCell cellOf(const vsk::FieldDef &f, sqlite3_stmt *stmt, int column);
    static void bindCell(sqlite3_stmt *stmt, int param, const vsk::FieldDef &f, const vsk::BrowseCell &c);

private:
    bool failed(int rc);
    sqlite3_stmt *statement(const QString &sql);

    const vsk::TableDef &m_def;
    QString m_path;
    sqlite3 *m_db = nullptr;
    QHash<QString, sqlite3_stmt *> m_statements; // by their text; they own them
    QHash<QString, sqlite3_stmt *> m_updates;    // the same, by the fields they set
    sqlite3_stmt *m_read = nullptr;
    bool m_inTransaction = false;
    QString m_error;
    int m_code = 0;
};

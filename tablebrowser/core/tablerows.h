#pragma once
// A worker's own connection to one table file, for the browse tools that change many records
// (mass update, replace all): records read and changed by position, in committed batches that
// lock only this file and wait a given time for it. Names in the SQL come from the dictionary
// only; values are bound.

#include "browsedata/browserow.h"
#include "storage/connection.h"
#include "storage/dictionary.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

class TableRows {
public:
    TableRows(const vsk::TableDef &def, const QString &path);
    ~TableRows();
    TableRows(const TableRows &) = delete;
    TableRows &operator=(const TableRows &) = delete;

    // Opens the file for reading and writing; `lockSeconds` is how long a transaction or a
    // write waits for the file's lock.
    bool open(int lockSeconds);

    // What a run of writes does record by record (see writeInBatches).
    struct BatchSteps {
        enum class Write { Written, Skipped, Failed };
        std::function<bool()> stopRequested; // looked at before each batch
        std::function<Write(qint64 position)> write;
        // After a failed write, its batch's writes committed: true goes on in a new transaction.
        std::function<bool()> resume;
        // Every 256 records, with the count gone through: true ends the batch there.
        std::function<bool(qint64 done)> tick;
        std::function<void(qint64 done, qint64 written)> batchDone; // after each batch
    };
    struct BatchResult {
        qint64 done = 0;         // positions gone through
        qint64 written = 0;      // writes committed
        qint64 lost = 0;         // writes undone with their batch (its commit failed, or a damaged page rolled it back)
        qint64 batches = 0;      // transactions committed
        qint64 lastPosition = 0; // the last record written and committed
        bool stopped = false;    // stopRequested() ended the run
        QString error;           // a transaction that would not begin or commit
        QString errorCaption;
    };
    // The records at `positions`, in order, `batchSize` to a transaction: a lock is never held
    // longer than one batch, and a failed write commits what its batch wrote before the caller
    // decides whether to go on.
    BatchResult writeInBatches(const std::vector<qint64> &positions, int batchSize, const BatchSteps &steps);

    // The record at `position`; false when it is gone (error empty) or cannot be read.
    bool read(qint64 position, vsk::BrowseRow *row);
    // Sets `fields` of the record at `position` to `cells`; false with the error's text.
    bool update(qint64 position, const std::vector<int> &fields, const std::vector<vsk::BrowseCell> &cells);

    // The last failure in the runtime's terms: "Creates Duplicate Key", "File Is Locked", ...
    QString errorText() const { return m_error; }
    int errorCode() const { return m_code; }
    // What a read or write met on a damaged page of the file; empty while none was met.
    QString damage() const { return m_damage; }
    // The caption of a message about a damaged table file.
    static QString damagedCaption();

    static vsk::BrowseCell cellOf(const vsk::FieldDef &f, const vsk::Statement &stmt, int column);
    static void bindCell(vsk::Statement &stmt, int param, const vsk::FieldDef &f, const vsk::BrowseCell &c);

private:
    bool failed(int rc);
    // `stmt` kept by `key` for the rest of the connection's life; nullptr (the error recorded)
    // when it was not prepared.
    vsk::Statement *keep(const QString &key, vsk::Statement stmt);

    const vsk::TableDef &m_def;
    QString m_path;
    vsk::Database m_db; // before the statements: it closes after they are finalised
    std::map<QString, vsk::Statement> m_statements; // the read by "", updates by their fields; a map keeps them in place
    vsk::Statement *m_read = nullptr;
    QString m_error;
    QString m_damage;
    int m_code = 0;
};

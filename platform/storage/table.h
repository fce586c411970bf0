#pragma once
// A table structure of one thread context: a table of the dictionary bound to a record buffer,
// opened from its file (a SQLite database "<name>.tps") or from memory. Its operations follow
// the runtime's file statements: open, set, next, previous, get, add, put, delete, empty,
// records; each leaves its outcome in the connection's error state.

#include "storage/connection.h"
#include "storage/dictionary.h"
#include "storage/record.h"
#include "storage/openlock.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

namespace vsk {

enum class OpenMode { Share, Exclusive };
enum class Driver { File, Memory };

class Table {
public:
    Table(Connection &connection, const TableDef &def, void *record);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    const TableDef &def() const { return *m_def; }
    void *record() const { return m_record; }
    Connection &connection() const { return *m_conn; }

    // The file's name without ".tps", relative names resolved against the current folder at
    // the moment of opening. A provider is asked at every use, so the name can follow a global.
    void setName(const QString &name);
    void setNameProvider(std::function<QString()> provider);
    QString name() const;
    // Relative names resolve against this folder instead of the current one (empty, the
    // default: the current folder at the moment of opening).
    void setFolder(const QString &folder) { m_folder = folder; }
    QString folder() const { return m_folder; }
    void setDriver(Driver driver) { m_driver = driver; }
    Driver driver() const { return m_driver; }
    // The file that opening would use now: the name with ".tps", found without regard to case.
    QString resolvedPath() const;
    QString openPath() const { return m_path; }

    bool open(OpenMode mode = OpenMode::Share);
    void close();
    // Whether open creates a missing file, or a missing table in a file of ours (the default).
    // Without it open fails with error 2, as the runtime's plain open does.
    void setCreate(bool create) { m_create = create; }
    bool creates() const { return m_create; }
    // Removes this closed table from its file, and the file when no other table is left in it
    // (a file may hold several tables, each under its label). A file that is not ours is
    // refused and kept. A missing file is error 2.
    bool drop();
    bool isOpen() const { return m_open; }
    OpenMode openMode() const { return m_mode; }

    // Reading in order. set(key) starts at the first record of the key's order; setFrom(key)
    // at the first record whose key values are at or after those in the record buffer;
    // setPhysical(position) in the order of record positions from that position.
    void set(KeyId key);
    void set(int keyIndex);
    void setFrom(KeyId key);
    void setFrom(int keyIndex);
    void setPhysical(qint64 position = 0);
    // After set or setFrom: reading stops after the last record whose key values are at or
    // before those in the record buffer now (the end of a range), without reading past it.
    void setLimit();
    bool next();
    // After setFrom and setLimit: every record of the range handed to `take` in one read, with
    // only the key's fields and `fields` (field numbers) read into the buffer, in the key's order.
    // Records with equal key values come in no set order, or, with `addedOrder`, in the order they
    // were added, as next() gives them. Without `addedOrder`, where a covering index of the key
    // holds those fields, the rows themselves are never visited. The sequential read is used up;
    // `take` must not use this table. False on a read error.
    bool readRange(const std::vector<int> &fields, const std::function<void()> &take, bool addedOrder = false);
    bool previous();

    // Fetch by the key values in the record buffer (the first in key order), or by position.
    bool get(KeyId key);
    bool get(int keyIndex);
    bool getPosition(qint64 position);

    bool add();
    bool put();     // the record last read or added
    bool remove();  // the record last read or added
    bool empty();
    qint64 records();
    qint64 position() const { return m_position; }

    // The key whose uniqueness the last add or put violated; -1 otherwise.
    int duplicateKey() const { return m_duplicateKey; }
    // True when another record than the current one holds the buffer's values of that key.
    bool duplicate(int keyIndex);
    // Highest value of a numeric field (0 when the table is empty).
    qint64 highest(int fieldIndex);
    // The next auto-number of a numeric field: the highest value plus 1. A number past the
    // field's range is refused (ERR_AUTO_NUMBER_RANGE), never wrapped.
    bool nextNumber(int fieldIndex, qint64 *number);

    int keyIndex(KeyId key) const;
    QString sqlName() const; // "alias"."label" while open

private:
    using Cell = FieldCell;
    enum class Order { None, Key, Physical };

    bool fail(int code, const QString &detail = QString());
    // `ours`: the file's header already showed this program's application id.
    bool ensureSchema(bool created, bool ours);
    bool checkWritable();
    void bindRecord(sqlite3_stmt *stmt, int firstParam) const;
    void bindRecordKey(sqlite3_stmt *stmt, int firstParam, const KeyDef &key) const;
    void readRow(sqlite3_stmt *stmt, Cell *out) const;
    QString keyTerm(const KeyDef &key, size_t component) const; // the column, with the key's collation
    size_t agreeingComponents(const KeyDef &key) const;          // leading ones setFrom and setLimit share
    void bindCell(sqlite3_stmt *stmt, int param, const Cell &cell, int field) const; // field -1: the rowid
    void loadRow(const Cell *row);
    void loadFromStatement(sqlite3_stmt *stmt);
    std::vector<Cell> bufferKey() const;
    bool fetchBatch(bool forward);
    bool step(bool forward);
    QString selectList() const;
    QString orderTerms(const KeyDef &key, bool forward) const;
    QString keyEquals(const KeyDef &key) const;
    // A statement of this open by its kind and shape, built and prepared at its first use. The
    // connection owns it; it lives while the file stays attached, so at least while this table
    // is open.
    enum class Kind : quint64 { Batch, Get, GetPosition, Insert, Update, Delete, Empty, Count, Duplicate, Highest, Range };
    template <typename Build>
    sqlite3_stmt *prepared(Kind kind, quint64 shape, Build build);
    sqlite3_stmt *cached(quint64 id);
    void invalidate()
    {
        keepLast();
        m_cacheRows = 0;
        m_cacheAt = 0;
        m_cacheLast = false;
    }
    void keepLast();
    size_t stride() const { return m_def->fields.size() + 1; }
    bool afterWriteFailure(int rc);

    Connection *m_conn;
    const TableDef *m_def;
    void *m_record;
    QString m_name;
    std::function<QString()> m_nameProvider;
    QString m_folder;
    Driver m_driver = Driver::File;
    bool m_create = true;

    bool m_open = false;
    OpenMode m_mode = OpenMode::Share;
    QString m_path;
    QString m_schema;  // attached alias, or "temp"
    QString m_qualified;
    QHash<quint64, sqlite3_stmt *> m_statements; // by kind and shape, for this open
    quint64 m_statementGeneration = 0;           // the connection's, when they were taken
    FileOpenLock m_lock;
    QString m_layoutSignature; // of m_def, worked out at the first open
    qint64 m_position = 0;
    int m_duplicateKey = -1;

    // Sequential reading state: the last row handed out, and a batch read ahead.
    Order m_order = Order::None;
    int m_key = -1;
    bool m_started = false;          // a row has been handed out since the set-up
    bool m_fromBuffer = false;       // setFrom: start at the buffer's key values
    std::vector<Cell> m_startKey;    // those values
    bool m_hasLimit = false;         // setLimit: stop after these key values
    std::vector<Cell> m_limitKey;
    qint64 m_startPosition = 0;
    std::vector<Cell> m_last;        // last row handed out (rowid first), once the batch is left
    bool m_lastInCache = false;      // the last row handed out is still the batch's, before m_cacheAt
    std::vector<Cell> m_row;         // a row fetched by get
    bool m_lastForward = true;
    std::vector<Cell> m_cache;        // rows of stride() cells, the rowid first
    size_t m_cacheRows = 0;
    size_t m_cacheAt = 0;
    bool m_cacheForward = true;
    bool m_cacheLast = false;         // the batch came back short: nothing follows it in its direction
    int m_batch = 16;
};

} // namespace vsk

#include "tablebrowser/core/tablerows.h"

#include "storage/connection.h"
#include "storage/errors.h"
#include "storage/tablefile.h"

#include <sqlite3.h>

TableRows::TableRows(const vsk::TableDef &def, const QString &path) : m_def(def), m_path(path) {}

TableRows::~TableRows()
{
    m_prepared.clear(); // finalised before the connection closes
    if (m_db)
        sqlite3_close(m_db);
}

vsk::BrowseCell TableRows::cellOf(const vsk::FieldDef &f, sqlite3_stmt *stmt, int column)
{
    vsk::BrowseCell c;
    switch (f.type) {
    case vsk::FieldType::String: {
        const void *t = sqlite3_column_text16(stmt, column);
        const int bytes = sqlite3_column_bytes16(stmt, column);
        c.s = t ? QString(reinterpret_cast<const QChar *>(t), bytes / 2) : QString();
        break;
    }
    case vsk::FieldType::Real: c.d = sqlite3_column_double(stmt, column); break;
    case vsk::FieldType::Group: break;
    default: c.i = sqlite3_column_int64(stmt, column); break;
    }
    return c;
}

void TableRows::bindCell(sqlite3_stmt *stmt, int param, const vsk::FieldDef &f, const vsk::BrowseCell &c)
{
    switch (f.type) {
    case vsk::FieldType::String: sqlite3_bind_text16(stmt, param, c.s.utf16(), int(c.s.size() * 2), SQLITE_TRANSIENT); break;
    case vsk::FieldType::Real: sqlite3_bind_double(stmt, param, c.d); break;
    case vsk::FieldType::Group: sqlite3_bind_null(stmt, param); break;
    default: sqlite3_bind_int64(stmt, param, c.i); break;
    }
}

bool TableRows::failed(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: m_code = vsk::ERR_FILE_LOCKED; break;
    case SQLITE_CONSTRAINT: m_code = vsk::ERR_DUPLICATE_KEY; break;
    case SQLITE_READONLY:
    case SQLITE_PERM: m_code = vsk::ERR_ACCESS_DENIED; break;
    case SQLITE_CANTOPEN: m_code = vsk::ERR_FILE_NOT_FOUND; break;
    default: m_code = vsk::ERR_FILE_SYSTEM; break;
    }
    m_error = vsk::errorText(m_code);
    return false;
}

bool TableRows::open(int lockSeconds)
{
    // Read-write: checked first, so that a journal SQLite would roll forward wrongly is refused.
    int refusal = 0;
    QString reason;
    if (!vsk::checkTableFile(m_path, &refusal, &reason)) {
        m_code = refusal;
        m_error = reason;
        return false;
    }
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        return failed(m_db ? sqlite3_errcode(m_db) : SQLITE_CANTOPEN);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, std::max(0, lockSeconds) * 1000);
    // The keys' text collation must be known to write their indexes.
    vsk::registerCollations(m_db);
    QStringList columns;
    for (const vsk::FieldDef &f : m_def.fields)
        columns << vsk::inQuotes(f.name);
    m_read = statement(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                           .arg(columns.join(QStringLiteral(", ")), vsk::inQuotes(m_def.label)));
    return m_read != nullptr;
}

sqlite3_stmt *TableRows::statement(const QString &sql)
{
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return it.value();
    vsk::Statement stmt(m_db, sql);
    if (!stmt.ok()) {
        failed(stmt.result());
        return nullptr;
    }
    m_statements.insert(sql, stmt.handle());
    m_prepared.push_back(std::move(stmt));
    return m_prepared.back().handle();
}

TableRows::BatchResult TableRows::writeInBatches(const std::vector<qint64> &positions, int batchSize,
                                                 const BatchSteps &steps)
{
    using Write = BatchSteps::Write;
    BatchResult out;
    const qint64 n = qint64(positions.size());
    batchSize = std::max(1, batchSize);
    auto transactionFailed = [&](int rc) {
        failed(rc);
        out.error = m_error;
        out.errorCaption = QStringLiteral("Logout Error");
    };
    bool end = false;
    while (!end && out.done < n) {
        if (steps.stopRequested && steps.stopRequested()) {
            out.stopped = true;
            break;
        }
        int inBatch = 0;
        // One transaction, or more when a failed write committed the batch early.
        for (bool first = true, again = true; again; first = false) {
            again = false;
            // IMMEDIATE: the write lock is taken now, waiting at most the lock time.
            vsk::Transaction batch(m_db, "BEGIN IMMEDIATE");
            if (!batch.begun()) {
                transactionFailed(batch.result());
                if (first)
                    return out;
                end = true;
                break;
            }
            qint64 written = 0;
            qint64 last = 0;
            bool writeFailed = false;
            while (out.done < n && inBatch < batchSize) {
                const qint64 position = positions[size_t(out.done++)];
                ++inBatch;
                if ((out.done & 255) == 0 && steps.tick && steps.tick(out.done))
                    break;
                const Write w = steps.write(position);
                if (w == Write::Written) {
                    ++written;
                    last = position;
                } else if (w == Write::Failed) {
                    writeFailed = true;
                    break;
                }
            }
            // A commit that cannot finish leaves nothing of the batch.
            if (!batch.commit()) {
                transactionFailed(batch.result());
                out.lost += written;
                end = true;
                break;
            }
            out.written += written;
            if (last)
                out.lastPosition = last;
            ++out.batches;
            if (writeFailed) {
                again = steps.resume && steps.resume();
                end = !again;
            }
        }
        if (steps.batchDone)
            steps.batchDone(out.done, out.written);
    }
    return out;
}

bool TableRows::read(qint64 position, vsk::BrowseRow *row)
{
    m_error.clear();
    m_code = 0;
    sqlite3_bind_int64(m_read, 1, position);
    const int rc = sqlite3_step(m_read);
    bool found = false;
    if (rc == SQLITE_ROW) {
        row->position = position;
        row->cells.resize(m_def.fields.size());
        for (size_t i = 0; i < m_def.fields.size(); ++i)
            row->cells[i] = cellOf(m_def.fields[i], m_read, int(i));
        found = true;
    } else if (rc != SQLITE_DONE) {
        failed(rc);
    }
    sqlite3_reset(m_read);
    return found;
}

bool TableRows::update(qint64 position, const std::vector<int> &fields, const std::vector<vsk::BrowseCell> &cells)
{
    m_error.clear();
    m_code = 0;
    QString key;
    for (int f : fields)
        key += QString::number(f) + QLatin1Char(',');
    sqlite3_stmt *stmt = nullptr;
    auto it = m_updates.constFind(key);
    if (it != m_updates.constEnd()) {
        stmt = it.value();
    } else {
        QStringList sets;
        for (size_t i = 0; i < fields.size(); ++i)
            sets << vsk::inQuotes(m_def.fields[size_t(fields[i])].name) + QStringLiteral(" = ?") + QString::number(i + 1);
        stmt = statement(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                             .arg(vsk::inQuotes(m_def.label), sets.join(QStringLiteral(", ")))
                             .arg(fields.size() + 1));
        if (!stmt)
            return false;
        m_updates.insert(key, stmt);
    }
    for (size_t i = 0; i < fields.size(); ++i)
        bindCell(stmt, int(i + 1), m_def.fields[size_t(fields[i])], cells[i]);
    sqlite3_bind_int64(stmt, int(fields.size() + 1), position);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        return failed(rc);
    if (sqlite3_changes(m_db) == 0) {
        m_code = vsk::ERR_RECORD_NOT_AVAILABLE;
        m_error = vsk::errorText(m_code);
        return false;
    }
    return true;
}

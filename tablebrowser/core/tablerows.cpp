/*
 * Reads and writes the rows of one table file by position, through prepared statements kept by key
 * in m_statements and reused on later calls. open() must succeed before any other call: it checks
 * the file, opens it read-write, registers the key collations and prepares the read statement that
 * read() uses. update() prepares one statement for each distinct list of fields it is given.
 * writeInBatches() groups writes supplied by the caller into immediate transactions. Storage
 * failures pass through failed(), which leaves a code and text in m_code and m_error.
 */
#include "tablebrowser/core/tablerows.h"

#include "storage/connection.h"
#include "storage/errors.h"
#include "storage/positionstatements.h"
#include "storage/tablefile.h"

TableRows::TableRows(const vsk::TableDef &def, const QString &path) : m_def(def), m_path(path) {}

TableRows::~TableRows()
{
    m_statements.clear(); // finalised before the connection closes
}

// Reads column `column` into the cell member that matches the field's type. Group fields give an
// empty cell, and every type other than String and Real is read as an integer.
vsk::BrowseCell TableRows::cellOf(const vsk::FieldDef &f, const vsk::Statement &stmt, int column)
{
    vsk::BrowseCell c;
    switch (f.type) {
    case vsk::FieldType::String: c.s = stmt.text(column); break;
    case vsk::FieldType::Real: c.d = stmt.real(column); break;
    case vsk::FieldType::Group: break;
    default: c.i = stmt.integer(column); break;
    }
    return c;
}

// Binds a cell to a parameter in the same way cellOf() reads one, so a Group field is bound as
// null.
void TableRows::bindCell(vsk::Statement &stmt, int param, const vsk::FieldDef &f, const vsk::BrowseCell &c)
{
    switch (f.type) {
    case vsk::FieldType::String: stmt.bind(param, c.s); break;
    case vsk::FieldType::Real: stmt.bindReal(param, c.d); break;
    case vsk::FieldType::Group: stmt.bindNull(param); break;
    default: stmt.bind(param, qint64(c.i)); break;
    }
}

// Returns false so that callers can end with `return failed(rc)`. m_damage is written only on
// damage, which lets writeInBatches() tell a damaged batch from other commit failures.
bool TableRows::failed(int rc)
{
    m_code = vsk::storageErrorOf(rc);
    // Damage is named as every window names it: the damage, the file and the way out.
    if (vsk::isDamage(rc))
        m_error = m_damage = vsk::sqliteErrorText(m_db.handle(), rc, m_path);
    else
        m_error = vsk::errorText(m_code);
    return false;
}

QString TableRows::damagedCaption()
{
    return QStringLiteral("Damaged Table");
}

// A negative lockSeconds counts as zero, and 5 becomes a 5000 ms wait for the lock. On false,
// m_code and m_error say why.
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
    if (!m_db.open(m_path, vsk::Database::Mode::ReadWrite, std::max(0, lockSeconds) * 1000))
        return failed(m_db.result());
    // The keys' text collation must be known to write their indexes.
    vsk::registerCollations(m_db.handle());
    // The read statement is kept under the empty key, and update() keys all start with "set", so
    // the two never collide.
    m_read = keep(QString(), vsk::rowAtPosition(m_db.handle(), m_def));
    return m_read != nullptr;
}

vsk::Statement *TableRows::keep(const QString &key, vsk::Statement stmt)
{
    if (!stmt.ok()) {
        failed(stmt.result());
        return nullptr;
    }
    return &m_statements.insert_or_assign(key, std::move(stmt)).first->second;
}

// Positions are consumed in order, and out.done counts every position tried, written or not. A
// batchSize below 1 counts as 1. For example, 1000 positions in batches of 300 give transactions
// of 300, 300, 300 and 100.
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
        // A damaged page met inside the batch undid it: the commit's own words would hide that.
        if (!m_damage.isEmpty()) {
            out.error = m_damage;
            out.errorCaption = damagedCaption();
        }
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
            vsk::Transaction batch(m_db.handle(), "BEGIN IMMEDIATE");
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
                // tick() is called each time out.done reaches a multiple of 256. A true from it
                // closes the current transaction before this position is written, and the outer
                // loop then starts the next batch.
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
            // Position 0 is never recorded as lastPosition, because it tests as false.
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

// Returns false with an empty m_error when no row is at the position. Reset after every step lets
// the next call bind a new position.
bool TableRows::read(qint64 position, vsk::BrowseRow *row)
{
    m_error.clear();
    m_code = 0;
    m_read->bind(1, qint64(position));
    const vsk::StepResult rc = m_read->step();
    bool found = false;
    if (rc == vsk::StepResult::Row) {
        row->position = position;
        row->cells.resize(m_def.fields.size());
        for (size_t i = 0; i < m_def.fields.size(); ++i)
            row->cells[i] = cellOf(m_def.fields[i], *m_read, int(i));
        found = true;
    } else if (rc != vsk::StepResult::Done) {
        failed(m_read->result());
    }
    m_read->reset();
    return found;
}

bool TableRows::update(qint64 position, const std::vector<int> &fields, const std::vector<vsk::BrowseCell> &cells)
{
    m_error.clear();
    m_code = 0;
    // By the fields they set: "set" and the field numbers.
    QString key = QStringLiteral("set");
    for (int f : fields)
        key += QLatin1Char(',') + QString::number(f);
    auto it = m_statements.find(key);
    vsk::Statement *stmt = it != m_statements.end() ? &it->second : keep(key, vsk::updateAtPosition(m_db.handle(), m_def, fields));
    if (!stmt)
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        bindCell(*stmt, int(i + 1), m_def.fields[size_t(fields[i])], cells[i]);
    // The cells take parameters 1 to n, and the position takes n + 1.
    stmt->bind(int(fields.size() + 1), qint64(position));
    const bool done = stmt->step() == vsk::StepResult::Done;
    stmt->reset();
    if (!done)
        return failed(stmt->result());
    // A finished statement that changed nothing found no row at that position.
    if (m_db.changes() == 0) {
        m_code = vsk::ERR_RECORD_NOT_AVAILABLE;
        m_error = vsk::errorText(m_code);
        return false;
    }
    return true;
}

/*
 * Finds and replaces text in one column of the browsed table, following the browse's order.
 * OrderedReader reads the column 2000 rows at a time over a read-only connection of its own. It
 * either walks a snapshot's row ids by index or pages with keyset queries on the order columns
 * plus rowid. scan drives the reader, tests each value with MatchFindValue, reports progress and
 * checks for Stop through WorkControl, and ends at the first match or collects them all.
 * replaceAll first collects every matching id, then writes through TableRows in batches,
 * rechecking each record before it changes it.
 */
#include "tablebrowser/tools/findreplace.h"

#include "datalib/protaalclass.h"
#include "expr/exprvalue.h"
#include "expr/wildcard.h"
#include "storage/connection.h"
#include "storage/positionstatements.h"
#include "storage/tablefile.h"
#include "storage/values.h"
#include "tablebrowser/tools/workprogress.h"
#include "tablebrowser/core/tablerows.h"

#include <QLocale>

// This is the text a value is matched against. Real values use 15 significant digits, a Group has
// empty text, and integer-like types use their plain digits.
QString findFieldText(const vsk::FieldDef &field, const vsk::BrowseCell &cell)
{
    switch (field.type) {
    case vsk::FieldType::String: return cell.s;
    case vsk::FieldType::Decimal: return vsk::Decimal(cell.i, field.scale).toString(field.scale);
    case vsk::FieldType::Real: return QString::number(cell.d, 'g', 15);
    case vsk::FieldType::Group: return QString();
    default: return QString::number(cell.i);
    }
}

namespace {

// Only trailing whitespace goes, so "ab  " becomes "ab" and " ab" stays as it is.
QString rightTrimmed(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// The column's values in the browse's order, a chunk at a time, on a connection of its own
// that holds no read lock between chunks.
class OrderedReader {
public:
    explicit OrderedReader(const FindStart &s) : m_s(s) {}

    bool open(QString *error)
    {
        int refusal = 0;
        if (!vsk::checkTableFile(m_s.path, &refusal, error))
            return false;
        if (!m_db.open(m_s.path, vsk::Database::Mode::ReadOnly, vsk::Connection::kDefaultBusyMs)) {
            *error = why(m_db.result());
            return false;
        }
        vsk::registerCollations(m_db.handle());
        const vsk::TableDef &def = *m_s.def;
        const QString table = vsk::inQuotes(def.label);
        const QString column = vsk::inQuotes(def.fields[size_t(m_s.field)].name);
        // In a snapshot the run goes by view index: it starts at s.index, or one past it when the
        // first row is excluded. The statement reads one row by position.
        if (m_s.snapshot) {
            m_index = m_s.index + (m_s.includeFirst ? 0 : 1);
            return prepared(vsk::rowAtPosition(m_db.handle(), def, {m_s.field}), &m_stmt, error);
        }
        // Each order column becomes a sort term, with the collation set on text columns. For an
        // order on NAME without case, and no fixed columns, the query becomes "SELECT rowid, col,
        // NAME FROM T WHERE (NAME COLLATE VSKNOCASE, rowid) > (?, ?) ORDER BY NAME COLLATE
        // VSKNOCASE, rowid LIMIT ?".
        QStringList terms, marks, names, fixed;
        for (size_t i = 0; i < m_s.order.size(); ++i) {
            const vsk::OrderColumn &c = m_s.order[i];
            const vsk::FieldDef &f = def.fields[size_t(c.field)];
            QString t = vsk::inQuotes(f.name);
            if (f.isText())
                t += c.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
            terms << t;
            marks << QStringLiteral("?");
            names << vsk::inQuotes(f.name);
            // The first `fixed` order columns are also held equal to the start row's values. This
            // keeps the run among the rows that share those leading values.
            if (int(i) < m_s.fixed)
                fixed << t + QStringLiteral(" = ?");
        }
        // rowid is the last tie-break, so rows with equal keys still have a strict order. Paging
        // then neither repeats nor skips them.
        terms << QStringLiteral("rowid");
        marks << QStringLiteral("?");
        const QString by = terms.join(QStringLiteral(", "));
        const QString where = fixed.isEmpty() ? QString() : fixed.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ");
        QString select = QStringLiteral("SELECT rowid, %1%2 FROM %3 WHERE %4(%5) CMP (%6) ORDER BY %5 LIMIT ?")
                             .arg(column, names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", ")),
                                  table, where, by, marks.join(QStringLiteral(", ")));
        // Two statements are needed. The ">=" form includes the start row itself on the first
        // chunk, and the ">" form continues strictly after the last row read.
        QString from = select;
        from.replace(QStringLiteral(" CMP "), QStringLiteral(" >= "));
        select.replace(QStringLiteral(" CMP "), QStringLiteral(" > "));
        if (!prepare(from, &m_first, error) || !prepare(select, &m_stmt, error))
            return false;
        // The anchor begins at the start row's order values and its rowid.
        m_anchor.clear();
        for (const vsk::OrderColumn &c : m_s.order)
            m_anchor.push_back(m_s.from.cells[size_t(c.field)]);
        m_anchorId = m_s.from.position;
        return true;
    }

    // The next values; false at the end of the view or on an error (then *error is set).
    bool next(std::vector<std::pair<qint64, vsk::BrowseCell>> *out, qint64 *firstIndex, QString *error)
    {
        out->clear();
        const vsk::TableDef &def = *m_s.def;
        const vsk::FieldDef &f = def.fields[size_t(m_s.field)];
        if (m_s.snapshot) {
            const std::vector<qint64> ids = m_s.snapshot->ids(m_index, kChunk);
            *firstIndex = m_index;
            // Ids are taken from the snapshot by index, so rows deleted since then still take up
            // their index.
            m_index += qint64(ids.size());
            for (qint64 id : ids) {
                const vsk::StepResult rc = m_stmt.bind(1, id).step();
                if (rc == vsk::StepResult::Row)
                    out->emplace_back(id, TableRows::cellOf(f, m_stmt, 0));
                else
                    out->emplace_back(0, vsk::BrowseCell()); // gone since: keeps the indexes
                // Reset after every row, so the same statement can be bound again for the next id.
                m_stmt.reset();
                if (rc != vsk::StepResult::Row && rc != vsk::StepResult::Done) {
                    *error = why(m_stmt.result());
                    return false;
                }
            }
            // An empty id list is the end of the view.
            return !ids.empty();
        }
        if (m_done)
            return false;
        // Only the very first chunk with includeFirst uses the ">=" statement.
        vsk::Statement &st = m_started || !m_s.includeFirst ? m_stmt : m_first;
        // Binds in the order of the SQL text: the fixed equalities, then one anchor value per
        // order column, the anchor rowid and the limit.
        int p = 1;
        for (int i = 0; i < m_s.fixed && i < int(m_s.order.size()); ++i)
            TableRows::bindCell(st, p++, def.fields[size_t(m_s.order[size_t(i)].field)], m_s.from.cells[size_t(m_s.order[size_t(i)].field)]);
        for (size_t i = 0; i < m_s.order.size(); ++i)
            TableRows::bindCell(st, p++, def.fields[size_t(m_s.order[i].field)], m_anchor[i]);
        st.bind(p, m_anchorId).bind(p + 1, qint64(kChunk));
        vsk::StepResult rc;
        int rows = 0;
        while ((rc = st.step()) == vsk::StepResult::Row) {
            ++rows;
            // Each row read becomes the new anchor. Column 0 is the rowid, column 1 the searched
            // column, and columns 2 onward the order values.
            m_anchorId = st.integer(0);
            out->emplace_back(m_anchorId, TableRows::cellOf(f, st, 1));
            for (size_t i = 0; i < m_s.order.size(); ++i)
                m_anchor[i] = TableRows::cellOf(def.fields[size_t(m_s.order[i].field)], st, int(2 + i));
        }
        st.reset();
        m_started = true;
        if (rc != vsk::StepResult::Done) {
            *error = why(st.result());
            return false;
        }
        // A short chunk ends the run without another query. Exactly 2000 remaining rows cost one
        // more query, which returns none.
        m_done = rows < kChunk;
        *firstIndex = -1;
        return rows > 0;
    }

private:
    static constexpr int kChunk = 2000;

    bool prepare(const QString &sql, vsk::Statement *stmt, QString *error) { return prepared(vsk::Statement(m_db.handle(), sql), stmt, error); }

    bool prepared(vsk::Statement made, vsk::Statement *stmt, QString *error)
    {
        *stmt = std::move(made);
        if (stmt->ok())
            return true;
        *error = why(stmt->result());
        return false;
    }

    // SQLite's words; a damaged file also by name, with the way out.
    QString why(int rc)
    {
        if (vsk::isDamage(rc))
            m_damaged = true;
        return vsk::sqliteErrorText(m_db.handle(), rc, m_s.path);
    }

public:
    bool damaged() const { return m_damaged; }

private:
    const FindStart &m_s;
    // Declared first: closed after its statements are finalised.
    vsk::Database m_db;
    vsk::Statement m_stmt;
    vsk::Statement m_first;
    qint64 m_index = 0;
    std::vector<vsk::BrowseCell> m_anchor;
    qint64 m_anchorId = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_damaged = false;
};

// English grouping, so 12345 is shown as "12,345".
QString grouped(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

// Reads from the start to the first match (`all` false) or to the end, collecting every match.
FindRun::Found scan(const FindStart &start, const FindSettings &settings, WorkControl &control, bool all,
                    std::vector<qint64> *matches)
{
    FindRun::Found found;
    OrderedReader reader(start);
    auto failed = [&](const QString &why) {
        found.outcome = FindRun::Outcome::Failed;
        found.error = why;
        // The caption depends on whether any SQLite result seen so far marked the file as damaged.
        found.errorCaption = reader.damaged() ? TableRows::damagedCaption() : QStringLiteral("Error");
        return found;
    };
    QString opening;
    if (!reader.open(&opening))
        return failed(opening);
    const vsk::FieldDef &f = start.def->fields[size_t(start.field)];
    const QString searching = findText("Searching", "Searching: %1 records read");
    std::vector<std::pair<qint64, vsk::BrowseCell>> chunk;
    qint64 read = 0;
    qint64 firstIndex = -1;
    QString error;
    control.progress(0, start.total, searching.arg(0));
    while (true) {
        // Stop is looked at once per chunk of up to 2000 rows.
        if (control.stopRequested()) {
            found.outcome = FindRun::Outcome::Stopped;
            return found;
        }
        // false with no error text is the normal end of the view.
        if (!reader.next(&chunk, &firstIndex, &error)) {
            if (!error.isEmpty())
                return failed(error);
            break;
        }
        for (size_t i = 0; i < chunk.size(); ++i) {
            const auto &[position, cell] = chunk[i];
            // Position 0 marks a snapshot row that no longer exists.
            if (position == 0)
                continue;
            if (!MatchFindValue(findFieldText(f, cell), settings.find, settings.type, settings.caseSensitive))
                continue;
            if (all) {
                matches->push_back(position);
                continue;
            }
            found.outcome = FindRun::Outcome::Found;
            found.position = position;
            // With a snapshot chunk starting at index 4000, the eighth row (i = 7) has index 4007.
            // Keyset reads give -1.
            found.index = firstIndex >= 0 ? firstIndex + qint64(i) : -1;
            return found;
        }
        read += qint64(chunk.size());
        // The total is raised to the rows read, so progress never passes 100% when the table has
        // grown.
        control.progress(read, std::max(start.total, read), searching.arg(grouped(read)));
    }
    found.outcome = FindRun::Outcome::End;
    return found;
}

} // namespace

// Both sides lose trailing whitespace. Types 0 and 1 need equal text, 2 a contained text and 3 a
// wildcard match; any other type never matches.
bool MatchFindValue(const QString &value, const QString &find, int findType, bool caseSensitive)
{
    const QString v = rightTrimmed(value);
    const QString t = rightTrimmed(find);
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (findType) {
    case 0:
    case 1: return v.compare(t, cs) == 0;
    case 2: return v.contains(t, cs);
    case 3: return vsk::wildcardMatch(v, t, cs);
    default: return false;
    }
}

FindRun::Found FindRun::search(const FindStart &start, const FindSettings &settings, WorkControl &control)
{
    return scan(start, settings, control, false, nullptr);
}

// For non-text columns, spaces on both sides are dropped. The answer is false when cellFromValue
// does not accept the text for this column.
bool FindRun::replacementCell(const vsk::FieldDef &field, const QString &replace, vsk::BrowseCell *cell)
{
    QString v = rightTrimmed(replace);
    // A blank number is 0, as the record form takes it.
    if (!field.isText()) {
        v = v.trimmed();
        if (v.isEmpty())
            v = QStringLiteral("0");
    }
    return vsk::cellFromValue(field, vsk::ExprValue::text(v), cell);
}

FindRun::Replaced FindRun::replaceAll(const FindStart &start, const FindSettings &settings, int batchSize,
                                      int lockSeconds, WorkControl &control)
{
    Replaced r;
    const vsk::FieldDef &f = start.def->fields[size_t(start.field)];
    vsk::BrowseCell replacement;
    // Checked before any reading, so a replacement that does not fit fails at once.
    if (!replacementCell(f, settings.replace, &replacement)) {
        r.error = findText("ReplaceOutOfRange", "The replacement is no value of this column.");
        r.errorCaption = findText("ReplacedCaption", "Replaced");
        return r;
    }
    // The matching records first: what is written cannot move them in or out of the run.
    std::vector<qint64> ids;
    const Found scanned = scan(start, settings, control, true, &ids);
    if (scanned.outcome == Outcome::Stopped) {
        r.stopped = true;
        return r;
    }
    if (scanned.outcome == Outcome::Failed) {
        r.error = scanned.error;
        r.errorCaption = scanned.errorCaption;
        return r;
    }
    r.matched = qint64(ids.size());
    TableRows rows(*start.def, start.path);
    // The writing connection waits up to lockSeconds for the lock.
    if (!rows.open(lockSeconds)) {
        r.error = rows.errorText();
        r.errorCaption = QStringLiteral("Error Open");
        return r;
    }
    const QString progress = findText("Replacing", "%1 of %2 records changed");
    const qint64 n = qint64(ids.size());
    const std::vector<int> fields{start.field};
    const std::vector<vsk::BrowseCell> cells{replacement};
    vsk::BrowseRow row;
    QString writeError;
    QString readError;
    control.progress(0, n, progress.arg(0).arg(grouped(n)));
    TableRows::BatchSteps steps;
    steps.stopRequested = [&] { return control.stopRequested(); };
    steps.write = [&](qint64 position) {
        using Write = TableRows::BatchSteps::Write;
        // One that cannot be read (a damaged table) ends the run: nothing more is written there.
        const bool found = rows.read(position, &row);
        // A record that is absent with no error text was deleted, and is skipped further down.
        if (!found && !rows.errorText().isEmpty()) {
            readError = rows.errorText();
            return Write::Failed;
        }
        // Changed by someone else since it was found: only a record that still matches.
        if (!found
            || !MatchFindValue(findFieldText(f, row.cells[size_t(start.field)]), settings.find, settings.type,
                               settings.caseSensitive))
            return Write::Skipped;
        // Only the searched column is written. The record's other cells stay as they are.
        if (rows.update(position, fields, cells))
            return Write::Written;
        // A damaged file's message takes precedence over the plain write error.
        if (!rows.damage().isEmpty())
            readError = rows.damage();
        else
            writeError = rows.errorText();
        return Write::Failed; // the run ends with it
    };
    steps.batchDone = [&](qint64 done, qint64 written) {
        control.progress(done, n, progress.arg(grouped(written), grouped(n)));
    };
    const TableRows::BatchResult b = rows.writeInBatches(ids, batchSize, steps);
    r.changed = b.written;
    r.lastPosition = b.lastPosition;
    r.stopped = b.stopped;
    // A write error from the step replaces the batch's own error and caption.
    r.error = writeError.isEmpty() ? b.error : writeError;
    r.errorCaption = writeError.isEmpty() ? b.errorCaption : QStringLiteral("Error PUT ThisView");
    // A read error is reported when nothing else failed, or when the table is damaged.
    if ((r.error.isEmpty() || !rows.damage().isEmpty()) && !readError.isEmpty()) {
        r.error = readError;
        r.errorCaption = rows.damage().isEmpty() ? QStringLiteral("Error") : TableRows::damagedCaption();
    }
    // Completed only when every id was handled, with no error and no Stop.
    r.completed = b.done >= n && r.error.isEmpty() && !r.stopped;
    return r;
}

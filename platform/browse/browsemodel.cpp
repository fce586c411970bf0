/*
 * Keeps a table model whose rows are a sliding window of key-ordered records read through a
 * KeyReader; when a snapshot is set, the snap* methods page by index instead. Jumps (toStart,
 * toEnd, locate, refresh, setOrder) build a whole new window: readForward and readBackward go
 * through readPassing, which reads batches with readFrom and keeps the rows that pass the filter,
 * and replaceWindow then bumps m_generation and resets the model. Scrolling calls ensureRows,
 * directly or through requestRows and its queued runPending. ensureRows reads a step past either
 * edge with readBeyond, inserts those rows and drops rows far from the visible range, so the
 * window stays near m_capacity. Every failed read ends in failed(), which sets m_failed and emits
 * readFailed.
 */
#include "browse/browsemodel.h"

#include "browsedata/snapshotreader.h"
#include "expr/exprvalue.h"
#include "expr/picture.h"

#include <QMetaObject>
#include <limits>
#include <algorithm>

namespace vsk {

namespace {

// Floor on the window size. With the default page of 20 rows, 20 × 6 = 120 is above it; a page of
// 10 gives 60, so 96 applies.
constexpr int kMinCapacity = 96;
// Pages the window holds; setPageSize multiplies the page size by this.
constexpr int kPagesHeld = 6;

} // namespace

BrowseModel::BrowseModel(Table &table, QObject *parent) : QAbstractTableModel(parent), m_reader(table)
{
}

BrowseModel::~BrowseModel() = default;

void BrowseModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column >= 0 && column < int(m_columns.size()))
        m_columns[size_t(column)].alignment = alignment;
}

void BrowseModel::setColumnHeader(int column, const QString &header)
{
    // An unchanged header returns early, so no headerDataChanged is emitted for a no-op.
    if (column < 0 || column >= int(m_columns.size()) || m_columns[size_t(column)].header == header)
        return;
    m_columns[size_t(column)].header = header;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int BrowseModel::addColumn(int field, const QString &header, const QString &picture)
{
    Column c;
    c.field = field;
    c.header = header;
    // An empty picture takes the field's own picture only when field indexes a defined field; a
    // negative field keeps the empty picture.
    c.picture = picture.isEmpty() && field >= 0 && field < int(def().fields.size()) ? def().fields[size_t(field)].picture
                                                                                    : picture;
    // Compiled once here, so displayText and data use the same Picture on every call.
    c.compiled = std::make_shared<Picture>(c.picture);
    const int at = int(m_columns.size());
    // New columns always go at the end, and the returned index is what setColumnAlignment,
    // setColumnHeader and columnField take.
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(std::move(c));
    endInsertColumns();
    return at;
}

int BrowseModel::columnField(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)].field : -1;
}

QString BrowseModel::displayText(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= int(m_columns.size()))
        return QString();
    const Column &c = m_columns[size_t(column)];
    const BrowseRow &r = m_rows[size_t(row)];
    // A column with no field, or a row with fewer cells than the field index, shows as empty text.
    if (c.field < 0 || size_t(c.field) >= r.cells.size())
        return QString();
    const FieldDef &f = def().fields[size_t(c.field)];
    const BrowseCell &cell = r.cells[size_t(c.field)];
    // Text fields with no valid picture, or with a string picture, show the raw text, cut to the
    // picture's width when there is one: a width of 10 keeps the first 10 characters of a
    // 25-character value. Everything else is formatted by the picture.
    if (f.isText() && (!c.compiled->isValid() || c.compiled->kind() == Picture::Kind::String))
        return c.compiled->isValid() ? cell.s.left(c.compiled->width()) : cell.s;
    // The column aligns numbers itself: the picture's padding is not shown.
    return c.compiled->format(cellValue(f, cell)).trimmed();
}

void BrowseModel::setPageSize(int rows)
{
    // The page size is at least 1. The capacity is six pages but never under 96: 30 rows gives
    // 180, and 10 rows gives 96. The rows already held are not reshaped here.
    m_pageSize = std::max(1, rows);
    m_capacity = std::max(kMinCapacity, m_pageSize * kPagesHeld);
}

bool BrowseModel::failed()
{
    // Always returns false, so callers can write return failed(). m_failed stays set until refresh
    // or snapLoad clears it.
    m_failed = true;
    Q_EMIT readFailed();
    return false;
}

// Reads up to n rows that pass the filter, forward from `start`.
bool BrowseModel::readForward(Start start, int n, std::vector<BrowseRow> *out, bool *hitEnd)
{
    return readPassing(true, std::move(start), n, out, hitEnd);
}

// Reads up to n rows that pass the filter, backward from `start` (newest first).
bool BrowseModel::readBackward(Start start, int n, std::vector<BrowseRow> *out, bool *hitStart)
{
    return readPassing(false, std::move(start), n, out, hitStart);
}

bool BrowseModel::readFrom(bool forward, const Start &start, int n, std::vector<BrowseRow> *rows)
{
    // Backward reads are only called here with Edge or Row starts. Edge reads the last n rows.
    if (!forward)
        return start.kind == Start::Edge ? m_reader.last(n, rows) : m_reader.before(start.row, start.inclusive, n, rows);
    switch (start.kind) {
    case Start::Edge: return m_reader.first(n, rows);
    case Start::Row: return m_reader.after(start.row, start.inclusive, n, rows);
    case Start::Prefix: return m_reader.atOrAfter(start.prefix, n, rows);
    }
    // Reached only by a Kind value outside the enum, which counts as a failed read.
    return false;
}

bool BrowseModel::readPassing(bool forward, Start start, int n, std::vector<BrowseRow> *out, bool *hitEdge)
{
    *hitEdge = false;
    while (int(out->size()) < n) {
        // Without a filter, this asks for exactly the rows still missing. With one, it over-reads
        // to allow for refused rows: twice the shortfall, at least 32. So 5 missing rows ask for
        // 32, and 40 missing rows ask for 80.
        const int want = m_filter ? std::max(2 * (n - int(out->size())), 32) : n - int(out->size());
        std::vector<BrowseRow> rows;
        if (!readFrom(forward, start, want, &rows))
            return false;
        // A short batch means the reader reached the edge, so no further read is tried.
        const bool exhausted = int(rows.size()) < want;
        if (exhausted) {
            *hitEdge = true;
        } else {
            // The next batch goes on strictly after the last row read, whether that row passed or
            // not, so refused rows are never read twice.
            start.kind = Start::Row;
            start.row = rows.back(); // the next read goes on after the last row read
            start.inclusive = false;
        }
        for (BrowseRow &r : rows) {
            // Rows that pass once n are held are dropped here.
            if (int(out->size()) < n && passes(r))
                out->push_back(std::move(r));
        }
        if (exhausted)
            break;
    }
    return true;
}

void BrowseModel::replaceWindow(std::deque<BrowseRow> rows, bool atStart, bool atEnd, int current)
{
    // Bumped before the reset, so a runPending queued under the old window sees the mismatch and
    // does nothing.
    ++m_generation;
    beginResetModel();
    m_rows = std::move(rows);
    m_atStart = atStart;
    m_atEnd = atEnd;
    // Clamped into the new rows, or -1 when there are none: 150 with 120 rows becomes 119.
    current = m_rows.empty() ? -1 : std::clamp(current, 0, int(m_rows.size()) - 1);
    m_current = current;
    endResetModel();
    // Assigned again after endResetModel, which runs connected slots; a change they made through
    // setCurrentRow is overridden by the window's own choice.
    m_current = current;
    Q_EMIT currentRowChanged(m_current);
}

bool BrowseModel::toStart()
{
    if (m_snapshot)
        return snapLoad(0);
    std::vector<BrowseRow> rows;
    bool hitEnd = false;
    // Start{} is an Edge start, so this reads the first m_capacity passing rows; hitEnd says
    // whether they are the whole list.
    if (!readForward(Start{}, m_capacity, &rows, &hitEnd))
        return failed();
    replaceWindow(std::deque<BrowseRow>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end())),
                  true, hitEnd, 0);
    // An empty list still gets its window replaced, with no rows and current -1, and returns
    // false.
    return !m_rows.empty();
}

bool BrowseModel::toEnd()
{
    if (m_snapshot) {
        // Asked before the rows are read: a build completing in between would otherwise leave
        // the list at the end of the rows it had before, with nothing to move it on.
        const bool complete = m_snapshot->complete();
        // The largest index is clamped by snapLoad to the last row.
        const bool loaded = snapLoad(std::numeric_limits<qint64>::max());
        // The full order's end is not known yet: gone to once it is.
        m_endWanted = !complete;
        return loaded;
    }
    std::vector<BrowseRow> rows;
    bool hitStart = false;
    if (!readBackward(Start{}, m_capacity, &rows, &hitStart))
        return failed();
    // Backward reads arrive newest first. Reversing them gives list order, and the last row
    // becomes current.
    std::deque<BrowseRow> window(std::make_move_iterator(rows.rbegin()), std::make_move_iterator(rows.rend()));
    const int last = int(window.size()) - 1;
    replaceWindow(std::move(window), hitStart, true, last);
    return !m_rows.empty();
}

// A window with `start` as its current row, a couple of pages before it and the rest after;
// near the end of the list the window fills up with earlier rows.
bool BrowseModel::loadAround(const Start &start)
{
    // Rows kept before the current one: two pages, but at most a third of the window. A page of 10
    // with capacity 96 gives 20, and a page of 20 with capacity 120 gives 40.
    const int backWanted = std::min(2 * m_pageSize, m_capacity / 3);
    std::vector<BrowseRow> after;
    bool hitEnd = false;
    if (!readForward(start, m_capacity - backWanted, &after, &hitEnd))
        return failed();
    // Nothing at or after start: the window goes to the list's end, but false reports the miss.
    if (after.empty()) {
        toEnd();
        return false;
    }
    // When the forward read hit the end, the backward read fills the rest of the window: capacity
    // 120 with only 15 rows after gives 105 rows before.
    const int backCount = hitEnd ? m_capacity - int(after.size()) : backWanted;
    std::vector<BrowseRow> before;
    bool hitStart = false;
    Start back;
    // A non-inclusive Row start at the first row read forward, so that row is not read twice.
    back.kind = Start::Row;
    back.row = after.front();
    if (!readBackward(back, backCount, &before, &hitStart))
        return failed();
    std::deque<BrowseRow> window(std::make_move_iterator(before.rbegin()), std::make_move_iterator(before.rend()));
    // The current row's index is the number of rows before it.
    const int current = int(window.size());
    for (BrowseRow &r : after)
        window.push_back(std::move(r));
    replaceWindow(std::move(window), hitStart, hitEnd, current);
    return true;
}

bool BrowseModel::locate(const std::vector<BrowseCell> &prefix)
{
    if (m_snapshot)
        return snapLocate(prefix);
    Start s;
    s.kind = Start::Prefix;
    s.prefix = prefix;
    return loadAround(s);
}

bool BrowseModel::refresh(qint64 position)
{
    m_failed = false;
    if (position == 0)
        position = currentPosition();
    if (m_snapshot) {
        // The record's index in the snapshot. When there is no position or it is not found, the
        // window is read again at the index it showed: m_snapFirst plus the current row, or its
        // first row.
        const qint64 at = position > 0 ? m_snapshot->indexOf(position) : -1;
        snapLoad(at >= 0 ? at : m_snapFirst + std::max(0, m_current));
        // snapLoad also returns false for an empty list, so only m_failed tells whether a read
        // failed.
        return !m_failed;
    }
    // Where the list stood: the current row, else the first one shown.
    BrowseRow old;
    // Copied before the window is replaced, since it anchors the fallback read below.
    if (m_current >= 0 && m_current < int(m_rows.size()))
        old = m_rows[size_t(m_current)];
    else if (!m_rows.empty())
        old = m_rows.front();
    bool loaded = false;
    // False only when a read failed; loaded says whether the record is still there and passes the
    // filter.
    if (!loadAtRecord(position, &loaded))
        return false;
    if (loaded)
        return !m_failed;
    // A read after it needs a real record with key cells. The inclusive start shows a row that
    // still equals its key, or else the next one.
    if (old.position > 0 && !old.cells.empty()) {
        // That record is gone or left out: the row that followed it takes its place.
        loadAround(Start{Start::Row, std::move(old), true, {}});
        return !m_failed;
    }
    // There is no row to anchor on, so the list goes back to its start.
    toStart();
    return !m_failed;
}

void BrowseModel::setOrder(int keyIndex, const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper,
                           RowFilter filter, bool reload)
{
    // The current record's position, handed on so applyOrder can look it up in the new order.
    const qint64 position = currentPosition();
    m_reader.setKey(keyIndex);
    applyOrder(lower, upper, std::move(filter), reload, position);
}

void BrowseModel::setOrder(const std::vector<OrderColumn> &columns, const std::vector<BrowseCell> &lower,
                           const std::vector<BrowseCell> &upper, RowFilter filter, bool reload)
{
    const qint64 position = currentPosition();
    m_reader.setColumns(columns);
    applyOrder(lower, upper, std::move(filter), reload, position);
}

void BrowseModel::applyOrder(const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper,
                             RowFilter filter, bool reload, qint64 position)
{
    // A range needs both bounds; when either is empty, the whole order is listed.
    if (lower.empty() || upper.empty())
        m_reader.clearRange();
    else
        m_reader.setRange(lower, upper);
    m_filter = std::move(filter);
    // With reload false the new order is stored and the window is left for the caller's next read.
    if (!reload)
        return;
    if (m_snapshot) {
        toStart();
        return;
    }
    // The rows held belong to the old order: only the current record is looked up again.
    bool loaded = false;
    // Stops both on a failed read, which failed() has already signalled, and on a successful
    // reload.
    if (!loadAtRecord(position, &loaded) || loaded)
        return;
    toStart();
}

bool BrowseModel::loadAtRecord(qint64 position, bool *loaded)
{
    *loaded = false;
    // With no record to look up, this succeeds with *loaded false and leaves the next step to the
    // caller.
    if (position <= 0)
        return true;
    BrowseRow fresh;
    bool found = false;
    if (!m_reader.fetch(position, &fresh, &found))
        return failed();
    // A record that is gone, or that the current filter refuses, counts as not loaded, not as a
    // failure.
    if (!found || !passes(fresh))
        return true;
    *loaded = true;
    loadAround(Start{Start::Row, std::move(fresh), true, {}});
    return true;
}

void BrowseModel::ensureRows(int first, int last)
{
    // While frozen for editing, or with no row to anchor a read on, the window does not slide.
    if (m_frozen || m_rows.empty())
        return;
    if (m_snapshot) {
        snapEnsure(first, last);
        return;
    }
    // Clamped into the window, with last never before first: 5..300 in 120 rows becomes 5..119.
    first = std::clamp(first, 0, int(m_rows.size()) - 1);
    last = std::clamp(last, first, int(m_rows.size()) - 1);
    const int margin = m_pageSize;

    // Fewer than a page of rows above the first visible one, with more before them: read a step
    // backward.
    if (first < margin && !m_atStart) {
        std::vector<BrowseRow> before;
        bool hitStart = false;
        // On a failed read failed() has already signalled, and sliding stops.
        if (!readBeyond(false, &before, &hitStart))
            return;
        m_atStart = hitStart;
        const int k = int(before.size());
        if (k > 0) {
            prependRows(std::vector<BrowseRow>(std::make_move_iterator(before.rbegin()), std::make_move_iterator(before.rend())));
            // The visible indexes move down by k, so the trimming below and the end test use the
            // shifted rows.
            first += k;
            last += k;
            // Keeps at least m_capacity rows, and always everything up to a page past the last
            // visible row: capacity 120, last 150 and page 20 keep 171 rows.
            dropBelow(std::max(m_capacity, last + margin + 1));
            Q_EMIT windowShifted(k);
        }
    }

    // Fewer than a page of rows below the last visible one, with more after them: read a step
    // forward.
    if (last > int(m_rows.size()) - 1 - margin && !m_atEnd) {
        std::vector<BrowseRow> after;
        bool hitEnd = false;
        if (!readBeyond(true, &after, &hitEnd))
            return;
        m_atEnd = hitEnd;
        if (!after.empty()) {
            appendRows(std::move(after));
            // Trims the excess over capacity from the top, but never closer than a page above the
            // first visible row: 160 rows, capacity 120, first 30 and page 20 drop min(40, 10) =
            // 10. A negative result drops nothing.
            dropAbove(std::min(int(m_rows.size()) - m_capacity, first - margin));
        }
    }
}

bool BrowseModel::readBeyond(bool forward, std::vector<BrowseRow> *rows, bool *hitEdge)
{
    Start s;
    s.kind = Start::Row;
    // A non-inclusive start at the window's edge row, so that row is not read again.
    s.row = forward ? m_rows.back() : m_rows.front();
    // readPassing does not report its failures, so failed() emits readFailed here and still yields
    // false.
    return readPassing(forward, std::move(s), step(), rows, hitEdge) || failed();
}

void BrowseModel::prependRows(std::vector<BrowseRow> rows)
{
    const int k = int(rows.size());
    beginInsertRows(QModelIndex(), 0, k - 1);
    // Pushed to the front back to front, so the rows keep their given order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_rows.push_front(std::move(*it));
    // The current index moves by k, so it still names the same row.
    if (m_current >= 0)
        m_current += k;
    endInsertRows();
}

void BrowseModel::appendRows(std::vector<BrowseRow> rows)
{
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at + int(rows.size()) - 1);
    for (BrowseRow &r : rows)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

void BrowseModel::dropBelow(int keepTo)
{
    // Rows far below what is visible make room.
    if (int(m_rows.size()) <= keepTo)
        return;
    // Counted before the erase, so m_snapEnd can be pulled back by the number of rows dropped.
    const int drop = int(m_rows.size()) - keepTo;
    beginRemoveRows(QModelIndex(), keepTo, int(m_rows.size()) - 1);
    m_rows.erase(m_rows.begin() + keepTo, m_rows.end());
    // A current row among the dropped ones is lost, and current becomes -1.
    if (m_current >= keepTo)
        m_current = -1;
    endRemoveRows();
    if (m_snapshot)
        m_snapEnd -= drop;
    // Rows now exist past the window, so it no longer reaches the end.
    m_atEnd = false;
}

void BrowseModel::dropAbove(int excess)
{
    // Rows far above what is visible make room.
    if (excess <= 0)
        return;
    beginRemoveRows(QModelIndex(), 0, excess - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
    // The current row moves up by excess, or becomes -1 when it was among the dropped rows.
    m_current = m_current >= excess ? m_current - excess : -1;
    endRemoveRows();
    if (m_snapshot)
        m_snapFirst += excess;
    m_atStart = false;
    // A negative shift tells the view that rows left from the top.
    Q_EMIT windowShifted(-excess);
}

void BrowseModel::requestRows(int first, int last)
{
    // Later requests overwrite the range and generation, so one queued call serves only the latest
    // request.
    m_pending.first = first;
    m_pending.last = last;
    m_pending.generation = m_generation;
    if (m_pending.queued)
        return;
    m_pending.queued = true;
    // Queued, so it runs at the next turn of the event loop, after the current call chain returns.
    QMetaObject::invokeMethod(this, &BrowseModel::runPending, Qt::QueuedConnection);
}

void BrowseModel::runPending()
{
    m_pending.queued = false;
    // The window was replaced since the request: its rows no longer mean what they meant.
    if (m_pending.generation != m_generation)
        return;
    ensureRows(m_pending.first, m_pending.last);
}

int BrowseModel::rowOf(qint64 position) const
{
    // A linear search over the window only, so a record that is in the list but not held gives -1.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].position == position)
            return int(i);
    return -1;
}

qint64 BrowseModel::currentPosition() const
{
    // 0 when there is no current row; refresh and loadAtRecord treat 0 as no record.
    return m_current >= 0 && m_current < int(m_rows.size()) ? m_rows[size_t(m_current)].position : 0;
}

void BrowseModel::setCurrentRow(int row)
{
    // A row outside the window means no current row.
    row = row >= 0 && row < int(m_rows.size()) ? row : -1;
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

void BrowseModel::setRowValues(int row, const BrowseRow &values)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[size_t(row)] = values;
    // With no columns, the range still names column 0.
    Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

void BrowseModel::insertRowAt(int row, const BrowseRow &values)
{
    // Clamped to 0..size, so a row equal to the size appends.
    row = std::clamp(row, 0, int(m_rows.size()));
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, values);
    // A current row at or after the insertion point moves down by one.
    if (m_current >= row)
        ++m_current;
    endInsertRows();
}

void BrowseModel::removeRowAt(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    // Removing the current row makes the row that moved into its place current, or else the new
    // last row, or -1 when the window is now empty.
    if (m_current == row)
        m_current = std::min(row, int(m_rows.size()) - 1);
    else if (m_current > row)
        --m_current;
    endRemoveRows();
    // Emitted even when the current index did not change.
    Q_EMIT currentRowChanged(m_current);
}

int BrowseModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int BrowseModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant BrowseModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= int(m_columns.size()))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const Column &c = m_columns[size_t(index.column())];
        // An explicit alignment wins, and vertical centring is always added.
        if (c.alignment)
            return QVariant::fromValue(*c.alignment | Qt::AlignVCenter);
        // Right-aligned when the picture is numeric, or when there is no valid picture and the
        // field is not text.
        const bool number = c.compiled->kind() == Picture::Kind::Number
                            || (!c.compiled->isValid() && c.field >= 0 && !def().fields[size_t(c.field)].isText());
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    // The record position of the row, for callers that need the record itself.
    case PositionRole: return m_rows[size_t(index.row())].position;
    default: return QVariant();
    }
}

bool BrowseModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0
        || section >= int(m_columns.size()))
        return false;
    m_columns[size_t(section)].header = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_columns.size()))
        return m_columns[size_t(section)].header;
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The cells are never editable through the model.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

} // namespace vsk

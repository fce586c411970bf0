#pragma once
// A lazy list over one key order of one table: it holds a window of a few pages of rows around
// what is visible, read by key position (never by counting rows, never the whole table), and
// slides that window as the view scrolls. Jumps to the start, to the end or to a located key
// replace the window; a refresh reads it again around the current record. A list over a
// million rows therefore opens, pages and jumps to its end in the time of a page.
//
// The window's rows are the model's rows: the scroll bar spans the window, not the table.

#include "browsedata/keyreader.h"

#include <QAbstractTableModel>
#include <deque>
#include <optional>
#include <memory>
#include <functional>

namespace vsk {

class Picture;
class RowSnapshot;

class BrowseModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using RowFilter = std::function<bool(const BrowseRow &)>;

    explicit BrowseModel(Table &table, QObject *parent = nullptr);
    ~BrowseModel() override;

    Table &table() const { return m_reader.table(); }
    const TableDef &def() const { return m_reader.table().def(); }
    KeyReader &reader() { return m_reader; }

    // Columns: a field shown with a picture (the field's own when empty). Numbers align right and
    // texts left unless the column says otherwise.
    int addColumn(int field, const QString &header, const QString &picture = QString());
    void setColumnAlignment(int column, Qt::Alignment alignment);
    void setColumnHeader(int column, const QString &header);
    int columnField(int column) const;
    // The column's value as the list shows it.
    QString displayText(int row, int column) const;

    // The order, its range of key values and a row filter, applied together; the list is read
    // again around the current record (or from the start when there is none) unless `reload` is
    // false (the caller reads it next). An empty range lists the whole order; the filter, when
    // set, leaves out the rows it refuses.
    void setOrder(int keyIndex, const std::vector<BrowseCell> &lower = {}, const std::vector<BrowseCell> &upper = {},
                  RowFilter filter = {}, bool reload = true);
    // The same over any list of columns (ascending, ending in the record position).
    void setOrder(const std::vector<OrderColumn> &columns, const std::vector<BrowseCell> &lower = {},
                  const std::vector<BrowseCell> &upper = {}, RowFilter filter = {}, bool reload = true);
    int order() const { return m_reader.key(); }

    // Pages by index in a snapshot of record positions (a filtered or sorted list) instead of by
    // key; nullptr goes back to the key order. The list is read again from its start.
    // `load` false leaves the window to the caller's next read (a new order's).
    void setSnapshot(std::shared_ptr<RowSnapshot> snapshot, bool load = true);
    const std::shared_ptr<RowSnapshot> &snapshot() const { return m_snapshot; }
    // The current row's index in the snapshot; -1 when none.
    qint64 snapshotIndex() const;
    // The row at that index of the snapshot becomes current (clamped to the list).
    bool toSnapshotIndex(qint64 index) { return m_snapshot && snapLoad(index); }
    // More positions arrived: rows at the list's end are read when the window is short of them.
    // Positions replaced as a whole (a full sort after its first page) are read again where the
    // window stands when they differ there; an end asked for meanwhile is gone to once complete.
    void snapshotGrown();

    // Rows visible in the view; the window holds a few pages around them.
    void setPageSize(int rows);
    int pageSize() const { return m_pageSize; }
    int capacity() const { return m_capacity; }
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }

    // Each replaces the window; false when the list is empty (or a read failed).
    bool toStart();
    bool toEnd();
    // The first row at or after the leading key values `prefix` becomes current; past the last
    // row the list goes to its end. False when no row is at or after the values.
    bool locate(const std::vector<BrowseCell> &prefix);
    // Reads the window again around the record at `position` (the current record when 0); when
    // that record is gone or left out, the row that followed it becomes current. False when a
    // read failed.
    bool refresh(qint64 position = 0);

    // Slides the window so that a page of rows lies on each side of rows first..last (as far
    // as the list goes). Rows added or removed above are announced by windowShifted.
    void ensureRows(int first, int last);
    // The same, at the next turn of the event loop, coalesced with later requests; dropped when
    // the window has been replaced in the meantime (its result would be stale).
    void requestRows(int first, int last);
    quint64 generation() const { return m_generation; }
    // A read of the table made elsewhere (a record read again to edit it) failed: told as the
    // list's own read failures are.
    void takeReadError() { failed(); }

    bool isEmpty() const { return m_rows.empty(); }
    const BrowseRow &row(int i) const { return m_rows[size_t(i)]; }
    int rowOf(qint64 position) const;
    int currentRow() const { return m_current; }
    qint64 currentPosition() const;
    void setCurrentRow(int row);

    // Edit in place: show other values for a row, add a row that is not (yet) in the order,
    // remove one; while frozen the window does not slide.
    void setRowValues(int row, const BrowseRow &values);
    void insertRowAt(int row, const BrowseRow &values);
    void removeRowAt(int row);
    void setFrozen(bool frozen) { m_frozen = frozen; }
    bool frozen() const { return m_frozen; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column's header text, as the translator sets it.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static constexpr int PositionRole = Qt::UserRole + 1;

Q_SIGNALS:
    // Rows were added (positive) or removed (negative) above the rows that were there.
    void windowShifted(int rowsAtTop);
    void currentRowChanged(int row);
    // A read failed; the connection holds the error.
    void readFailed();

private:
    struct Start {
        enum Kind { Edge, Row, Prefix } kind = Edge;
        BrowseRow row;
        bool inclusive = false;
        std::vector<BrowseCell> prefix;
    };
    bool readForward(Start start, int n, std::vector<BrowseRow> *out, bool *hitEnd);
    bool readBackward(Start start, int n, std::vector<BrowseRow> *out, bool *hitStart);
    bool readPassing(bool forward, Start start, int n, std::vector<BrowseRow> *out, bool *hitEdge);
    // One read of the key reader from `start`, forward or backward.
    bool readFrom(bool forward, const Start &start, int n, std::vector<BrowseRow> *rows);
    // A step of rows beyond the window's last row, or before its first (newest first); false
    // (and readFailed) when the read failed.
    bool readBeyond(bool forward, std::vector<BrowseRow> *rows, bool *hitEdge);
    // Rows added before the window's first (in list order) or after its last; neither empty.
    void prependRows(std::vector<BrowseRow> rows);
    void appendRows(std::vector<BrowseRow> rows);
    // Rows far from what is visible make room: those from `keepTo` on, or the first `count`
    // (announced by windowShifted).
    void dropBelow(int keepTo);
    void dropAbove(int count);
    bool passes(const BrowseRow &row) const { return !m_filter || m_filter(row); }
    void applyOrder(const std::vector<BrowseCell> &lower, const std::vector<BrowseCell> &upper, RowFilter filter,
                    bool reload, qint64 position);
    bool loadAround(const Start &start);
    // The window read around the record at `position` when it is still in the list; *loaded
    // says whether it was. False when a read failed.
    bool loadAtRecord(qint64 position, bool *loaded);
    void replaceWindow(std::deque<BrowseRow> rows, bool atStart, bool atEnd, int current);
    bool failed();
    void runPending();
    // Snapshot paging: rows of the positions at [from, from + n), those gone since left out.
    bool snapRead(qint64 from, qint64 n, std::vector<BrowseRow> *out);
    bool snapLoad(qint64 current);
    // Whether the window's rows are still the snapshot's at their indexes.
    bool snapWindowHolds() const;
    bool snapLocate(const std::vector<BrowseCell> &prefix);
    void snapEnsure(int first, int last);
    int step() const { return std::max(16, m_pageSize * 2); }

    struct Column {
        int field;
        QString header;
        QString picture;
        std::shared_ptr<Picture> compiled;
        std::optional<Qt::Alignment> alignment;
    };

    KeyReader m_reader;
    std::shared_ptr<RowSnapshot> m_snapshot;
    qint64 m_snapFirst = 0; // snapshot index of the window's first row
    qint64 m_snapEnd = 0;   // one past the index of its last row
    quint64 m_snapVersion = 0; // the snapshot's version the window was read from
    bool m_endWanted = false;  // the end was asked for before the snapshot was complete
    RowFilter m_filter;
    std::vector<Column> m_columns;
    std::deque<BrowseRow> m_rows;
    bool m_atStart = true;
    bool m_atEnd = true;
    int m_current = -1;
    int m_pageSize = 20;
    int m_capacity = 120;
    bool m_frozen = false;
    bool m_failed = false;
    quint64 m_generation = 0;
    struct Pending {
        int first = 0;
        int last = 0;
        quint64 generation = 0;
        bool queued = false;
    } m_pending;
};

} // namespace vsk

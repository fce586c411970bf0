#pragma once
// The month grid's logic, apart from its window: the rows of one measuring point's month (one
// per reading, an empty one for a day without), new and inserted rows and their dates, the type
// and reading checks, the total, the keys' moves, and the save of the month in one transaction.

#include "capture/opentables.h"
#include "datalib/dictionary.h"
#include "storage/values.h"

#include <QString>
#include <cstdint>
#include <vector>

class ThreadContext;

enum class GridKey {
    Tab, Enter, BackTab, Escape, CtrlRight, CtrlLeft, Up, Down, PageUp, PageDown, Home,
    CtrlPageUp, CtrlHome, CtrlPageDown, CtrlEnd, End, CtrlInsert, CtrlDelete,
};

// Where a key sends the cursor from (row, column) of a grid of `rows` rows with `visibleRows`
// shown. Rows count from 1; row 0 means the Cancel button, rows + 1 a new row at the end.
// Columns are the editable ones: 0 the type, 1 the reading; -1 keeps the current column.
struct GridMove {
    enum Kind { Cell, ToOk, Insert, Remove } kind = Cell;
    int row = 0;
    int column = -1;
    friend bool operator==(const GridMove &, const GridMove &) = default;
};
GridMove gridMove(GridKey key, int row, int column, int rows, int visibleRows);
// Keys that move on with the restored value when the type typed was refused.
bool movesOnWhenRefused(GridKey key);

// A reading has two units: the grid holds hundredths of a millimetre (the two decimals its field
// takes), the readings table thousandths. These are the only crossings between them.
namespace gridreading {
// The stored value as the grid shows it: a third decimal is rounded.
qint64 shown(const Dec7_3 &stored);
// The grid's value as the table keeps it.
Dec7_3 stored(qint64 hundredths);
} // namespace gridreading

struct GridRow {
    QString day;       // day name in the current language
    qint32 date = 0;   // day number; 0 for a new row that has not taken its date
    quint16 type = 0;
    qint64 reading = 0; // hundredths of a millimetre
    qint32 tranNo = 0;  // the stored reading's number; 0 when not stored
    bool isNew = false;
    // The stored reading as the grid last loaded or saved it: a save writes only the rows that
    // differ from it, and only while the table still holds it.
    quint16 storedType = 0;
    Dec7_3 storedReading;
};

class MonthGrid {
public:
    static constexpr int kFirstYear = 1801;
    static constexpr int kLastYear = 9999;
    static constexpr qint64 kLargestReading = 999999; // 9999.99, what the table's field holds

    // Opens the places, points, rain types and readings on the context; closes them at the end.
    explicit MonthGrid(ThreadContext &ctx);
    ~MonthGrid();
    // False when one of them could not be opened (its manager said which and why).
    bool opened() const { return m_tables.ok(); }
    MonthGrid(const MonthGrid &) = delete;
    MonthGrid &operator=(const MonthGrid &) = delete;

    quint16 place() const { return m_place; }
    quint16 point() const { return m_point; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    // Sets the month shown (year kept within 1801..9999) and loads it; nothing is saved.
    // False when the readings could not be read (the error was shown): see unreadable().
    bool show(quint16 place, quint16 point, int year, int month);
    bool load();
    // A read of the month failed: the grid holds no rows, takes no keys and saves nothing
    // from then on; its window goes back to the previous one, as the error message says.
    bool unreadable() const { return m_unreadable; }

    static QString dayName(qint32 date);

    int rows() const { return int(m_rows.size()); }
    const GridRow &row(int r) const { return m_rows[size_t(r - 1)]; }
    int current() const { return m_current; }
    int column() const { return m_column; }
    vsk::Decimal total() const;

    // Makes a row current; a new row takes the date of the row above (row 1: the one below).
    void setCurrent(int row, int column = -1);
    // The current cell's typed text: a type number that must exist (0 for none), or a reading
    // within the field's range. False, with a warning and the value kept, when refused.
    bool setTypeText(const QString &text);
    bool setReadingText(const QString &text);
    bool setType(quint16 type);
    bool typeExists(quint16 type);

    enum class Outcome { Moved, Stayed, ToCancel, ToOk };
    // A key on the current cell, after its text was taken (`accepted` false when refused).
    Outcome takeKey(GridKey key, int visibleRows, bool accepted = true);
    void insertRow();
    void removeRow();

    // Writes the rows that changed: new readings (numbered highest + 1), changed ones, stored
    // readings set to 0 deleted; afterwards the rows hold what is stored. One transaction: on a
    // failed write nothing is kept, the rows stay as they are and the message names the row.
    // When a stored reading of a changed row was changed or deleted elsewhere since it was
    // shown (another window or computer), nothing is written: the message names its day and
    // everything that was typed, and the month is loaded again (`conflict`). Returns the
    // failing row (0: none, -1: the transaction itself).
    struct SaveResult {
        bool ok = true;
        int row = 0;
        bool conflict = false;
    };
    SaveResult save();
    // Every row's type checked (the first refused row becomes current), then the save; true
    // when the window may close.
    bool ok();
    // Rows typed since the month was loaded or last saved. A stored reading with a third
    // decimal is rewritten with two by the next save, but is nothing typed.
    bool hasChanges() const;
    // Readings are kept under a place and a point: without both the month cannot be saved.
    bool hasHome() const { return m_place != 0 && m_point != 0; }
    // Readings typed while the place or the point is not chosen: OK and every save refuse the
    // month with a message saying which to choose.
    bool lacksHome() const;
    // The month typed without a place or point goes under the ones chosen: their month is
    // loaded and every reading typed here is added to it on its day, as a new reading. False
    // when that month could not be read (unreadable()).
    bool carryTo(quint16 place, quint16 point);
    // Saves, then shows another month; false when the save failed (staying on this month) or
    // the other month could not be read (unreadable()).
    bool moveTo(quint16 place, quint16 point, int year, int month);
    bool yearLeft() { return moveTo(m_place, m_point, m_year - 1, m_month); }
    bool yearRight() { return moveTo(m_place, m_point, m_year + 1, m_month); }
    bool monthLeft();
    bool monthRight();

private:
    void takeDate(int row);
    // Says which to choose when lacksHome(); true then.
    bool refusedWithoutHome();
    enum class Stored { Same, Gone, Changed, Failed };
    // The person changed the row since it was loaded or saved.
    static bool typed(const GridRow &row);
    // A save writes the row: typed, or stored with more decimals than the grid writes.
    static bool needsWriting(const GridRow &row);
    Stored stillStored(const GridRow &row, qint64 *position);
    bool writeRow(const GridRow &row, qint64 position, qint32 *stored, QString *why);
    void reportConflict(const std::vector<int> &conflicts, const std::vector<int> &typed);

    ThreadContext &m_ctx;
    OpenTables m_tables;
    quint16 m_place = 0;
    quint16 m_point = 0;
    int m_year = 2000;
    int m_month = 1;
    std::vector<GridRow> m_rows;
    int m_current = 0;
    int m_column = 0;
    bool m_unreadable = false;
};

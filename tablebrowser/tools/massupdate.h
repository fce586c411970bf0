#pragma once
// Mass update apart from its windows: the edit list of chosen columns with their constant
// values (Basic) or expressions (Extended), the check of the expressions, and the run. The run
// takes the record positions of the browse's view (filter and order) once, when it starts, and
// then changes those records in committed batches on a connection of its own, so that a change
// to a filter or order column neither revisits nor skips a record.

#include "browsedata/snapshotreader.h"
#include "datalib/protaalclass.h"
#include "expr/evaluator.h"
#include "expr/exprvalue.h"
#include "storage/queue.h"
#include "tablebrowser/core/browsequeues.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TableRows;
class WorkControl;
struct sqlite3;

// The edit list (?EDITFIELDQ): one row per chosen column. The first four fields are what the
// record form's queue form shows and edits (name, value, picture, length).
#define EDITFIELDQTYPE_FIELDS(F)                             \
    F(FIELDNAME, Str<64>, "FieldName", "@s64", "")           \
    F(FIELDVALUE, Str<1024>, "FieldValue", "@s255", "")      \
    F(FIELDPICTURE, Str<20>, "FieldPicture", "@s20", "")     \
    F(FIELDLEN, int32_t, "FieldLen", "@n6", "")              \
    F(FIELDDISPLAY, Str<256>, "FieldDisplay", "@s255", "")   \
    F(FIELDNO, int32_t, "FieldNo", "@n6", "")                \
    F(VALUELEN, int32_t, "ValueLen", "@n6", "")
VSK_QUEUE(EDITFIELDQTYPE, "", EDITFIELDQTYPE_FIELDS)
using EditFieldQ = vsk::Queue<EDITFIELDQTYPE>;

// The expressions of Extended mode that failed their check.
#define EVALERRORQTYPE_FIELDS(F)                         \
    F(EVALVALUE, Str<1024>, "EvalValue", "@s255", "")    \
    F(EVALRESULT, Str<1024>, "EvalResult", "@s255", "")  \
    F(ERRORMSG, Str<1024>, "ErrorMsg", "@s255", "")
VSK_QUEUE(EVALERRORQTYPE, "", EVALERRORQTYPE_FIELDS)
using EvalErrorQ = vsk::Queue<EVALERRORQTYPE>;

// The values a run writes into each record: Basic's constants converted once, Extended's
// expressions compiled once and evaluated on each record (naming its fields, and other tables'
// fields at their values when the run started).
class MassUpdateValues {
public:
    struct Goal {
        int field = -1;  // in the table's fields
        QString source;  // Basic: the value; Extended: the expression
    };
    MassUpdateValues(const vsk::TableDef &def, int mode, std::vector<Goal> goals,
                     const std::vector<std::pair<QString, vsk::ExprValue>> &constants);
    MassUpdateValues(const MassUpdateValues &) = delete;
    MassUpdateValues &operator=(const MassUpdateValues &) = delete;

    // The goals' values for `row` into cells(); false when one cannot be had (an expression's
    // error, not a number, out of the field's range): skipped() then says which and why.
    bool compute(const vsk::BrowseRow &row);
    const std::vector<vsk::BrowseCell> &cells() const { return m_cells; }
    QString skipped() const { return m_skipped; }

private:
    bool skip(size_t goal, const QString &why);

    const vsk::TableDef &m_def;
    bool m_extended;
    std::vector<Goal> m_goals;
    std::vector<vsk::BrowseCell> m_cells;
    std::vector<vsk::BrowseCell> m_constants;
    std::vector<bool> m_constantOk;
    const vsk::BrowseRow *m_row = nullptr; // the record the expressions read
    vsk::Evaluator m_evaluator;
    std::vector<vsk::Expression> m_expressions;
    QString m_skipped;
};

class MassUpdate {
public:
    enum Mode { Basic = 1, Extended = 2 };

    // `recordFields`: the browse's RecordFieldQ; an edit row's FIELDNO is a row of it (from 1).
    MassUpdate(const vsk::TableDef &def, const RecordFieldQ &recordFields, int mode);
    ~MassUpdate();

    int mode() const { return m_mode; }
    EditFieldQ &edits() { return m_edits; }

    // The chosen columns after the tag window: rows of columns no longer ticked go, ticked
    // columns without a row get an empty one (in column order). True when the list changed.
    bool chooseColumns(const ColumnNameQ &columns);
    // Times the edit list changed; "Update" needs values set since the last change.
    int changes() const { return m_changes; }
    bool valuesSet() const { return m_valuesSetAt == m_changes && !m_edits.isEmpty(); }

    // Other tables' fields, which expressions may name, at their values now.
    void setConstants(std::vector<std::pair<QString, vsk::ExprValue>> constants);

    // Basic: each row's value and display from the record buffer the form edited.
    void takeBasicValues(const void *record);
    // Extended: each expression compiled and evaluated against `row` (a record of the view;
    // nullptr when the view is empty: then only compiled). Errors go to `errors`; true when
    // there are none, and the values count as set.
    bool checkExpressions(const vsk::BrowseRow *row, EvalErrorQ &errors);

    // ---- The run
    struct Setup {
        QString path;                // the table file, absolute
        vsk::SnapshotRequest view;   // the browse's filter and order (path and def filled in)
        int batchSize = 2500;        // records per transaction
        int lockSeconds = 3;         // waiting for the table's write lock at each batch
    };
    struct Result {
        qint64 records = 0;  // in the view when the run started
        qint64 updated = 0;
        qint64 skipped = 0;  // no value could be computed, or it was out of the field's range
        qint64 failed = 0;   // the write was refused
        qint64 undone = 0;   // written, then undone with their batch (its commit failed)
        qint64 batches = 0;  // transactions committed
        bool completed = false;
        bool stopped = false;     // by Stop, or by the answer after a write failure
        QString error;            // why the run could not go on (no transaction, no view)
        QString errorCaption;     // "Logout Error" and the like
        QString firstSkip;        // what the first skipped record was refused for
        qint64 lastPosition = 0;  // the last record written
    };
    // Runs on the calling thread (the worker); `control` gives Stop and the question after
    // the first write failure.
    Result run(const Setup &setup, WorkControl &control);
    // Stops a run from another thread (also while it reads the view).
    void stop();

    // The closing message of a run.
    static QString summary(const Result &result, qint64 elapsedMs);

    // What a failed write asks; Stop is answer 1, Continue 2.
    static QString writeFailureText(const QString &error);

private:
    struct Target {
        int field = -1;          // in the table's fields
        bool text = false;
        QString source;          // Basic: the value; Extended: the expression
    };
    std::vector<Target> targets() const;
    bool stopping(WorkControl &control) const;
    // The positions of the view's records, read once; false when stopped or failed (in `r`).
    bool readView(const Setup &setup, WorkControl &control, std::vector<qint64> *ids, Result &r);
    // The values written into the records at `ids`, in committed batches.
    void writeAll(TableRows &rows, const std::vector<qint64> &ids, const std::vector<int> &fields,
                  MassUpdateValues &values, const Setup &setup, WorkControl &control, Result &r);

    const vsk::TableDef &m_def;
    const RecordFieldQ &m_recordFields;
    int m_mode;
    EditFieldQ m_edits;
    int m_changes = 0;
    int m_valuesSetAt = -1;
    std::vector<std::pair<QString, vsk::ExprValue>> m_constants;

    std::mutex m_stopMutex;
    std::atomic<bool> m_stop{false};
    vsk::SnapshotBuilder *m_builder = nullptr;
};

// The texts of the mass update windows and messages in the current language.
inline constexpr NamedTexts massUpdateText{"KDL01", "MassUpdate"};

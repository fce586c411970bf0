#pragma once
// Find and replace in one column of a table browse, apart from its windows: the match test,
// the search in the browse's order from the highlighted record, and Replace All. Both read on
// a worker with a connection of their own; Replace All first takes the positions of every
// matching record to the end of the view, then changes them in committed batches, so that a
// change to an order column neither revisits nor skips a record.

#include "browsedata/browserow.h"
#include "browsedata/keyreader.h"
#include "browsedata/snapshotreader.h"
#include "datalib/protaalclass.h"
#include "storage/dictionary.h"

#include <QString>
#include <memory>
#include <vector>

class WorkControl;

// The value of the column as the match test sees it: as the field stores it, unformatted.
QString findFieldText(const vsk::FieldDef &field, const vsk::BrowseCell &cell);

// The match test: type 1 the whole column, 2 anywhere in it, 3 a wildcard pattern ("*", "?");
// 0 counts as 1, any other type matches nothing. Trailing blanks do not count.
bool MatchFindValue(const QString &value, const QString &find, int findType, bool caseSensitive);

struct FindSettings {
    int type = 1;
    bool caseSensitive = false;
    QString find;    // as the field stores it
    QString replace;
};

// Where a search reads, in the browse's order.
struct FindStart {
    QString path;                      // the table file, absolute
    const vsk::TableDef *def = nullptr;
    int field = 0;                     // the column's field
    // A filtered or sorted list: its positions from `index` on.
    std::shared_ptr<vsk::RowSnapshot> snapshot;
    qint64 index = 0;
    // Otherwise the key order from the record `from`; `fixed` leading columns held to their
    // values (a related browse's range).
    std::vector<vsk::OrderColumn> order;
    vsk::BrowseRow from;
    int fixed = 0;
    bool includeFirst = true;          // test the starting record itself
    qint64 total = 0;                  // records in the table, for progress (0 unknown)
};

class FindRun {
public:
    enum class Outcome { Found, End, Stopped, Failed };
    struct Found {
        Outcome outcome = Outcome::End;
        qint64 position = 0;
        qint64 index = -1; // in the snapshot
        QString error;
        QString errorCaption; // "Error", or the caption of a damaged table
    };
    static Found search(const FindStart &start, const FindSettings &settings, WorkControl &control);

    struct Replaced {
        qint64 matched = 0;  // records found to change
        qint64 changed = 0;
        bool completed = false;
        bool stopped = false;
        QString error;
        QString errorCaption;
        qint64 lastPosition = 0;
    };
    // Every record from the start to the end of the view that matches gets the replacement.
    static Replaced replaceAll(const FindStart &start, const FindSettings &settings, int batchSize, int lockSeconds,
                               WorkControl &control);

    // The replacement as a value of the field; false when the field cannot hold it.
    static bool replacementCell(const vsk::FieldDef &field, const QString &replace, vsk::BrowseCell *cell);
};

inline constexpr NamedTexts findText{"KDL01", "FindReplace"};

#pragma once
// The working state of one browse window, apart from its widgets: the columns made from the
// record, the table's remembered settings file, the sort order, the filter, the keys, the record
// count and the information list. One is built per BROWSE call; the window binds it to a list.

#include "browse/browseclass.h"
#include "browsedata/snapshotreader.h"
#include "classlib/workerrun.h"
#include "expr/evaluator.h"
#include "tablebrowser/filter/cfilterlist.h"
#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/state/browsecolumns.h"
#include "tablebrowser/state/tablecount.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TableBrowse {
public:
    // `fixedKey`: the leading values of `key` that a related browse is held to (the parent's
    // key values as they were when it opened).
    TableBrowse(PROBROWSECLASS &owner, const QString &filter, int key, int locatorField,
                const std::vector<vsk::BrowseCell> &fixedKey = {});
    ~TableBrowse();

    // ---- Opening and closing (the window's INIT and KILL)
    // Opens the table with its relations, counts it, sets the order and the filter; false when
    // the table cannot be opened (reported).
    bool open();
    // Remembers the columns' widths and the window's place in the settings file; closes the table.
    void close(const std::vector<int> &columnWidths, const QRect &geometry, bool maximized);

    // ---- The settings file
    // The file's name by the table's file name: the extension cut, "_browse.xml" added.
    static QString settingsBase(const QString &fileName, const QString &label, bool sqlDriver);
    QString settingsFile() const { return m_settingsFile; }
    QString settingsBaseName() const { return m_baseName; }
    // Where the file is written when the table's folder cannot be: a folder of the user's own.
    static QString userSettingsFolder();
    // Whether settings can be written in a folder (tests stand in for a folder they cannot make
    // read-only); the default asks the file system.
    static std::function<bool(const QString &folder)> &folderWritable();
    bool loadSettings();
    bool saveSettings(const std::vector<int> &columnWidths, const QRect &geometry, bool maximized);

    // ---- Columns
    void buildColumns(const std::function<int(const QString &)> &textWidth);
    const ColumnBuildResult &built() const { return m_built; }
    ColumnNameQ &columns() { return m_columns; }
    RecordFieldQ &recordFields() { return m_recordFields; }
    SettingsQ &settings() { return m_settings; }
    // The columns' picture-formatted values of a row.
    QString cellText(const vsk::BrowseRow &row, int column) const;

    // ---- Order, filter, keys
    std::vector<vsk::OrderColumn> orderColumns() const;
    // The table's keys, made when first asked for (the sort-key tool): the first rows do not
    // need them.
    KeyQ &keys();
    // The key row chosen last in this window (from 0); -1 when none.
    int chosenKey() const { return m_chosenKey; }
    // Orders the list by key row `row` of keys().
    void chooseKey(int row);
    const QString &filterText() const { return m_filter; }
    // Puts the filter in force when it compiles over the table's fields and the other tables'
    // prefixed names; otherwise its error text, and the filter in force stays.
    QString compileFilter(const QString &text);
    bool filtered() const { return m_filterOn; }

    // ---- Filter methods and the column-header order; each change builds the list once.
    // The longest filter text kept (the window's filter text).
    static constexpr int kFilterLength = 4096;
    // Method 1: a blank text keeps the filter in force; an invalid or over-long one is refused
    // with its error text and the filter in force stays.
    QString setFilterText(const QString &text);
    // Why the filters in force now could not be applied to the table (empty when they can).
    QString applyProblem() const;
    // Method 1's filter off; its text stays for the editor.
    void resetFilter();
    // The query list's filter ("QBEList"), apart from method 1's; both limit the rows. Empty: none.
    QString setQueryFilter(const QString &text);
    const QString &queryFilter() const { return m_queryFilter; }
    // Method 2's rows; Apply turns them into the query's filter (an error text when they give
    // none or it does not compile; the filter in force then stays).
    CFilterList &queryList() { return m_queryList; }
    QString applyQuery();
    // The column-header order (empty: the browse's own order).
    void setHeaderOrder(const std::vector<vsk::SortColumn> &order);
    const std::vector<vsk::SortColumn> &headerOrder() const { return m_headerOrder; }
    // Whether method 1's or the query's filter is in force.
    bool anyFilter() const { return m_filterOn || !m_queryFilter.isEmpty(); }
    // Reads the list again for the filters and the order: by key when neither asks for more,
    // otherwise through a snapshot built on a worker.
    void applyFilters();
    vsk::SnapshotBuilder *builder() const { return m_builder.get(); }
    // After a record was written or deleted under a filter or a header order: the snapshot is
    // built again, so the list shows what the filter selects now, and the written record
    // (`position`, 0 for none) is highlighted when it is among the rows. False when no snapshot
    // was in use.
    bool rebuildAfterWrite(qint64 position);
    // Rows in the filtered list (-1 while it is being built and unknown).
    qint64 filteredCount() const;
    // The rows the view yields now (every filter, a related browse's range included) in its
    // order, as a request for a snapshot of their positions: what the bulk tools work through.
    vsk::SnapshotRequest viewRequest() const;
    // Other tables' fields by their prefixed names, at the values their buffers hold now.
    std::vector<std::pair<QString, vsk::ExprValue>> otherTablesNow() const;

    // ---- Records
    bool countKnown() const { return m_count.known(); }
    qint64 records() const { return m_count.records(); }
    // Counts the table's records here and now (a count on a worker is given up); false on a read
    // error (a damaged table), which the table's connection holds, and the count stays unknown:
    // never taken for an empty table.
    bool countRecords();
    // Counts the table on a worker when its count is not known yet (a table too large to be read
    // whole): the first rows never wait for it. `arrived` runs on this thread once it is known;
    // a file its check refuses, or a failed read, leaves the count unknown.
    void startCount(std::function<void()> arrived);
    // After a record was inserted or deleted: a table read whole is counted again here, a larger
    // one on a worker (`arrived` as for startCount); the count shown never lags the list.
    void recount(std::function<void()> arrived);
    bool fileLoaded() const { return m_count.fileLoaded(); }
    // The highlighted record read again by its position into the record buffer (a nested
    // browse of the same table may have moved the buffer); false when it is gone.
    bool rereadCurrent();

    // ---- Related tables
    // The related browse's filter with this table's linking values as constants, read from the
    // highlighted record; and those values in the order of the related key.
    bool relatedArguments(const RELATEDBROWSERQTYPE &relation, QString *filter, std::vector<vsk::BrowseCell> *keyValues);

    // ---- Info
    void buildInfo(const QSize &windowSize, const QFont &font, QString *summary);
    InfoQ &info() { return m_info; }

    PROBROWSECLASS &owner() { return m_owner; }
    vsk::BROWSECLASS &browse() { return *m_browse; }
    vsk::Table &table() const { return *m_owner.BROWSEVIEW; }
    int browseKey() const { return m_key; }
    int locatorField() const { return m_locatorField; }
    bool appendsDefaultOrder() const { return m_appendDefault; }
    int resetCounter() const { return m_reset; }
    void reset() { ++m_reset; }
    QString csvSeparator() const { return m_csvSeparator; }
    // The export's file name, kept while the browse is open; at first the settings file's base name.
    QString exportFileName() const { return m_exportFileName.isEmpty() ? m_baseName : m_exportFileName; }
    void setExportFileName(const QString &name) { m_exportFileName = name; }
    int filterMethod() const { return m_filterMethod; }
    // From the global settings.
    void setCsvSeparator(const QString &separator) { m_csvSeparator = separator; }
    void setFilterMethod(int method) { m_filterMethod = method; }
    // The filter text's filter no longer limits the rows (the text stays for next time).
    void clearFilter();
    PRODICTIONARYCLASS &dictionary() { return m_dictionary; }

private:
    // `highlight`: the record (position) to highlight once the list's snapshot is built; 0: none.
    void applyFilters(qint64 highlight);
    // Why `text` does not compile as a filter; empty when it does.
    QString compileProblem(const QString &text) const;
    void initQueryList();
    void applyOrder(bool reload);
    bool keyedOrder(const std::vector<vsk::SortColumn> &order) const;
    std::vector<vsk::SortColumn> snapshotOrder() const;
    // The filters in force as one text; the browse's own left out when `own` is false (its key
    // range serves it).
    QString filterText(bool own) const;
    // A snapshot of the rows `filter` lets through, in the list's order.
    vsk::SnapshotRequest snapshotRequest(const QString &filter) const;
    // The list goes to the record at `position` once the snapshot being built is complete.
    void highlightWhenBuilt(qint64 position);

    PROBROWSECLASS &m_owner;
    std::unique_ptr<vsk::BROWSECLASS> m_browse;
    int m_key;
    int m_locatorField;
    bool m_appendDefault = false;
    std::vector<vsk::BrowseCell> m_fixedKey;
    std::vector<vsk::OrderColumn> m_chosenOrder; // by the sort-key tool; empty: the browse key's
    int m_chosenKey = -1;
    QString m_filter;
    QString m_relationFilter; // a related browse's own filter, served by its key range
    QString m_queryFilter;
    CFilterList m_queryList;
    std::vector<vsk::SortColumn> m_headerOrder;
    std::unique_ptr<vsk::SnapshotBuilder> m_builder;
    // The builds' worker connection, kept from one filter or sort to the next.
    std::shared_ptr<vsk::SnapshotConnections> m_connections = std::make_shared<vsk::SnapshotConnections>();
    bool m_filterOn = false; // method 1's filter in force (m_filter)
    PRODICTIONARYCLASS m_dictionary;
    RecordFieldQ m_recordFields;
    FieldRefQ m_fieldRefs;
    FieldDefRefQ m_fieldDefRefs;
    ColumnNameQ m_columns;
    ColumnBuildResult m_built;
    SettingsQ m_settings;
    KeyQ m_keys;
    bool m_keysBuilt = false;
    InfoQ m_info;
    QString m_settingsFile;
    QString m_baseName;
    QString m_csvSeparator;
    QString m_exportFileName;
    int m_filterMethod = 1;
    int m_reset = 0;
    bool m_opened = false;
    TableCount m_count;
};

#pragma once
// What one browse's list shows and in which order: the chosen key, the filter text's filter and
// the query list's, the column-header order, and the snapshot built on a worker when they ask for
// more than a key range read a page at a time.

#include "browse/browseclass.h"
#include "browsedata/snapshotreader.h"
#include "expr/evaluator.h"
#include "tablebrowser/filter/cfilterlist.h"
#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/state/tablecount.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class BrowseViewState {
public:
    // `fixedKey`: the leading values of `key` that a related browse is held to (the parent's
    // key values as they were when it opened); `filter` the filter given at open.
    BrowseViewState(PROBROWSECLASS &owner, vsk::BROWSECLASS &browse, const TableCount &count, PRODICTIONARYCLASS &dictionary,
                    int key, const QString &filter, const std::vector<vsk::BrowseCell> &fixedKey);
    ~BrowseViewState();
    BrowseViewState(const BrowseViewState &) = delete;
    BrowseViewState &operator=(const BrowseViewState &) = delete;

    // ---- At open
    // The list's order and a related browse's key range.
    void addOrder();
    // The filter given at open is checked as a typed one is and dropped when it fails: then why,
    // a "|" and its text, for the window to show; empty when it holds. The list is read by
    // applyFilters.
    QString checkGivenFilter();
    // The query list's columns, from the record's fields.
    void initQueryList(const RecordFieldQ &recordFields);

    // ---- Order and keys
    int browseKey() const { return m_key; }
    bool appendsDefaultOrder() const { return m_appendDefault; }
    std::vector<vsk::OrderColumn> orderColumns() const;
    // The table's keys, made when first asked for (the sort-key tool): the first rows do not
    // need them.
    KeyQ &keys();
    // The key row chosen last in this window (from 0); -1 when none.
    int chosenKey() const { return m_chosenKey; }
    // Orders the list by key row `row` of keys().
    void chooseKey(int row);

    // ---- Filter methods and the column-header order; each change builds the list once.
    // The longest filter text kept (the window's filter text).
    static constexpr int kFilterLength = 4096;
    const QString &filterText() const { return m_filter; }
    bool filtered() const { return m_filterOn; }
    // Method 1: a blank text keeps the filter in force; an invalid or over-long one is refused
    // with its error text and the filter in force stays.
    QString setFilterText(const QString &text);
    // Method 1's filter off; its text stays for the editor.
    void resetFilter();
    // The filter text's filter no longer limits the rows (the text stays for next time).
    void clearFilter();
    // The query list's filter ("QBEList"), apart from method 1's; both limit the rows. Empty: none.
    QString setQueryFilter(const QString &text);
    const QString &queryFilter() const { return m_queryFilter; }
    // Method 2's rows; Apply turns them into the query's filter (an error text when they give
    // none or it does not compile; the filter in force then stays).
    CFilterList &queryList() { return m_queryList; }
    QString applyQuery();
    // The column-header order (empty: the browse's own order). `begun`, when a snapshot is built
    // for it, once its first page's read is under way.
    void setHeaderOrder(const std::vector<vsk::SortColumn> &order, std::function<void()> begun = {});
    const std::vector<vsk::SortColumn> &headerOrder() const { return m_headerOrder; }
    // Whether method 1's or the query's filter is in force.
    bool anyFilter() const { return m_filterOn || !m_queryFilter.isEmpty(); }

    // ---- The list's reading
    // Reads the list again for the filters and the order: by key when neither asks for more,
    // otherwise through a snapshot built on a worker.
    void applyFilters();
    vsk::SnapshotBuilder *builder() const { return m_builder.get(); }
    // After a record was written or deleted under a filter or a header order: the snapshot is
    // built again, so the list shows what the filter selects now, and the written record
    // (`position`, 0 for none) is highlighted when it is among the rows. False when no snapshot
    // was in use.
    bool rebuildAfterWrite(qint64 position);
    // Rows in the filtered list (-1 while it is being built and unknown); a related browse's
    // own filter, served by its key range, counts the rows of that range.
    qint64 filteredCount() const;
    // The rows the view yields now (every filter, a related browse's range included) in its
    // order, as a request for a snapshot of their positions: what the bulk tools work through.
    vsk::SnapshotRequest viewRequest() const;
    // Other tables' fields by their prefixed names, at the values their buffers hold now.
    std::vector<std::pair<QString, vsk::ExprValue>> otherTablesNow() const;
    // The builds' worker connection goes (once a build still running is done): at close.
    void dropConnection();
    int resetCounter() const { return m_reset; }
    void reset() { ++m_reset; }

private:
    vsk::Table &table() const { return *m_owner.BROWSEVIEW; }
    // The filters in force compiled by their check, and the request they were compiled for: the
    // build that follows reads with the plan when it makes the same request.
    struct CheckedFilter {
        vsk::SnapshotRequest request;
        std::unique_ptr<vsk::FilterPlan> plan;
    };
    // The one refusal of an over-long filter text; empty when it is not too long.
    static QString tooLong(const QString &text);
    // The filters in force, with `text` just put among them, checked and, when they hold, applied
    // with the plan the check compiled; otherwise `undo` puts the filters back and the error
    // text comes back.
    QString checkAndApply(const QString &text, const std::function<void()> &undo);
    // The filters of `request` compiled as the list's reading takes them and their SQL checked
    // against the table's database: the plan (none without a filter), or `problem` says why not.
    std::unique_ptr<vsk::FilterPlan> checkedPlan(const vsk::SnapshotRequest &request, QString *problem) const;
    // `problem`, or the error of `text` compiled alone when it has one: a syntax error's
    // position then counts in what the user typed.
    QString ownProblem(const QString &text, const QString &problem) const;
    // `highlight`: the record (position) to highlight once the list's snapshot is built; 0: none.
    // A plan left in m_checked by the filters' check is taken by the build.
    void applyFilters(qint64 highlight);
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
    vsk::BROWSECLASS &m_browse;
    const TableCount &m_count;
    PRODICTIONARYCLASS &m_dictionary;
    int m_key;
    bool m_appendDefault = false;
    std::vector<vsk::BrowseCell> m_fixedKey;
    std::vector<vsk::OrderColumn> m_chosenOrder; // by the sort-key tool; empty: the browse key's
    int m_chosenKey = -1;
    KeyQ m_keys;
    bool m_keysBuilt = false;
    QString m_filter;
    QString m_relationFilter; // a related browse's own filter, served by its key range
    bool m_filterOn = false;  // method 1's filter in force (m_filter)
    QString m_queryFilter;
    CFilterList m_queryList;
    std::vector<vsk::SortColumn> m_headerOrder;
    std::unique_ptr<vsk::SnapshotBuilder> m_builder;
    CheckedFilter m_checked; // the last check's plan, until the list's next reading takes it
    std::function<void()> m_firstPageBegun; // for the list's next reading alone
    // The builds' worker connection, kept from one filter or sort to the next.
    std::shared_ptr<vsk::SnapshotConnections> m_connections = std::make_shared<vsk::SnapshotConnections>();
    int m_reset = 0;
    // The key range's rows, counted at reset counter m_rangeCountAt (-1: not counted).
    mutable qint64 m_rangeCount = -1;
    mutable int m_rangeCountAt = -1;
};

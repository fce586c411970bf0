#pragma once
// The working state of one browse window, apart from its widgets: the table opened and closed,
// the columns made from the record, the record count and the related tables' arguments; and its
// parts: the list's view (order, filters, keys), the remembered settings file and the
// information list. One is built per BROWSE call; the window binds it to a list.

#include "browse/browseclass.h"
#include "tablebrowser/runtime/probrowseclass.h"
#include "tablebrowser/runtime/prodictionaryclass.h"
#include "tablebrowser/state/browsecolumns.h"
#include "tablebrowser/state/browseinfo.h"
#include "tablebrowser/state/browsesettingsfile.h"
#include "tablebrowser/state/browseviewstate.h"
#include "tablebrowser/state/tablecount.h"

#include <QRect>
#include <QString>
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
    // Why the filter given at open was dropped, then a "|" and its text, for the window to show;
    // empty when it holds.
    const QString &givenFilterRefusal() const { return m_givenFilterRefusal; }
    // Remembers the columns' widths and the window's place in the settings file; closes the table.
    void close(const std::vector<int> &columnWidths, const QRect &geometry, bool maximized);

    // ---- The parts
    // The list's order, filters, keys and snapshot builds.
    BrowseViewState &view() { return m_view; }
    const BrowseViewState &view() const { return m_view; }
    // The table's remembered settings file.
    BrowseSettingsFile &settingsFile() { return m_settingsFile; }
    BrowseInfo &info() { return m_info; }

    // ---- Columns
    void buildColumns(const std::function<int(const QString &)> &textWidth);
    const ColumnBuildResult &built() const { return m_built; }
    ColumnNameQ &columns() { return m_columns; }
    RecordFieldQ &recordFields() { return m_recordFields; }
    // The columns' picture-formatted values of a row.
    QString cellText(const vsk::BrowseRow &row, int column) const;

    // ---- Records
    bool countKnown() const { return m_count.known(); }
    qint64 records() const { return m_count.records(); }
    qint64 fileSize() const { return m_count.fileSize(); }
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

    PROBROWSECLASS &owner() { return m_owner; }
    vsk::BROWSECLASS &browse() { return *m_browse; }
    vsk::Table &table() const { return *m_owner.BROWSEVIEW; }
    int browseKey() const { return m_view.browseKey(); }
    int locatorField() const { return m_locatorField; }
    QString csvSeparator() const { return m_csvSeparator; }
    // The export's file name, kept while the browse is open; at first the settings file's base name.
    QString exportFileName() const { return m_exportFileName.isEmpty() ? m_settingsFile.baseName() : m_exportFileName; }
    void setExportFileName(const QString &name) { m_exportFileName = name; }
    int filterMethod() const { return m_filterMethod; }
    // From the global settings.
    void setCsvSeparator(const QString &separator) { m_csvSeparator = separator; }
    void setFilterMethod(int method) { m_filterMethod = method; }
    PRODICTIONARYCLASS &dictionary() { return m_dictionary; }

private:
    PROBROWSECLASS &m_owner;
    std::unique_ptr<vsk::BROWSECLASS> m_browse;
    int m_locatorField;
    TableCount m_count;
    PRODICTIONARYCLASS m_dictionary;
    RecordFieldQ m_recordFields;
    FieldRefQ m_fieldRefs;
    FieldDefRefQ m_fieldDefRefs;
    ColumnNameQ m_columns;
    ColumnBuildResult m_built;
    BrowseSettingsFile m_settingsFile;
    // Goes before the browse, the count and the dictionary it refers to.
    BrowseViewState m_view;
    BrowseInfo m_info;
    QString m_csvSeparator;
    QString m_exportFileName;
    int m_filterMethod = 1;
    bool m_opened = false;
    QString m_givenFilterRefusal;
};

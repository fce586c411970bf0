#pragma once
// The browse's information list ("Info"): the table's file, size and count, its columns, the
// filters and order in force, the window and the settings; and the status bar's summary of it.

#include "tablebrowser/core/browsequeues.h"

#include <QString>

class QFont;
class QSize;
class TableBrowse;

class BrowseInfo {
public:
    explicit BrowseInfo(TableBrowse &browse) : m_browse(browse) {}
    BrowseInfo(const BrowseInfo &) = delete;
    BrowseInfo &operator=(const BrowseInfo &) = delete;

    // The list as things stand now; `summary` (may be null) gets the status bar's text.
    void build(const QSize &windowSize, const QFont &font, QString *summary);
    InfoQ &rows() { return m_rows; }

private:
    TableBrowse &m_browse;
    InfoQ m_rows;
};

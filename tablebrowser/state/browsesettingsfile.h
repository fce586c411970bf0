#pragma once
// A browsed table's remembered settings file: the columns' widths and find texts and the
// window's place, in "<table>_browse.xml" beside the table, or in a folder of the user's own
// when the table's folder cannot be written.

#include "tablebrowser/core/browsequeues.h"

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class BrowseSettingsFile {
public:
    // The file's name by the table's file name: the extension cut, "_browse.xml" added.
    static QString base(const QString &fileName, const QString &label, bool sqlDriver);
    // Where the file is written when the table's folder cannot be: a folder of the user's own.
    static QString userFolder();
    // Whether settings can be written in a folder (tests stand in for a folder they cannot make
    // read-only); the default asks the file system.
    static std::function<bool(const QString &folder)> &folderWritable();

    // The file's absolute name, chosen by load(); empty before.
    QString path() const { return m_path; }
    QString baseName() const { return m_baseName; }
    // The rows read or written last, by column name.
    SettingsQ &rows() { return m_rows; }

    // Reads the file of the table `tableName` (the current folder's, made absolute now).
    bool load(const QString &tableName, const QString &label);
    // Writes the columns' widths and the window's place; a close that changed nothing leaves
    // the file as it is. False when it cannot be written.
    bool save(const ColumnNameQ &columns, const std::vector<int> &columnWidths, const QRect &geometry, bool maximized);

private:
    SettingsQ m_rows;
    QString m_path;
    QString m_baseName;
};

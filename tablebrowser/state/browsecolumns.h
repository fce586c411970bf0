#pragma once
// The browse list's columns made from the table's record: one per field or array element, with
// headers, pictures, alignment and widths from the dictionary's field definitions and from what
// the table's settings file remembered; and the format text each list column is given.

#include "tablebrowser/core/browsequeues.h"

#include <QString>
#include <functional>

// The work record one column's format text is built from.
struct ColumnFormat {
    int32_t WIDTH = 0;
    QString JUSTIFY; // "L", "R", "C" or blank
    int32_t INDENT = 0;
    bool FIXED = false;
    bool UNDERLINE = false;
    QString HEADER;
    QString PICTURE;
    QString GROUPHEADER;
};

enum class ColumnProperty { Width, Header, Picture, Fixed, Underline, Indent, Left, Right, Centre, HeaderJustify, HeaderIndent };

void SetColumnProperty(ColumnFormat &format, ColumnProperty property, const QString &value = QString());
QString BuildColumnFormat(const ColumnFormat &format);

// Whether a picture changes a value's text (a picture of dates, times or patterns, or a numeric
// picture with anything but digits, sign, point, fill and blank markers).
bool picturesFormat(const QString &picture);
// The header made fit for export: from the first "[" on, "[" and "," become "_", "]" a blank.
QString exportFieldName(const QString &name);

struct ColumnBuildInput {
    RecordFieldQ *recordFields = nullptr;
    FieldDefQ *fieldDefs = nullptr;        // may be empty
    FieldDefRefQ *fieldDefRefs = nullptr;  // index of fieldDefs by lower-case label
    SettingsQ *settings = nullptr;         // remembered columns
    int columnWidth = 60;                  // cap of a text column's data width
    bool gridOn = false;
    bool columnWarning = false;
    int maxColumns = 177;
    // Width of a text in the window's font, in the list's units.
    std::function<int(const QString &)> textWidth;
};

struct BuiltColumn {
    int recordRow = 0;  // row of RecordFieldQ, from 0
    ColumnFormat format; // its WIDTH is the width the column opens with
    bool hidden = false;
};

struct ColumnBuildResult {
    std::vector<BuiltColumn> columns;
    int formattedColumns = 0;
    bool truncated = false; // more fields than columns (the warning was given when asked)
};

// Fills columns (emptied first) and returns the list columns, in order.
ColumnBuildResult buildColumns(const ColumnBuildInput &in, ColumnNameQ &columns);

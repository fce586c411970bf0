#pragma once
// The data library's toolbox for queues: shows a queue in a list window and a record as a
// name/value list; writes a queue as plain lines, CSV or XML and reads such files back; splits
// one CSV line into columns; copies a queue into a table (one transaction) and a table into a
// queue (with an optional filter of the expression evaluator); makes a text usable as a file
// name; moves and resizes controls. It learns a queue's fields from the queue's reflection.
//
// Every failure is reported in a message box where it happens (English only); the operations
// with a result give 1 for success and 0 for failure. Files are written whole or not at all.

#include "storage/queue.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace vsk {
class Table;
} // namespace vsk

// The columns EXTRACTCOLUMNS fills when a caller has no queue of its own.
#define CSVCOLUMN_FIELDS(F) F(COLUMN, vsk::Str<512>, "Column", "@s255", "")
VSK_QUEUE(CsvColumnRow, "", CSVCOLUMN_FIELDS)

// The rows VIEWRECORD shows.
#define RECORDVIEW_FIELDS(F)                                    \
    F(PFIELDNAME, vsk::Str<80>, "PFieldName", "@s80", "")       \
    F(FIELDVALUE, vsk::Str<1024>, "FieldValue", "@s255", "")
VSK_QUEUE(RecordViewRow, "", RECORDVIEW_FIELDS)

class PROQCLASS {
public:
    int32_t MAXBUFSIZE = 1048575; // most bytes read from a file in one piece
    int32_t MAXLINESIZE = 1024;   // longest line the CSV import keeps

    // The queue viewer: a window of its own until it is closed. Title "Queue" when none is given.
    void VIEW(vsk::QueueBase &q, const QString &title = QString());
    // The record's fields as name/value rows in the viewer.
    void VIEWRECORD(const vsk::RecordRef &record, const QString &title = QStringLiteral("Record"),
                    uint8_t stripPrefix = 0);

    // One row per line; lineEnd 2 LF+CR, 3 CR, 4 LF, 5 tab, 6 "|", any other CR+LF. A missing
    // file gives 1 and leaves q as it was.
    uint8_t IMPORTFROMASC(const QString &fileName, vsk::QueueBase &q, uint8_t lineEnd);
    // One row per CSV line (CR+LF), columns to the fields in order; then the first dropRows rows
    // of q are deleted.
    uint8_t IMPORTFROMCSV(const QString &fileName, vsk::QueueBase &q, int32_t dropRows, uint8_t append);
    // Rows from an XML file written by EXPORTTOXML: <root> <row> <field>value</field> ... </row>.
    uint8_t IMPORTFROMXML(const QString &fileName, vsk::QueueBase &q, const QString &rootName,
                          const QString &rowName, uint8_t append);
    // As above with the row element "Entry" and lines taken as they are.
    uint8_t IMPORTFROMXML(const QString &fileName, vsk::QueueBase &q, const QString &rootName, uint8_t append);

    uint8_t EXPORTTOASC(vsk::QueueBase &q, const QString &fileName, uint8_t clip);
    uint8_t EXPORTTOCSV(vsk::QueueBase &q, const QString &title, const QString &fileName, uint8_t withHeader);
    uint8_t EXPORTTOXML(vsk::QueueBase &q, const QString &rootName, const QString &fileName,
                        const QString &rowName = QStringLiteral("Entry"));

    // Splits one CSV line into the columns queue (one row per column, in its first field).
    void EXTRACTCOLUMNS(const QString &line, vsk::QueueBase &columns);

    // Adds every row of q to the table in one transaction; emptyFirst empties it in the same
    // transaction. A failure rolls everything back. q's rows begin with the table's fields.
    uint8_t COPYTOFILE(vsk::Table &table, vsk::QueueBase &q, uint8_t emptyFirst);
    // Adds the table's records in physical order to q (after freeing it unless append); with a
    // filter, only the records for which it is true. A missing file gives 1 and no rows.
    uint8_t COPYFROMFILE(vsk::Table &table, vsk::QueueBase &q, uint8_t append, const QString &filter = QString());

    // Every \ / : * ? " < > | becomes "_" (trailing blanks dropped).
    static void LEGALIZEFILENAME(QString &name);
    // "\"a\"\"b\"" becomes a"b: one pair of enclosing quotes removed and the quotes doubled
    // inside undone. A text shorter than two characters or not quoted is left alone.
    static void REMOVEQUOTES(QString &text);

    static void MOVEX(QWidget *control, int dx);
    static void MOVEY(QWidget *control, int dy);
    static void MOVEXY(QWidget *control, int dx, int dy);
    static void RESIZEX(QWidget *control, int dw);
    static void RESIZEY(QWidget *control, int dh);
    static void RESIZEXY(QWidget *control, int dw, int dh);
};

// The fields of a queue as the files name them: the reflection's name in lower case without
// its prefix, an array's elements as name_1 ... name_n. Only fields that hold values (no groups,
// no queue references), up to the first field without a name.
struct QueueFileField {
    int field;
    int element;
    QString name;
};
std::vector<QueueFileField> queueFileFields(const vsk::QueueBase &q);

// The plain name of a field name: lower case, everything up to the first colon removed.
QString plainFieldName(const QString &name);

// XML text of a value and back. Escapes & < > " ', line breaks and other control characters,
// and writes characters outside ISO-8859-1 as character references; the decoding is one pass
// from the left, so every escaped text comes back as it was.
QString xmlEscape(const QString &value);
QString xmlUnescape(const QString &text);

#pragma once
// The parts of a table file that lie outside its rows: the mark that makes it a table file of
// this system, the signature of each table it holds (label, layout, structure version), and
// the schema statements. Opening a table uses them; so does a converter, which reads a file's
// signature without opening its table and builds a new file exactly as opening would.

#include <QString>
#include "messages/messages.h" // LibraryText only: the layer links no message interface
#include "storage/dictionary.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace vsk {

class Connection;

// PRAGMA application_id of every table file of this system.
inline constexpr int kTableFileApplicationId = 0x5653484B;

struct TableFileSignature {
    bool exists = false;     // a file is there
    bool readable = false;   // it could be read as a database
    bool ours = false;       // marked as a table file of this system
    int fileVersion = 0;     // PRAGMA user_version: the version of the table the file was made for
    QStringList labels;      // every table whose signature the file holds
    bool hasTable = false;   // it holds the table asked for, with:
    QString layout;          //   its layout signature
    int version = -1;        //   its structure version
    int errorCode = 0;       // when the file could not be read (errors.h)
    QString errorText;
};

// What is checked of a table file before SQLite may open it (an open, a signature read, any
// reader of its rows): what dead processes left in its folder is put right first; then a file
// SQLite would read wrongly is refused: a symbolic link, a file with more than one name (a save
// cut short under one name leaves its journal under that name only), a journal of a commit cut
// short in another folder. A missing file passes. False with the error code and the reason.
bool checkTableFile(const QString &path, int *code, QString *reason);

// Reads the signature of `label` in the file `path` (absolute, with its extension) without
// opening the table and without creating or changing anything, a rollback of an interrupted
// commit excepted. The file is checked first (checkTableFile): a refusal is its error.
TableFileSignature readTableSignature(const QString &path, const QString &label);

// The first file "<label>.tps" (any case) in `folder`, for the `labels` of a data set, that
// holds a record of its table or that is there but cannot be shown to hold none (another table,
// damaged, locked). Empty when none is: the set is new, and a missing table of it may be made.
// Nothing is created or changed, a rollback of an interrupted commit excepted.
QString setFileHoldingRecords(const QString &folder, const QStringList &labels);

// The file "<label>.tps" in `folder` of the first of the data set's `labels` that has none, while
// another file of the set holds a record (named in `holding`): a table lost, not never made.
// Empty when every table has its file, or when the set holds nothing yet (a new set).
QString lostSetTable(const QString &folder, const QStringList &labels, QString *holding);

// Why a table file of a data set is not made anew: `file` is missing while `holding` holds the
// set's records. In the running language.
QString missingSetTableText(const QString &file, const QString &holding);

// Why a table file of no bytes is not opened, in the running language.
QString emptyTableFileText();

// The tables a table file holds, as definitions rebuilt from the layout each table keeps in the
// file itself, for whoever has no dictionary of them. Nothing in the file is changed.
struct TableFileCatalogue {
    enum class Kind {
        Tables,     // a file of the table layer; `tables` holds a definition per table
        NotOurs,    // no table list of ours (not a database, or another program's)
        Busy,       // a lock of another connection kept it from being read
        Unreadable, // a database of ours, maybe, that could not be read (damaged, hot journal)
        Empty,      // no bytes at all: damaged
    };
    Kind kind = Kind::NotOurs;
    std::vector<TableDef> tables;
    QString error;
    QStringList labels() const;
};
TableFileCatalogue readTableCatalogue(const QString &path);

// Rebuilds a table definition from a layout text of the table layer (TableDef::layoutSignature);
// false when the text is not one, or does not give back the same text.
bool definitionFromLayout(const QString &layout, int version, TableDef *def);

// SQLite's quick check of the table file at `path`, its keys' order included: true when it finds
// nothing wrong; else `detail` holds its first finding (or why it could not run, or
// kCheckFoundFaults).
inline constexpr const char kCheckFoundFaults[] = "the check found faults";
bool tableFileIsWhole(const QString &path, QString *detail);

// The storage layer's texts a person reads, for the translator, and their text in the running
// language (name -> text; an empty map means English everywhere).
const std::vector<LibraryText> &storageTexts();
void setStorageTexts(const QHash<QString, QString> &texts);
// The text named `name` in the running language among the texts set above; `english` when it
// has none there.
QString storageText(const QByteArray &name, const QString &english);

// The collation of a field's column: VSKNOCASE when a no-case key uses it, BINARY for other
// text, empty for numbers.
QString columnCollation(const TableDef &def, int field);

// Creates the table in the attached database `schema`, with its keys when `withKeys`.
bool createTableSchema(Connection &conn, const QString &schema, const TableDef &def, bool withKeys);
// Creates the table's keys (indexes) and its covering indexes; fails on a unique key that the
// rows violate.
bool createTableKeys(Connection &conn, const QString &schema, const TableDef &def);
// The index that stands for a key: the table's label, "_" and the key's name.
QString keyIndexName(const TableDef &def, const KeyDef &key);
// A covering index: its key's index name and "_COVER" (a number after it for a second one).
QString coveringIndexName(const TableDef &def, int covering);
// Makes the covering indexes a file made before they were declared lacks, in a transaction of
// its own on that file. False when one is missing and cannot be made (a file that cannot be
// written, a lock held elsewhere); the file then reads as before, only slower.
bool addMissingCoveringIndexes(Connection &conn, const QString &schema, const TableDef &def);
// Builds one key of the table in `schema` anew from its rows, with the covering indexes beside
// it, in a transaction of its own on that file: on a failure (a unique key the rows violate, an
// interrupt) the old indexes stay.
bool rebuildTableKey(Connection &conn, const QString &schema, const TableDef &def, int keyIndex);
// Records the table's signature in `schema`; a new file is also marked as ours and gets the
// table's version. Neither starts nor ends a transaction.
bool writeTableSignature(Connection &conn, const QString &schema, const TableDef &def, bool newFile);

} // namespace vsk

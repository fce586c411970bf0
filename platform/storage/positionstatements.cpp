/*
 * Builds the statements a worker's own connection runs on a table by record position. Column and
 * table names come only from the table's declaration, each quoted by inQuotes(), and every value
 * is left as a numbered parameter for the caller to bind.
 */
#include "storage/positionstatements.h"

#include <QStringList>
#include <sqlite3.h>

namespace vsk {

Statement rowAtPosition(sqlite3 *db, const TableDef &def, const std::vector<int> &fields)
{
    QStringList columns;
    if (fields.empty())
        for (const FieldDef &f : def.fields)
            columns << inQuotes(f.name);
    for (const int f : fields)
        columns << inQuotes(def.fields[size_t(f)].name);
    return Statement(db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(columns.join(QStringLiteral(", ")), inQuotes(def.label)));
}

Statement updateAtPosition(sqlite3 *db, const TableDef &def, const std::vector<int> &fields)
{
    QStringList sets;
    for (size_t i = 0; i < fields.size(); ++i)
        sets << inQuotes(def.fields[size_t(fields[i])].name) + QStringLiteral(" = ?") + QString::number(i + 1);
    // The parameters follow the order of `fields`: with fields {2, 5} the sets take ?1 and ?2, and
    // the rowid takes ?3, the count plus one.
    return Statement(db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                             .arg(inQuotes(def.label), sets.join(QStringLiteral(", ")))
                             .arg(fields.size() + 1));
}

int countRecords(sqlite3 *db, const QString &label, qint64 *records)
{
    Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(inQuotes(label)));
    // On a failed or interrupted count, SQLite's code is returned and `records` is left unchanged.
    if (count.step() != StepResult::Row)
        return count.result();
    *records = count.integer(0);
    return SQLITE_OK;
}

} // namespace vsk

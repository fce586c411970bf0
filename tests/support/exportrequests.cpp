/*
 * Builds the export requests that the export tests and benchmark send. tableExport fills an
 * ExportRequest the way the table browse does for a whole table, and readingsExport applies it to
 * KDL06. The request keeps only a pointer to `def`, so the definition must outlive it.
 */
#include "exportrequests.h"

#include "datalib/dictionary.h"

namespace fixture {

ExportRequest tableExport(const vsk::TableDef &def, const QString &root, ExportFormat format, const QString &file,
                          const QString &tablePath)
{
    ExportRequest r;
    r.format = format;
    r.fileName = file;
    r.rootName = root;
    r.separator = QStringLiteral(",");
    // Each field goes in by its index with its own label. The third member is false and the last
    // is empty, for every field alike.
    for (int i = 0; i < int(def.fields.size()); ++i)
        r.fields.push_back({i, def.fields[size_t(i)].label, false, {}});
    r.source.def = &def;
    r.source.tablePath = tablePath;
    // Rows come in the order of the table's first key, key number 0.
    r.source.order = vsk::KeyReader::keyColumns(def, 0);
    return r;
}

ExportRequest readingsExport(ExportFormat format, const QString &file, const QString &tablePath)
{
    return tableExport(KDL06_DEF(), QStringLiteral("KDL06"), format, file, tablePath);
}

} // namespace fixture

/*
 * Builds the export request for the readings table, KDL06, by hand. It sets every field plain,
 * comma-separated, under the root KDL06, in the order of the table's first key.
 */
#include "readingsexport.h"

#include "datalib/dictionary.h"

namespace fixture {

ExportRequest readingsExport(ExportFormat format, const QString &file, const QString &tablePath)
{
    const vsk::TableDef &def = KDL06_DEF();
    ExportRequest r;
    r.format = format;
    r.fileName = file;
    r.rootName = QStringLiteral("KDL06");
    r.separator = QStringLiteral(",");
    // Each field goes in by its index with its own label, in the definition's order.
    for (int i = 0; i < int(def.fields.size()); ++i)
        r.fields.push_back({i, def.fields[size_t(i)].label, false, {}});
    // Only a pointer is kept, and KDL06_DEF's definition must outlive the request.
    r.source.def = &def;
    r.source.tablePath = tablePath;
    r.source.order = vsk::KeyReader::keyColumns(def, 0);
    return r;
}

} // namespace fixture

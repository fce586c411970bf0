#pragma once
// Exports of a table as the table browse asks for them. The export tests and the export
// benchmark make their requests here.

#include "tablebrowser/export/tableexport.h"

#include <QString>

namespace fixture {

// Table `def` at `tablePath`, under the root `root`: every field plain, separated by commas, in
// the first key's order.
ExportRequest tableExport(const vsk::TableDef &def, const QString &root, ExportFormat format, const QString &file,
                          const QString &tablePath);
// The same of the readings (KDL06).
ExportRequest readingsExport(ExportFormat format, const QString &file, const QString &tablePath);

} // namespace fixture

#pragma once
// The export of the readings table as the table browse asks for it: every field, plain, in
// key order. The export tests and the export benchmark use the same request.

#include "tablebrowser/tableexport.h"

#include <QString>

namespace fixture {

ExportRequest readingsExport(ExportFormat format, const QString &file, const QString &tablePath);

} // namespace fixture

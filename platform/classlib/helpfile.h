#pragma once
// The runtime's current help file, selected by the program and shown by the help window.

#include <QString>

namespace vsk {

void setHelpFile(const QString &path);
QString helpFile();

} // namespace vsk

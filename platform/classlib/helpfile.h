#pragma once
// The runtime's current help file, selected by the program and shown by the help window.

#include <QString>
#include <functional>

class QWidget;

namespace vsk {

void setHelpFile(const QString &path);
QString helpFile();

// The program's help window at a topic of the current help file ("datasets", "language", ...;
// empty: the contents), for the Help buttons of windows that know no help window of their own.
using HelpViewer = std::function<void(QWidget *from, const QString &topic)>;
void setHelpViewer(HelpViewer viewer);
// False when no help window is set (a program without help).
bool showHelpTopic(QWidget *from, const QString &topic);

} // namespace vsk

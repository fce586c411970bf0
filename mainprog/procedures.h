#pragma once
// The procedures the frame's menu and toolbar start, each in a thread context of its own. A
// procedure builds its window on the context it is given; the frame shows it in a child window,
// which owns the context and deletes it after the window. A command whose procedure is not
// registered stays disabled.

#include <QString>
#include <functional>
#include <map>

class QWidget;
class ThreadContext;

using ProcedureStart = std::function<QWidget *(ThreadContext &ctx)>;

// The procedures by command name ("PLEKKEPLASE", "DataSets", ...).
std::map<QString, ProcedureStart> &frameProcedures();

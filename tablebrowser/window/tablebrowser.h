#pragma once
// The table maintenance browser's procedure for the frame.

#include <QString>
#include <functional>
#include <map>

class QWidget;
class ThreadContext;

// Adds "CHECKPASSWORD": the access window, then the table list and the browses on its context.
void registerTableBrowserProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures);

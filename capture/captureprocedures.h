#pragma once
// The capture library's procedures that the frame's menu and toolbar start.

#include <QString>
#include <functional>
#include <map>

class QWidget;
class ThreadContext;

// Adds "PLEKKEPLASE", "VESKTIPES", "EDITVESKLESINGS" and "JAARLESINGS" to the frame's table.
void registerCaptureProcedures(std::map<QString, std::function<QWidget *(ThreadContext &)>> &procedures);

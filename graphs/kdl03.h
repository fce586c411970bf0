#pragma once
// Start and stop of the graphs and period reports library KDL03.

namespace vsk {
class ERRORCLASS;
class INICLASS;
} // namespace vsk
struct WindowLibrary;

// The library's load work (own managers on ".\KDL03.INI", the rights service's set-up under
// "Kdl3"); a program calls it once at its start, after kdl02Load.
void kdl03Load();
void kdl03Unload();
// Hands the library the caller's managers (null keeps its own), points the calling thread's
// managers of the tables of the reports at them, and starts KDL01 and KDL02. Once per process.
void KDL03_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings);
// Stops the library, KDL01 and KDL02. Once per process.
void KDL03_KILL();

vsk::ERRORCLASS *kdl03CurrentErrors();
// Drops the pointers to the program's managers, which end with its shut-down.
void kdl03ForgetManagers();
vsk::INICLASS *kdl03CurrentSettings();
// The managers the library's windows report through and keep their positions in.
WindowLibrary kdl03Windows();

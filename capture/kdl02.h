#pragma once
// Start and stop of the capture library KDL02.

namespace vsk {
class ERRORCLASS;
class INICLASS;
} // namespace vsk
struct WindowLibrary;

// The library's load work (own managers on ".\KDL02.INI", the rights service's set-up under
// "kdl02"); a program calls it once at its start, after kdl01Load.
void kdl02Load();
void kdl02Unload();
// Hands the library the caller's managers (null keeps its own), points the calling thread's
// managers of the capture tables at them, and starts KDL01. Once per process.
void KDL02_INIT(vsk::ERRORCLASS *errors, vsk::INICLASS *settings);
// Stops the library and KDL01. Once per process.
void KDL02_KILL();

vsk::ERRORCLASS *kdl02CurrentErrors();
// Drops the pointers to the program's managers, which end with its shut-down.
void kdl02ForgetManagers();
vsk::INICLASS *kdl02CurrentSettings();
// The managers the library's windows report through and keep their positions in.
WindowLibrary kdl02Windows();

#pragma once
// A stand-in for the process being killed in the middle of its renames: rename() of this test
// program counts down and kills the process at the chosen call.

namespace renamehook {

// Renames until the kill; 0 never kills. Set in a forked child only.
void killAtRename(int n);

} // namespace renamehook

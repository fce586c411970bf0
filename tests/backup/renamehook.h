#pragma once
// A stand-in for the process being killed in the middle of its renames: rename() of this test
// program counts down and kills the process at the chosen call. It also records, when asked, the
// order of the file system's changes and syncs (what a power cut could cut between).

#include <string>
#include <vector>

namespace renamehook {

// Renames until the kill; 0 never kills. Set in a forked child only.
void killAtRename(int n);

// Removals (unlink, remove, rmdir) until the kill; 0 never kills. Set in a forked child only.
void killAtRemoval(int n);

// The sync of `path` after `skip` syncs of it fails with EIO, once; an empty path fails none.
void failSync(const std::string &path, int skip);

// While recording, every fsync, fdatasync, rename, unlink, rmdir and remove of this program is
// noted as "sync <path>", "rename <from> <to>", "unlink <path>" or "rmdir <path>".
void startRecording();
std::vector<std::string> stopRecording();

} // namespace renamehook

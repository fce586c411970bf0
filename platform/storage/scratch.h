#pragma once
// The scratch files that serve as a connection's main database. A commit over several table
// files writes its super-journal beside the scratch file, so for such a commit the scratch file
// lies beside the tables, where whoever opens them next can see it and roll back a commit cut
// short. Names carry the computer and process, so that leftovers of a dead process are known.

#include <QString>

namespace vsk {

// The start of a name for a hidden work file or folder of this process: ".<kind>-<host>-<pid>-".
QString workPrefix(const QString &kind);
// Whether `name`, made with workPrefix(kind), is of a process of this computer that is gone.
bool ofDeadProcess(const QString &name, const QString &kind);
// Whether `name`, made with workPrefix(kind), was made by a process of this computer.
bool ofThisComputer(const QString &name, const QString &kind);

// The user's own folder for scratch files of connections that write one file at a time.
QString privateScratchFolder();

// A new, unused name for a hidden scratch file in `folder`.
QString newScratchPath(const QString &folder);

// Removes, once per folder and process, the scratch files of dead processes of this computer
// and their super-journals, but never a super-journal that a journal still names (by its path,
// or by its name from a journal of this folder).
void cleanLeftovers(const QString &folder);

// The super-journal that the rollback journal `journalPath` names; empty when none.
QString superJournalNamedBy(const QString &journalPath);

// Whether the rollback journal of the table file `filePath` would be rolled forward wrongly: it
// is hot and names a super-journal outside the file's folder (a commit over several files
// always writes its super-journal beside its tables), unless that super-journal exists and
// lists this very journal. The folder was copied or moved in mid-commit, or the file reached
// through another folder: SQLite would miss the super-journal, take the commit as done and
// keep half of it. A journal naming a missing super-journal of its own folder is a commit that
// was done (the super-journal goes last but one), and a journal naming none is a single-file
// commit cut short: both are left to SQLite.
bool unfinishedCommitOfCopiedFolder(const QString &filePath);

} // namespace vsk

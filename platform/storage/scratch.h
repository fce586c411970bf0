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

// Whether the table file `filePath` holds a commit over several files that was cut short in
// another folder: its journal names a super-journal that is gone, while a copy of that
// super-journal lies beside the file. The folder was copied in mid-commit; SQLite would take
// the commit as done (its record is missing where the journal says) and keep half of it.
bool unfinishedCommitOfCopiedFolder(const QString &filePath);

} // namespace vsk

#pragma once
// Renames that replace files of a data folder as one step. The renames are written to a journal
// in the folder before the first one, so that a swap cut short (the process killed, the power
// gone) is undone by the next program that opens a table there, before any table is opened.
// The journal stays until every rename is done or undone: while it is there, no table of the
// folder opens and none is created, so nothing is made in the place of a file that is aside.

#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace vsk {

// The kinds of work a swap's journal names, for whoever finds it unfinished.
inline constexpr const char kSwapRestore[] = "restore";
inline constexpr const char kSwapRotation[] = "rotation";

class FolderSwap {
public:
    // `kind` (kSwapRestore, kSwapRotation) is written into the journal.
    FolderSwap(const QString &folder, const QString &kind);
    ~FolderSwap();
    FolderSwap(const FolderSwap &) = delete;
    FolderSwap &operator=(const FolderSwap &) = delete;

    // Renames each `from` to its `to`, in order. When one fails, those done are undone and false
    // is returned with `error`. The journal is removed when all are done or all undone; when an
    // undo fails too it stays (unfinished() is then true), for the next start to finish. Each
    // file moved and each folder touched is synced to the disk first, the journal before the
    // first rename, the folders again before the journal goes and the data folder after: once
    // run() returns true, the files moved out may be removed.
    bool run(const std::vector<std::pair<QString, QString>> &moves, QString *error);
    bool unfinished() const { return m_unfinished; }

private:
    bool writeJournal(const std::vector<std::pair<QString, QString>> &moves, QString *error);
    void releaseJournal();

    QString m_folder;
    QString m_kind;
    QString m_journal;
    int m_journalFd = -1; // open and locked while the swap runs
    bool m_unfinished = false;
};

// One backup or restore of a folder at a time: a lock on the folder itself, held while the work
// runs and let go by the system when the process ends, as a journal's lock is. Asked of another
// process (or another holder in this one), acquire() answers at once.
class FolderWorkLock {
public:
    FolderWorkLock() = default;
    ~FolderWorkLock() { release(); }
    FolderWorkLock(const FolderWorkLock &) = delete;
    FolderWorkLock &operator=(const FolderWorkLock &) = delete;

    // False while another holds it (busy() true), or when the folder cannot be opened.
    bool acquire(const QString &folder);
    void release();
    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};

// Writes the file's (or the folder's entries') data to the disk. False with `error` when it cannot.
bool syncFile(const QString &path, QString *error = nullptr);
bool syncFolder(const QString &folder, QString *error = nullptr);

// Undoes the swaps of this computer in `folder` whose journal no live process holds locked,
// checking every rename. True when no swap is left unfinished there; false with `error` when a
// journal stays: a swap still running, one of another computer, or one whose undo failed (a file
// in the way, a work folder this user cannot reach). Nothing else in the folder is changed then.
bool settleSwaps(const QString &folder, QString *error = nullptr);

// What keeps a swap of a folder from being settled, for the program to say in its own words.
struct SwapStatus {
    enum class State {
        Running, // a live process holds its journal's lock
        Foreign, // written under another computer name: undone only once its user confirms
    };
    State state = State::Running;
    QString kind;             // kSwapRestore, kSwapRotation, or empty (a journal that does not say)
    QString folder;           // the folder the swap works in
    QString journal;          // the journal's file name
    QString computer;         // the computer name it was written under
    bool thisComputer = true; // ... which is this computer's
    QDateTime written;        // its time of last change
};

// The program's words for a swap's kind ("restore") and for what keeps a swap unsettled. Until a
// program gives its own, plain English words are used.
struct SwapWording {
    QString (*kind)(const QString &kind) = nullptr;
    QString (*status)(const SwapStatus &status) = nullptr;
};
void setSwapWording(const SwapWording &wording);

// A swap journal written under another computer name: that computer's swap, or this one's
// before its name changed. Its lock may not reach here and its process cannot be seen, so it is
// undone only once its user has said that computer is not running it.
struct ForeignSwap {
    QString journal;   // its path
    QString computer;  // the name it was written under
    QString kind;      // kSwapRestore, kSwapRotation, or empty (a journal that does not say)
    QDateTime written; // its time of last change, as the folder gives it
};
std::vector<ForeignSwap> foreignSwaps(const QString &folder);
// The swap journals of this computer's dead processes in `folder`, for the same way out where
// their undo cannot be done (undoForeignSwap(), setSwapJournalAside(), which refuse a held lock).
std::vector<ForeignSwap> swapsOfDeadProcesses(const QString &folder);

// A journal younger than this may be of a swap still running.
inline constexpr int kForeignSwapQuietSeconds = 60;

// Undoes the swap of `swap` as settleSwaps() undoes one of this computer, checking every rename,
// once the user confirmed that its computer is not running it. Refused, with nothing changed,
// while a lock on the journal is held, when it is younger than kForeignSwapQuietSeconds, or when
// it changed since `swap` was read.
// Why undoForeignSwap() did not undo a swap.
enum class ForeignUndo {
    Done,
    Running,   // a lock on the journal is held: its swap is under way
    Young,     // written less than kForeignSwapQuietSeconds ago
    Changed,   // changed since it was read
    NotAsLeft, // its files are not as any of its steps left them: it cannot be undone
    Failed,    // a rename, a sync or the journal's removal failed
};
bool undoForeignSwap(const ForeignSwap &swap, QString *error = nullptr, ForeignUndo *why = nullptr);

// The way out of a swap that cannot be undone: its journal renamed to a visible name in its
// folder (its own name without the leading point, and ".txt"), so that the folder's tables open
// again; nothing is removed. Refused, with nothing changed, as undoForeignSwap() refuses a swap
// that may be running. `aside` is the journal's new path.
bool setSwapJournalAside(const ForeignSwap &swap, QString *aside, QString *error = nullptr);

// Settles the swaps of `folder` and, when none is left unfinished, removes the work folders and
// files that dead processes left (restore and backup folders, copies of an upgrade of a table
// file nobody converts now). False, with nothing removed, while a swap is unfinished.
bool recoverInterruptedWork(const QString &folder, QString *error = nullptr);

// Removes the work folders that dead processes of this computer left in `folder` (a restore's,
// the zip program's for a new archive), also where no table lies, such as a backup's destination.
void removeWorkOfDeadProcesses(const QString &folder);

// Removes the work folders of the kinds above that another computer's processes left in `folder`
// (an undo of its swap cut short leaves them), once no swap journal is there and none of them has
// changed for kForeignSwapQuietSeconds. For a caller that holds the folder's FolderWorkLock.
void removeWorkOfOtherComputers(const QString &folder);

// The permissions a file made in `folder` takes: those of the folder without the right to run,
// so that whoever may use the folder may read (and, in a shared folder, write) its files.
// Unix mode bits; 0644 when the folder cannot be read.
unsigned dataFileMode(const QString &folder);
// Gives the file `path` the permissions of a file made in its folder. False when it cannot.
bool takeFolderPermissions(const QString &path);
// Gives the work folder `path` the permissions of the folder it lies in.
bool takeParentFolderPermissions(const QString &path);

} // namespace vsk

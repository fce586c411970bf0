#pragma once
// Renames that replace files of a data folder as one step. The renames are written to a journal
// in the folder before the first one, so that a swap cut short (the process killed, the power
// gone) is undone by the next program that opens a table there, before any table is opened.

#include <QString>
#include <utility>
#include <vector>

namespace vsk {

class FolderSwap {
public:
    explicit FolderSwap(const QString &folder);
    ~FolderSwap();
    FolderSwap(const FolderSwap &) = delete;
    FolderSwap &operator=(const FolderSwap &) = delete;

    // Renames each `from` to its `to`, in order. When one fails, those done are undone and false
    // is returned with `error`. The journal is removed when all are done or undone.
    bool run(const std::vector<std::pair<QString, QString>> &moves, QString *error);

private:
    QString m_journal;
};

// Undoes the swaps of dead processes in `folder` and removes the work folders and files they
// left (restore and backup folders, copies of an upgrade of a table file nobody converts now).
void recoverInterruptedWork(const QString &folder);

} // namespace vsk

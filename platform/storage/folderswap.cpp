#include "storage/folderswap.h"

#include "storage/openlock.h"
#include "storage/savefile.h"
#include "storage/scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

namespace vsk {

namespace {

const QString kSwapKind = QStringLiteral("VeskSwap");
const QString kWorkKinds[] = {QStringLiteral("VeskBack")};
const auto kHidden = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// The swap journals in `folder`. Every table open asks, so this is one plain read of the folder
// with nothing made for the names that do not match (most of them).
QStringList swapJournals(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const QByteArray prefix = QFile::encodeName(QLatin1Char('.') + kSwapKind);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (QFileInfo(QDir(folder).filePath(name)).isFile())
            names << name;
    }
    ::closedir(dir);
    names.sort();
    return names;
}

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool renamed(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, systemError());
    return false;
}

// Puts back what the journal's renames did. They ran in order, each done or not, so the folder
// must look as it did after some first k of them: found by replaying them from the start (a path
// is there at first when the journal first names it as a file to move). When no k fits (a file
// made in the place of one that is aside), nothing is changed: the file aside would be lost.
bool undo(const std::vector<std::pair<QString, QString>> &moves, QString *error)
{
    std::map<QString, bool> state;
    for (const auto &[from, to] : moves) {
        state.emplace(from, true);
        state.emplace(to, false);
    }
    std::map<QString, bool> actual;
    for (const auto &entry : state)
        actual.emplace(entry.first, present(entry.first));
    size_t done = 0;
    for (;; ++done) {
        if (state == actual)
            break;
        if (done == moves.size()) {
            if (error) {
                QStringList odd;
                for (const auto &[path, there] : actual)
                    if (there)
                        odd << QFileInfo(path).fileName();
                *error = QStringLiteral("Cannot undo the restore: its files are not as it left them (%1)")
                             .arg(odd.join(QStringLiteral(", ")));
            }
            return false;
        }
        state[moves[done].first] = false;
        state[moves[done].second] = true;
    }
    for (size_t i = done; i-- > 0;) {
        if (present(moves[i].first)) {
            if (error)
                *error = QStringLiteral("Cannot put %1 back to %2: a file of that name is in the way")
                             .arg(moves[i].second, moves[i].first);
            return false;
        }
        if (!renamed(moves[i].second, moves[i].first, error))
            return false;
    }
    return true;
}

bool removed(const QString &path, QString *error)
{
    if (std::remove(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = QStringLiteral("Cannot remove %1: %2").arg(path, systemError());
    return false;
}

// Why a journal that is not this program's to undo now is still there.
QString waitingSwap(const QString &journal)
{
    return QStringLiteral("A restore into %1 is unfinished: it is under way, or was cut short on another "
                          "computer (%2)")
        .arg(QFileInfo(journal).absolutePath(), QFileInfo(journal).fileName());
}

} // namespace

FolderSwap::FolderSwap(const QString &folder)
    : m_folder(folder)
    , m_journal(QDir(folder).filePath(workPrefix(kSwapKind) + QStringLiteral("journal")))
{
}

bool FolderSwap::run(const std::vector<std::pair<QString, QString>> &moves, QString *error)
{
    m_unfinished = false;
    QByteArray text;
    for (const auto &[from, to] : moves)
        text += QFile::encodeName(from) + '\t' + QFile::encodeName(to) + '\n';
    QSaveFile journal(m_journal);
    QString why;
    bool written = journal.open(QIODevice::WriteOnly) && journal.write(text) == text.size();
    if (!written) {
        why = journal.errorString();
        journal.cancelWriting();
    } else {
        written = commitSaveFile(journal, &why);
    }
    if (!written) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_journal, why);
        return false;
    }
    // Whoever may open the tables may have to undo the swap.
    takeFolderPermissions(m_journal);
    for (size_t i = 0; i < moves.size(); ++i) {
        if (!renamed(moves[i].first, moves[i].second, error)) {
            QString undoError;
            if (!undo({moves.begin(), moves.begin() + qsizetype(i)}, &undoError)) {
                m_unfinished = true;
                if (error)
                    *error += QStringLiteral("|") + undoError;
                return false;
            }
            removed(m_journal, nullptr);
            return false;
        }
    }
    if (!removed(m_journal, error)) {
        m_unfinished = true; // all done; the next start finds every rename done and removes it
        return false;
    }
    return true;
}

bool settleSwaps(const QString &folder, QString *error)
{
    const QDir dir(folder);
    bool settled = true;
    for (const QString &name : swapJournals(folder)) {
        const QString path = dir.filePath(name);
        QString why;
        if (!ofDeadProcess(name, kSwapKind)) {
            why = waitingSwap(path);
        } else {
            QFile journal(path);
            if (!journal.open(QIODevice::ReadOnly)) {
                why = QStringLiteral("Cannot read %1: %2").arg(path, journal.errorString());
            } else {
                std::vector<std::pair<QString, QString>> moves;
                for (const QByteArray &line : journal.readAll().split('\n')) {
                    const QList<QByteArray> parts = line.split('\t');
                    if (parts.size() == 2)
                        moves.emplace_back(QFile::decodeName(parts[0]), QFile::decodeName(parts[1]));
                }
                journal.close();
                if (undo(moves, &why) && removed(path, &why))
                    continue;
            }
        }
        if (settled && error)
            *error = why;
        settled = false;
    }
    return settled;
}

bool recoverInterruptedWork(const QString &folder, QString *error)
{
    if (!settleSwaps(folder, error))
        return false;
    const QDir dir(folder);
    // Every swap is finished or undone: what dead processes left in their work folders is no
    // longer needed.
    for (const QString &kind : kWorkKinds)
        for (const QString &name : dir.entryList({QLatin1Char('.') + kind + QLatin1Char('*')}, QDir::Dirs | kHidden))
            if (ofDeadProcess(name, kind))
                QDir(dir.filePath(name)).removeRecursively();
    // A copy that an upgrade left: no conversion runs while nobody holds the table exclusively.
    for (const QString &name : dir.entryList({QStringLiteral("*.upgrade")}, QDir::Files | kHidden)) {
        const QString table = name.section(QLatin1Char('.'), 0, -3);
        FileOpenLock lock;
        if (QFileInfo(dir.filePath(table)).isFile() && lock.acquire(dir.filePath(table), true))
            QFile::remove(dir.filePath(name));
    }
    return true;
}

unsigned dataFileMode(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return 0644;
    return unsigned(st.st_mode) & 0666u;
}

bool takeFolderPermissions(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(dataFileMode(folder))) == 0;
}

bool takeParentFolderPermissions(const QString &path)
{
    struct stat st {};
    const QString parent = QFileInfo(QFileInfo(path).absoluteFilePath()).absolutePath();
    if (::stat(QFile::encodeName(parent).constData(), &st) != 0)
        return false;
    // Its group too (a shared folder's setgid), but not a sticky bit: others must be able to
    // move the files in it back.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(st.st_mode & 02777u)) == 0;
}

} // namespace vsk

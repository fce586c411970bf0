#include "storage/folderswap.h"

#include "storage/openlock.h"
#include "storage/scratch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsk {

namespace {

const QString kSwapKind = QStringLiteral("VeskSwap");
const QString kWorkKinds[] = {QStringLiteral("VeskBack"), QStringLiteral("VeskZip")};
const QLatin1String kJournalEnd("journal");
const QString kImportKind = QStringLiteral("VeskImport");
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
        // A journal being written has another ending until it is whole and locked.
        if (name.endsWith(kJournalEnd) && QFileInfo(QDir(folder).filePath(name)).isFile())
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

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// The folders whose entries the renames change.
std::set<QString> foldersOf(const std::vector<std::pair<QString, QString>> &moves)
{
    std::set<QString> folders;
    for (const auto &[from, to] : moves) {
        folders.insert(parentOf(from));
        folders.insert(parentOf(to));
    }
    return folders;
}

bool syncFolders(const std::set<QString> &folders, QString *error)
{
    for (const QString &folder : folders)
        if (!syncFolder(folder, error))
            return false;
    return true;
}

// The folder that the whole paths of a journal lie in: the common folder of their folders (the
// data folder, whose work folders lie directly in it). Empty when there is none.
QString commonFolder(const QStringList &paths)
{
    QString common;
    for (const QString &path : paths) {
        const QString parent = QFileInfo(path).path();
        if (common.isNull()) {
            common = parent;
            continue;
        }
        while (!common.isEmpty() && parent != common && !parent.startsWith(common + QLatin1Char('/')))
            common = common.contains(QLatin1Char('/')) && common != QLatin1String("/")
                         ? QFileInfo(common).path()
                         : QString();
    }
    return common;
}

// The renames of a journal as paths in `folder`. Its entries are names within the folder it lies
// in, so that any mount of the folder reads them alike. A journal of whole paths (as written
// before) is read as the folder it named: where that is another mount of this folder, its paths
// are taken below this one.
std::vector<std::pair<QString, QString>> parseJournal(const QByteArray &text, const QString &folder)
{
    std::vector<std::pair<QString, QString>> moves;
    QStringList whole;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 2 || line.startsWith('#'))
            continue;
        moves.emplace_back(QFile::decodeName(parts[0]), QFile::decodeName(parts[1]));
        for (const QString &path : {moves.back().first, moves.back().second})
            if (QDir::isAbsolutePath(path))
                whole << QDir::cleanPath(path);
    }
    const QDir here(folder);
    // Only a journal of whole paths alone is an older one; a path outside the folder in a journal
    // of names stays as it is.
    const bool older = size_t(whole.size()) == moves.size() * 2;
    const QString base = older ? commonFolder(whole) : QString();
    for (auto &[from, to] : moves) {
        for (QString *path : {&from, &to}) {
            if (!QDir::isAbsolutePath(*path))
                *path = QDir::cleanPath(here.absoluteFilePath(*path));
            else if (!base.isEmpty() && QDir::cleanPath(*path) != base)
                *path = QDir::cleanPath(here.absoluteFilePath(QDir(base).relativeFilePath(QDir::cleanPath(*path))));
        }
    }
    return moves;
}

// The work a journal records, from its first line ("# restore"); empty for a journal without one.
QString kindOfJournal(const QByteArray &text)
{
    const QByteArray first = text.left(text.indexOf('\n'));
    return first.startsWith("# ") ? QString::fromUtf8(first.mid(2)).trimmed() : QString();
}

// Plain words, until the program gives its own.
QString plainKindWords(const QString &kind)
{
    if (kind == QLatin1String(kSwapRestore))
        return QStringLiteral("restore");
    if (kind == QLatin1String(kSwapRotation))
        return QStringLiteral("rotation");
    return QStringLiteral("swap of files");
}

QString plainStatus(const SwapStatus &status)
{
    const QString kind = plainKindWords(status.kind);
    if (status.state == SwapStatus::State::Running)
        return QStringLiteral("A %1 into %2 is unfinished and running (%3, computer %4)")
            .arg(kind, status.folder, status.journal, status.computer);
    return QStringLiteral("A %1 into %2 is unfinished under the computer name %3 (%4, written %5)")
        .arg(kind, status.folder, status.computer, status.journal,
             status.written.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

std::mutex g_wordingMutex;
SwapWording g_wording;

QString kindWords(const QString &kind)
{
    std::lock_guard lock(g_wordingMutex);
    return g_wording.kind ? g_wording.kind(kind) : plainKindWords(kind);
}

QString statusWords(const SwapStatus &status)
{
    std::lock_guard lock(g_wordingMutex);
    return g_wording.status ? g_wording.status(status) : plainStatus(status);
}

QString kindOfJournalFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? kindOfJournal(file.read(256)) : QString();
}

// The computer name a journal was written under: ".VeskSwap-<computer>-<pid>-journal".
QString computerOfJournal(const QString &name)
{
    return name.mid(kSwapKind.size() + 2).section(QLatin1Char('-'), 0, 0);
}

QByteArray readFd(int fd)
{
    QByteArray text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    return text;
}

// Which files of the journal's renames are not where any of its steps left them: a file that is
// neither under its own name nor under the name it was moved to, or one whose name is taken twice.
QStringList notAsLeft(const std::vector<std::pair<QString, QString>> &moves, const std::map<QString, bool> &actual)
{
    QStringList found;
    std::set<QString> moved;
    for (const auto &move : moves)
        moved.insert(move.first);
    for (const auto &[from, to] : moves) {
        const bool atFrom = actual.at(from);
        const bool atTo = actual.at(to);
        if (!atFrom && !atTo)
            found << QStringLiteral("%1 is missing: neither it nor %2 is there").arg(QDir::toNativeSeparators(from),
                                                                                    QDir::toNativeSeparators(to));
        else if (atFrom && atTo && !moved.count(to))
            found << QStringLiteral("%1 and %2 are both there").arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to));
    }
    if (found.isEmpty())
        for (const auto &[path, there] : actual)
            if (there)
                found << QDir::toNativeSeparators(path);
    return found;
}

// Puts back what the journal's renames did. They ran in order, each done or not, so the folder
// must look as it did after some first k of them: found by replaying them from the start (a path
// is there at first when the journal first names it as a file to move). When no k fits (a file
// made in the place of one that is aside), nothing is changed: the file aside would be lost.
bool undo(const std::vector<std::pair<QString, QString>> &moves, const QString &kind, QString *error,
          bool *notAsLeftFound = nullptr)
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
            if (notAsLeftFound)
                *notAsLeftFound = true;
            if (error)
                *error = QStringLiteral("Cannot undo the %1: its files are not as it left them (%2)")
                             .arg(kindWords(kind), notAsLeft(moves, actual).join(QStringLiteral("; ")));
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

SwapStatus statusOf(const QString &journal, SwapStatus::State state)
{
    const QFileInfo info(journal);
    SwapStatus status;
    status.state = state;
    status.kind = kindOfJournalFile(journal);
    status.folder = QDir::toNativeSeparators(info.absolutePath());
    status.journal = info.fileName();
    status.computer = computerOfJournal(info.fileName());
    status.thisComputer = ofThisComputer(info.fileName(), kSwapKind);
    status.written = info.lastModified();
    return status;
}

// Why a journal whose lock a live process holds is still there.
QString runningSwap(const QString &journal)
{
    return statusWords(statusOf(journal, SwapStatus::State::Running));
}

// Why a journal written under another computer name is still there, and the way out.
QString foreignSwapText(const QString &journal)
{
    return statusWords(statusOf(journal, SwapStatus::State::Foreign));
}

} // namespace

void setSwapWording(const SwapWording &wording)
{
    std::lock_guard lock(g_wordingMutex);
    g_wording = wording;
}

FolderSwap::FolderSwap(const QString &folder, const QString &kind)
    : m_folder(folder)
    , m_kind(kind)
    , m_journal(QDir(folder).filePath(workPrefix(kSwapKind) + QStringLiteral("journal")))
{
}

FolderSwap::~FolderSwap()
{
    releaseJournal();
}

void FolderSwap::releaseJournal()
{
    if (m_journalFd >= 0)
        ::close(m_journalFd);
    m_journalFd = -1;
}

bool FolderSwap::writeJournal(const std::vector<std::pair<QString, QString>> &moves, QString *error)
{
    // Its first line says what work it is, for whoever finds it unfinished.
    QByteArray text = "# " + m_kind.toUtf8() + '\n';
    // Names within the folder, so that a computer that reaches it under another path (a share
    // mounted elsewhere) undoes the same renames.
    const QDir here(m_folder);
    auto inFolder = [&](const QString &path) {
        const QString relative = here.relativeFilePath(path);
        return relative.startsWith(QLatin1String("..")) ? path : relative;
    };
    for (const auto &[from, to] : moves)
        text += QFile::encodeName(inFolder(from)) + '\t' + QFile::encodeName(inFolder(to)) + '\n';
    // Written, locked and synced under another name, then renamed into place: under its own name
    // the journal is always whole, and locked for as long as this process lives (the system lets
    // go of the lock when it dies, so a number handed out again after a reboot cannot fake it).
    const QString temp = m_journal + QStringLiteral(".new");
    const QByteArray tempName = QFile::encodeName(temp);
    auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_journal, why);
        releaseJournal();
        ::unlink(tempName.constData());
        return false;
    };
    m_journalFd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                         mode_t(dataFileMode(m_folder)));
    if (m_journalFd < 0)
        return failed(systemError());
    if (::flock(m_journalFd, LOCK_EX | LOCK_NB) != 0)
        return failed(systemError());
    // Whoever may open the tables may have to undo the swap.
    ::fchmod(m_journalFd, mode_t(dataFileMode(m_folder)));
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(m_journalFd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(systemError());
        done += n;
    }
    if (::fsync(m_journalFd) != 0)
        return failed(systemError());
    if (std::rename(tempName.constData(), QFile::encodeName(m_journal).constData()) != 0)
        return failed(systemError());
    QString why;
    if (!syncFolder(m_folder, &why)) {
        ::unlink(QFile::encodeName(m_journal).constData());
        return failed(why);
    }
    return true;
}

bool FolderSwap::run(const std::vector<std::pair<QString, QString>> &moves, QString *error)
{
    m_unfinished = false;
    const std::set<QString> folders = foldersOf(moves);
    // As SQLite orders its own writes: what moves in is on the disk, under its name in its work
    // folder, before the journal that moves it; the journal is on the disk before the first
    // rename; the renames are on the disk before the journal goes (which records the swap as
    // done); and that removal is on the disk before the caller removes any old file. A power cut
    // then leaves the old files, or the new ones whole, and never a journal without its files.
    for (const auto &[from, to] : moves) {
        struct stat st {};
        if (::lstat(QFile::encodeName(from).constData(), &st) == 0 && S_ISREG(st.st_mode) && !syncFile(from, error))
            return false;
    }
    if (!syncFolders(folders, error) || !writeJournal(moves, error))
        return false;
    auto finished = [&](QString *why) {
        const bool ok = syncFolders(folders, why) && removed(m_journal, why) && syncFolder(m_folder, why);
        releaseJournal();
        return ok;
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        if (!renamed(moves[i].first, moves[i].second, error)) {
            QString undoError;
            if (!undo({moves.begin(), moves.begin() + qsizetype(i)}, m_kind, &undoError) || !finished(&undoError)) {
                m_unfinished = true;
                releaseJournal();
                if (error)
                    *error += QStringLiteral("|") + undoError;
                return false;
            }
            return false;
        }
    }
    if (!finished(error)) {
        m_unfinished = true; // all done; the next start finds every rename done and removes it
        return false;
    }
    return true;
}

namespace {

// Undoes the swap of the journal `name` in `folder` when no live process holds its lock. Empty
// when it is undone (or was finished meanwhile), else why it stays. `written`, when given, is
// the time the journal must still carry: one changed since is not the one the user was shown.
QString undoJournal(const QString &folder, const QString &name, const QDateTime &written = QDateTime(),
                    ForeignUndo *outcome = nullptr)
{
    ForeignUndo ignored = ForeignUndo::Done;
    ForeignUndo &result = outcome ? *outcome : ignored;
    result = ForeignUndo::Failed;
    const QString path = QDir(folder).filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    // A journal is live while its lock is held: the system releases it when the process ends,
    // however its number is handed out again (and, on a share that passes locks on, whatever
    // computer holds it). The lock taken here also keeps two programs from undoing one swap at once.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? QString() : QStringLiteral("Cannot read %1: %2").arg(path, systemError());
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            result = ForeignUndo::Running;
        return errno == EWOULDBLOCK ? runningSwap(path) : QStringLiteral("Cannot lock %1: %2").arg(path, systemError());
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(encoded.constData(), &named) != 0 || opened.st_ino != named.st_ino
        || opened.st_dev != named.st_dev) {
        result = ForeignUndo::Done;
        return QString(); // its swap finished and removed it between the open and the lock
    }
    if (written.isValid() && QFileInfo(path).lastModified() != written) {
        result = ForeignUndo::Changed;
        return QStringLiteral("%1 changed since it was shown: its swap is still running").arg(path);
    }
    const QByteArray text = readFd(fd);
    const std::vector<std::pair<QString, QString>> moves = parseJournal(text, folder);
    QString why;
    bool notAsLeftFound = false;
    if (!undo(moves, kindOfJournal(text), &why, &notAsLeftFound)) {
        result = notAsLeftFound ? ForeignUndo::NotAsLeft : ForeignUndo::Failed;
        return why;
    }
    if (!(syncFolders(foldersOf(moves), &why) && removed(path, &why) && syncFolder(folder, &why)))
        return why;
    result = ForeignUndo::Done;
    // Its work folders hold only what the swap would have brought in: gone with it, whatever
    // process has its number now.
    const QString base = QFileInfo(folder).absoluteFilePath();
    for (const QString &touched : foldersOf(moves)) {
        const QFileInfo work(touched);
        if (work.absolutePath() == base && work.fileName().startsWith(QLatin1Char('.')) && work.isDir() && !work.isSymLink())
            QDir(touched).removeRecursively();
    }
    return QString();
}

// Undoes the swap of the journal `name` when it is of this computer and no live process holds it.
QString settleOne(const QString &folder, const QString &name)
{
    // Another computer's lock may not reach here, nor its processes be seen: only its user can
    // tell that its swap is not running (foreignSwaps(), undoForeignSwap()).
    if (!ofThisComputer(name, kSwapKind))
        return foreignSwapText(QDir(folder).filePath(name));
    return undoJournal(folder, name);
}

} // namespace

bool settleSwaps(const QString &folder, QString *error)
{
    bool settled = true;
    for (const QString &name : swapJournals(folder)) {
        const QString why = settleOne(folder, name);
        if (why.isEmpty())
            continue;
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
    // longer needed, nor a journal they did not finish writing.
    for (const QString &name : dir.entryList({QLatin1Char('.') + kSwapKind + QStringLiteral("*.new")}, QDir::Files | kHidden))
        if (ofDeadProcess(name, kSwapKind))
            QFile::remove(dir.filePath(name));
    // The copy a killed import was making of its file.
    for (const QString &name : dir.entryList({QLatin1Char('.') + kImportKind + QStringLiteral("*.part")}, QDir::Files | kHidden))
        if (ofDeadProcess(name, kImportKind))
            QFile::remove(dir.filePath(name));
    removeWorkOfDeadProcesses(folder);
    // A copy that an upgrade left: no conversion runs while nobody holds the table exclusively.
    for (const QString &name : dir.entryList({QStringLiteral("*.upgrade")}, QDir::Files | kHidden)) {
        const QString table = name.section(QLatin1Char('.'), 0, -3);
        FileOpenLock lock;
        if (QFileInfo(dir.filePath(table)).isFile() && lock.acquire(dir.filePath(table), true))
            QFile::remove(dir.filePath(name));
    }
    return true;
}

std::vector<ForeignSwap> foreignSwaps(const QString &folder)
{
    std::vector<ForeignSwap> found;
    for (const QString &name : swapJournals(folder)) {
        if (ofThisComputer(name, kSwapKind))
            continue;
        const QString path = QDir(folder).filePath(name);
        found.push_back({path, computerOfJournal(name), kindOfJournalFile(path), QFileInfo(path).lastModified()});
    }
    return found;
}

std::vector<ForeignSwap> swapsOfDeadProcesses(const QString &folder)
{
    std::vector<ForeignSwap> found;
    for (const QString &name : swapJournals(folder)) {
        if (!ofDeadProcess(name, kSwapKind))
            continue;
        const QString path = QDir(folder).filePath(name);
        found.push_back({path, computerOfJournal(name), kindOfJournalFile(path), QFileInfo(path).lastModified()});
    }
    return found;
}

namespace {

// A journal written this short a time ago may be of a swap still running.
bool tooYoung(const ForeignSwap &swap, QString *error)
{
    const QDateTime written = QFileInfo(swap.journal).lastModified();
    if (!written.isValid() || written.secsTo(QDateTime::currentDateTime()) >= kForeignSwapQuietSeconds)
        return false;
    if (error)
        *error = QStringLiteral("%1 was written less than %2 seconds ago: its swap may still be running")
                     .arg(swap.journal)
                     .arg(kForeignSwapQuietSeconds);
    return true;
}

} // namespace

bool undoForeignSwap(const ForeignSwap &swap, QString *error, ForeignUndo *outcome)
{
    const QFileInfo info(swap.journal);
    // A swap is a few renames and syncs: one whose journal is this young may be running still.
    if (tooYoung(swap, error)) {
        if (outcome)
            *outcome = ForeignUndo::Young;
        return false;
    }
    const QString why = undoJournal(info.absolutePath(), info.fileName(), swap.written, outcome);
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

bool setSwapJournalAside(const ForeignSwap &swap, QString *aside, QString *error)
{
    if (tooYoung(swap, error))
        return false;
    const QFileInfo info(swap.journal);
    const QByteArray encoded = QFile::encodeName(swap.journal);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(swap.journal, systemError());
        return false;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno == EWOULDBLOCK ? runningSwap(swap.journal)
                                          : QStringLiteral("Cannot lock %1: %2").arg(swap.journal, systemError());
        return false;
    }
    if (swap.written.isValid() && info.lastModified() != swap.written) {
        if (error)
            *error = QStringLiteral("%1 changed since it was shown: its swap is still running").arg(swap.journal);
        return false;
    }
    const std::vector<std::pair<QString, QString>> moves = parseJournal(readFd(fd), info.absolutePath());
    // Visible, and no longer a journal: never taken for one again, never removed with work files.
    QString target = info.dir().filePath(info.fileName().mid(1) + QStringLiteral(".txt"));
    for (int n = 2; present(target); ++n)
        target = info.dir().filePath(info.fileName().mid(1) + QStringLiteral("-%1.txt").arg(n));
    QString why;
    if (!renamed(swap.journal, target, &why) || !syncFolder(info.absolutePath(), &why)) {
        if (error)
            *error = why;
        return false;
    }
    // The work folders it names hold files put aside: kept too, under visible names, so that no
    // clearing of work folders ever takes them.
    const QString base = info.absolutePath();
    for (const QString &touched : foldersOf(moves)) {
        const QFileInfo work(touched);
        if (work.absolutePath() != base || !work.fileName().startsWith(QLatin1Char('.')) || !work.isDir() || work.isSymLink())
            continue;
        QString visible = info.dir().filePath(work.fileName().mid(1));
        for (int n = 2; present(visible); ++n)
            visible = info.dir().filePath(work.fileName().mid(1) + QStringLiteral("-%1").arg(n));
        renamed(touched, visible, nullptr);
    }
    syncFolder(base, nullptr);
    if (aside)
        *aside = target;
    return true;
}

void removeWorkOfDeadProcesses(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &kind : kWorkKinds)
        for (const QString &name : dir.entryList({QLatin1Char('.') + kind + QLatin1Char('*')}, QDir::Dirs | kHidden))
            if (ofDeadProcess(name, kind))
                QDir(dir.filePath(name)).removeRecursively();
}

void removeWorkOfOtherComputers(const QString &folder)
{
    if (!swapJournals(folder).isEmpty())
        return;
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &kind : kWorkKinds) {
        for (const QString &name : dir.entryList({QLatin1Char('.') + kind + QStringLiteral("-*")}, QDir::Dirs | kHidden)) {
            const QFileInfo work(dir.filePath(name));
            if (ofThisComputer(name, kind) || work.isSymLink()
                || work.lastModified().secsTo(now) < kForeignSwapQuietSeconds)
                continue;
            QDir(work.absoluteFilePath()).removeRecursively();
        }
    }
}

bool FolderWorkLock::acquire(const QString &folder)
{
    release();
    m_busy = false;
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    m_busy = errno == EWOULDBLOCK;
    ::close(m_fd);
    m_fd = -1;
    return false;
}

void FolderWorkLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

namespace {

bool syncPath(const QString &path, bool folder, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (!ok && error)
        *error = QStringLiteral("Cannot write %1 to the disk: %2").arg(path, systemError());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace

bool syncFile(const QString &path, QString *error)
{
    return syncPath(path, false, error);
}

bool syncFolder(const QString &folder, QString *error)
{
    return syncPath(folder, true, error);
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

#include "storage/scratch.h"

#include "storage/folderswap.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vsk {

namespace {

const QLatin1String kPrefix(".vesk-");
const QLatin1String kSuffix(".tmp");

QString hostTag()
{
    static const QString tag = [] {
        QString h = QSysInfo::machineHostName();
        QString out;
        for (QChar c : h)
            out += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
        return out.isEmpty() ? QStringLiteral("host") : out;
    }();
    return tag;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return true; // unknown: keep
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// ".vesk-<host>-<pid>-<n>.tmp" of a dead process of this computer.
bool deadScratch(const QString &name)
{
    return name.endsWith(kSuffix) && ofDeadProcess(name, QStringLiteral("vesk"));
}

bool readAll(const QString &path, QByteArray *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return true;
}

const unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// Whether a journal listed in the super-journal still names it and may be rolled back (its
// header is complete): then that rollback needs the super-journal.
bool stillNeeded(const QString &superPath)
{
    QByteArray list;
    if (!readAll(superPath, &list))
        return true; // cannot tell: keep
    const QString absolute = QFileInfo(superPath).absoluteFilePath();
    for (const QByteArray &child : list.split('\0')) {
        if (child.isEmpty())
            continue;
        const QString journal = QFile::decodeName(child);
        const QString named = superJournalNamedBy(journal);
        if (named.isEmpty() || QFileInfo(named).absoluteFilePath() != absolute)
            continue;
        QFile f(journal);
        if (!f.open(QIODevice::ReadOnly) || memcmp(f.read(8).leftJustified(8, '\0').constData(), kJournalMagic, 8) == 0)
            return true;
    }
    return false;
}

// Whether the rollback journal `journal` may still be rolled back (its header is complete).
bool hotJournal(const QString &journal)
{
    QFile f(journal);
    return f.open(QIODevice::ReadOnly) && memcmp(f.read(8).leftJustified(8, '\0').constData(), kJournalMagic, 8) == 0;
}

// Whether a journal in `dir` names a super-journal called `name`, wherever that lies: a folder
// copied during a commit holds such journals, which name the super-journal of the old folder.
bool namedHereByName(const QDir &dir, const QString &name)
{
    const QStringList journals = dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden);
    return std::any_of(journals.begin(), journals.end(), [&](const QString &j) {
        const QString path = dir.filePath(j);
        const QString named = superJournalNamedBy(path);
        return !named.isEmpty() && QFileInfo(named).fileName() == name && hotJournal(path);
    });
}

// The journal of a table file that SQLite no longer rolls back (left empty, or with its header
// cleared, by a process killed while it began a write): SQLite keeps it until the next write to
// that table. It is removed under the table's write lock, once SQLite has rolled a hot one back
// itself (and with it, a super-journal no other journal names). Never for a file the table layer
// would refuse, nor while another connection writes the table.
void removeColdJournal(const QString &table)
{
    const QString journal = table + QStringLiteral("-journal");
    struct stat st {};
    if (::lstat(QFile::encodeName(table).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || unfinishedCommitOfCopiedFolder(table))
        return;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(table).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK
        && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK
            && QFileInfo::exists(journal))
            QFile::remove(journal);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

} // namespace

QString workPrefix(const QString &kind)
{
    return QStringLiteral(".%1-%2-%3-").arg(kind, hostTag()).arg(QCoreApplication::applicationPid());
}

bool ofDeadProcess(const QString &name, const QString &kind)
{
    const QString start = QStringLiteral(".%1-%2-").arg(kind, hostTag());
    if (!name.startsWith(start))
        return false;
    bool ok = false;
    const qint64 pid = name.mid(start.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&ok);
    return ok && pid != QCoreApplication::applicationPid() && !processAlive(pid);
}

bool ofThisComputer(const QString &name, const QString &kind)
{
    return name.startsWith(QStringLiteral(".%1-%2-").arg(kind, hostTag()));
}

QString privateScratchFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Vesk/contexts");
}

QString newScratchPath(const QString &folder)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1/%2%3-%4%5")
        .arg(folder, workPrefix(QStringLiteral("vesk")))
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(kSuffix);
}

void cleanLeftovers(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> done;
    static QSet<QString> doneAsNamed; // the names callers gave, so that a known folder is not resolved again
    {
        QMutexLocker lock(&mutex);
        if (doneAsNamed.contains(folder))
            return;
    }
    const QString key = QDir(folder).canonicalPath();
    if (key.isEmpty())
        return;
    {
        QMutexLocker lock(&mutex);
        if (done.contains(key))
            return;
        done.insert(key);
    }
    // A swap that cannot be undone yet leaves the folder as it is, for the next open to try again.
    if (!settleSwaps(key)) {
        QMutexLocker lock(&mutex);
        done.remove(key);
        return;
    }
    const QDir dir(key);
    // First the tables' journals: a hot one is rolled back, which may free a super-journal below.
    for (const QString &name : dir.entryList({QStringLiteral("*.tps-journal")}, QDir::Files | QDir::Hidden))
        removeColdJournal(dir.filePath(name.chopped(int(strlen("-journal")))));
    const QStringList names = dir.entryList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const int mj = name.indexOf(QLatin1String(".tmp-mj"));
        if (mj >= 0) {
            if (deadScratch(name.left(mj + kSuffix.size())) && !stillNeeded(dir.filePath(name))
                && !namedHereByName(dir, name))
                QFile::remove(dir.filePath(name));
        } else if (deadScratch(name) || (name.endsWith(QLatin1String(".tmp-journal"))
                                         && deadScratch(name.chopped(int(strlen("-journal")))))) {
            QFile::remove(dir.filePath(name));
        }
    }
    recoverInterruptedWork(key);
    QMutexLocker lock(&mutex);
    doneAsNamed.insert(folder);
}

QString superJournalNamedBy(const QString &journalPath)
{
    // The journal ends with: 4 bytes, the name, its length (4), its checksum (4), an 8-byte magic.
    QFile f(journalPath);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
        return QString();
    const qint64 size = f.size();
    if (!f.seek(size - 16))
        return QString();
    const QByteArray tail = f.read(16);
    if (tail.size() != 16 || memcmp(tail.constData() + 8, kJournalMagic, 8) != 0)
        return QString();
    const auto *t = reinterpret_cast<const unsigned char *>(tail.constData());
    const quint32 length = quint32(t[0]) << 24 | quint32(t[1]) << 16 | quint32(t[2]) << 8 | t[3];
    if (length == 0 || length > 4096 || qint64(length) > size - 16)
        return QString();
    if (!f.seek(size - 16 - length))
        return QString();
    QByteArray name = f.read(length);
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return QFile::decodeName(name);
}

bool unfinishedCommitOfCopiedFolder(const QString &filePath)
{
    const QString journal = filePath + QStringLiteral("-journal");
    if (!hotJournal(journal))
        return false;
    const QString named = superJournalNamedBy(journal);
    if (named.isEmpty())
        return false;
    const QFileInfo super(named);
    const QString ownFolder = QFileInfo(filePath).absoluteDir().canonicalPath();
    const QString superFolder = super.absoluteDir().canonicalPath();
    if (!superFolder.isEmpty() && superFolder == ownFolder)
        return false;
    // A commit whose super-journal lies elsewhere is sound only if that super-journal names
    // this journal: then the rollback finds it, as it would for the original folder.
    if (super.isFile()) {
        QByteArray list;
        if (readAll(named, &list)) {
            const QString own = QFileInfo(journal).canonicalFilePath();
            for (const QByteArray &child : list.split('\0'))
                if (!child.isEmpty() && QFileInfo(QFile::decodeName(child)).canonicalFilePath() == own)
                    return false;
        }
    }
    return true;
}

} // namespace vsk

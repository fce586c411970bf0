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

namespace vsk {

namespace {

const QString kSwapKind = QStringLiteral("VeskSwap");
const QString kWorkKinds[] = {QStringLiteral("VeskBack")};

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool renamed(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// Puts back what the journal's renames did, last first: a rename either happened or not.
void undo(const std::vector<std::pair<QString, QString>> &moves)
{
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
        if (present(it->second) && !present(it->first))
            renamed(it->second, it->first, nullptr);
}

} // namespace

FolderSwap::FolderSwap(const QString &folder)
    : m_journal(QDir(folder).filePath(workPrefix(kSwapKind) + QStringLiteral("journal")))
{
}

FolderSwap::~FolderSwap()
{
    QFile::remove(m_journal);
}

bool FolderSwap::run(const std::vector<std::pair<QString, QString>> &moves, QString *error)
{
    QByteArray text;
    for (const auto &[from, to] : moves)
        text += QFile::encodeName(from) + '\t' + QFile::encodeName(to) + '\n';
    QSaveFile journal(m_journal);
    if (!journal.open(QIODevice::WriteOnly) || journal.write(text) != text.size() || !commitSaveFile(journal)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(m_journal, journal.errorString());
        return false;
    }
    for (size_t i = 0; i < moves.size(); ++i) {
        if (!renamed(moves[i].first, moves[i].second, error)) {
            undo({moves.begin(), moves.begin() + qsizetype(i)});
            QFile::remove(m_journal);
            return false;
        }
    }
    QFile::remove(m_journal);
    return true;
}

void recoverInterruptedWork(const QString &folder)
{
    const QDir dir(folder);
    const auto hidden = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : dir.entryList({QLatin1Char('.') + kSwapKind + QLatin1Char('*')}, QDir::Files | hidden)) {
        if (!ofDeadProcess(name, kSwapKind))
            continue;
        QFile journal(dir.filePath(name));
        if (!journal.open(QIODevice::ReadOnly))
            continue;
        std::vector<std::pair<QString, QString>> moves;
        for (const QByteArray &line : journal.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2)
                moves.emplace_back(QFile::decodeName(parts[0]), QFile::decodeName(parts[1]));
        }
        journal.close();
        undo(moves);
        QFile::remove(dir.filePath(name));
    }
    // Work folders are removed only once no swap of their process is left to undo.
    for (const QString &kind : kWorkKinds)
        for (const QString &name : dir.entryList({QLatin1Char('.') + kind + QLatin1Char('*')}, QDir::Dirs | hidden))
            if (ofDeadProcess(name, kind))
                QDir(dir.filePath(name)).removeRecursively();
    // A copy that an upgrade left: no conversion runs while nobody holds the table exclusively.
    for (const QString &name : dir.entryList({QStringLiteral("*.upgrade")}, QDir::Files | hidden)) {
        const QString table = name.section(QLatin1Char('.'), 0, -3);
        FileOpenLock lock;
        if (QFileInfo(dir.filePath(table)).isFile() && lock.acquire(dir.filePath(table), true))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace vsk

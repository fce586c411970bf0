#include "backup/tablefiles.h"

#include "datalib/dictionary.h"
#include "storage/errors.h"
#include "storage/tablefile.h"
#include "zip/ziprunner.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace veskback {

namespace {

// Each try to read every table file in one snapshot waits this long for a lock, and gives the
// writers room between tries; a commit of the table layer takes milliseconds.
constexpr int kSnapshotBusyMs = 250;
constexpr int kSnapshotTries = 40;

// A definition that can never add a table to a file: the layer refuses to create a table
// without fields. Used to test a file's open lock when its own tables cannot be read.
const vsk::TableDef &lockProbeDef()
{
    static const vsk::TableDef def = [] {
        vsk::TableDef d;
        d.label = QStringLiteral("QZPROBE");
        return d;
    }();
    return def;
}

} // namespace

bool opensThroughTableLayer(const QString &path, QString *error)
{
    const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(path);
    if (catalogue.kind != vsk::TableFileCatalogue::Kind::Tables) {
        *error = QStringLiteral("%1: not a table file (%2)").arg(path, catalogue.error);
        return false;
    }
    vsk::Connection connection;
    for (const vsk::TableDef &def : catalogue.tables) {
        qint64 buffer = 0; // the open reads no record
        vsk::Table table(connection, def, &buffer);
        table.setName(path);
        if (!table.open(vsk::OpenMode::Share)) {
            *error = QStringLiteral("%1: %2 %3").arg(path, connection.errorText(), connection.fileErrorText());
            return false;
        }
        table.close();
    }
    return true;
}

const QStringList &dataSetTables()
{
    return KDL06_DEF().setMates;
}

bool holdsItsTable(const QString &path, const QString &name, const QString &live, QString *error, QStringList *heldOut)
{
    auto labels = [](const QString &file) {
        const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(file);
        return catalogue.kind == vsk::TableFileCatalogue::Kind::Tables ? catalogue.labels() : QStringList();
    };
    const QStringList held = labels(path);
    if (heldOut)
        *heldOut = held;
    const QString wanted = QFileInfo(name).completeBaseName();
    if (held.contains(wanted, Qt::CaseInsensitive)
        || (!live.isEmpty() && held.join(u'|').compare(labels(live).join(u'|'), Qt::CaseInsensitive) == 0))
        return true;
    *error = QStringLiteral("%1 holds the table %2, not %3").arg(name, held.join(QStringLiteral(", ")), QFileInfo(name).completeBaseName());
    return false;
}

bool checkWholeSet(const QString &copies, const QString &shownFolder, StagingRefusal *refusal)
{
    // The restore takes a file only when it holds its own table, and the table layer makes no
    // empty table in the place of one lost from a set that holds records: a generation must pass
    // both, or it could not be restored, or would hold no readings.
    const QDir dir(copies);
    for (const QString &label : dataSetTables()) {
        for (const QString &name : dir.entryList({label + QStringLiteral(".tps")}, QDir::Files)) {
            QString why;
            QStringList held;
            if (!holdsItsTable(dir.filePath(name), name, QString(), &why, &held)) {
                *refusal = {StagingRefusal::Kind::WrongTable, QDir(shownFolder).filePath(name), held.join(QStringLiteral(", "))};
                return false;
            }
        }
    }
    QString holding;
    const QString lost = vsk::lostSetTable(copies, dataSetTables(), &holding);
    if (!lost.isEmpty()) {
        *refusal = {StagingRefusal::Kind::SetTableMissing, QDir(shownFolder).filePath(QFileInfo(lost).fileName()),
                    QDir(shownFolder).filePath(QFileInfo(holding).fileName())};
        return false;
    }
    return true;
}

bool checkFolderTables(const QString &folder, QString *english, QString *afrikaans)
{
    auto fails = [&](const QString &en, const QString &af) {
        *english = en;
        *afrikaans = af;
        return false;
    };
    const QStringList tables = vsk::filesMatching(folder, {QStringLiteral("*.tps")});
    for (const QString &path : tables) {
        const QString shown = QDir::toNativeSeparators(path);
        const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(path);
        if (catalogue.kind == vsk::TableFileCatalogue::Kind::Empty)
            return fails(QStringLiteral("%1 is empty (0 bytes): it is damaged.").arg(shown),
                         QStringLiteral("%1 is leeg (0 grepe): dit is beskadig.").arg(shown));
        if (catalogue.kind != vsk::TableFileCatalogue::Kind::Tables)
            return fails(QStringLiteral("%1 is not a table file of the data set (%2).").arg(shown, catalogue.error),
                         QStringLiteral("%1 is nie 'n tabellêer van die datastel nie (%2).").arg(shown, catalogue.error));
        QString detail;
        if (!vsk::tableFileIsWhole(path, &detail))
            return fails(QStringLiteral("%1 is damaged (%2).").arg(shown, detail),
                         QStringLiteral("%1 is beskadig (%2).").arg(shown, detail));
    }
    StagingRefusal refusal;
    if (checkWholeSet(folder, folder, &refusal))
        return true;
    const QString file = QDir::toNativeSeparators(refusal.file);
    if (refusal.kind == StagingRefusal::Kind::SetTableMissing) {
        const QString holding = QDir::toNativeSeparators(refusal.detail);
        return fails(QStringLiteral("%1 is missing, while %2 holds records of the data set.").arg(file, holding),
                     QStringLiteral("%1 ontbreek, terwyl %2 rekords van die datastel hou.").arg(file, holding));
    }
    const QString wanted = QFileInfo(refusal.file).completeBaseName();
    return fails(QStringLiteral("%1 holds the table %2, not %3.").arg(file, refusal.detail, wanted),
                 QStringLiteral("%1 hou die tabel %2, nie %3 nie.").arg(file, refusal.detail, wanted));
}

bool stageDataFolder(const QString &folder, const QString &staging, QString *error, StagingRefusal *refusal)
{
    auto refuse = [&](StagingRefusal::Kind kind, const QString &file, const QString &detail) {
        if (refusal)
            *refusal = {kind, file, detail};
        *error = QStringLiteral("%1: %2").arg(file, detail);
        return false;
    };
    struct Source {
        QString path;
        vsk::Database db;
        std::unique_ptr<vsk::Transaction> reading;
    };
    std::vector<Source> sources;
    auto closeAll = [&] {
        for (Source &s : sources) {
            s.reading.reset();
            s.db.close();
        }
    };

    const QStringList tables = vsk::filesMatching(folder, {QStringLiteral("*.tps")});
    if (tables.isEmpty())
        return refuse(StagingRefusal::Kind::NoTables, folder, QString());
    for (const QString &path : tables) {
        // No bytes at all: no database SQLite would copy as such, and no table of the set.
        if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0) {
            closeAll();
            return refuse(StagingRefusal::Kind::Empty, path, QString());
        }
        Source s;
        s.path = path;
        // A file that the table layer would refuse (a copied folder's unfinished save) is never
        // rolled forward here.
        int code = 0;
        QString reason;
        if (!vsk::checkTableFile(path, &code, &reason)) {
            *error = QStringLiteral("%1: %2").arg(path, reason);
            closeAll();
            return false;
        }
        // Read-write, so that a journal left by an interrupted commit is rolled back first.
        if (!s.db.open(path, vsk::Database::Mode::ReadWrite, kSnapshotBusyMs)
            && !s.db.open(path, vsk::Database::Mode::ReadOnly, kSnapshotBusyMs)) {
            *error = QStringLiteral("%1: %2").arg(path, s.db.errorText());
            // The system's reason ("Permission denied") says what to put right.
            if (s.db.systemError() != 0)
                *error += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(s.db.systemError())));
            closeAll();
            return false;
        }
        sources.push_back(std::move(s));
    }

    // One read transaction per file, all open at once: together they see one moment, even of
    // a commit that spans several files. A file that is busy makes us let go of all of them,
    // so a writer waiting for one of ours is never stuck behind us.
    bool snapshot = false;
    for (int attempt = 0; attempt < kSnapshotTries && !snapshot; ++attempt) {
        snapshot = true;
        for (auto it = sources.begin(); it != sources.end();) {
            it->reading = std::make_unique<vsk::Transaction>(it->db.handle());
            int rc = it->reading->result();
            if (vsk::sqlResult(rc) == vsk::SqlResult::Ok)
                rc = it->db.takeReadLock();
            if (vsk::sqlResult(rc) == vsk::SqlResult::Ok) {
                ++it;
                continue;
            }
            if (vsk::sqlResult(rc) != vsk::SqlResult::Busy) {
                // No longer a database (its header or first page overwritten), or one that
                // cannot be read: damaged. Left out, it would be missing from the backup unseen.
                // Another program's database reads as one; its table list tells it apart below.
                const QString why = it->db.errorText();
                const QString path = it->path;
                closeAll();
                return refuse(StagingRefusal::Kind::Damaged, path, why);
            }
            snapshot = false;
            break;
        }
        if (!snapshot) {
            for (Source &s : sources)
                s.reading.reset();
        }
    }
    if (!snapshot) {
        *error = QStringLiteral("The table files stayed locked by other windows");
        closeAll();
        return false;
    }

    for (const Source &s : sources) {
        const QString target = QDir(staging).filePath(QFileInfo(s.path).fileName());
        vsk::Database dest;
        const int rc = dest.open(target, vsk::Database::Mode::Create) ? dest.copyFrom(s.db) : dest.result();
        const QString why = dest.errorText();
        const int systemError = dest.systemError();
        dest.close();
        if (vsk::sqlResult(rc) != vsk::SqlResult::Ok) {
            *error = QStringLiteral("%1: %2").arg(s.path, why);
            const bool full = vsk::sqlResult(rc) == vsk::SqlResult::Full;
            if (full || systemError != 0)
                *error += QStringLiteral(" (%1)").arg(
                    QString::fromLocal8Bit(std::strerror(full && systemError == 0 ? ENOSPC : systemError)));
            closeAll();
            return false;
        }
    }
    closeAll();

    // Every table of the folder goes into the backup, and only whole ones of the table layer:
    // a damaged or foreign file would make the generation unrestorable, and the rotation would
    // push out the last good one.
    for (const QString &path : tables) {
        const QString copy = QDir(staging).filePath(QFileInfo(path).fileName());
        if (!QFileInfo(copy).isFile())
            return refuse(StagingRefusal::Kind::Missing, path, QStringLiteral("No such file"));
        QString detail;
        if (!vsk::tableFileIsWhole(copy, &detail))
            return refuse(StagingRefusal::Kind::Damaged, path, detail);
        const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(copy);
        if (catalogue.kind == vsk::TableFileCatalogue::Kind::NotOurs)
            return refuse(StagingRefusal::Kind::NotOurs, path, catalogue.error);
        if (catalogue.kind != vsk::TableFileCatalogue::Kind::Tables)
            return refuse(StagingRefusal::Kind::Damaged, path, catalogue.error);
    }

    StagingRefusal whole;
    if (!checkWholeSet(staging, folder, &whole))
        return refuse(whole.kind, whole.file, whole.detail);

    const QStringList settings = vsk::filesMatching(folder, {QStringLiteral("*.ini")});
    for (const QString &path : settings) {
        const QString target = QDir(staging).filePath(QFileInfo(path).fileName());
        QFile source(path);
        if (!source.copy(target)) {
            *error = QStringLiteral("Cannot copy %1 (%2)").arg(path, source.errorString());
            return false;
        }
    }
    return true;
}

struct FolderLock::Held {
    vsk::Connection connection;
    vsk::TableDef def;
    qint64 buffer = 0;
    std::unique_ptr<vsk::Table> table;
};

FolderLock::FolderLock() = default;

FolderLock::~FolderLock()
{
    release();
}

std::unique_ptr<FolderLock::Held> FolderLock::probe(const QString &path, const vsk::TableDef &def, bool *busy)
{
    auto held = std::make_unique<Held>();
    held->def = def;
    held->table = std::make_unique<vsk::Table>(held->connection, held->def, &held->buffer);
    held->table->setName(path);
    if (held->table->open(vsk::OpenMode::Exclusive))
        return held;
    *busy = held->connection.errorCode() == vsk::ERR_ALREADY_OPEN;
    return nullptr;
}

bool FolderLock::lock(const QString &folder)
{
    release();
    m_busyFile.clear();
    const QStringList files = vsk::filesMatching(folder, {QStringLiteral("*.tps")});
    for (const QString &path : files) {
        const vsk::TableFileCatalogue catalogue = vsk::readTableCatalogue(path);
        bool busy = catalogue.kind == vsk::TableFileCatalogue::Kind::Busy;
        if (!busy) {
            // One table is enough: the hold is per file.
            const vsk::TableDef &def = catalogue.kind == vsk::TableFileCatalogue::Kind::Tables ? catalogue.tables.front()
                                                                                           : lockProbeDef();
            std::unique_ptr<Held> held = probe(path, def, &busy);
            if (held)
                m_held.push_back(std::move(held));
        }
        if (busy) {
            m_busyFile = path;
            release();
            return false;
        }
    }
    return true;
}

void FolderLock::release()
{
    for (auto &held : m_held)
        held->table->close();
    m_held.clear();
}

} // namespace veskback

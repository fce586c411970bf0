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

bool fieldType(const QString &name, vsk::FieldType *type)
{
    using vsk::FieldType;
    for (FieldType t : {FieldType::Byte, FieldType::Short, FieldType::UShort, FieldType::Long, FieldType::ULong,
                        FieldType::Real, FieldType::String, FieldType::Decimal, FieldType::Group}) {
        if (name == QLatin1String(vsk::typeName(t))) {
            *type = t;
            return true;
        }
    }
    return false;
}

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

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

bool definitionFromLayout(const QString &layout, int version, vsk::TableDef *def)
{
    const QStringList parts = layout.split(u'|');
    if (parts.size() != 3 || parts.at(0).isEmpty())
        return false;
    vsk::TableDef d;
    d.label = parts.at(0);
    d.mixedLabel = d.label;
    d.version = version;

    const QStringList fields = parts.at(1).split(u';', Qt::SkipEmptyParts);
    for (const QString &text : fields) {
        const QStringList f = text.split(u':');
        vsk::FieldDef field;
        if (f.size() != 6 || f.at(0).isEmpty() || !fieldType(f.at(1), &field.type) || !toInt(f.at(2), &field.size)
            || !toInt(f.at(3), &field.digits) || !toInt(f.at(4), &field.scale) || !toInt(f.at(5), &field.dims))
            return false;
        field.name = f.at(0);
        field.label = field.name;
        field.isGroup = field.type == vsk::FieldType::Group;
        d.fields.push_back(field);
    }

    const QStringList keys = parts.at(2).split(u';', Qt::SkipEmptyParts);
    for (const QString &text : keys) {
        const qsizetype colon = text.indexOf(u':');
        if (colon <= 0 || text.size() - colon - 1 < 3)
            return false;
        vsk::KeyDef key;
        key.name = text.left(colon);
        key.text = key.name;
        const QString rest = text.mid(colon + 1);
        const QString flags = rest.right(3);
        key.unique = flags.at(0) == u'U';
        key.noCase = flags.at(1) == u'N';
        key.primary = flags.at(2) == u'P';
        const QStringList components = rest.chopped(3).split(u',', Qt::SkipEmptyParts);
        for (const QString &component : components) {
            int index = -1;
            for (size_t i = 0; i < d.fields.size(); ++i) {
                if (d.fields[i].name == component)
                    index = int(i);
            }
            if (index < 0)
                return false;
            key.fields.push_back(index);
        }
        d.keys.push_back(key);
    }

    // Only a text this code reads completely is trusted.
    if (d.layoutSignature() != layout)
        return false;
    *def = std::move(d);
    return true;
}

TableFileCatalogue readCatalogue(const QString &path)
{
    using Kind = TableFileCatalogue::Kind;
    TableFileCatalogue result;
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("No such file");
        return result;
    }
    int refusal = 0;
    if (!vsk::checkTableFile(path, &refusal, &result.error)) {
        result.kind = Kind::Unreadable;
        return result;
    }
    vsk::Database db;
    if (!db.open(path, vsk::Database::Mode::ReadOnly, kSnapshotBusyMs)) {
        result.kind = Kind::Unreadable;
        result.error = db.errorText();
        return result;
    }

    auto failed = [&](int code) {
        const vsk::SqlResult what = vsk::sqlResult(code);
        if (what == vsk::SqlResult::Busy)
            result.kind = Kind::Busy;
        else if (what == vsk::SqlResult::NotADatabase || what == vsk::SqlResult::Error) // not a database; no table list
            result.kind = Kind::NotOurs;
        else
            result.kind = Kind::Unreadable;
        result.error = db.errorText();
        result.tables.clear();
    };

    {
        vsk::StepResult rc;
        vsk::Statement st(db.handle(), "SELECT label, layout, version FROM _vesk_tables ORDER BY label");
        if (!st.ok()) {
            failed(st.result());
        } else {
            result.kind = Kind::Tables;
            while ((rc = st.step()) == vsk::StepResult::Row) {
                const QString layout = st.text(1);
                vsk::TableDef def;
                if (!definitionFromLayout(layout, int(st.integer(2)), &def)) {
                    result.kind = Kind::Unreadable;
                    result.error = QStringLiteral("Unknown table layout: %1").arg(layout);
                    break;
                }
                result.tables.push_back(std::move(def));
            }
            if (rc != vsk::StepResult::Row && rc != vsk::StepResult::Done)
                failed(st.result());
            else if (result.kind == Kind::Tables && result.tables.empty()) {
                result.kind = Kind::Unreadable;
                result.error = QStringLiteral("The file holds no table");
            }
        }
    }
    db.close();
    if (result.kind != Kind::Tables)
        result.tables.clear();
    return result;
}

bool opensThroughTableLayer(const QString &path, QString *error)
{
    const TableFileCatalogue catalogue = readCatalogue(path);
    if (catalogue.kind != TableFileCatalogue::Kind::Tables) {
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
        QStringList found;
        const TableFileCatalogue catalogue = readCatalogue(file);
        if (catalogue.kind == TableFileCatalogue::Kind::Tables)
            for (const vsk::TableDef &def : catalogue.tables)
                found << def.label;
        found.sort(Qt::CaseInsensitive);
        return found;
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

bool passesQuickCheck(const QString &path, QString *detail)
{
    vsk::Database db;
    if (!db.open(path, vsk::Database::Mode::ReadOnly)) {
        *detail = db.errorText();
        return false;
    }
    // The keys' own order: the check walks every index.
    vsk::registerCollations(db.handle());
    QStringList findings;
    {
        vsk::StepResult rc;
        vsk::Statement st(db.handle(), "PRAGMA quick_check(5)");
        while ((rc = st.step()) == vsk::StepResult::Row) {
            // A row may hold several findings, a line each, the first under a heading of its
            // own line: "*** in database main ***".
            const QStringList lines = st.text(0).split(QLatin1Char('\n'));
            for (const QString &line : lines)
                if (!line.startsWith(QLatin1String("***")) && !line.trimmed().isEmpty())
                    findings << line.trimmed();
        }
        if (rc != vsk::StepResult::Done)
            findings << db.errorText();
    }
    db.close();
    if (findings == QStringList{QStringLiteral("ok")})
        return true;
    // One finding is enough to name the damage; more are for whoever repairs the file.
    *detail = findings.isEmpty() ? QString::fromLatin1(kCheckFoundFaults) : findings.first();
    return false;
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
    for (const QString &path : tables) {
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
                rc = it->db.exec("SELECT count(*) FROM sqlite_master");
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
        if (!passesQuickCheck(copy, &detail))
            return refuse(StagingRefusal::Kind::Damaged, path, detail);
        const TableFileCatalogue catalogue = readCatalogue(copy);
        if (catalogue.kind == TableFileCatalogue::Kind::NotOurs)
            return refuse(StagingRefusal::Kind::NotOurs, path, catalogue.error);
        if (catalogue.kind != TableFileCatalogue::Kind::Tables)
            return refuse(StagingRefusal::Kind::Damaged, path, catalogue.error);
    }

    // The restore takes a file only when it holds its own table, and the table layer makes no
    // empty table in the place of one lost from a set that holds records: a generation must pass
    // both, or it could not be restored, or would hold no readings.
    const QDir copies(staging);
    for (const QString &label : dataSetTables()) {
        const QStringList found = copies.entryList({label + QStringLiteral(".tps")}, QDir::Files);
        for (const QString &name : found) {
            QString why;
            QStringList held;
            if (!holdsItsTable(copies.filePath(name), name, QString(), &why, &held))
                return refuse(StagingRefusal::Kind::WrongTable, QDir(folder).filePath(name),
                              held.join(QStringLiteral(", ")));
        }
    }
    for (const QString &label : dataSetTables()) {
        if (!copies.entryList({label + QStringLiteral(".tps")}, QDir::Files).isEmpty())
            continue;
        const QString holding = vsk::setFileHoldingRecords(staging, dataSetTables());
        if (!holding.isEmpty())
            return refuse(StagingRefusal::Kind::SetTableMissing, QDir(folder).filePath(label + QStringLiteral(".tps")),
                          QDir(folder).filePath(QFileInfo(holding).fileName()));
    }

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
        const TableFileCatalogue catalogue = readCatalogue(path);
        bool busy = catalogue.kind == TableFileCatalogue::Kind::Busy;
        if (!busy) {
            // One table is enough: the hold is per file.
            const vsk::TableDef &def = catalogue.kind == TableFileCatalogue::Kind::Tables ? catalogue.tables.front()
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

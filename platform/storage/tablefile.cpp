#include "storage/tablefile.h"

#include "storage/connection.h"
#include "storage/dictionary.h"
#include "storage/errors.h"
#include "storage/folderswap.h"
#include "storage/scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

namespace vsk {

namespace {

QString quoted(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString text(sqlite3_stmt *st, int col)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return t ? QString::fromUtf8(t) : QString();
}

} // namespace

bool checkTableFile(const QString &path, int *code, QString *reason)
{
    const QFileInfo fi(path);
    auto refuse = [&](int c, const QString &why) {
        *code = c;
        *reason = why;
        return false;
    };
    if (fi.absoluteDir().exists()) {
        cleanLeftovers(fi.absolutePath());
        // While files of the folder are aside, none is opened and none made anew in their place.
        QString unsettled;
        if (!settleSwaps(fi.absolutePath(), &unsettled))
            return refuse(ERR_ACCESS_DENIED, unsettled);
    }
    struct stat st;
    if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0)
        return true; // nothing there (yet)
    if (S_ISLNK(st.st_mode))
        return refuse(ERR_ACCESS_DENIED, QStringLiteral("The file is a symbolic link; a table file is opened only by its own name"));
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return refuse(ERR_ACCESS_DENIED,
                      QStringLiteral("The file has %1 names (hard links); a save cut short under one name is not seen "
                                     "under another, so keep one name only")
                          .arg(st.st_nlink));
    if (unfinishedCommitOfCopiedFolder(fi.absoluteFilePath()))
        return refuse(ERR_ACCESS_DENIED,
                      QStringLiteral("The folder was copied while a save to this file was unfinished; open the file in "
                                     "its original folder, or restore a backup"));
    return true;
}

TableFileSignature readTableSignature(const QString &path, const QString &label)
{
    TableFileSignature sig;
    const QFileInfo fi(path);
    if (!checkTableFile(path, &sig.errorCode, &sig.errorText)) {
        sig.exists = fi.exists() || fi.isSymLink();
        return sig;
    }
    sig.exists = fi.exists();
    if (!sig.exists)
        return sig;
    if (fi.isDir()) {
        sig.errorCode = ERR_ACCESS_DENIED;
        sig.errorText = errorText(ERR_ACCESS_DENIED);
        return sig;
    }
    sqlite3 *db = nullptr;
    // Read-write without create: a hot journal left by an interrupted commit can be rolled back,
    // and a file that vanished meanwhile is not made anew.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto failed = [&](int code) {
        sig.errorCode = code;
        sig.errorText = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return sig;
    };
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    sqlite3_busy_timeout(db, Connection::kDefaultBusyMs);
    registerCollations(db);

    auto scalar = [&](const char *sql, qint64 *out) {
        sqlite3_stmt *st = nullptr;
        int r = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (r == SQLITE_OK) {
            r = sqlite3_step(st);
            if (r == SQLITE_ROW) {
                *out = sqlite3_column_int64(st, 0);
                r = SQLITE_OK;
            } else if (r == SQLITE_DONE) {
                r = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        return r;
    };
    qint64 appId = 0;
    rc = scalar("PRAGMA application_id", &appId);
    if (rc != SQLITE_OK) {
        // Not a database at all: a foreign file, refused as such by the caller.
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) {
            sqlite3_close_v2(db);
            sig.readable = false;
            return sig;
        }
        return failed((rc & 0xff) == SQLITE_BUSY ? ERR_FILE_LOCKED : ERR_ACCESS_DENIED);
    }
    sig.readable = true;
    sig.ours = appId == kTableFileApplicationId;
    qint64 fileVersion = 0;
    rc = scalar("PRAGMA user_version", &fileVersion);
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    sig.fileVersion = int(fileVersion);
    if (!sig.ours) {
        sqlite3_close_v2(db);
        return sig;
    }

    qint64 hasSignatures = 0;
    rc = scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '_vesk_tables'", &hasSignatures);
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    if (hasSignatures == 0) { // marked as ours but holding no table yet
        sqlite3_close_v2(db);
        return sig;
    }
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT label, layout, version FROM _vesk_tables ORDER BY label", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString l = text(st, 0);
            sig.labels << l;
            if (l == label) {
                sig.hasTable = true;
                sig.layout = text(st, 1);
                sig.version = sqlite3_column_int(st, 2);
            }
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        return failed(ERR_ACCESS_DENIED);
    sqlite3_close_v2(db);
    return sig;
}

QString columnCollation(const TableDef &def, int field)
{
    if (!def.fields[size_t(field)].isText())
        return QString();
    for (const KeyDef &k : def.keys)
        if (k.noCase && std::find(k.fields.begin(), k.fields.end(), field) != k.fields.end())
            return QStringLiteral("VSKNOCASE");
    return QStringLiteral("BINARY");
}

bool createTableSchema(Connection &conn, const QString &schema, const TableDef &def, bool withKeys)
{
    QString cols;
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef &f = def.fields[i];
        if (!cols.isEmpty())
            cols += QStringLiteral(", ");
        cols += quoted(f.name);
        switch (f.type) {
        case FieldType::String:
            cols += QStringLiteral(" TEXT NOT NULL DEFAULT '' COLLATE ") + columnCollation(def, int(i));
            break;
        case FieldType::Real: cols += QStringLiteral(" REAL NOT NULL DEFAULT 0"); break;
        default: cols += QStringLiteral(" INTEGER NOT NULL DEFAULT 0"); break;
        }
    }
    if (!conn.exec(QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(quoted(schema), quoted(def.label), cols)))
        return false;
    return !withKeys || createTableKeys(conn, schema, def);
}

namespace {

QString keyIndexStatement(const QString &schema, const TableDef &def, const KeyDef &k)
{
    QString terms;
    for (int c : k.fields) {
        if (!terms.isEmpty())
            terms += QStringLiteral(", ");
        terms += quoted(def.fields[size_t(c)].name);
        if (def.fields[size_t(c)].isText())
            terms += k.noCase ? QStringLiteral(" COLLATE VSKNOCASE") : QStringLiteral(" COLLATE BINARY");
    }
    return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
        .arg(k.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(schema), quoted(keyIndexName(def, k)),
             quoted(def.label), terms);
}

} // namespace

QString keyIndexName(const TableDef &def, const KeyDef &key)
{
    return def.label + QLatin1Char('_') + key.name;
}

bool createTableKeys(Connection &conn, const QString &schema, const TableDef &def)
{
    for (const KeyDef &k : def.keys)
        if (!conn.exec(keyIndexStatement(schema, def, k)))
            return false;
    return true;
}

bool rebuildTableKey(Connection &conn, const QString &schema, const TableDef &def, int keyIndex)
{
    const KeyDef &k = def.keys[size_t(keyIndex)];
    if (!conn.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Built anew from the rows, also where the index went missing; the old one stays on a failure.
    if (conn.exec(QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(quoted(schema), quoted(keyIndexName(def, k))))
        && conn.exec(keyIndexStatement(schema, def, k)) && conn.exec(QStringLiteral("COMMIT")))
        return true;
    const int code = conn.errorCode();
    const QString text = conn.fileErrorText();
    conn.exec(QStringLiteral("ROLLBACK"));
    conn.setError(code, text);
    return false;
}

bool writeTableSignature(Connection &conn, const QString &schema, const TableDef &def, bool newFile)
{
    const QString s = quoted(schema);
    if (newFile
        && !(conn.exec(QStringLiteral("PRAGMA %1.application_id = %2").arg(s).arg(kTableFileApplicationId))
             && conn.exec(QStringLiteral("PRAGMA %1.user_version = %2").arg(s).arg(def.version))))
        return false;
    if (!conn.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1._vesk_tables (label TEXT PRIMARY KEY, "
                                  "layout TEXT NOT NULL, version INTEGER NOT NULL)")
                       .arg(s)))
        return false;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(conn.db(),
                                QStringLiteral("INSERT INTO %1._vesk_tables (label, layout, version) VALUES (?1, ?2, ?3)")
                                    .arg(s)
                                    .toUtf8()
                                    .constData(),
                                -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray label = def.label.toUtf8();
        const QByteArray sig = def.layoutSignature().toUtf8();
        sqlite3_bind_text(st, 1, label.constData(), int(label.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, sig.constData(), int(sig.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, def.version);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || conn.sqliteFailed(rc);
}

} // namespace vsk

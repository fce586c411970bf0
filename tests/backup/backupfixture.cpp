/*
 * Builds small table files through the storage layer from (number, name) rows and reads them back,
 * and provides a zip runner that keeps its archives as text. `writeTable`, `readTable` and
 * `opensTable` each open their own connection on a cached per-label definition. `FakeZipRunner`'s
 * calls share one archive format, a magic line followed by one "base64(name) base64(bytes)" line
 * per member: `add()` writes it, while `test()`, `list()` and `extract()` parse it. Each call is
 * appended to `calls` before anything else happens, so failed calls are recorded too.
 */
#include "backupfixture.h"

#include "storage/connection.h"
#include "storage/dictionary.h"
#include "storage/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using vsk::Str;

namespace fixture {

namespace {

// Expanded twice below, with VSK_MEMBER inside RowRecord and with VSK_FIELDDEF inside rowDef, so
// the record layout and the field definitions come from one list.
#define ROW_FIELDS(F)                              \
    F(NO, uint16_t, "No", "@n6", "Row number")     \
    F(NAME, Str<30>, "Name", "@s30", "Row name")

struct RowRecord { ROW_FIELDS(VSK_MEMBER) };

const vsk::TableDef &rowDef(const QString &label)
{
    // std::map keeps element addresses across later inserts, so a reference returned for one label
    // stays valid when other labels are added.
    static std::map<QString, vsk::TableDef> defs;
    auto it = defs.find(label);
    if (it == defs.end()) {
        using RecordType = RowRecord;
        vsk::TableDef def;
        def.id = 1;
        def.label = label;
        def.prefix = QStringLiteral("T");
        def.mixedLabel = label;
        ROW_FIELDS(VSK_FIELDDEF)
        vsk::addKey(def, "NOKEY", "T:NoKey", vsk::KEY_PRIMARY, "NO");
        vsk::addKey(def, "NAMEKEY", "T:NameKey", vsk::KEY_DUP | vsk::KEY_NOCASE, "NAME");
        def.structSize = sizeof(RowRecord);
        it = defs.emplace(label, def).first;
    }
    return it->second;
}

// Every archive starts with this line; readArchive rejects any file that does not, so a plain file
// such as "gen-1" never parses as an archive.
const QByteArray Magic = "FAKEZIP\n";

} // namespace

// ASSERT_TRUE returns from this void function on failure, so a failed add stops before the commit.
// The table must be empty on open, so the file holds exactly `rows` afterwards.
void writeTable(const QString &folder, const QString &label, const Rows &rows)
{
    vsk::Connection connection;
    RowRecord record;
    vsk::Table table(connection, rowDef(label), &record);
    table.setName(QDir(folder).filePath(label));
    ASSERT_TRUE(table.open()) << connection.fileErrorText().toStdString();
    ASSERT_TRUE(table.empty());
    // One commit for all rows: a commit each would sync the file for every row.
    ASSERT_TRUE(connection.logout(1, {&table})) << connection.fileErrorText().toStdString();
    for (const auto &[no, name] : rows) {
        // The cast wraps numbers above 65535, so 65536 is stored as 0.
        record.NO = uint16_t(no);
        record.NAME = name;
        ASSERT_TRUE(table.add()) << connection.fileErrorText().toStdString();
    }
    ASSERT_TRUE(connection.commit()) << connection.fileErrorText().toStdString();
    table.close();
}

Rows readTable(const QString &folder, const QString &label)
{
    vsk::Connection connection;
    RowRecord record;
    vsk::Table table(connection, rowDef(label), &record);
    table.setName(QDir(folder).filePath(label));
    Rows rows;
    // ADD_FAILURE does not stop the test; the empty result then fails whatever comparison the
    // caller makes.
    if (!table.open()) {
        ADD_FAILURE() << "cannot open " << label.toStdString() << ": " << connection.fileErrorText().toStdString();
        return rows;
    }
    // Walks every record from position 0 until next() returns false, appending each one in the
    // order next() yields it.
    table.set(0);
    while (table.next())
        rows.emplace_back(record.NO, record.NAME.str());
    table.close();
    return rows;
}

bool opensTable(const QString &folder, const QString &label, QString *error)
{
    vsk::Connection connection;
    RowRecord record;
    vsk::Table table(connection, rowDef(label), &record);
    table.setName(QDir(folder).filePath(label));
    const bool opened = table.open();
    // `error` is written only when the open fails and a pointer was given.
    if (!opened && error)
        *error = connection.fileErrorText();
    return opened;
}

// `root` is declared before `data` and `stick`, so the temporary directory already exists when
// their paths are built from it.
BackupFolders::BackupFolders(const std::vector<std::pair<QString, Rows>> &tables)
    : data(root.filePath(QStringLiteral("farm data"))), stick(root.filePath(QStringLiteral("usb stick")))
{
    QDir().mkpath(data);
    QDir().mkpath(stick);
    for (const auto &[label, rows] : tables)
        writeTable(data, label, rows);
    writeFile(inData(QStringLiteral("Tolma.Ini")), "[SPECS]\nVersion=2.0a\n");
}

QString BackupFolders::inData(const QString &name) const
{
    return QDir(data).filePath(name);
}

// QMap iterates in key order, so the same members always give the same bytes. For example, member
// "A" holding "x" gives "FAKEZIP\nQQ== eA==\n". Base64 contains no blank or newline, so
// readArchive can split on both without ambiguity.
QByteArray FakeZipRunner::archiveOf(const QMap<QString, QByteArray> &members)
{
    QByteArray text = Magic;
    for (auto it = members.begin(); it != members.end(); ++it)
        text += it.key().toUtf8().toBase64() + ' ' + it.value().toBase64() + '\n';
    return text;
}

namespace {

vsk::ZipResult done(bool ok)
{
    vsk::ZipResult result;
    result.started = true;
    // Exit code 1 and the text "fake failure" are what the tests expect to see in failure
    // messages.
    result.exitCode = ok ? 0 : 1;
    if (!ok)
        result.errorText = QStringLiteral("fake failure");
    return result;
}

bool readArchive(const QString &archive, QMap<QString, QByteArray> *members)
{
    const QByteArray text = readFile(archive);
    if (!text.startsWith(Magic))
        return false;
    const QList<QByteArray> lines = text.mid(Magic.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        // Members parsed before a bad line stay in `members`.
        if (parts.size() != 2)
            return false;
        members->insert(QString::fromUtf8(QByteArray::fromBase64(parts[0])), QByteArray::fromBase64(parts[1]));
    }
    return true;
}

} // namespace

vsk::ZipResult FakeZipRunner::add(const QString &archive, const QString &folder, const QStringList &patterns)
{
    calls << QStringLiteral("add ") + archive;
    // The hook is consulted before any file is touched, so a refused add leaves the archive
    // exactly as it was.
    if (failAdd && failAdd(archive))
        return done(false);
    QMap<QString, QByteArray> members;
    // The result is ignored: a missing or foreign file starts the new archive from no members.
    readArchive(archive, &members); // "created or updated"
    for (const QString &path : vsk::filesMatching(folder, patterns))
        members.insert(QFileInfo(path).fileName(), readFile(path));
    QFile file(archive);
    if (!QFileInfo(archive).absoluteDir().exists() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return done(false);
    file.write(archiveOf(members));
    return done(true);
}

vsk::ZipResult FakeZipRunner::test(const QString &archive)
{
    calls << QStringLiteral("test ") + archive;
    QMap<QString, QByteArray> members;
    // A hooked failure wins without reading the file; otherwise the test passes only when the
    // archive parses.
    return done(!(failTest && failTest(archive)) && readArchive(archive, &members));
}

vsk::ZipResult FakeZipRunner::list(const QString &archive)
{
    calls << QStringLiteral("list ") + archive;
    QMap<QString, QByteArray> members;
    vsk::ZipResult result = done(readArchive(archive, &members));
    // keys() and the value loop both follow key order, so sizes[i] belongs to members[i].
    result.members = members.keys();
    for (const QByteArray &bytes : members)
        result.sizes.append(bytes.size());
    return result;
}

vsk::ZipResult FakeZipRunner::extract(const QString &archive, const QString &folder, const MemberCheck &check)
{
    calls << QStringLiteral("extract ") + archive;
    QMap<QString, QByteArray> members;
    if (!readArchive(archive, &members))
        return done(false);
    for (auto it = members.begin(); it != members.end(); ++it) {
        QString why;
        // The check sees only the first MemberHeadBytes bytes of each member. The first refusal
        // ends the extract with "name: why", and members already written stay in the folder.
        if (check && !check(it.key(), it.value().left(MemberHeadBytes), &why)) {
            vsk::ZipResult refused = done(false);
            refused.errorText = it.key() + QStringLiteral(": ") + why;
            return refused;
        }
        QFile file(QDir(folder).filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return done(false);
        file.write(it.value());
    }
    // The hook is reached only after every member was written.
    if (afterExtract)
        afterExtract(folder);
    return done(true);
}

int exitCodeAsOtherUser(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after setuid drops root the process can no longer
        // change its group.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(100);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 200.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

} // namespace fixture

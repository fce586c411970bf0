#pragma once
// The outside zip program that backups and restores run: add a folder's files to an archive,
// test it, list its members, extract it. Each run is judged by its exit code alone; a program
// that cannot start, crashes or runs past its time-out is a failure.
//
// ZipRunner is the interface, so that the backup program can be tested with a stand-in;
// ProcessZipRunner runs Info-ZIP zip and unzip. Calls block until the program ends: call them
// from a worker thread when a window must stay responsive.

#include <QString>
#include <QStringList>
#include <functional>

namespace vsk {

struct ZipResult {
    bool started = false;   // the program was found and started
    bool timedOut = false;  // killed after the time-out
    int exitCode = -1;      // the program's exit code; -1 when it did not start, did not exit
                            // normally, or its new archive could not take the final name
    QString errorText;      // the program's standard error, or why it could not run
    QString output;         // the program's standard output
    QStringList members;    // list(): the archive's member names, in archive order
    QList<qint64> sizes;    // list(): the size each member declares, in the same order

    bool ok() const { return started && !timedOut && exitCode == 0; }
};

class ZipRunner {
public:
    virtual ~ZipRunner() = default;

    // Adds the files directly inside `folder` whose names match any of `patterns` ("*.tps";
    // wildcards, without regard to case) to `archive`, created or updated, members stored without
    // folders. `archive` is used exactly as given (no extension is added). The archive is
    // written under a temporary name and takes its final name only when the program succeeded.
    virtual ZipResult add(const QString &archive, const QString &folder, const QStringList &patterns) = 0;

    // Tests every member of `archive`.
    virtual ZipResult test(const QString &archive) = 0;

    // Lists the member names of `archive` into ZipResult::members, as stored in the archive
    // (check them with classifyMemberName() before extracting), and the sizes they declare.
    virtual ZipResult list(const QString &archive) = 0;

    // Judges a member by its first bytes (MemberHeadBytes of them, or all of a shorter member)
    // before any of it is written; false, with a reason in `why`, stops the extract at once.
    static constexpr int MemberHeadBytes = 100;
    using MemberCheck = std::function<bool(const QString &member, const QByteArray &head, QString *why)>;

    // Extracts every member of `archive` into `folder`, overwriting existing files. A member that
    // gives more bytes than it declares is stopped at once, and one that gives fewer fails too;
    // so is one that `check` refuses.
    virtual ZipResult extract(const QString &archive, const QString &folder, const MemberCheck &check = {}) = 0;
};

// Runs Info-ZIP zip and unzip through QProcess with an argument list (never a shell).
class ProcessZipRunner : public ZipRunner {
public:
    static constexpr int DefaultTimeoutMs = 10 * 60 * 1000;

    // A program given without a folder is found through the command search path.
    explicit ProcessZipRunner(const QString &zipProgram = QStringLiteral("zip"),
                              const QString &unzipProgram = QStringLiteral("unzip"));

    void setTimeout(int msecs) { m_timeoutMs = msecs; }
    int timeout() const { return m_timeoutMs; }

    ZipResult add(const QString &archive, const QString &folder, const QStringList &patterns) override;
    ZipResult test(const QString &archive) override;
    ZipResult list(const QString &archive) override;
    ZipResult extract(const QString &archive, const QString &folder, const MemberCheck &check = {}) override;

private:
    // `sink`, when given, takes the program's output as it comes; false from it stops the program.
    ZipResult run(const QString &program, const QStringList &arguments,
                  const std::function<bool(const QByteArray &)> &sink = {}) const;
    ZipResult runUnzip(const QString &archive, const QStringList &before, const QStringList &after) const;

    QString m_zipProgram;
    QString m_unzipProgram;
    int m_timeoutMs = DefaultTimeoutMs;
};

// The files directly inside `folder` (absolute paths, sorted by name) whose names match any of
// the wildcard `patterns` without regard to case. Folders never match.
QStringList filesMatching(const QString &folder, const QStringList &patterns);

// What an archive member's name would do when extracted.
enum class MemberKind {
    Plain,    // a file name without folders: "KDL06.tps"
    Nested,   // a file inside a folder: "sub/KDL06.tps"
    Folder,   // a folder entry: "sub/"
    Absolute, // "/etc/x", "\x" or "C:x"
    Parent,   // climbs out with a ".." part: "../x", "a/../../x"
    Invalid,  // empty, ".", or holding control characters
};

// Judges a member name; "\" counts as a folder separator too. The most dangerous kind wins
// (Invalid, then Absolute, Parent, Folder, Nested).
MemberKind classifyMemberName(const QString &name);

} // namespace vsk

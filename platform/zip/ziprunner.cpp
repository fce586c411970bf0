#include "zip/ziprunner.h"

#include "storage/scratch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vsk {

namespace {

// Time to reap a program after it was killed at its time-out.
constexpr int KillWaitMs = 10 * 1000;

void appendLine(QString &text, const QString &line)
{
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += line;
}

ZipResult notRun(const QString &why)
{
    ZipResult result;
    result.errorText = why;
    return result;
}

// A program without a folder is looked up on the search path only, never in the current
// folder (which is the data folder during a backup).
QString resolveProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    return QStandardPaths::findExecutable(program);
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both programs read default options from these; a user's setting must not change a backup.
    for (const char *name : {"ZIP", "ZIPOPT", "UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"})
        env.remove(QString::fromLatin1(name));
    // Member names are read and written as UTF-8, as Qt names files.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// unzip expands wildcards in the archive's name and would then work on every archive that
// matches; such a name is reached through a plain-named link instead.
bool unzipWouldExpand(const QString &path)
{
    for (const QChar c : path) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']')
            || c == QLatin1Char('\\'))
            return true;
    }
    return false;
}

// The name unzip is given for the archive at `path`: its own, or a plain-named link to it made
// in `alias` (which must outlive the run). Empty, with `failure` set, when no link can be made.
QString unzipName(const QString &path, QTemporaryDir &alias, ZipResult *failure)
{
    if (!unzipWouldExpand(path))
        return path;
    const QString link = alias.filePath(QStringLiteral("archive.zip"));
    if (alias.isValid() && QFile::link(path, link))
        return link;
    *failure = notRun(QStringLiteral("Cannot reach the archive %1 under a plain name").arg(path));
    return QString();
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

ProcessZipRunner::ProcessZipRunner(const QString &zipProgram, const QString &unzipProgram)
    : m_zipProgram(zipProgram)
    , m_unzipProgram(unzipProgram)
{
}

ZipResult ProcessZipRunner::run(const QString &program, const QStringList &arguments,
                                const std::function<bool(const QByteArray &)> &sink) const
{
    const QString path = resolveProgram(program);
    if (path.isEmpty())
        return notRun(QStringLiteral("Program not found: %1").arg(program));

    QDeadlineTimer deadline(m_timeoutMs);
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessEnvironment(childEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // A session of its own has no terminal, so a password prompt fails at once instead of
    // waiting for an answer nobody gives.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start();
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        ZipResult result = notRun(QStringLiteral("Cannot start %1: %2").arg(program, process.errorString()));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(KillWaitMs);
        }
        return result;
    }

    ZipResult result;
    result.started = true;
    bool stopped = false;
    if (sink) {
        process.setReadChannel(QProcess::StandardOutput);
        while (!stopped && !deadline.hasExpired()) {
            if (process.bytesAvailable() == 0 && process.state() == QProcess::NotRunning)
                break;
            if (process.bytesAvailable() == 0 && !process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200))))
                continue;
            stopped = !sink(process.read(1 << 20));
        }
        if (stopped) {
            process.kill();
            process.waitForFinished(KillWaitMs);
        }
    }
    if (!stopped && !process.waitForFinished(int(deadline.remainingTime())) && process.state() != QProcess::NotRunning) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(KillWaitMs);
    }
    if (stopped) {
        result.errorText = QString::fromUtf8(process.readAllStandardError());
        return result; // the caller says why; exit code -1
    }
    if (sink && process.bytesAvailable() > 0 && !sink(process.readAll())) {
        result.errorText = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errorText = QString::fromUtf8(process.readAllStandardError());
    if (result.timedOut) {
        appendLine(result.errorText, QStringLiteral("%1 did not end within %2 ms and was stopped")
                                         .arg(program)
                                         .arg(m_timeoutMs));
    } else if (process.exitStatus() != QProcess::NormalExit) {
        appendLine(result.errorText, QStringLiteral("%1 ended abnormally: %2").arg(program, process.errorString()));
    } else {
        result.exitCode = process.exitCode();
    }
    return result;
}

ZipResult ProcessZipRunner::add(const QString &archive, const QString &folder, const QStringList &patterns)
{
    const QFileInfo target(archive);
    const QString finalPath = target.absoluteFilePath();
    if (archive.isEmpty() || target.isDir())
        return notRun(QStringLiteral("Not an archive name: %1").arg(archive));
    if (!target.absoluteDir().exists())
        return notRun(QStringLiteral("Folder not found: %1").arg(target.absolutePath()));

    QStringList files = filesMatching(folder, patterns);
    files.removeAll(finalPath); // an archive named like its own input never takes itself in
    if (files.isEmpty())
        return notRun(QStringLiteral("No files match %1 in %2").arg(patterns.join(QLatin1Char(' ')), folder));

    // Beside the final name, so that the rename stays inside one file system.
    // Named for this process, so that the next start knows a killed backup's folder and removes it.
    QTemporaryDir work(target.absolutePath() + QLatin1Char('/') + workPrefix(QStringLiteral("VeskZip"))
                       + QStringLiteral("XXXXXX"));
    if (!work.isValid())
        return notRun(QStringLiteral("Cannot make a work folder beside %1: %2").arg(finalPath, work.errorString()));
    const QString temp = work.filePath(QStringLiteral("archive.zip"));
    if (target.exists() && !QFile::copy(finalPath, temp))
        return notRun(QStringLiteral("Cannot copy %1 to update it").arg(finalPath));

    // Absolute paths, so no name reads as an option; -nw keeps "[" and "*" in names literal;
    // -j stores names without folders.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-nw"), temp,
                          QStringLiteral("--")};
    arguments += files;
    ZipResult result = run(m_zipProgram, arguments);
    if (!result.ok()) {
        // zip says why on its standard output too ("zip I/O error: No space left on device").
        if (!result.output.trimmed().isEmpty())
            appendLine(result.errorText, result.output.trimmed());
        return result;
    }

    std::error_code error;
    std::filesystem::rename(fsPath(temp), fsPath(finalPath), error);
    if (error) {
        result.exitCode = -1;
        appendLine(result.errorText, QStringLiteral("Cannot rename the new archive to %1: %2")
                                         .arg(finalPath, QString::fromStdString(error.message())));
    }
    return result;
}

namespace {

// What unzip's exit codes mean for the archive, in words a user can act on.
QString unzipMeaning(int code)
{
    switch (code) {
    case 1: return QStringLiteral("The archive holds errors that unzip could only warn about");
    case 2:
    case 3: return QStringLiteral("The archive is damaged");
    case 4:
    case 5:
    case 6:
    case 7: return QStringLiteral("There was not enough memory to read the archive");
    case 9: return QStringLiteral("The file is not a complete zip archive: it is damaged or cut short");
    case 11: return QStringLiteral("The archive holds no such files");
    case 50: return QStringLiteral("The disk is full");
    case 51: return QStringLiteral("The archive ends too soon: it is cut short");
    case 80: return QStringLiteral("unzip was stopped");
    case 81: return QStringLiteral("The archive is packed or encrypted in a way unzip cannot read");
    case 82: return QStringLiteral("The archive is encrypted");
    default: return QString();
    }
}

// One line of the program's own words: its errors, else what it printed.
QString programWords(const ZipResult &result)
{
    QString text = result.errorText.trimmed().isEmpty() ? result.output : result.errorText;
    return text.simplified();
}

} // namespace

ZipResult ProcessZipRunner::runUnzip(const QString &archive, const QStringList &before,
                                     const QStringList &after) const
{
    const QFileInfo info(archive);
    if (archive.isEmpty() || !info.isFile())
        return notRun(QStringLiteral("Archive not found: %1").arg(archive));

    QTemporaryDir alias;
    ZipResult unreachable;
    const QString path = unzipName(info.absoluteFilePath(), alias, &unreachable);
    if (path.isEmpty())
        return unreachable;
    ZipResult result = run(m_unzipProgram, before + QStringList{path} + after);
    // unzip says what is wrong on its standard output, or only by its exit code.
    if (result.started && !result.timedOut && result.exitCode > 0) {
        const QString meaning = unzipMeaning(result.exitCode);
        const QString words = programWords(result);
        if (!meaning.isEmpty())
            // Its words for a missing directory are a page of guesses about disks; others name the member.
            result.errorText = words.isEmpty() || result.exitCode == 9 ? meaning : meaning + QStringLiteral(": ") + words.left(300);
        else
            result.errorText = words.isEmpty() ? QStringLiteral("unzip ended with exit code %1").arg(result.exitCode) : words;
    }
    return result;
}

ZipResult ProcessZipRunner::test(const QString &archive)
{
    return runUnzip(archive, {QStringLiteral("-t"), QStringLiteral("-q")}, {});
}

ZipResult ProcessZipRunner::list(const QString &archive)
{
    ZipResult result = runUnzip(archive, {QStringLiteral("-Z1")}, {});
    if (!result.ok())
        return result;
    result.members = result.output.split(QLatin1Char('\n'));
    if (!result.members.isEmpty() && result.members.constLast().isEmpty())
        result.members.removeLast();

    // The long listing, in the same order: permissions, version, system, size, kind, packed
    // size, method, date, time, name. Its first line names the archive and is skipped.
    const ZipResult detail = runUnzip(archive, {QStringLiteral("-Z"), QStringLiteral("-l")}, {});
    if (!detail.ok())
        return detail;
    static const QRegularExpression entry(QStringLiteral("^\\S+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+\\S+ "));
    const QStringList lines = detail.output.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = entry.match(lines.at(i));
        if (match.hasMatch())
            result.sizes.append(match.captured(1).toLongLong());
    }
    if (result.sizes.size() != result.members.size()) {
        result.exitCode = -1;
        result.errorText = QStringLiteral("Cannot read the sizes of the files in the archive");
    }
    return result;
}

namespace {

// A member's name as a pattern of unzip that matches only that name.
QString literalPattern(const QString &name)
{
    QString pattern;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('*') || c == QLatin1Char('?') || (i == 0 && c == QLatin1Char('-')))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

} // namespace

ZipResult ProcessZipRunner::extract(const QString &archive, const QString &folder, const MemberCheck &check)
{
    if (folder.isEmpty())
        return notRun(QStringLiteral("No folder to extract into"));
    ZipResult listing = list(archive);
    if (!listing.ok())
        return listing;
    // Each member through a pipe into a file of our own, so that no member writes more than it
    // declares: a small archive that unpacks to a huge file is stopped at its declared size.
    for (qsizetype i = 0; i < listing.members.size(); ++i) {
        const QString name = listing.members.at(i);
        if (classifyMemberName(name) != MemberKind::Plain)
            return notRun(QStringLiteral("Not a plain file name: %1").arg(name));
        const qint64 declared = listing.sizes.at(i);
        QFile out(QDir(folder).filePath(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return notRun(QStringLiteral("Cannot write %1: %2").arg(out.fileName(), out.errorString()));
        qint64 written = 0;
        QString writeError;
        // The member's first bytes wait for the check; nothing of a refused member is written.
        QByteArray head;
        bool checked = !check;
        QString refusal;
        const auto judge = [&] {
            checked = true;
            return check(name, head.left(MemberHeadBytes), &refusal);
        };
        const auto put = [&](const QByteArray &bytes) {
            if (out.write(bytes) != bytes.size()) {
                writeError = out.errorString();
                return false;
            }
            return true;
        };
        const auto sink = [&](const QByteArray &bytes) {
            written += bytes.size();
            if (written > declared)
                return false;
            if (checked)
                return put(bytes);
            head += bytes;
            if (head.size() < MemberHeadBytes)
                return true;
            if (!judge())
                return false;
            return put(std::exchange(head, QByteArray()));
        };
        const QFileInfo info(archive);
        QTemporaryDir alias;
        ZipResult unreachable;
        const QString path = unzipName(info.absoluteFilePath(), alias, &unreachable);
        if (path.isEmpty())
            return unreachable;
        ZipResult result = run(m_unzipProgram, {QStringLiteral("-p"), QStringLiteral("-qq"), path, literalPattern(name)}, sink);
        if (result.ok() && !checked && refusal.isEmpty() && judge())
            put(head); // a member shorter than the bytes judged
        if (!out.flush() && writeError.isEmpty())
            writeError = out.errorString();
        out.close();
        if (!refusal.isEmpty()) {
            result.exitCode = -1;
            result.errorText = QStringLiteral("%1: %2").arg(name, refusal);
        } else if (written > declared) {
            result.exitCode = -1;
            result.errorText = QStringLiteral("%1 holds more than the %2 bytes it declares").arg(name).arg(declared);
        } else if (!writeError.isEmpty()) {
            result.exitCode = -1;
            result.errorText = QStringLiteral("Cannot write %1: %2").arg(out.fileName(), writeError);
        } else if (result.ok() && written != declared) {
            result.exitCode = -1;
            result.errorText = QStringLiteral("%1 gives %2 bytes, not the %3 it declares").arg(name).arg(written).arg(declared);
        } else if (result.started && !result.timedOut && result.exitCode > 0) {
            result.errorText = unzipMeaning(result.exitCode).isEmpty() ? programWords(result) : unzipMeaning(result.exitCode);
        }
        if (!result.ok())
            return result;
    }
    ZipResult done;
    done.started = true;
    done.exitCode = 0;
    done.members = listing.members;
    done.sizes = listing.sizes;
    return done;
}

QStringList filesMatching(const QString &folder, const QStringList &patterns)
{
    QList<QRegularExpression> expressions;
    for (const QString &pattern : patterns)
        expressions.append(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive));

    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        for (const QRegularExpression &expression : expressions) {
            if (expression.match(name).hasMatch()) {
                files.append(entry.absoluteFilePath());
                break;
            }
        }
    }
    return files;
}

MemberKind classifyMemberName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("."))
        return MemberKind::Invalid;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return MemberKind::Invalid;
    }
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool driveLetter = path.size() >= 2 && path.at(1) == QLatin1Char(':')
                             && ((path.at(0) >= QLatin1Char('a') && path.at(0) <= QLatin1Char('z'))
                                 || (path.at(0) >= QLatin1Char('A') && path.at(0) <= QLatin1Char('Z')));
    if (path.startsWith(QLatin1Char('/')) || driveLetter)
        return MemberKind::Absolute;
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return MemberKind::Parent;
    if (path.endsWith(QLatin1Char('/')))
        return MemberKind::Folder;
    if (parts.size() > 1)
        return MemberKind::Nested;
    return MemberKind::Plain;
}

} // namespace vsk

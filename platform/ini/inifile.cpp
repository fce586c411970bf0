/*
 * Reads and writes settings files as lists of lines, keeping each line's original bytes so that a
 * write changes only the value or lines it touches. readDocument and editDocument resolve the file
 * name afresh on each call, matching it in its folder without regard to case, and hold one
 * process-wide read-write lock for the whole read or read-change-write. IniDocument splits the
 * bytes into lines and parses each into a section header, a key or other text; lookups then go by
 * first case-insensitive match. The public profile functions build a document for a single call
 * and query or edit it.
 */
#include "ini/inifile.h"
#include "ini/inifile_p.h"
#include "storage/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadWriteLock>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

namespace vsk {
namespace ini {

namespace {

// Reads share the lock; a write holds it from reading the file to renaming the new one in.
QReadWriteLock &fileLock()
{
    // One lock for every file of the process, so writes to different files also wait for each
    // other.
    static QReadWriteLock lock;
    return lock;
}

bool isBlank(char c)
{
    // Line feeds are not blanks here: trimming keeps a trailing '\n', and parseLine finds the line
    // end through contentEnd instead.
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmedBytes(const QByteArray &bytes)
{
    qsizetype from = 0;
    qsizetype to = bytes.size();
    while (from < to && isBlank(bytes.at(from)))
        ++from;
    while (to > from && isBlank(bytes.at(to - 1)))
        --to;
    return bytes.mid(from, to - from);
}

QString decode(const QByteArray &bytes)
{
    // Stateless, so each fragment is judged on its own: a key name and its value are decoded
    // separately, and either one may fall back to Latin-1 while the other stays UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QString unquoted(const QString &value)
{
    // Only one pair is removed, and only when both ends carry the same quote: "\"a b\"" gives a b,
    // while "'x\"" and a lone quote stay as they are.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

enum class ReadStatus { Ok, Missing, Failed };

ReadStatus readBytes(const QString &path, QByteArray &bytes)
{
    // An empty path counts as a failure, not as a missing file, so editDocument refuses to write
    // it.
    bytes.clear();
    if (path.isEmpty())
        return ReadStatus::Failed;
    const QFileInfo info(path);
    if (!info.exists())
        return ReadStatus::Missing;
    // A folder or other non-file entry of that name is a failure, which keeps editDocument from
    // replacing it.
    if (!info.isFile())
        return ReadStatus::Failed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::Failed;
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadStatus::Failed;
    return ReadStatus::Ok;
}

// The existing entry of the folder named like `absolute`, or empty when there is none.
QString existingNoCase(const QString &absolute)
{
    const QFileInfo info(absolute);
    // An exact spelling wins, even for a dangling symbolic link, which exists() alone would report
    // as missing.
    if (info.exists() || info.isSymLink())
        return absolute;
    const QDir folder(info.path());
    if (!folder.exists())
        return QString();
    const QString name = info.fileName();
    if (name.isEmpty())
        return QString();
    QStringList matches;
    const QStringList entries = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &entry : entries) {
        if (sameName(entry, name))
            matches.append(entry);
    }
    if (matches.isEmpty())
        return QString();
    // Sorting makes the choice repeatable when several spellings exist: "TOLMA.INI" sorts before
    // "Tolma.ini" because upper-case letters have lower code units.
    std::sort(matches.begin(), matches.end());
    return folder.filePath(matches.first());
}

QString absoluteOf(const QString &path)
{
    QString native = path;
    // Backslashes become slashes first, so ".\VESK.INI" resolves against the current folder as it
    // is now, and cleanPath folds "." and ".." away.
    native.replace(u'\\', u'/');
    return QDir::cleanPath(QDir::current().absoluteFilePath(native));
}

} // namespace

IniDocument::IniDocument(const QByteArray &bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Each line keeps its own '\n'; the last line has none when the file does not end with
        // one, so bytes() gives back exactly the input.
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        // Only the very first line is told it is first, so a UTF-8 byte order mark is skipped
        // there alone.
        m_lines.append(parseLine(bytes.mid(start, end - start), m_lines.isEmpty()));
        start = end;
    }
}

IniDocument::Line IniDocument::parseLine(const QByteArray &raw, bool first)
{
    Line line;
    line.raw = raw;
    qsizetype end = raw.size();
    // contentEnd stops before "\n" or "\r\n", so a replaced value keeps the line's original
    // ending.
    if (end > 0 && raw.at(end - 1) == '\n')
        --end;
    if (end > 0 && raw.at(end - 1) == '\r')
        --end;
    line.contentEnd = end;

    qsizetype pos = 0;
    if (first && raw.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    while (pos < end && isBlank(raw.at(pos)))
        ++pos;
    // Blank lines and comments stay Other; a comment needs ';' as its first non-blank character.
    if (pos >= end || raw.at(pos) == ';')
        return line;

    if (raw.at(pos) == '[') {
        qsizetype close = raw.indexOf(']', pos + 1);
        // A header without ']' takes the rest of the line as its name.
        if (close < 0 || close > end)
            close = end;
        line.kind = Kind::Section;
        line.name = decode(trimmedBytes(raw.mid(pos + 1, close - pos - 1)));
        return line;
    }

    const qsizetype equals = raw.indexOf('=', pos);
    // The key is everything before the first '=', so "a=b=c" gives key a with value b=c.
    if (equals < 0 || equals >= end)
        return line;
    const QString key = decode(trimmedBytes(raw.mid(pos, equals - pos)));
    if (key.isEmpty())
        return line;
    qsizetype valueStart = equals + 1;
    while (valueStart < end && isBlank(raw.at(valueStart)))
        ++valueStart;
    line.kind = Kind::Key;
    line.name = key;
    // valueStart points past the blanks after '=', so set() keeps "key = " byte for byte and
    // replaces only what follows.
    line.valueStart = valueStart;
    line.value = unquoted(decode(trimmedBytes(raw.mid(valueStart, end - valueStart))));
    return line;
}

int IniDocument::findSection(const QString &section) const
{
    // The first header that matches counts, so later duplicate sections are never reached.
    const QString name = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).kind == Kind::Section && sameName(m_lines.at(i).name, name))
            return i;
    }
    return -1;
}

int IniDocument::sectionEnd(int header) const
{
    // Comments and other lines up to the next header belong to the section; the result is one past
    // its last line, or the line count for the last section.
    int i = header + 1;
    while (i < m_lines.size() && m_lines.at(i).kind != Kind::Section)
        ++i;
    return i;
}

int IniDocument::findKey(int header, const QString &key) const
{
    const QString name = key.trimmed();
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines.at(i).kind == Kind::Key && sameName(m_lines.at(i).name, name))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int line = findKey(header, key);
    if (line < 0)
        return std::nullopt;
    QString found = m_lines.at(line).value;
    // A key with nothing after '=' can decode to a null string; making it empty lets profileString
    // return it rather than confusing it with a null default.
    if (found.isNull())
        found = QStringLiteral("");
    return found;
}

QStringList IniDocument::sections() const
{
    QStringList names;
    for (const Line &line : m_lines) {
        // Duplicates are dropped without regard to case, keeping the spelling of the first
        // occurrence.
        if (line.kind == Kind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QStringList IniDocument::keys(const QString &section) const
{
    QStringList names;
    const int header = findSection(section);
    if (header < 0)
        return names;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line &line = m_lines.at(i);
        if (line.kind == Kind::Key && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QByteArray IniDocument::lineEnd() const
{
    // The first line that has an ending decides the style, so new lines match a file written with
    // "\r\n"; a file of one unended line, or an empty one, gets "\n".
    for (const Line &line : m_lines) {
        if (line.raw.endsWith("\r\n"))
            return QByteArrayLiteral("\r\n");
        if (line.raw.endsWith('\n'))
            return QByteArrayLiteral("\n");
    }
    return QByteArrayLiteral("\n");
}

void IniDocument::terminateLast()
{
    // Needed before appending, else the next line would be glued onto the last line's text.
    if (!m_lines.isEmpty() && !m_lines.last().raw.endsWith('\n'))
        m_lines.last().raw += lineEnd();
}

void IniDocument::set(const QString &section, const QString &key, const QString &value)
{
    const QByteArray eol = lineEnd();
    const QByteArray valueBytes = value.toUtf8();
    const int header = findSection(section);
    if (header >= 0) {
        const int existing = findKey(header, key);
        if (existing >= 0) {
            Line &line = m_lines[existing];
            const QByteArray ending = line.raw.mid(line.contentEnd);
            // Rebuilt from the bytes up to valueStart, the new value and the old ending, then
            // parsed again so that name and value match the raw bytes. For example, " Width =
            // 80\r\n" set to 120 becomes " Width = 120\r\n". A quoted old value loses its quotes,
            // since they lie after valueStart.
            line = parseLine(line.raw.left(line.valueStart) + valueBytes + ending, existing == 0);
            return;
        }
        // After the section's last key, so that comments heading the next section stay there.
        int after = header;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i) {
            if (m_lines.at(i).kind == Kind::Key)
                after = i;
        }
        // When the anchor line is the file's last and has no ending, it gets one so the new key
        // starts a line of its own; with no keys in the section, the anchor is the header itself.
        if (!m_lines.at(after).raw.endsWith('\n'))
            m_lines[after].raw += eol;
        m_lines.insert(after + 1, parseLine(key.trimmed().toUtf8() + '=' + valueBytes + eol, false));
        return;
    }

    if (!m_lines.isEmpty()) {
        terminateLast();
        // An empty line goes before a new section unless the last line is already empty.
        if (m_lines.last().contentEnd > 0 && !trimmedBytes(m_lines.last().raw).isEmpty())
            m_lines.append(parseLine(eol, false));
    }
    // The header is parsed as first only when the document was empty, that is, when the file is
    // new.
    m_lines.append(parseLine('[' + section.trimmed().toUtf8() + ']' + eol, m_lines.isEmpty()));
    m_lines.append(parseLine(key.trimmed().toUtf8() + '=' + valueBytes + eol, false));
}

bool IniDocument::remove(const QString &section, const QString &key)
{
    const int header = findSection(section);
    if (header < 0)
        return false;
    const int line = findKey(header, key);
    if (line < 0)
        return false;
    // Only the first matching line goes; a later duplicate of the key then becomes the value read.
    m_lines.removeAt(line);
    return true;
}

QByteArray IniDocument::bytes() const
{
    QByteArray all;
    for (const Line &line : m_lines)
        all += line.raw;
    return all;
}

bool validWrite(const QString &section, const QString &key, const QString &value)
{
    // Names are checked trimmed because they are written trimmed; the value is not trimmed, and
    // any blanks around it are dropped on the next read.
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    if (s.isEmpty() || k.isEmpty())
        return false;
    if (hasLineBreak(s) || hasLineBreak(k) || hasLineBreak(value))
        return false;
    // Each refused character would parse differently when read back: ']' would end the section
    // name early, '=' would split the key, and a leading '[' or ';' would turn the line into a
    // header or a comment.
    if (s.contains(u']') || k.contains(u'=') || k.startsWith(u'[') || k.startsWith(u';'))
        return false;
    return true;
}

QString resolvePath(const QString &file)
{
    if (file.isEmpty())
        return QString();
    const QString absolute = absoluteOf(file);
    const QString existing = existingNoCase(absolute);
    // A name that matches nothing stays absolute and spelled as given, the spelling a new file
    // takes.
    return existing.isEmpty() ? absolute : existing;
}

IniDocument readDocument(const QString &file)
{
    QReadLocker locker(&fileLock());
    QByteArray bytes;
    // Missing and unreadable files both read as an empty document, so every lookup gives its
    // default.
    if (readBytes(resolvePath(file), bytes) != ReadStatus::Ok)
        return IniDocument();
    return IniDocument(bytes);
}

bool editDocument(const QString &file, const std::function<bool(IniDocument &)> &edit)
{
    QWriteLocker locker(&fileLock());
    const QString path = resolvePath(file);
    QByteArray before;
    const ReadStatus status = readBytes(path, before);
    // A missing file goes on as an empty document and is created by the write.
    if (status == ReadStatus::Failed)
        return false; // never replace a file we could not read
    if (status == ReadStatus::Ok && !QFileInfo(path).isWritable())
        return false; // a read-only file stays as it is, though its folder would let us replace it
    IniDocument document(before);
    if (!edit(document))
        return false;
    const QByteArray after = document.bytes();
    // Unchanged bytes skip the write, so deleting an absent key or setting a value to itself
    // leaves the file alone.
    if (after == before)
        return true;

    // QSaveFile writes into a temporary file; cancelWriting discards it after a short write, so
    // the old file stays.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(after) != after.size()) {
        out.cancelWriting();
        return false;
    }
    return commitSaveFile(out);
}

} // namespace ini

QString profileString(const QString &file, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    return ini::readDocument(file).value(section, key).value_or(defaultValue);
}

int profileInt(const QString &file, const QString &section, const QString &key, int defaultValue)
{
    const std::optional<QString> text = ini::readDocument(file).value(section, key);
    // An empty value gives the default, as a missing key does; text without digits, like "x",
    // gives 0 instead.
    if (!text || text->isEmpty())
        return defaultValue;

    const QString &s = *text;
    qsizetype pos = 0;
    while (pos < s.size() && (s.at(pos) == u' ' || s.at(pos) == u'\t'))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s.at(pos) == u'-' || s.at(pos) == u'+')) {
        negative = s.at(pos) == u'-';
        ++pos;
    }
    int base = 10;
    // The sign comes before the prefix: "-0x10" gives -16.
    if (pos + 1 < s.size() && s.at(pos) == u'0' && (s.at(pos + 1) == u'x' || s.at(pos + 1) == u'X')) {
        base = 16;
        pos += 2;
    }
    long long magnitude = 0;
    for (; pos < s.size(); ++pos) {
        const char16_t c = s.at(pos).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        // Capping at 2^32 keeps long digit runs from overflowing the long long; any capped value
        // still lies beyond int's range, so the clamp gives INT_MAX or INT_MIN, as "99999999999"
        // gives 2147483647.
        magnitude = std::min<long long>(magnitude * base + digit, 1LL << 32);
    }
    const long long result = negative ? -magnitude : magnitude;
    return int(std::clamp<long long>(result, INT_MIN, INT_MAX));
}

bool writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value)
{
    // Checked before editDocument, so a refused name never takes the write lock or touches the
    // file.
    if (!ini::validWrite(section, key, value))
        return false;
    return ini::editDocument(file, [&](ini::IniDocument &document) {
        document.set(section, key, value);
        return true;
    });
}

bool deleteProfileKey(const QString &file, const QString &section, const QString &key)
{
    return ini::editDocument(file, [&](ini::IniDocument &document) {
        // remove()'s result is ignored: with nothing removed the bytes stay the same, and
        // editDocument returns true without writing.
        document.remove(section, key);
        return true;
    });
}

QStringList profileSections(const QString &file)
{
    return ini::readDocument(file).sections();
}

QStringList profileKeys(const QString &file, const QString &section)
{
    return ini::readDocument(file).keys(section);
}

QString resolveFileNoCase(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString existing = ini::existingNoCase(ini::absoluteOf(path));
    // Unlike resolvePath, no match returns the path as passed, still relative if it was.
    return existing.isEmpty() ? path : existing;
}

} // namespace vsk

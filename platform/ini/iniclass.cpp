/*
 * Reads and writes settings in an ini file whose name is given at construction or by INIT and
 * cleared by KILL; while it is empty, reads give their default or nothing and writes give false.
 * The methods that touch the file hold the mutex. Single values go through profileString,
 * profileInt and writeProfileString. A window's place is kept as six keys in a section named by
 * procName, and each saved procName is also listed under SectorsSection/SectorsKey. Lists of rows
 * are kept as an ENTRIES count plus ENTRY_n keys, each row being escaped fields each ending in
 * "|".
 */
#include "ini/iniclass.h"
#include "ini/inifile.h"
#include "ini/inifile_p.h"
#include "window/windowplace.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMutexLocker>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <map>

namespace vsk {

namespace {

const QString XPos = QStringLiteral("XPos");
const QString YPos = QStringLiteral("YPos");
const QString Width = QStringLiteral("Width");
const QString Height = QStringLiteral("Height");
const QString Maximize = QStringLiteral("Maximize");
const QString Minimize = QStringLiteral("Minimize");
const QString Entries = QStringLiteral("ENTRIES");

// Rows are numbered from 1, so row 3 is kept under "ENTRY_3".
QString entryKey(qsizetype row)
{
    return QStringLiteral("ENTRY_") + QString::number(row);
}

// The row a key of a list section names ("ENTRY_3", in any case); nothing for other keys.
std::optional<int> entryRow(const QString &key)
{
    // mid(6) skips the six characters of "ENTRY_". "ENTRY_" or "ENTRY_x" gives nothing because
    // toInt fails. "ENTRY_-2" gives -2, which callers must range-check.
    if (!key.startsWith(QStringLiteral("ENTRY_"), Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    const int row = key.mid(6).toInt(&ok);
    return ok ? std::optional<int>(row) : std::nullopt;
}

// A missing key and text that is not an integer after trimming both give nothing, so callers can
// tell them apart from a stored 0.
std::optional<int> intValue(const ini::IniDocument &document, const QString &section,
                            const QString &key)
{
    const std::optional<QString> text = document.value(section, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Every field, even the last or an empty one, ends in "|", so the field count survives a round
// trip. Backslash and "|" are escaped with a backslash, and line breaks become \n and \r, so the
// row stays on one line. Example: {"a", "b|c"} becomes "a|b\|c|" in double quotes.
QString encodeRow(const QStringList &fields)
{
    QString text = QStringLiteral("\"");
    for (const QString &field : fields) {
        for (const QChar c : field) {
            if (c == u'\\' || c == u'|')
                text += u'\\';
            if (c == u'\n')
                text += QStringLiteral("\\n");
            else if (c == u'\r')
                text += QStringLiteral("\\r");
            else
                text += c;
        }
        text += u'|';
    }
    text += u'"';
    return text;
}

// Reverses encodeRow: a backslash takes the next character literally, except n and r, which become
// line breaks. A backslash at the very end is kept as text. Example: a|b\|c| gives {"a", "b|c"}.
QStringList decodeRow(const QString &text)
{
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            field += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
        } else if (c == u'|') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // A trailing empty field written without its "|" cannot be told from no field, so it is
    // dropped.
    if (!field.isEmpty())
        fields.append(field); // a row written by hand without its last "|"
    return fields;
}

// With no screens reported, any place counts as on a screen, so a saved place is not thrown away.
bool onSomeScreen(const QRect &rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    for (const QScreen *screen : screens) {
        if (screen->availableGeometry().intersects(rect))
            return true;
    }
    return false;
}

} // namespace

INICLASS::INICLASS(const QString &fileName)
    : m_fileName(fileName)
{
}

void INICLASS::INIT(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    m_fileName = fileName;
}

void INICLASS::KILL()
{
    QMutexLocker locker(&m_mutex);
    m_fileName.clear();
}

QString INICLASS::fileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_fileName;
}

// Gives defaultValue when no file name is set, without touching the file.
QString INICLASS::FETCH(const QString &section, const QString &key,
                        const QString &defaultValue) const
{
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty())
        return defaultValue;
    return profileString(m_fileName, section, key, defaultValue);
}

int INICLASS::FETCH(const QString &section, const QString &key, int defaultValue) const
{
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty())
        return defaultValue;
    return profileInt(m_fileName, section, key, defaultValue);
}

// Reads the whole document so that a missing key gives nothing rather than a default.
std::optional<QString> INICLASS::TRYFETCH(const QString &section, const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty())
        return std::nullopt;
    return ini::readDocument(m_fileName).value(section, key);
}

bool INICLASS::UPDATE(const QString &section, const QString &key, const QString &value)
{
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty())
        return false;
    return writeProfileString(m_fileName, section, key, value);
}

// Takes the lock inside the string overload, not here.
bool INICLASS::UPDATE(const QString &section, const QString &key, int value)
{
    return UPDATE(section, key, QString::number(value));
}

// Gives false only when none of the six keys is present; any one of them is enough to restore the
// window.
bool INICLASS::FETCH(const QString &procName, QWidget *window) const
{
    if (!window)
        return false;
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty())
        return false;
    const ini::IniDocument document = ini::readDocument(m_fileName);
    const std::optional<int> x = intValue(document, procName, XPos);
    const std::optional<int> y = intValue(document, procName, YPos);
    const std::optional<int> width = intValue(document, procName, Width);
    const std::optional<int> height = intValue(document, procName, Height);
    const std::optional<int> maximize = intValue(document, procName, Maximize);
    const std::optional<int> minimize = intValue(document, procName, Minimize);
    if (!x && !y && !width && !height && !maximize && !minimize)
        return false;

    // Back to the normal state first, so that the place set below is the normal place.
    const Qt::WindowStates normal =
        window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (window->windowState() != normal)
        window->setWindowState(normal);

    QRect rect = window->geometry();
    // The stored size is used only when both dimensions are present and positive; otherwise the
    // current size is kept.
    if (width && height && *width > 0 && *height > 0)
        rect.setSize(QSize(*width, *height));
    // A size kept smaller than the window needs (its layout grew since) grows to it.
    rect.setSize(rect.size().expandedTo(leastSize(window)));
    // A window of its own takes the stored place only if that place touches some screen. A child
    // widget takes it regardless.
    if (x && y) {
        const QRect placed(QPoint(*x, *y), rect.size());
        if (!window->isWindow() || onSomeScreen(placed))
            rect = placed;
    }
    window->setGeometry(rect);
    // Shown as a window of its own it comes whole onto the screen; the frame places its child
    // windows in its area itself.
    if (window->isWindow())
        keepOnScreenWhenShown(window);
    // A window that becomes a child of the frame takes its place in the frame's area from this.
    window->setProperty(kRestoredPlace, x && y);

    Qt::WindowStates state = normal;
    // Any nonzero stored value counts as set.
    if (maximize.value_or(0) != 0)
        state |= Qt::WindowMaximized;
    if (minimize.value_or(0) != 0)
        state |= Qt::WindowMinimized;
    if (state != normal)
        window->setWindowState(state);
    return true;
}

bool INICLASS::UPDATE(const QString &procName, QWidget *window)
{
    if (!window)
        return false;
    // A child window of the frame is kept by its place in the frame's area, not by the place of
    // its contents inside its own child-window frame.
    QWidget *placed = qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!placed)
        placed = window;
    const bool maximized = placed->isMaximized();
    const bool minimized = placed->isMinimized();
    // For a frame's child window, the position is taken from its QMdiSubWindow but the size from
    // the contents, matching what FETCH sets on the contents.
    QRect rect = placed == window ? window->geometry() : QRect(placed->pos(), window->size());
    bool keepGeometry = true;
    // When maximized or minimized, a window of its own saves its normal geometry. Otherwise no
    // place is written, so the earlier place keys stay and only the two flags change.
    if (maximized || minimized) {
        if (placed == window && window->isWindow() && !window->normalGeometry().isEmpty())
            rect = window->normalGeometry();
        else
            keepGeometry = false;
    }

    QMutexLocker locker(&m_mutex);
    // validWrite is checked against the section with XPos as its key before the file is opened for
    // editing.
    if (m_fileName.isEmpty() || !ini::validWrite(procName, XPos, QString()))
        return false;
    return ini::editDocument(m_fileName, [&](ini::IniDocument &document) {
        if (keepGeometry) {
            document.set(procName, XPos, QString::number(rect.x()));
            document.set(procName, YPos, QString::number(rect.y()));
            document.set(procName, Width, QString::number(rect.width()));
            document.set(procName, Height, QString::number(rect.height()));
        }
        document.set(procName, Maximize, maximized ? QStringLiteral("1") : QStringLiteral("0"));
        document.set(procName, Minimize, minimized ? QStringLiteral("1") : QStringLiteral("0"));

        const QString sectors = QString::fromLatin1(SectorsSection);
        const QString key = QString::fromLatin1(SectorsKey);
        // The name is compared trimmed and case-insensitively, so it is added only once.
        QStringList names = document.value(sectors, key)
                                .value_or(QString())
                                .split(u'|', Qt::SkipEmptyParts);
        if (!names.contains(procName.trimmed(), Qt::CaseInsensitive)) {
            names.append(procName.trimmed());
            document.set(sectors, key, names.join(u'|'));
        }
        return true;
    });
}

QList<QStringList> INICLASS::FETCHQUEUE(const QString &section) const
{
    QList<QStringList> rows;
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty())
        return rows;
    const ini::IniDocument document = ini::readDocument(m_fileName);
    // Rows beyond the stored count are ignored, even if their keys exist.
    const int count = intValue(document, section, Entries).value_or(0);
    // Walk the keys that exist rather than 1..count, which a hand-edited count could make huge.
    std::map<int, QString> byRow;
    const QStringList keys = document.keys(section);
    for (const QString &key : keys) {
        const std::optional<int> row = entryRow(key);
        // If two keys name the same row (e.g. "ENTRY_3" and "entry_3"), emplace keeps the one met
        // first.
        if (row && *row >= 1 && *row <= count)
            byRow.emplace(*row, document.value(section, key).value_or(QString()));
    }
    for (const auto &[row, text] : byRow) {
        // The map gives rows in row order. Blank rows, such as those UPDATEQUEUE clears, are
        // skipped.
        if (!text.isEmpty())
            rows.append(decodeRow(text));
    }
    return rows;
}

bool INICLASS::UPDATEQUEUE(const QString &section, const QList<QStringList> &rows)
{
    QMutexLocker locker(&m_mutex);
    if (m_fileName.isEmpty() || !ini::validWrite(section, Entries, QString()))
        return false;
    return ini::editDocument(m_fileName, [&](ini::IniDocument &document) {
        document.set(section, Entries, QString::number(rows.size()));
        // Overwrites rows 1..n in place. With three rows, ENTRIES becomes 3 and ENTRY_1 to ENTRY_3
        // are set.
        for (qsizetype row = 1; row <= rows.size(); ++row)
            document.set(section, entryKey(row), encodeRow(rows.at(row - 1)));
        // Rows of an earlier, longer list: blank them so that no reader takes them up again.
        const QStringList keys = document.keys(section);
        // Blanks only keys numbered above the new count; keys that are not ENTRY_ keys are left
        // alone.
        for (const QString &key : keys) {
            const std::optional<int> row = entryRow(key);
            if (row && *row > rows.size())
                document.set(section, key, QString());
        }
        return true;
    });
}

} // namespace vsk

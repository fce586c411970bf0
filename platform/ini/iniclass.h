#pragma once
// The settings manager: one settings file, named at INIT, read and written with profile
// semantics (ini/inifile.h). The name is kept as given, so a relative name such as ".\VESK.INI"
// resolves against the current folder at each access: the file in the program folder serves
// until a data set is activated, the one in the data folder afterwards.
//
// Window positions: one section per procedure name, with the keys
//   "XPos", "YPos"          the window's top-left corner (of the client area for a top-level
//                           window; for a child window of the frame, its place in the area)
//   "Width", "Height"       the size of that area
//   "Maximize", "Minimize"  1 when the window was maximised / minimised, else 0
// all in pixels as decimal text. Position and size are those of the normal (restored) window;
// for a maximised or minimised child, whose normal geometry Qt does not report, the earlier
// position and size are kept and only the two flags change. Each window section written is also
// listed in section "__Dont_Touch_Me__", key "Sectors" (names separated by "|"), so that the
// window sections can be told from the others.
//
// Queues: UPDATEQUEUE writes the rows of a list into a section of their own: "ENTRIES" holds the
// number of rows, "ENTRY_1" ... "ENTRY_n" one row each (fields separated by "|", each field
// ended by one, "\" escaping "|", "\" and line breaks; the whole in double quotes so that blanks
// survive). Rows of an earlier, longer write are blanked.
//
// Every operation takes the manager's own lock, so one manager may be used from several threads.
// Reads of a manager that was not initialised (or was killed) give the defaults; writes fail.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace vsk {

// Set by FETCH on a window whose position it restored: the frame then places the window's child
// window there in its area.
inline constexpr char kRestoredPlace[] = "vskRestoredPlace";

class INICLASS {
public:
    INICLASS() = default;
    explicit INICLASS(const QString &fileName);
    INICLASS(const INICLASS &) = delete;
    INICLASS &operator=(const INICLASS &) = delete;

    // Binds the manager to `fileName` (kept as given, resolved at each access).
    void INIT(const QString &fileName);
    // Shuts the manager down: later reads give defaults and writes fail.
    void KILL();
    QString fileName() const;

    // A value, or `defaultValue` when the file, section or key is missing.
    QString FETCH(const QString &section, const QString &key,
                  const QString &defaultValue = QString()) const;
    // The integer value of a key (profileInt rules), or `defaultValue`.
    int FETCH(const QString &section, const QString &key, int defaultValue) const;
    // The value when the key exists (possibly empty), nothing when it does not.
    std::optional<QString> TRYFETCH(const QString &section, const QString &key) const;

    bool UPDATE(const QString &section, const QString &key, const QString &value);
    bool UPDATE(const QString &section, const QString &key, int value);

    // Restores the window's position, size and state kept under `procName`. Returns false (and
    // leaves the window alone) when nothing is kept there. A top-level window whose kept place
    // lies on no screen keeps its current place and takes only the size; a size below what the
    // window needs grows to it, and a top-level window comes whole onto the screen when shown.
    bool FETCH(const QString &procName, QWidget *window) const;
    // Keeps the window's position, size and state under `procName`, in one write of the file.
    bool UPDATE(const QString &procName, QWidget *window);

    // The rows kept in `section` by UPDATEQUEUE; blanked and missing rows are skipped.
    QList<QStringList> FETCHQUEUE(const QString &section) const;
    // Replaces the rows kept in `section`, in one write of the file.
    bool UPDATEQUEUE(const QString &section, const QList<QStringList> &rows);

    // Section and key names of the window positions.
    static constexpr const char *SectorsSection = "__Dont_Touch_Me__";
    static constexpr const char *SectorsKey = "Sectors";

private:
    mutable QMutex m_mutex;
    QString m_fileName;
};

} // namespace vsk

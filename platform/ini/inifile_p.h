#pragma once
// Inside the settings-file layer: one file held as its lines, so that the settings manager can
// read several keys from one reading of the file and change several keys with one write.
// Not part of the module's interface.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vsk::ini {

class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const QByteArray &bytes);

    std::optional<QString> value(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Both assume names and value already passed validWrite().
    void set(const QString &section, const QString &key, const QString &value);
    bool remove(const QString &section, const QString &key);

    QByteArray bytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray raw;     // the line's bytes including its line end
        Kind kind = Kind::Other;
        QString name;       // section or key name, trimmed
        QString value;      // key value, trimmed and unquoted
        qsizetype valueStart = 0; // byte offset of the value within raw
        qsizetype contentEnd = 0; // byte offset of the line end within raw
    };

    static Line parseLine(const QByteArray &raw, bool first);
    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    int findKey(int header, const QString &key) const;
    QByteArray lineEnd() const;
    void terminateLast();

    QList<Line> m_lines;
};

// True when the names and value can be written without breaking the file's structure.
bool validWrite(const QString &section, const QString &key, const QString &value);

// The absolute path of `file` now: "\" as separator, relative to the current folder, the file
// name matched in its folder without regard to case. Empty for an empty name.
QString resolvePath(const QString &file);

// Reads the file as it is now (an empty document when it is missing or unreadable).
IniDocument readDocument(const QString &file);

// Reads the file, lets `edit` change it and writes it back whole, all under the process's
// write lock. `edit` returns false to give up without writing. Nothing is written when the
// bytes did not change.
bool editDocument(const QString &file, const std::function<bool(IniDocument &)> &edit);

} // namespace vsk::ini

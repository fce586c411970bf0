#pragma once
// The service's messages: built-in English, replaced key by key from a message file.
//
// A message file is UTF-8 text of "key=text" lines. Keys are matched without regard to case;
// the text is everything after the first "=", without surrounding blanks. Lines starting with
// "#" or ";" and lines without "=" are ignored. "|" in a text starts a new line, "%1" takes the
// value the message names. A key the file lacks keeps its English text.

#include <QHash>
#include <QString>
#include <QStringList>

namespace vsk::rights {

class RightsTexts {
public:
    // Loads `path`; false (and built-in English only) when it cannot be read.
    bool load(const QString &path);
    // Back to built-in English.
    void clear();

    QString text(const QString &key) const;
    // The file in force; empty for built-in English.
    QString fileName() const { return m_file; }

    static QString builtIn(const QString &key);
    static QStringList keys();

private:
    QHash<QString, QString> m_texts; // case-folded key -> text
    QString m_file;
};

} // namespace vsk::rights

#pragma once
// Settings files with Windows profile semantics: file, section, key, default.
//
// Names
// - "\" and "/" both separate folders; a relative name resolves against the process's current
//   folder at the moment of each call (never cached), so ".\VESK.INI" follows a change of folder.
// - The file name is found in its folder without regard to case ("Tolma.ini" finds "Tolma.Ini");
//   an exact spelling wins, else the first case variant in sorted order. Folders are taken as
//   given. A new file takes the spelling the caller gives.
// - Section and key names match without regard to case; spaces around them are ignored.
//
// Reading
// - A line "[name]" opens a section; "key=value" is a key; lines starting with ";" and lines
//   without "=" are kept but carry no key. Keys before the first section belong to no section.
// - When a section or key occurs twice, the first one counts.
// - A value is the text after the first "=", without surrounding spaces and tabs, and without
//   one pair of matching quotes (" or ') around it. Lines are read as UTF-8; a line that is not
//   valid UTF-8 is read as Latin-1 (files carried over from older systems).
// - A missing file, section or key gives the default.
//
// Writing
// - Every other line keeps its bytes; an existing key keeps its spelling and the text up to the
//   value, and only the value is replaced. A missing key is added after the last key of its
//   section, a missing section at the end, a missing file is created (its folder is not).
// - The file is written whole to a temporary file in the same folder and renamed into place;
//   a failure returns false and leaves the file as it was. A file that exists but cannot be
//   read, or is read-only, is not replaced.
// - A section containing "]", a key containing "=" or starting with "[" or ";", and any name or
//   value containing a line break are refused (false): written as-is they would corrupt the file.
//
// Threads: reads may run on any thread at once; writes within the process are serialised and
// each read-change-write happens as one step. Other processes are not locked out: the last
// writer wins, and a reader sees either the old or the new file, never half of one.

#include <QString>
#include <QStringList>

namespace vsk {

// The value of `key` in `section` of `file`, or `defaultValue` when the file, section or key is
// missing. A key present with an empty value gives an empty (not null) string.
QString profileString(const QString &file, const QString &section, const QString &key,
                      const QString &defaultValue = QString());

// The integer value of a key, as Windows reads one: leading blanks skipped, an optional sign,
// then decimal digits (or hexadecimal after "0x"), stopping at the first other character.
// "7" and " 7 " give 7, "-1" gives -1, "12abc" gives 12, "x" gives 0 (the key exists but holds no
// number). A missing key, or one with an empty value, gives `defaultValue`. Values beyond the
// range of int are held at its limits.
int profileInt(const QString &file, const QString &section, const QString &key, int defaultValue);

// Sets `key` in `section` to `value`, creating the key, section and file as needed.
bool writeProfileString(const QString &file, const QString &section, const QString &key,
                        const QString &value);

// Removes the first `key` line of `section`. True also when there was nothing to remove (the
// file is then not touched); false when the file could not be read or written.
bool deleteProfileKey(const QString &file, const QString &section, const QString &key);

// Section names in the order of the file, each once, spelled as in the file.
QStringList profileSections(const QString &file);
// Key names of the section, in order, each once, spelled as in the file.
QStringList profileKeys(const QString &file, const QString &section);

// The existing entry of the folder whose name equals the file name of `path` without regard to
// case, as an absolute path spelled as on disk; `path` unchanged when there is no such entry.
// A relative path resolves against the current folder at the moment of the call.
QString resolveFileNoCase(const QString &path);

} // namespace vsk

#pragma once
// Whole files and folders read and written in one call, for the tests' set-up and checks.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace fixture {

// Writes (or replaces) the file; a failed open or a short write fails the test.
void writeFile(const QString &path, const QByteArray &bytes);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Every entry of a folder, hidden ones too, by name: a left-over work file shows.
QStringList entriesOf(const QString &folder);
// Name -> bytes of every plain file directly in a folder.
QMap<QString, QByteArray> contentsOf(const QString &folder);

} // namespace fixture

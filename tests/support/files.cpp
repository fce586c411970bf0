/*
 * Whole-file and folder helpers built on QFile and QDir. Writing fails the running test through
 * gtest assertions. Reading never fails: a file that cannot be opened reads as empty, and
 * contentsOf builds its map from readFile.
 */
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace fixture {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT leaves only this function, so a caller that must stop should wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are listed too, so a dot-named work file or one with odd
    // attributes still shows. Folders are included, and . and .. are not.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    // Files only, hidden ones included, without descending into subfolders. The map is keyed by
    // bare file name.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files)
        contents.insert(file.fileName(), readFile(file.absoluteFilePath()));
    return contents;
}

} // namespace fixture

#pragma once
// Reading back the zip files the tests make (workbooks, documents).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <zip.h>

// One entry of a zip file, read with libzip; nothing when the file or the entry is missing.
inline std::optional<QByteArray> zipEntry(const QString &file, const QString &entry)
{
    int err = 0;
    zip_t *archive = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!archive)
        return std::nullopt;
    std::optional<QByteArray> out;
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray name = entry.toUtf8();
    if (zip_stat(archive, name.constData(), 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(archive, name.constData(), 0)) {
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            if (zip_fread(f, data.data(), st.size) == zip_int64_t(st.size))
                out = data;
            zip_fclose(f);
        }
    }
    zip_close(archive);
    return out;
}

/*
 * Opens a file of fixed-length records read-only and reads one record at a time by its 1-based
 * number, keeping the last failure's text.
 */
#include "storage/flatfile.h"

#include <QDir>
#include <QFileInfo>

namespace vsk {

bool FlatFile::open(const QString &name)
{
    close();
    QString n = name.trimmed();
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFileInfo fi(QDir::current().absoluteFilePath(n));
    QString path = fi.absoluteFilePath();
    // A name that differs only in case is used only when the exact name is absent but its folder
    // exists. With several such names, the last one listed wins.
    if (!fi.exists() && fi.absoluteDir().exists()) {
        const QStringList entries = fi.absoluteDir().entryList(QDir::Files);
        for (const QString &e : entries)
            if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
                path = fi.absoluteDir().absoluteFilePath(e);
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

bool FlatFile::read(qint64 n, QByteArray &record)
{
    // With 100-byte records, record 3 starts at byte 200, so a file of 201 bytes still holds it.
    if (!m_file.isOpen() || n < 1 || (n - 1) * m_recordSize >= m_file.size()) {
        m_error = QStringLiteral("Record Not Available");
        return false;
    }
    if (!m_file.seek((n - 1) * m_recordSize)) {
        m_error = m_file.errorString();
        return false;
    }
    record = m_file.read(m_recordSize);
    if (record.size() < m_recordSize)
        record.append(QByteArray(m_recordSize - record.size(), '\0'));
    return true;
}

} // namespace vsk

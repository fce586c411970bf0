#pragma once
// A flat file of fixed-length records without keys (the runtime's flat-file driver), read only.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vsk {

class FlatFile {
public:
    explicit FlatFile(int recordSize) : m_recordSize(recordSize) {}

    // Opens read-only; the name is found in its folder without regard to case.
    bool open(const QString &name);
    void close() { m_file.close(); }
    bool isOpen() const { return m_file.isOpen(); }
    int recordSize() const { return m_recordSize; }
    qint64 records() const { return m_file.isOpen() ? m_file.size() / m_recordSize : 0; }
    // True when the file's size is a whole number of records.
    bool wholeRecords() const { return m_file.isOpen() && m_file.size() % m_recordSize == 0; }
    // Reads record `n` (1-based); a short last record is padded with zero bytes.
    bool read(qint64 n, QByteArray &record);
    QString errorText() const { return m_error; }
    QString path() const { return m_file.fileName(); }

private:
    int m_recordSize;
    QFile m_file;
    QString m_error;
};

} // namespace vsk

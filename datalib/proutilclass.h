#pragma once
// Checksums and path helpers of the data library: the standard CRC-32 (as zip and zlib compute
// it) over a text, bytes, the records of a table, a file or the files a list of wildcard patterns
// names; the splitting of a delimited list into a queue; a folder separator appended to a folder.
// No state: every operation may be called through any object or without one.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vsk {
class QueueBase;
class Table;
} // namespace vsk

class PROUTILCLASS {
public:
    void INIT() {}
    void KILL() {}

    // The text up to its last non-space character (UTF-8 bytes); an all-space text gives 0.
    static uint32_t CRC32STR(const QString &text);
    static uint32_t CRC32STR(const QByteArray &text);
    // Every byte, spaces included.
    static uint32_t CRC32BYTE(const QByteArray &bytes);
    // Every record of an open table in physical order, each as its whole text (the record's
    // fixed-width text form, UTF-8).
    static uint32_t CRC32FILERECORDS(vsk::Table &table);
    // The file's bytes; a file that cannot be opened is reported and gives 0.
    static uint32_t CRC32FILE(const QString &fileName);
    // Runs the file's bytes through a running value (not initialised, not complemented here).
    static void CALCFILECRC32(const QString &fileName, uint32_t &crc);
    // One CRC over the files of every pattern, pattern by pattern, each pattern's matches in
    // name order. Patterns are separated by "," or else ";" or else "|" or else a blank.
    static uint32_t CRC32WILDFILES(const QString &patterns);
    // The running value after one more byte.
    static uint32_t CALCCRC(uint32_t byte, uint32_t crc);

    // Empties the queue and adds each field of the text (the whole row's text set to it):
    // "a,,b," gives a, empty, b, empty; an empty text gives no field.
    static void EXTRACTFIELDSTOQ(const QString &text, const QString &separator, vsk::QueueBase &queue);
    // Appends the folder separator "/" unless the folder is empty or already ends in "/", "\"
    // or ":" (trailing blanks are dropped when it is appended).
    static void ADDSLASHTOPATH(QString &folder);
};

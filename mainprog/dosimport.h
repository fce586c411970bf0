#pragma once
// The import of the older DOS program's data file into an empty data set: its rain types,
// measuring points and every non-zero day of its month records become rain types, measuring
// points and readings of the active data set, with the place they are listed under, all in one
// transaction. Plain logic, no widgets; the window "DOSOmskakeling" calls it.

#include <QString>

class ThreadContext;
namespace kdla {
class Reader;
}

class DosImport {
public:
    enum class Outcome {
        Refused,    // no file, no data set or not a data file: nothing touched
        DataExists, // the data set already holds rain types, points or readings: nothing imported
        Done,       // committed
        NotDone,    // a failure, reported: rolled back, nothing kept
    };

    explicit DosImport(ThreadContext &ctx) : m_ctx(ctx) {}

    // The start button's work: checks the chosen file, keeps a copy of it in the data folder
    // (never over a file already there) and imports the chosen file itself.
    Outcome run(const QString &chosenFile);

    // Readings written by the last run (kept only when it was Done).
    qint64 readingsWritten() const { return m_readings; }

private:
    Outcome importFile(kdla::Reader &reader, const QString &path);
    bool walk(kdla::Reader &reader, const QString &path);
    bool copyIntoDataFolder(const QString &path);
    bool writeFailed(const QString &operation, qint64 number);
    Outcome notDone();

    ThreadContext &m_ctx;
    qint64 m_readings = 0;
};

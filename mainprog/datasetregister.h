#pragma once
// The data-set register's own rules, apart from any window: the soft delete, the sets a list
// shows, the folder a new set is offered, and the automatic first set "Demo".

#include "datalib/dictionary.h"

#include <QString>

class ThreadContext;

namespace datasets {

// A set whose post code holds this mark is deleted: the record, its folder and its tables stay.
inline const QString DeletedMark = QStringLiteral("DELE");
bool isDeleted(const Qzs90Record &set);

// The most characters the register keeps of a folder; a longer one in the program folder is
// stored relative to it.
inline constexpr int FolderLength = decltype(Qzs90Record::DATASETDIRECTORY)::size;

// "DATA" + the number as three digits with leading zeros.
QString dataFolderName(qint64 number);

} // namespace datasets

// Works on the register of a context (which has QZS90 open) and its buffer S90.
class DataSetRegister {
public:
    explicit DataSetRegister(ThreadContext &ctx) : m_ctx(ctx) {}

    // The sets that are not deleted. Reads the whole register; the buffer is kept.
    int listedCount();
    // Every record, deleted ones included.
    qint64 recordCount();
    // The folder offered to a new set: `folder` + "/DATA" + the record count as three digits
    // (the count includes the deleted sets and the record just reserved for the new one).
    QString newSetFolder(const QString &folder);
    // Marks the set in the buffer deleted and writes it back; false (reported) when that fails.
    bool softDelete();
    // Adds the first set "Demo" into the buffer: number 1 and folder `programDir` + "/DATA001"
    // (stored relative to the program folder when the whole path does not fit),
    // or, when a deleted set holds number 1, the lowest free number and its folder. A name
    // "Demo" kept by a deleted set gets the number appended. False (reported) when the add
    // fails; the buffer then holds no set to activate.
    bool addDemo(const QString &programDir);

private:
    bool numberTaken(uint16_t number);
    bool nameTaken(const QString &name);

    ThreadContext &m_ctx;
};

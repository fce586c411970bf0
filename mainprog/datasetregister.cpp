/*
 * Applies the register rules to the context's QZS90 table and its shared record buffer S90.
 * listedCount, numberTaken and nameTaken read the table through S90, so they copy the buffer first
 * and put it back, and a set the caller holds there survives them. softDelete and addDemo instead
 * write through the buffer and leave their record in it for a following activation.
 */
#include "mainprog/datasetregister.h"

#include "classlib/errorclass.h"
#include "datalib/datafolder.h"
#include "datalib/threadcontext.h"

#include <QDir>

bool datasets::isDeleted(const Qzs90Record &set)
{
    return set.POSTCODE.str().trimmed() == DeletedMark;
}

QString datasets::dataFolderName(qint64 number)
{
    // The number is padded to at least three digits and never cut: 7 gives "DATA007", 1234 gives
    // "DATA1234".
    return QStringLiteral("DATA") + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

int DataSetRegister::listedCount()
{
    const Qzs90Record kept = m_ctx.S90;
    int count = 0;
    // Walks the table in set-number order; each record read lands in S90, which is why the buffer
    // is restored afterwards.
    m_ctx.QZS90.set(S90_DATASETNUMBERKEY);
    while (m_ctx.QZS90.next())
        if (!datasets::isDeleted(m_ctx.S90))
            ++count;
    m_ctx.S90 = kept;
    return count;
}

qint64 DataSetRegister::recordCount()
{
    return m_ctx.QZS90.records();
}

QString DataSetRegister::newSetFolder(const QString &folder)
{
    QString f = folder.trimmed();
    if (!f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\')))
        f += QLatin1Char('/');
    // Uses the total record count with deleted sets included: with three records, "C:/Vesk"
    // becomes "C:/Vesk/DATA003".
    return f + datasets::dataFolderName(recordCount());
}

bool DataSetRegister::softDelete()
{
    // Only the post code changes, so numberTaken and nameTaken still find the deleted set's number
    // and name.
    m_ctx.S90.POSTCODE = datasets::DeletedMark;
    return m_ctx.ACCESS_QZS90.UPDATE() == vsk::Level_Benign;
}

bool DataSetRegister::numberTaken(uint16_t number)
{
    const Qzs90Record kept = m_ctx.S90;
    m_ctx.S90.DATASETNUMBER = number;
    // Looks up the number key from the buffer; true when any record, deleted or not, holds the
    // number.
    const bool taken = m_ctx.QZS90.get(S90_DATASETNUMBERKEY);
    m_ctx.S90 = kept;
    return taken;
}

bool DataSetRegister::nameTaken(const QString &name)
{
    const Qzs90Record kept = m_ctx.S90;
    m_ctx.S90.DATASETNAME = name;
    const bool taken = m_ctx.QZS90.get(S90_DATASETNAMEKEY);
    m_ctx.S90 = kept;
    return taken;
}

bool DataSetRegister::addDemo(const QString &programDir)
{
    // Number 1 may be held by a deleted set, whose record stays: take the next free number, so
    // that the set is in the register before it is activated.
    uint16_t number = 1;
    while (numberTaken(number)) {
        // Gives up at the largest 16-bit number instead of wrapping to 0.
        if (number == 0xffff)
            return false;
        ++number;
    }
    QString name = QStringLiteral("Demo");
    // With "Demo" held and number 2 free, the name becomes "Demo 2".
    if (nameTaken(name))
        name += QLatin1Char(' ') + QString::number(number);
    QString folder = programDir.trimmed();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    // Empty when the folder fits FolderLength neither whole nor relative to the program folder;
    // nothing is inserted then.
    const std::optional<QString> stored =
        datafolder::storable(folder + datasets::dataFolderName(number), programDir, datasets::FolderLength);
    if (!stored)
        return false;
    // Cleared first, so no field of an earlier set is inserted with the demo.
    m_ctx.S90 = Qzs90Record();
    m_ctx.S90.DATASETNUMBER = number;
    m_ctx.S90.DATASETNAME = name;
    m_ctx.S90.DATASETDIRECTORY = *stored;
    return m_ctx.ACCESS_QZS90.INSERT() == vsk::Level_Benign;
}

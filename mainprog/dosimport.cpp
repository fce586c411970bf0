/*
 * Imports a data file of the older DOS program into the active data set. run checks the chosen
 * file through the kdla reader and checks the set's tables, then copies the file into the data
 * folder and hands the still-open reader to importFile. importFile opens the four tables, starts a
 * transaction, refuses a set that already holds data, and lets walk turn each record into rain
 * types, measuring points and readings. It then adds place 1 if missing and commits, or rolls back
 * everything on any failure. The reader and walk share the record buffer RA1.data. m_readings
 * counts readings and survives only a committed run.
 */
#include "mainprog/dosimport.h"

#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "mainprog/kdlareader.h"
#include "messages/messages.h"
#include "storage/dates.h"
#include "storage/errors.h"
#include "storage/folderswap.h"
#include "storage/scratch.h"
#include "storage/tablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

namespace {

// The import's other messages, from the language data.
constexpr NamedTexts importText{"VESK", "DOSOmskakeling"};

} // namespace

// The shared end of every failure once the file has passed its checks. The generic "not done"
// message follows whatever specific message was already shown, so the user sees the cause first.
DosImport::Outcome DosImport::notDone()
{
    vsk::message(importText("NotDone", "Not done"));
    return Outcome::NotDone;
}

DosImport::Outcome DosImport::run(const QString &chosenFile)
{
    // Reset first, so that a refused run never reports the previous run's count.
    m_readings = 0;
    const QString path = chosenFile.trimmed();
    if (path.isEmpty()) {
        vsk::message(importText("NoFile", "No file was chosen."));
        return Outcome::Refused;
    }
    if (GLO_DATADIR.str().trimmed().isEmpty()) {
        vsk::message(importText("NoDataSet", "No data set is active. Select a data set first."));
        return Outcome::Refused;
    }
    // The reader reads each record into RA1.data, the same buffer that walk decodes as `record`.
    kdla::Reader reader(m_ctx.KDLA, m_ctx.RA1.data);
    const kdla::Reader::Problem problem = reader.open(path);
    QString reason;
    switch (problem) {
    case kdla::Reader::Problem::None:
        break;
    // Open and read failures show their own message with the reader's detail and return at once.
    // The three shape problems only set `reason`, so they share the single "not a data file"
    // message below.
    case kdla::Reader::Problem::CannotOpen:
    case kdla::Reader::Problem::CannotRead:
        vsk::message(importText("CannotRead", "The file cannot be read:") + QLatin1Char('|') + path + QLatin1Char('|') +
                     reader.detail());
        return Outcome::Refused;
    case kdla::Reader::Problem::WrongSize:
        reason = importText("WrongSize", "Its size is not a whole number of 64-byte records.");
        break;
    case kdla::Reader::Problem::BadCounts:
        reason = importText("BadCounts", "Its counts point past its end.");
        break;
    case kdla::Reader::Problem::BadMonth:
        reason = importText("BadMonth", "Its month records are not whole years of its measuring points.");
        break;
    }
    if (!reason.isEmpty()) {
        vsk::message(path + QLatin1Char(' ') + importText("NotDosFile", "is not a data file of the DOS program:") +
                     QLatin1Char('|') + reason);
        return Outcome::Refused;
    }
    // A set that lost a table takes nothing in, not even the copy of the file: a backup restored
    // first brings the table back.
    QString holding;
    // A non-empty result names a table missing from the set, and `holding` receives the text shown
    // with it. This check comes before the copy, so such a set gets no file at all.
    const QString lost = vsk::lostSetTable(GLO_DATADIR.str().trimmed(), KDL06_DEF().setMates, &holding);
    if (!lost.isEmpty()) {
        reader.close();
        vsk::message(vsk::missingSetTableText(lost, holding), QString(), vsk::Icon::Exclamation);
        return notDone();
    }
    // The copy is made before any table is touched, so a failed copy ends the run without a single
    // write.
    if (!copyIntoDataFolder(path)) {
        reader.close();
        return notDone();
    }
    // The reader stays open across the whole import and is closed whatever the outcome.
    const Outcome outcome = importFile(reader, path);
    reader.close();
    return outcome;
}

bool DosImport::copyIntoDataFolder(const QString &path)
{
    const QDir dataFolder(GLO_DATADIR.str().trimmed());
    const QFileInfo source(path);
    const QString name = source.fileName();
    const QFileInfo target(dataFolder.absoluteFilePath(name));
    // The canonical paths compare equal only when the chosen file already is the data folder's
    // file. In that case there is nothing to copy.
    if (target.exists() && target.canonicalFilePath() == source.canonicalFilePath())
        return true; // chosen from the data folder itself
    // A name of the data set's own kinds, or one already present in any case, is never written:
    // the data set keeps its files and the import reads the chosen file itself.
    const QString suffix = source.suffix().toLower();
    if (suffix == QLatin1String("tps") || suffix == QLatin1String("ini"))
        return true;
    // The comparison ignores case, so a file chosen as "DATA.DTA" counts as present when
    // "data.dta" is already in the folder, even on a case-sensitive file system.
    for (const QString &e : dataFolder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return true;

    const QString failed = importText("CopyFailed", "The file could not be copied into the data folder:");
    QFile in(path);
    // Named for this process, so that the next program to open the folder knows a killed
    // import's copy and removes it.
    QTemporaryFile out(dataFolder.absoluteFilePath(vsk::workPrefix(QStringLiteral("VeskImport")) + QStringLiteral("XXXXXX.part")));
    // On every failed return below, the QTemporaryFile is destroyed with auto-remove still on, so
    // no part file is left behind.
    if (!in.open(QIODevice::ReadOnly)) {
        vsk::message(failed + QLatin1Char('|') + in.errorString());
        return false;
    }
    if (!out.open()) {
        vsk::message(failed + QLatin1Char('|') + out.errorString());
        return false;
    }
    while (!in.atEnd()) {
        // The file is copied in chunks of 65536 bytes. A 150000-byte file goes across as 65536,
        // 65536 and 18928 bytes.
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk together with an error is a read failure; an empty chunk without an error
        // is simply the end.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            vsk::message(failed + QLatin1Char('|') + in.errorString());
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            vsk::message(failed + QLatin1Char('|') + out.errorString());
            return false;
        }
    }
    // A temporary file is private; the copy is a file of the data folder, which whoever shares
    // the folder may read.
    if (!vsk::takeFolderPermissions(out.fileName())) {
        vsk::message(failed + QLatin1Char('|') + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // rename never replaces a file that appeared meanwhile
    if (!out.flush() || !out.rename(target.absoluteFilePath())) {
        vsk::message(failed + QLatin1Char('|') + out.errorString());
        return false;
    }
    // After the rename the file is the data folder's copy. Turning auto-remove off stops the
    // destructor from deleting it.
    out.setAutoRemove(false);
    return true;
}

// Prefers the connection's file error text, falling back to its general error text. `number` goes
// to the message as its second argument. The function always returns false, so callers can write
// `return writeFailed(...)`.
bool DosImport::writeFailed(const QString &operation, qint64 number)
{
    const vsk::Connection &conn = m_ctx.connection();
    QString detail = conn.fileErrorText();
    if (detail.isEmpty())
        detail = conn.errorText();
    vsk::message(detail.isEmpty() ? operation : operation + QLatin1Char('|') + detail, QString::number(number));
    return false;
}

DosImport::Outcome DosImport::importFile(kdla::Reader &reader, const QString &path)
{
    ThreadContext &c = m_ctx;
    // closeTables closes, in reverse order, only the managers counted in `opened`. For example, if
    // KDL05 fails to open, `opened` is 2, so KDL04 and then KDL03 are closed.
    vsk::RELATIONMANAGER *const relations[] = {&c.RELATE_KDL03, &c.RELATE_KDL04, &c.RELATE_KDL05, &c.RELATE_KDL06};
    int opened = 0;
    auto closeTables = [&] {
        while (opened > 0)
            relations[--opened]->CLOSE();
    };
    // The tables of the data set the file is copied into, whatever folder is current.
    for (vsk::Table *t : {&c.KDL03, &c.KDL04, &c.KDL05, &c.KDL06})
        if (!t->isOpen())
            t->setFolder(GLO_DATADIR.str().trimmed());
    for (vsk::RELATIONMANAGER *r : relations) {
        if (r->OPEN() != vsk::Level_Benign) { // the manager has reported it
            closeTables();
            return notDone();
        }
        ++opened;
    }

    vsk::Connection &conn = c.connection();
    // Logout over the four tables begins the transaction that the later commit or rollback ends.
    // If it is refused, nothing has been written.
    if (!conn.logout(3, {&c.KDL03, &c.KDL04, &c.KDL05, &c.KDL06})) {
        vsk::message(QStringLiteral("Logout: ") + conn.errorText());
        closeTables();
        return notDone();
    }
    // Asked inside the transaction, so nobody adds data between the question and the import.
    bool exists = false;
    bool readFailed = false;
    // The error code is read after each records() call. Any read error, or any record in the rain
    // types, points or readings, stops the import; the place table is not part of this check.
    for (vsk::Table *t : {&c.KDL05, &c.KDL04, &c.KDL06}) {
        exists = exists || t->records() > 0;
        readFailed = readFailed || conn.errorCode() != 0;
    }
    if (readFailed || exists) {
        if (readFailed)
            writeFailed(QStringLiteral("Records"), 0);
        else
            vsk::message(importText("DataExists", "Data exsist"));
        conn.rollback();
        closeTables();
        return readFailed ? notDone() : Outcome::DataExists;
    }

    // walk stops at its first failure; everything it wrote is undone by the rollback below.
    bool ok = walk(reader, path);
    if (ok) {
        // The place the imported points and readings belong to; a place 1 already there stays.
        c.R03 = Kdl03Record{};
        c.R03.PLEKNO = 1;
        if (!c.KDL03.get(R03_PLEKNOKEY)) {
            c.R03 = Kdl03Record{};
            c.R03.PLEKNO = 1;
            c.R03.PLEKBESKRYWING = QStringLiteral("P1");
            if (!c.KDL03.add())
                ok = writeFailed(QStringLiteral("Plek.Insert"), 1);
        }
    }
    // A commit is attempted only when the walk and the place both succeeded.
    if (ok && !conn.commit()) {
        writeFailed(QStringLiteral("Commit"), 0);
        ok = false;
    }
    // Rolls back only while a transaction is still open. m_readings goes back to 0, so
    // readingsWritten reports only committed readings.
    if (!ok) {
        if (conn.inTransaction())
            conn.rollback();
        m_readings = 0;
    }
    closeTables();
    if (!ok)
        return notDone();
    vsk::message(importText("Done", "Successfull"));
    return Outcome::Done;
}

bool DosImport::walk(kdla::Reader &reader, const QString &path)
{
    ThreadContext &c = m_ctx;
    // `record` aliases RA1.data: each reader.read(n) fills it, and the kdla helpers decode it.
    QByteArray &record = c.RA1.data;
    const QString fileName = path.trimmed();
    // A text longer than `width` is reported together with its record number, but the text is
    // still returned and used.
    auto expand = [&](qint64 n, int width) {
        const kdla::CountedText t = kdla::expandText(record, width);
        if (t.tooLong)
            vsk::message(fileName + QStringLiteral(" [") + QString::number(n) + QStringLiteral("] String lengte :1:") +
                         QString::number(t.length) + QStringLiteral(" - ") + QString::number(width));
        return t.text;
    };

    // The readings are numbered here: the transaction holds the table, so the highest number
    // cannot change under us.
    const int tranNoField = KDL06_DEF().fieldIndex(QStringLiteral("TRANNO"));
    qint64 nextTranNo = 0;
    // nextNumber gives the first free TRANNO. lastTranNo is the largest value the field can hold,
    // and it bounds the loop below.
    if (!c.KDL06.nextNumber(tranNoField, &nextTranNo))
        return writeFailed(QStringLiteral("Veskval.Insert"), 0);
    const qint64 lastTranNo = vsk::fieldMaximum(KDL06_DEF().fields[size_t(tranNoField)]);

    // The counters count every record of their kind, blank ones included, so a number follows the
    // record's position in the file.
    int typeCounter = 0, pointCounter = 0, monthCounter = 0;
    int year = 0, point = 0;
    for (qint64 n = 1; n <= reader.records(); ++n) {
        if (!reader.read(n)) {
            vsk::message(importText("CannotRead", "The file cannot be read:") + QLatin1Char('|') + fileName +
                         QLatin1Char('|') + reader.detail());
            return false;
        }
        switch (reader.kind(n)) {
        case kdla::RecordKind::Header:
            expand(n, kdla::kHeaderNameWidth);
            break;
        case kdla::RecordKind::PrinterCodes:
        case kdla::RecordKind::Counts: // read when the file was checked
            break;
        case kdla::RecordKind::RainType: {
            // The counter is incremented before the blank check, so a blank type still uses up its
            // number.
            ++typeCounter;
            const QString name = expand(n, kdla::kTypeNameWidth);
            if (name.isEmpty())
                break;
            c.R05 = Kdl05Record{};
            c.R05.VESKTIPEBESKRYWING = name;
            if (c.ACCESS_KDL05.TRYINSERT() != vsk::Level_Benign)
                return writeFailed(QStringLiteral("Vesktipe.Insert"), typeCounter);
            // The number is corrected whenever the inserted number differs from the counter. For
            // example, with types "A", "" and "C", "C" is inserted and then renumbered to 3 if it
            // did not get 3.
            if (c.R05.VESKTIPENO != typeCounter) {
                c.R05.VESKTIPENO = uint16_t(typeCounter);
                if (c.ACCESS_KDL05.TRYUPDATE() != vsk::Level_Benign)
                    return writeFailed(QStringLiteral("Vesktipe.Update"), typeCounter);
            }
            break;
        }
        case kdla::RecordKind::Point: {
            ++pointCounter;
            const QString name = expand(n, kdla::kPointNameWidth);
            if (name.isEmpty())
                break;
            c.R04 = Kdl04Record{};
            c.R04.MEETPUNTBESKRYWING = name;
            if (c.ACCESS_KDL04.TRYINSERT() != vsk::Level_Benign)
                return writeFailed(QStringLiteral("Meetpunt.Insert"), pointCounter);
            // A point numbered out of turn (after a blank one) is put under place 1; the others
            // keep place 0, which lists them under every place.
            if (c.R04.MEETPUNTNO != pointCounter) {
                c.R04.MEETPUNTNO = uint16_t(pointCounter);
                c.R04.PLEKNO = 1;
                if (c.ACCESS_KDL04.TRYUPDATE() != vsk::Level_Benign)
                    return writeFailed(QStringLiteral("Meetpunt.Update"), pointCounter);
            }
            break;
        }
        case kdla::RecordKind::Month: {
            ++monthCounter;
            // The year and the point are read only at the first month of each block of 12. For
            // example, a value of 8512 gives year 85 + 1900 = 1985 and point 12.
            if (monthCounter == 1) {
                const int jp = kdla::jaarPunt(record);
                year = jp / 100 + 1900;
                point = jp % 100;
            }
            // The day number of the 1st of the month; each day below is an offset from it.
            const int32_t first = vsk::dayNumber(year, monthCounter, 1);
            for (int day = 1; day <= kdla::kDaysPerRecord; ++day) {
                const uint16_t w = kdla::dayWord(record, day);
                // A zero word holds no reading. It is skipped without using a transaction number.
                if (w == 0)
                    continue;
                const kdla::DayWord d = kdla::decodeDay(w);
                // The check comes before the number is used, so TRANNO never passes the field's
                // maximum.
                if (nextTranNo > lastTranNo) { // never wrapped
                    c.connection().setError(vsk::ERR_AUTO_NUMBER_RANGE, QString(), c.KDL06.openPath());
                    return writeFailed(QStringLiteral("Veskval.Insert"), n);
                }
                Kdl06Record &r = c.R06;
                r = Kdl06Record{};
                r.TRANNO = int32_t(nextTranNo);
                r.PLEKNO = 1;
                r.VESKDATUM = first + day - 1; // a day past the month's end runs into the next
                r.MEETPUNTNO = uint16_t(point);
                // The value is kept in tenths with one decimal place: 125 becomes 12.5.
                r.VESKLESING = vsk::Decimal(d.tenths, 1);
                r.VESKTIPENO = uint16_t(d.type);
                FCPERIODNO(r.VESKDATUM, r.WEEKNO);
                if (!c.KDL06.add())
                    return writeFailed(QStringLiteral("Veskval.Insert"), n);
                // The number and the count advance only after a successful add.
                ++nextTranNo;
                ++m_readings;
            }
            // Resets after the twelfth month, so the next month record starts a new block that
            // reads its year and point again.
            if (monthCounter == 12)
                monthCounter = 0;
            break;
        }
        }
    }
    return true;
}

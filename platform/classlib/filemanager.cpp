/*
 * Manages one Table for its users: a use count makes nested OPEN and CLOSE calls share one real
 * open, and failures are reported by copying the connection's error into the ERRORCLASS and then
 * showing a standard message. Auto-numbering reserves a number by adding the record at once inside
 * a transaction, and m_autoIncDone marks that reservation. TRYINSERT later completes the reserved
 * record with put, while CANCELAUTOINC, which the last CLOSE also calls, removes it. INIT must
 * come first, because every other call except OPEN uses m_file without checking it.
 */
#include "classlib/filemanager.h"

#include "storage/errors.h"
#include "storage/record.h"

#include <QDeadlineTimer>
#include <QThread>
#include <limits>

namespace vsk {

FILEMANAGER::~FILEMANAGER() = default;

// The table's mixed label becomes the name only when neither SETNAME nor a provider has already
// set one.
void FILEMANAGER::INIT(Table *file, ERRORCLASS *errors)
{
    m_file = file;
    m_errors = errors;
    if (m_name.isEmpty() && !m_nameProvider && file)
        m_name = file->def().mixedLabel;
}

void FILEMANAGER::KILL()
{
    // Closes once per outstanding open, so the last CLOSE really closes the table and removes any
    // reserved auto-number record.
    while (m_useCount > 0)
        CLOSE();
    m_file = nullptr;
}

void FILEMANAGER::USEFILE()
{
    m_used = true;
}

QString FILEMANAGER::GETNAME() const
{
    // A provider, when set, wins over the stored name and is asked anew on every call.
    return m_nameProvider ? m_nameProvider().trimmed() : m_name;
}

// Without an error manager the failure is only returned as Level_Notify. Otherwise the
// connection's error is copied first, so that %ErrorText and %ErrorCode describe it.
int FILEMANAGER::throwFileError(int id)
{
    if (!m_errors)
        return Level_Notify;
    const Connection &c = m_file->connection();
    m_errors->SETERRORS(c.errorCode(), c.errorText(), c.fileErrorText());
    return m_errors->THROWFILE(id, GETNAME());
}

int FILEMANAGER::throwRangeError()
{
    if (!m_errors)
        return Level_Notify;
    const TableDef &def = m_file->def();
    QString field;
    // The loop keeps overwriting, so the message names the first field of the last auto-number
    // key, written as prefix:name.
    for (const KeyDef &k : def.keys)
        if (k.autoNumber)
            field = def.prefix + QLatin1Char(':') + def.fields[size_t(k.fields.front())].name;
    m_errors->SETERRORS(ERR_AUTO_NUMBER_RANGE, errorText(ERR_AUTO_NUMBER_RANGE));
    return m_errors->throwFileMessage(Msg_AutoIncRange, GETNAME(), field);
}

// Success gives Level_Benign; a failure gives Level_Notify, with a message only when quiet is
// false.
int FILEMANAGER::report(bool ok, int id, bool quiet)
{
    if (ok)
        return Level_Benign;
    if (quiet)
        return Level_Notify;
    return throwFileError(id);
}

int FILEMANAGER::OPEN()
{
    // Level_Fatal without a table from INIT, and without any message.
    if (!m_file)
        return Level_Fatal;
    if (!m_used)
        USEFILE();
    // A nested open only counts the extra user; the table is opened by the first user alone.
    if (m_useCount > 0) {
        ++m_useCount;
        return Level_Benign;
    }
    bool ok = m_file->open(OpenMode::Share);
    // When another user holds the lock, the open is retried every 50 ms until lockRecover seconds
    // have passed. With 10, that is about 200 tries within 10000 ms. It stops early when the
    // failure turns into something other than the lock.
    if (!ok && m_file->connection().errorCode() == ERR_FILE_LOCKED && lockRecover > 0) {
        // Lock recovery: wait for the lock up to the recovery time, then try once more.
        const QDeadlineTimer deadline(lockRecover * 1000);
        while (!ok && !deadline.hasExpired()) {
            QThread::msleep(50);
            ok = m_file->open(OpenMode::Share);
            if (!ok && m_file->connection().errorCode() != ERR_FILE_LOCKED)
                break;
        }
    }
    if (!ok)
        return throwFileError(Msg_OpenFailed);
    m_useCount = 1;
    return Level_Benign;
}

// Closing with no users does nothing. The last close removes a pending reservation before the
// table closes, so that no half-made record stays behind.
int FILEMANAGER::CLOSE()
{
    if (m_useCount == 0)
        return Level_Benign;
    if (--m_useCount == 0) {
        if (m_autoIncDone)
            CANCELAUTOINC();
        m_file->close();
    }
    return Level_Benign;
}

int FILEMANAGER::FETCH(KeyId key)
{
    const bool ok = m_file->get(key);
    // Not found is shown as RecordNotFound and still returns Level_Notify; any other failure is
    // shown as AbortReading.
    if (!ok && m_file->connection().errorCode() == ERR_RECORD_NOT_FOUND) {
        if (m_errors) {
            const Connection &c = m_file->connection();
            m_errors->SETERRORS(c.errorCode(), c.errorText(), c.fileErrorText());
            m_errors->THROWFILE(Msg_RecordNotFound, GETNAME());
        }
        return Level_Notify;
    }
    return report(ok, Msg_AbortReading, false);
}

int FILEMANAGER::TRYFETCH(KeyId key)
{
    return m_file->get(key) ? Level_Benign : Level_Notify;
}

int FILEMANAGER::NEXT()
{
    const bool ok = m_file->next();
    // Reaching the end (ERR_RECORD_NOT_AVAILABLE) returns Level_Notify without a message, so a
    // reading loop can stop quietly.
    const bool atEnd = !ok && m_file->connection().errorCode() == ERR_RECORD_NOT_AVAILABLE;
    return report(ok, Msg_AbortReading, atEnd);
}

int FILEMANAGER::nextNumber(int keyIndex, qint64 *number)
{
    // The number belongs to the first field of the key.
    const KeyDef &key = m_file->def().keys[size_t(keyIndex)];
    const int field = key.fields.front();
    // Never wrap to 0: a number past the field's range is refused.
    return m_file->nextNumber(field, number) ? Level_Benign : Level_Notify;
}

int FILEMANAGER::TRYPRIMEAUTOINC()
{
    const TableDef &def = m_file->def();
    std::vector<int> autoKeys;
    for (size_t k = 0; k < def.keys.size(); ++k)
        if (def.keys[k].autoNumber)
            autoKeys.push_back(int(k));
    // A table without auto-number keys has nothing to reserve and succeeds at once.
    if (autoKeys.empty())
        return Level_Benign;

    Connection &conn = m_file->connection();
    // The number is taken and reserved inside one writing transaction, so that two contexts
    // never take the same number.
    const bool ownTransaction = !conn.inTransaction();
    // There are autoIncRetries + 1 attempts, four with the default of 3, and only a duplicate key
    // leads to another attempt.
    for (int attempt = 0; attempt <= autoIncRetries; ++attempt) {
        if (ownTransaction && !conn.logout(logoutTimeout, {m_file}))
            return Level_Notify;
        bool ok = true;
        RecordRef rec(def, m_file->record());
        for (int k : autoKeys) {
            qint64 number = 0;
            if (nextNumber(k, &number) != Level_Benign) {
                ok = false;
                break;
            }
            rec.setText(def.keys[size_t(k)].fields.front(), QString::number(number));
        }
        ok = ok && m_file->add();
        if (!ok) {
            // The error is saved before the rollback and set again after it, so callers read the
            // failure of the add rather than what the rollback left.
            const int code = conn.errorCode();
            const QString text = conn.fileErrorText();
            if (ownTransaction)
                conn.rollback();
            conn.setError(code, text, m_file->openPath());
            if (code == ERR_DUPLICATE_KEY && attempt < autoIncRetries)
                continue;
            return Level_Notify;
        }
        if (ownTransaction && !conn.commit()) {
            const int code = conn.errorCode();
            const QString text = conn.fileErrorText();
            conn.rollback();
            conn.setError(code, text, m_file->openPath());
            return Level_Notify;
        }
        // Marks the record as added but not yet completed, for TRYINSERT to put or CANCELAUTOINC
        // to remove.
        m_autoIncDone = true;
        return Level_Benign;
    }
    // Reached only when autoIncRetries is negative, so that no attempt runs.
    return Level_Notify;
}

int FILEMANAGER::PRIMEAUTOINC()
{
    const int level = TRYPRIMEAUTOINC();
    if (level == Level_Benign)
        return level;
    const int code = m_file->connection().errorCode();
    if (code == ERR_AUTO_NUMBER_RANGE)
        return throwRangeError();
    // Lock and transaction conflicts are reported as LogoutFailed; every other failure is reported
    // as RetryAutoInc.
    return throwFileError(code == ERR_LOGOUT_ACTIVE || code == ERR_FILE_LOCKED ? Msg_LogoutFailed : Msg_RetryAutoInc);
}

int FILEMANAGER::PRIMERECORD()
{
    // Empties the record buffer before a new number is reserved, so the added record carries only
    // the number.
    clearRecord(m_file->def(), m_file->record());
    m_autoIncDone = false;
    return PRIMEAUTOINC();
}

int FILEMANAGER::CANCELAUTOINC()
{
    if (!m_autoIncDone)
        return Level_Benign;
    // The flag is cleared before the removal, so a failed removal is not tried again by a later
    // CLOSE.
    m_autoIncDone = false;
    return m_file->remove() ? Level_Benign : Level_Notify;
}

int FILEMANAGER::TRYINSERT()
{
    if (m_autoIncDone) {
        // The record was added when its number was reserved: complete it.
        const bool ok = m_file->put();
        if (ok)
            m_autoIncDone = false;
        return ok ? Level_Benign : Level_Notify;
    }
    const TableDef &def = m_file->def();
    RecordRef rec(def, m_file->record());
    bool needsNumber = false;
    for (const KeyDef &k : def.keys)
        if (k.autoNumber && rec.text(k.fields.front()).toLongLong() == 0)
            needsNumber = true;
    if (needsNumber) {
        // TRYPRIMEAUTOINC adds the record with all its other fields, so that add is the insert
        // itself and no reservation stays pending.
        if (TRYPRIMEAUTOINC() != Level_Benign)
            return Level_Notify;
        m_autoIncDone = false;
        return Level_Benign;
    }
    return m_file->add() ? Level_Benign : Level_Notify;
}

int FILEMANAGER::INSERT()
{
    if (TRYINSERT() == Level_Benign)
        return Level_Benign;
    if (m_file->connection().errorCode() == ERR_AUTO_NUMBER_RANGE)
        return throwRangeError();
    // A full auto-number range gets its own message; any other failure goes through
    // throwWriteError.
    return throwWriteError(Msg_AddFailed);
}

int FILEMANAGER::throwWriteError(int failed)
{
    const int code = m_file->connection().errorCode();
    // A duplicate key names the key's text as %Message, or leaves it empty when the table cannot
    // tell which key failed.
    if (code == ERR_DUPLICATE_KEY && m_errors) {
        const int k = m_file->duplicateKey();
        m_errors->SETERRORS(code, m_file->connection().errorText());
        return m_errors->THROWMESSAGE(Msg_DuplicateKey, k >= 0 ? m_file->def().keys[size_t(k)].text : QString());
    }
    // A value out of range is shown as FieldOutOfRange in place of the caller's message.
    return throwFileError(code == ERR_VALUE_OUT_OF_RANGE ? Msg_FieldOutOfRange : failed);
}

int FILEMANAGER::TRYUPDATE()
{
    return m_file->put() ? Level_Benign : Level_Notify;
}

int FILEMANAGER::UPDATE()
{
    if (TRYUPDATE() == Level_Benign)
        return Level_Benign;
    return throwWriteError(Msg_PutFailed);
}

int FILEMANAGER::DELETERECORD()
{
    // Any failure to remove is shown as DeleteFailed.
    return report(m_file->remove(), Msg_DeleteFailed, false);
}

} // namespace vsk

#pragma once
// The file manager of one table on one thread context: opens and closes the table, fetches,
// reads in order, inserts with auto-numbering, updates, and reports failures through its error
// manager with the table's name in messages.

#include "classlib/errorclass.h"
#include "storage/table.h"

#include <functional>

namespace vsk {

class FILEMANAGER {
public:
    FILEMANAGER() = default;
    virtual ~FILEMANAGER();
    FILEMANAGER(const FILEMANAGER &) = delete;
    FILEMANAGER &operator=(const FILEMANAGER &) = delete;

    // Binds the manager to its table structure and error manager.
    virtual void INIT(Table *file, ERRORCLASS *errors);
    virtual void KILL();
    // Completes the set-up on the first use on a thread (create-if-missing, lock recovery, keys).
    virtual void USEFILE();
    void SETERRORS(ERRORCLASS *errors) { m_errors = errors; }
    ERRORCLASS *errors() const { return m_errors; }

    // The name in messages; a provider is asked at every message.
    void SETNAME(const QString &name) { m_name = name; m_nameProvider = nullptr; }
    void setNameProvider(std::function<QString()> provider) { m_nameProvider = std::move(provider); }
    QString GETNAME() const;

    virtual int OPEN();  // Level_Benign when open (also when already open on this thread)
    virtual int CLOSE(); // closes when the last user closes
    bool ISOPEN() const { return m_useCount > 0; }
    int useCount() const { return m_useCount; }

    int FETCH(KeyId key);    // reports "not found"
    int TRYFETCH(KeyId key); // silent
    int NEXT();              // reports read errors other than the end
    int INSERT();            // auto-numbers, adds; reports
    int TRYINSERT();
    int UPDATE();
    int TRYUPDATE();
    int DELETERECORD();      // the current record, without the relation's checks

    // Clears the record and reserves the next auto-number by adding the record at once.
    int PRIMERECORD();
    int PRIMEAUTOINC();
    int TRYPRIMEAUTOINC();
    // Removes a record reserved by PRIMEAUTOINC that was never completed.
    int CANCELAUTOINC();
    bool autoIncDone() const { return m_autoIncDone; }

    Table *file() const { return m_file; }
    bool createIfMissing = true;
    int lockRecover = 10;
    int autoIncRetries = 3;
    // Transaction time-out of the manager's own framing, in seconds.
    int logoutTimeout = 2;

    // Reports the connection's last error as message `id` (THROWFILE with the name in messages).
    int throwFileError(int id);

protected:
    int report(bool ok, int id, bool quiet);
    int throwRangeError();
    // A failed add or put told: a duplicate key names its key; `failed` for other causes.
    int throwWriteError(int failed);
    int nextNumber(int keyIndex, qint64 *number);

    Table *m_file = nullptr;
    ERRORCLASS *m_errors = nullptr;
    QString m_name;
    std::function<QString()> m_nameProvider;
    bool m_used = false;
    int m_useCount = 0;
    bool m_autoIncDone = false;
};

} // namespace vsk

#pragma once
// The error manager: the class library's standard messages with %File, %Message, %ErrorText
// and %ErrorCode filled in, shown through the message interface under the current procedure.
// One instance may be shared by every window; it serialises its own work.

#include "messages/messages.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

namespace vsk {

// Severity levels returned by the managers.
enum Level : int {
    Level_Benign = 0,
    Level_User = 1,
    Level_Program = 2,
    Level_Fatal = 3,
    Level_Cancel = 4,
    Level_Notify = 5,
};

// The standard messages.
enum ErrorMsg : int {
    Msg_None = 0,
    Msg_AbortReading = 1,
    Msg_AddFailed = 2,
    Msg_CreateFailed = 3,
    Msg_DeleteFailed = 4,
    Msg_DuplicateKey = 5,
    Msg_OpenFailed = 6,
    Msg_PutFailed = 7,
    Msg_RecordNotFound = 8,
    Msg_RetryAutoInc = 9,
    Msg_AutoIncRange = 10,
    Msg_LogoutFailed = 11,
    Msg_FieldOutOfRange = 12,
    Msg_ProcedureNotDefined = 30,
    Msg_RestrictDelete = 36,
    Msg_RestrictUpdate = 37,
};

// Per-thread error status: the last error that a manager reported on that thread.
class ERRORSTATUSCLASS {
public:
    int code = 0;
    QString text;
    QString fileErrorText;
    QString file;
};

class ERRORCLASS {
public:
    ERRORCLASS() = default;
    virtual ~ERRORCLASS() = default;

    void INIT(ERRORSTATUSCLASS *status = nullptr);
    void KILL();

    // The procedure named in messages; SETPROCEDURENAME returns the previous one so that a
    // window's KILL can restore it.
    QString SETPROCEDURENAME(const QString &name = QString());

    // The error state that %ErrorText and %ErrorCode show.
    void SETERRORS(int code, const QString &text, const QString &fileErrorText = QString());

    // Shows message `id` with %File / %Message set; returns its level (Level_Notify for
    // ordinary table errors, Level_Fatal for open and create failures).
    int THROWFILE(int id, const QString &file);
    int THROWMESSAGE(int id, const QString &message);
    int throwFileMessage(int id, const QString &file, const QString &message);

    // Title and text of message `id` in the running language.
    static QString title(int id);
    static QString text(int id);
    // Every message's title and text by name, and the error codes' texts, for the translator.
    static std::vector<LibraryText> libraryTexts();
    // The runtime's text of an error code ("File Is Locked") in the running language.
    static QString codeText(int code);
    // The text of message `id` with its substitutions, as it would be shown.
    QString format(int id, const QString &file, const QString &message) const;

    int lastId() const { return m_lastId; }

private:
    int show(int id, const QString &file, const QString &message);

    mutable std::recursive_mutex m_mutex;
    ERRORSTATUSCLASS *m_status = nullptr;
    ERRORSTATUSCLASS m_ownStatus;
    QString m_procedure;
    int m_lastId = 0;
};

} // namespace vsk

/*
 * Keeps the class library's standard messages, with their library-text names and English defaults,
 * and an error manager that fills them in and shows them. SETERRORS records the error code and
 * texts in a status object chosen by INIT. format fills %File, %Message, %ErrorText, %ErrorCode
 * and %Procedure from that status, and show passes the result with its title and icon to the
 * message interface. The mutex is recursive because show holds it while calling format, which
 * locks it again.
 */
#include "classlib/errorclass.h"

#include "messages/messages.h"
#include "storage/errors.h"

namespace vsk {

namespace {

// A message's title and text are library texts named after it (name + "Title", name + "Text").
struct MessageDef {
    int id;
    int level;
    const char *titleName;
    const char *title;
    const char *textName;
    const char *text;
};

// Adjacent literal concatenation builds the names, for example "AbortReading" gives
// "AbortReadingTitle" and "AbortReadingText".
#define VSK_MSG(id, level, name, title, text) {id, level, name "Title", title, name "Text", text}

constexpr MessageDef kMessages[] = {
    VSK_MSG(Msg_AbortReading, Level_Notify, "AbortReading", "Record Retrieval Error",
     "Error: (%ErrorText) attempting to access a record from the %File file. Returning to previous window."),
    VSK_MSG(Msg_AddFailed, Level_Notify, "AddFailed", "Record Insert Error", "Error: (%ErrorText) attempting to add a new record to the %File file."),
    VSK_MSG(Msg_CreateFailed, Level_Fatal, "CreateFailed", "File Creation Error", "Error: (%ErrorText) creating the %File file."),
    VSK_MSG(Msg_DeleteFailed, Level_Notify, "DeleteFailed", "Record Delete Error", "Error: (%ErrorText) attempting to delete a record from the %File file."),
    VSK_MSG(Msg_DuplicateKey, Level_Notify, "DuplicateKey", "Duplicate Key Error", "Adding this record creates a duplicate entry for the key: %Message"),
    VSK_MSG(Msg_OpenFailed, Level_Fatal, "OpenFailed", "File Access Error", "Error: (%ErrorText) attempting to open the %File file."),
    VSK_MSG(Msg_PutFailed, Level_Notify, "PutFailed", "Record Update Error", "Error: (%ErrorText) attempting to change a record in the %File file."),
    VSK_MSG(Msg_RecordNotFound, Level_Notify, "RecordNotFound", "Record Not Found", "The record could not be found in the %File file."),
    VSK_MSG(Msg_RetryAutoInc, Level_Notify, "RetryAutoInc", "Auto-Number Error",
     "Error: (%ErrorText) attempting to reserve the next number in the %File file."),
    VSK_MSG(Msg_AutoIncRange, Level_Notify, "AutoIncRange", "Auto-Number Error",
     "The next number of the %File file is beyond the range of its field %Message."),
    VSK_MSG(Msg_LogoutFailed, Level_Notify, "LogoutFailed", "Transaction Error", "Error: (%ErrorText) attempting to start a transaction on the %File file."),
    VSK_MSG(Msg_FieldOutOfRange, Level_Notify, "FieldOutOfRange", "Value Out Of Range", "The value of %Message is out of range in the %File file."),
    VSK_MSG(Msg_ProcedureNotDefined, Level_Notify, "ProcedureNotDefined", "Procedure not defined", "The Procedure %Message has not been defined."),
    VSK_MSG(Msg_RestrictDelete, Level_Notify, "RestrictDelete", "Referential Integrity Delete Error",
     "This record is referenced from the file %File. This record cannot be deleted while these references exist."),
    VSK_MSG(Msg_RestrictUpdate, Level_Notify, "RestrictUpdate", "Referential Integrity Update Error",
     "This record is referenced from the file %File. Its linking fields cannot be changed while these references exist."),
};
#undef VSK_MSG

// A linear scan that returns the first entry with the given id, or nullptr for an id not in the
// table; callers then fall back to generic wording.
const MessageDef *find(int id)
{
    for (const MessageDef &m : kMessages)
        if (m.id == id)
            return &m;
    return nullptr;
}



} // namespace

// A null status sends later errors to the manager's own m_ownStatus.
void ERRORCLASS::INIT(ERRORSTATUSCLASS *status)
{
    std::lock_guard l(m_mutex);
    m_status = status ? status : &m_ownStatus;
}

// With m_status cleared, SETERRORS and format fall back to m_ownStatus.
void ERRORCLASS::KILL()
{
    std::lock_guard l(m_mutex);
    m_status = nullptr;
}

// Returns the name being replaced so that the caller can restore it later.
QString ERRORCLASS::SETPROCEDURENAME(const QString &name)
{
    std::lock_guard l(m_mutex);
    QString previous = m_procedure;
    m_procedure = name;
    return previous;
}

void ERRORCLASS::SETERRORS(int code, const QString &text, const QString &fileErrorText)
{
    std::lock_guard l(m_mutex);
    // Writes into whichever status is current at this moment, the one given to INIT or the
    // manager's own.
    ERRORSTATUSCLASS *s = m_status ? m_status : &m_ownStatus;
    s->code = code;
    s->text = text;
    s->fileErrorText = fileErrorText;
}

namespace {

// The error codes whose texts a person reads, each a library text named "ErrorCode" + its number.
struct CodeText {
    int code;
    QByteArray name;
    QByteArray english;
};

// The list is built once, on the first call, with each code's library name formed as "ErrorCode"
// followed by its number.
const std::vector<CodeText> &codeTexts()
{
    static const std::vector<CodeText> texts = [] {
        std::vector<CodeText> t;
        for (const int code : {ERR_FILE_NOT_FOUND, ERR_PATH_NOT_FOUND, ERR_ACCESS_DENIED, ERR_FILE_LOCKED, ERR_RECORD_NOT_AVAILABLE,
                               ERR_RECORD_NOT_FOUND, ERR_REFERENTIAL_INTEGRITY, ERR_FILE_NOT_OPEN, ERR_DUPLICATE_KEY,
                               ERR_INVALID_RECORD_DECLARATION, ERR_TRANSACTION, ERR_ALREADY_OPEN, ERR_LOGOUT_ACTIVE,
                               ERR_FILE_SYSTEM, ERR_VALUE_OUT_OF_RANGE, ERR_AUTO_NUMBER_RANGE})
            t.push_back({code, "ErrorCode" + QByteArray::number(code), englishErrorText(code).toUtf8()});
        return t;
    }();
    return texts;
}

} // namespace

// Each message adds two entries, title first and then text, and the error-code texts follow after
// all the messages.
std::vector<LibraryText> ERRORCLASS::libraryTexts()
{
    std::vector<LibraryText> out;
    for (const MessageDef &m : kMessages) {
        out.push_back({m.titleName, m.title});
        out.push_back({m.textName, m.text});
    }
    for (const CodeText &c : codeTexts())
        out.push_back({c.name.constData(), c.english.constData()});
    return out;
}

// Listed codes are looked up as library texts with their English wording as the default; any other
// code falls back to errorText.
QString ERRORCLASS::codeText(int code)
{
    for (const CodeText &c : codeTexts())
        if (c.code == code)
            return libraryText(c.name.constData(), c.english.constData());
    return errorText(code);
}

QString ERRORCLASS::title(int id)
{
    const MessageDef *m = find(id);
    // An id missing from the table gets the title "Error".
    return m ? libraryText(m->titleName, m->title) : QStringLiteral("Error");
}

QString ERRORCLASS::text(int id)
{
    const MessageDef *m = find(id);
    // An id missing from the table gets "Unknown error" followed by the id.
    return m ? libraryText(m->textName, m->text) : QStringLiteral("Unknown error %1").arg(id);
}

QString ERRORCLASS::format(int id, const QString &file, const QString &message) const
{
    std::lock_guard l(m_mutex);
    // Taking the lock again is allowed here because the mutex is recursive, which show relies on.
    const ERRORSTATUSCLASS *s = m_status ? m_status : &m_ownStatus;
    QString t = text(id);
    // The code's own words are said in the running language, also where the table layer gave them
    // in English with the system's reason after them.
    const QString english = vsk::englishErrorText(s->code);
    QString errorText = s->text;
    if (!english.isEmpty() && errorText.startsWith(english))
        errorText.replace(0, english.size(), codeText(s->code));
    // The file-level text is appended after " - " only when it adds something, meaning it is
    // neither empty nor equal to the status text or the English text.
    if (!s->fileErrorText.isEmpty() && s->fileErrorText != s->text && s->fileErrorText != english)
        errorText += QStringLiteral(" - ") + s->fileErrorText;
    t.replace(QLatin1String("%File"), file.trimmed());
    t.replace(QLatin1String("%Message"), message);
    // The code is always appended in parentheses after the text, so %ErrorText reads as the text
    // followed by "(code)".
    t.replace(QLatin1String("%ErrorText"), errorText + QStringLiteral(" (%1)").arg(s->code));
    t.replace(QLatin1String("%ErrorCode"), QString::number(s->code));
    t.replace(QLatin1String("%Procedure"), m_procedure);
    return t;
}

// Records the id for lastId and takes the level from the message table, or Level_Notify for an
// unknown id. Fatal messages get the hand icon and the others an exclamation, always with OK as
// the only button and the default.
int ERRORCLASS::show(int id, const QString &file, const QString &message)
{
    std::lock_guard l(m_mutex);
    m_lastId = id;
    const MessageDef *m = find(id);
    const int level = m ? m->level : Level_Notify;
    const Icon icon = level == Level_Fatal ? Icon::Hand : Icon::Exclamation;
    messages().message(MessageRequest{format(id, file, message), title(id), icon, BUTTON_OK, BUTTON_OK, {}});
    return level;
}

// Shows message id with %File filled and %Message empty.
int ERRORCLASS::THROWFILE(int id, const QString &file)
{
    return show(id, file, QString());
}

// Shows message id with %Message filled and %File empty.
int ERRORCLASS::THROWMESSAGE(int id, const QString &message)
{
    return show(id, QString(), message);
}

// Shows message id with both %File and %Message filled.
int ERRORCLASS::throwFileMessage(int id, const QString &file, const QString &message)
{
    return show(id, file, message);
}

} // namespace vsk

#pragma once
// One small interface for message boxes, the stop prompt and file dialogs, so that every
// procedure can run headless in a test with a recording stand-in that answers as told.

#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace vsk {

enum class Icon { None, Information, Question, Exclamation, Hand, Asterisk };

// Buttons combine as flags; the answer is one of them.
enum Button : int {
    BUTTON_OK = 1,
    BUTTON_YES = 2,
    BUTTON_NO = 4,
    BUTTON_ABORT = 8,
    BUTTON_RETRY = 16,
    BUTTON_IGNORE = 32,
    BUTTON_CANCEL = 64,
    BUTTON_HELP = 128,
};

struct MessageRequest {
    QString text;      // "|" separates lines
    QString caption;
    Icon icon = Icon::None;
    int buttons = BUTTON_OK;
    int defaultButton = 0; // 0: the first button
    // Buttons of the caller's own texts ("Yes", "Cascade", "No"), in order, instead of the
    // standard ones: the answer and defaultButton are then positions from 1 (0 when the box
    // was closed without a button).
    QStringList buttonTexts;
};

struct FileRequest {
    enum Kind { Open, Save, Folder } kind = Open;
    QString caption;
    QString folder;
    QString fileName;
    QString filter; // Qt filter syntax, ";;" between entries
};

class MessageInterface {
public:
    virtual ~MessageInterface() = default;
    // Shows a message box; returns the button pressed (the default button when closed with Enter).
    virtual int message(const MessageRequest &request) = 0;
    // The runtime's stop prompt: returns true when the user chose to end the program.
    virtual bool stop(const QString &text) = 0;
    // A file or folder dialog; an empty result means cancelled. A save dialog opens in the
    // folder last used for its kind of file (the extension of the name offered, else the first
    // of the filter), or else the user's documents folder; a name offered with a folder of its
    // own keeps that folder. The folder of each choice is remembered for the process, and
    // between runs through the store set with setSaveFolderStore.
    QString chooseFile(const FileRequest &request);
    // A short error tone.
    virtual void beep() = 0;

protected:
    // Shows the dialog for a request whose folder is settled.
    virtual QString askFile(const FileRequest &request) = 0;
};

// The folder a save dialog for `request` opens in (see chooseFile).
QString saveFolderFor(const FileRequest &request);

// Keeps the save dialogs' folders between runs: `load` gives the folder kept for a kind of file
// (empty when none), `save` keeps the folder of a choice. Without a store (both empty, as at
// start) the folders last as long as the process.
void setSaveFolderStore(std::function<QString(const QString &kind)> load,
                        std::function<void(const QString &kind, const QString &folder)> save);

// The interface in force for the whole process (the Qt one unless a test installs another).
MessageInterface &messages();
// Installs `ui` (not owned); nullptr restores the Qt implementation. Returns the previous one.
MessageInterface *setMessages(MessageInterface *ui);

// Convenience: a message box with the given parts.
int message(const QString &text, const QString &caption = QString(), Icon icon = Icon::None,
            int buttons = BUTTON_OK, int defaultButton = 0);

// A message box with buttons of its own texts, given as "Yes|Cascade|No" ("&" marks a
// shortcut); returns the position of the button pressed from 1, or 0 when closed without one.
int messageChoice(const QString &text, const QString &caption, Icon icon, const QString &buttons,
                  int defaultButton = 1);

// The texts the library shows of its own (standard buttons, the stop prompt, the error
// manager's messages) are built in English; the translator installs the running language's
// texts by name. A name the installed texts lack keeps its English.
struct LibraryText {
    const char *name;
    const char *english;
};
// The message boxes' own texts: the standard buttons and the stop prompt.
const std::vector<LibraryText> &messageTexts();
// Replaces the installed texts (name -> text); an empty map means English everywhere.
void setLibraryTexts(const QHash<QString, QString> &texts);
// The running language's text of `name`, or `english`.
QString libraryText(const char *name, const char *english);

// Turns "|" into line breaks, as message texts use it.
QString messageLines(const QString &text);

// A stand-in for tests: records every request and answers from queues (the default button,
// "go on" and "cancelled" when nothing is queued).
class RecordingMessages : public MessageInterface {
public:
    RecordingMessages();
    ~RecordingMessages() override;
    RecordingMessages(const RecordingMessages &) = delete;
    RecordingMessages &operator=(const RecordingMessages &) = delete;

    int message(const MessageRequest &request) override;
    bool stop(const QString &text) override;
    void beep() override;

    void answer(int button) { std::lock_guard l(m_mutex); m_answers.push_back(button); }
    void answerStop(bool endProgram) { std::lock_guard l(m_mutex); m_stopAnswers.push_back(endProgram); }
    void answerFile(const QString &path) { std::lock_guard l(m_mutex); m_fileAnswers.push_back(path); }
    // Called for each message instead of the queued answer when set.
    std::function<int(const MessageRequest &)> onMessage;

    std::vector<MessageRequest> shown;
    QStringList stops;
    std::vector<FileRequest> fileRequests;
    int beeps = 0;

    QStringList texts() const;

protected:
    QString askFile(const FileRequest &request) override;

private:
    std::mutex m_mutex;
    std::deque<int> m_answers;
    std::deque<bool> m_stopAnswers;
    std::deque<QString> m_fileAnswers;
    MessageInterface *m_previous = nullptr;
};

} // namespace vsk

/*
 * Routes every message box, stop prompt, file dialog and beep through one MessageInterface.
 * messages() returns the one installed with setMessages, or else a QtMessages that builds a modal
 * Qt box on the active window. chooseFile settles the folder of a save dialog before the virtual
 * askFile shows it, then remembers the chosen folder per kind of file, for the process and through
 * the callbacks set with setSaveFolderStore. Button and stop-prompt texts come from a name-to-text
 * map that setLibraryTexts replaces, with English as the fallback. Each shared map sits behind its
 * own mutex, and callbacks are copied under it and run after release.
 */
#include "messages/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>

namespace vsk {

namespace {

// Asterisk shares the Information icon; None, and any value not listed, falls through to NoIcon.
QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
    case Icon::Asterisk: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Hand: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Links one of our flags to Qt's standard button and to the library-text name and English fallback
// for its caption. The order of kButtons sets the order buttons are added, which flag firstButton
// picks, and the search that maps Qt's answer back.
struct ButtonMap {
    int ours;
    QMessageBox::StandardButton qt;
    const char *name;
    const char *english;
};
// Qt's own texts would stay English: every button gets the running language's.
constexpr ButtonMap kButtons[] = {
    {BUTTON_OK, QMessageBox::Ok, "ButtonOK", "OK"},
    {BUTTON_YES, QMessageBox::Yes, "ButtonYes", "&Yes"},
    {BUTTON_NO, QMessageBox::No, "ButtonNo", "&No"},
    {BUTTON_ABORT, QMessageBox::Abort, "ButtonAbort", "&Abort"},
    {BUTTON_RETRY, QMessageBox::Retry, "ButtonRetry", "&Retry"},
    {BUTTON_IGNORE, QMessageBox::Ignore, "ButtonIgnore", "&Ignore"},
    {BUTTON_CANCEL, QMessageBox::Cancel, "ButtonCancel", "Cancel"},
    {BUTTON_HELP, QMessageBox::Help, "ButtonHelp", "Help"},
};

// The stop prompt's caption and buttons; messageTexts lists them with the button texts so a
// translator can supply them by name.
constexpr LibraryText kStopCaption{"StopCaption", "Program Error"};
constexpr LibraryText kStopEnd{"StopEnd", "End the program"};
constexpr LibraryText kStopGoOn{"StopGoOn", "Go on"};

QString textOf(const LibraryText &t)
{
    return libraryText(t.name, t.english);
}

// Picks the first flag set, in kButtons order: buttons = BUTTON_NO | BUTTON_CANCEL (4 | 64) gives
// BUTTON_NO. With no known flag set, including 0, the answer is BUTTON_OK.
int firstButton(int buttons)
{
    for (const auto &b : kButtons)
        if (buttons & b.ours)
            return b.ours;
    return BUTTON_OK;
}

class QtMessages : public MessageInterface {
public:
    // Works in two modes. With buttonTexts, each text becomes its own button and the answer is its
    // 1-based position. Otherwise the flags choose standard buttons whose captions are replaced by
    // translated ones, and Qt's StandardButton answer is mapped back to our flag.
    int message(const MessageRequest &r) override
    {
        QMessageBox box(qtIcon(r.icon), r.caption, messageLines(r.text), QMessageBox::NoButton,
                        QApplication::activeWindow());
        if (!r.buttonTexts.isEmpty()) {
            QList<QAbstractButton *> own;
            for (const QString &t : r.buttonTexts)
                own << box.addButton(t, QMessageBox::ActionRole);
            // A defaultButton outside 1..count sets no default. The cast holds because addButton
            // with a text and a role creates a QPushButton.
            if (r.defaultButton >= 1 && r.defaultButton <= own.size())
                box.setDefaultButton(static_cast<QPushButton *>(own[r.defaultButton - 1]));
            // Esc answers as the last button ("No", "Cancel").
            box.setEscapeButton(own.back());
            box.exec();
            // When no button was clicked, indexOf gives -1, so the answer is 0.
            return int(own.indexOf(box.clickedButton())) + 1;
        }
        // The default may be a flag the box does not show; then no button is made default, but the
        // value is still the fallback answer below.
        const int def = r.defaultButton ? r.defaultButton : firstButton(r.buttons);
        for (const auto &b : kButtons) {
            if (!(r.buttons & b.ours))
                continue;
            // Overrides Qt's own caption, which would not follow the running language.
            box.addButton(b.qt)->setText(libraryText(b.name, b.english));
            if (b.ours == def)
                box.setDefaultButton(b.qt);
        }
        // exec returns the StandardButton value of the button pressed, which the loop below turns
        // back into our flag.
        const int pressed = box.exec();
        for (const auto &b : kButtons)
            if (pressed == b.qt)
                return b.ours;
        // Closed without a button: the cancel-like answer.
        if (r.buttons & BUTTON_CANCEL)
            return BUTTON_CANCEL;
        if (r.buttons & BUTTON_NO)
            return BUTTON_NO;
        // Neither Cancel nor No was offered, so closing counts as the default.
        return def;
    }

    // Returns true only when the clicked button is the End button; Enter chooses Go on because it
    // is the default.
    bool stop(const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, textOf(kStopCaption), messageLines(text), QMessageBox::NoButton,
                        QApplication::activeWindow());
        QPushButton *end = box.addButton(textOf(kStopEnd), QMessageBox::DestructiveRole);
        QPushButton *goOn = box.addButton(textOf(kStopGoOn), QMessageBox::AcceptRole);
        box.setDefaultButton(goOn);
        box.exec();
        return box.clickedButton() == end;
    }

protected:
    QString askFile(const FileRequest &r) override
    {
        // For example, folder "/home/u/Docs" and fileName "a.png" give "/home/u/Docs/a.png"; an
        // empty name gives the folder alone. A folder dialog uses only the folder.
        const QString start = r.fileName.isEmpty() ? r.folder : r.folder + QLatin1Char('/') + r.fileName;
        switch (r.kind) {
        case FileRequest::Open:
            return QFileDialog::getOpenFileName(QApplication::activeWindow(), r.caption, start, r.filter);
        case FileRequest::Save:
            return QFileDialog::getSaveFileName(QApplication::activeWindow(), r.caption, start, r.filter);
        case FileRequest::Folder:
            return QFileDialog::getExistingDirectory(QApplication::activeWindow(), r.caption, r.folder);
        }
        return QString();
    }

public:
    void beep() override { QApplication::beep(); }
};

QtMessages &qtMessages()
{
    // Constructed on first use; C++ makes the initialization of a function-local static run once,
    // even with several threads.
    static QtMessages instance;
    return instance;
}

// nullptr means the Qt implementation. Being atomic, it lets messages() and setMessages run on any
// thread without a lock.
std::atomic<MessageInterface *> g_current{nullptr};

std::mutex g_textsMutex;
// Name of a library text mapped to its translation; replaced as a whole, read by libraryText.
QHash<QString, QString> g_texts;

std::mutex g_foldersMutex;
// The empty kind is a possible key here, but it is never handed to the store.
QHash<QString, QString> g_saveFolders; // kind of file -> folder of the last choice
std::function<QString(const QString &)> g_loadFolder;
std::function<void(const QString &, const QString &)> g_saveFolder;

// The kind of file a save request is for: the extension of the name offered, else the first
// one of the filter ("PNG image (*.png);;..." is "png").
QString kindOf(const FileRequest &r)
{
    // Lower-cased, so "Report.PNG" and "x.png" share the kind "png".
    const QString suffix = QFileInfo(r.fileName).suffix().toLower();
    if (!suffix.isEmpty())
        return suffix;
    // Captures the first "*.ext" in the filter. A filter such as "All (*)" has none, so the kind
    // is empty.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch m = pattern.match(r.filter);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system reports no documents location, or one that
    // does not exist.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

// Order of choice: the folder of an absolute name offered ("/tmp/x.csv" gives "/tmp"), then the
// folder chosen for this kind in this run, then the store's, then the documents folder. The load
// callback is copied under the lock and called after it is released, so the store never runs with
// g_foldersMutex held.
QString saveFolderFor(const FileRequest &request)
{
    if (!request.fileName.isEmpty() && QFileInfo(request.fileName).isAbsolute())
        return QFileInfo(request.fileName).absolutePath();
    const QString kind = kindOf(request);
    QString last;
    std::function<QString(const QString &)> load;
    {
        std::lock_guard l(g_foldersMutex);
        last = g_saveFolders.value(kind);
        load = g_loadFolder;
    }
    // Not chosen in this run: the folder kept from an earlier one.
    if (last.isEmpty() && load && !kind.isEmpty())
        last = load(kind);
    // A remembered folder that has since been removed also falls back to the documents folder.
    return !last.isEmpty() && QDir(last).exists() ? last : documentsFolder();
}

void setSaveFolderStore(std::function<QString(const QString &kind)> load,
                        std::function<void(const QString &kind, const QString &folder)> save)
{
    // Both callbacks change together; passing empty functions turns the store off again.
    std::lock_guard l(g_foldersMutex);
    g_loadFolder = std::move(load);
    g_saveFolder = std::move(save);
}

// Open and folder requests go straight to askFile. A save request is reshaped first, and on
// success its folder is remembered. For example, a request for "report.csv" answered with
// "/data/out.txt" stores "/data" for both "csv" and "txt".
QString MessageInterface::chooseFile(const FileRequest &request)
{
    if (request.kind != FileRequest::Save)
        return askFile(request);
    // Callers name the file; where it goes is the user's last choice for such files, never the
    // current folder (the file system's root, or a data folder).
    FileRequest settled = request;
    settled.folder = saveFolderFor(request);
    // The settled folder already is this name's directory, so only the bare name is passed on;
    // joining the full path again would repeat the directory.
    if (QFileInfo(request.fileName).isAbsolute())
        settled.fileName = QFileInfo(request.fileName).fileName();
    const QString chosen = askFile(settled);
    // An empty result means cancelled, and nothing is remembered.
    if (!chosen.isEmpty()) {
        const QString folder = QFileInfo(chosen).absolutePath();
        QStringList kinds{kindOf(request)};
        const QString chosenKind = QFileInfo(chosen).suffix().toLower();
        if (!chosenKind.isEmpty() && chosenKind != kinds.front())
            kinds << chosenKind;
        std::function<void(const QString &, const QString &)> save;
        {
            std::lock_guard l(g_foldersMutex);
            for (const QString &kind : kinds)
                g_saveFolders.insert(kind, folder);
            save = g_saveFolder;
        }
        // The empty kind is kept in the process map only; the store never receives it.
        if (save)
            for (const QString &kind : kinds)
                if (!kind.isEmpty())
                    save(kind, folder);
    }
    return chosen;
}

const std::vector<LibraryText> &messageTexts()
{
    // Built once: the eight button texts in kButtons order, then the stop caption and its two
    // buttons.
    static const std::vector<LibraryText> texts = [] {
        std::vector<LibraryText> t;
        for (const auto &b : kButtons)
            t.push_back({b.name, b.english});
        t.push_back(kStopCaption);
        t.push_back(kStopEnd);
        t.push_back(kStopGoOn);
        return t;
    }();
    return texts;
}

void setLibraryTexts(const QHash<QString, QString> &texts)
{
    std::lock_guard l(g_textsMutex);
    // The whole map is replaced, so a name left out of the new map goes back to English.
    g_texts = texts;
}

QString libraryText(const char *name, const char *english)
{
    {
        std::lock_guard l(g_textsMutex);
        const auto it = g_texts.constFind(QLatin1String(name));
        // An empty translation counts as missing, so the English text is used instead.
        if (it != g_texts.constEnd() && !it->isEmpty())
            return *it;
    }
    return QString::fromUtf8(english);
}

MessageInterface &messages()
{
    MessageInterface *ui = g_current.load();
    // With nothing installed, the Qt implementation answers.
    return ui ? *ui : qtMessages();
}

MessageInterface *setMessages(MessageInterface *ui)
{
    // Returns the previous interface so the caller can put it back, as RecordingMessages does.
    return g_current.exchange(ui);
}

int message(const QString &text, const QString &caption, Icon icon, int buttons, int defaultButton)
{
    // No buttonTexts, so the box uses the standard buttons from the flags.
    return messages().message(MessageRequest{text, caption, icon, buttons, defaultButton, {}});
}

int messageChoice(const QString &text, const QString &caption, Icon icon, const QString &buttons, int defaultButton)
{
    MessageRequest r{text, caption, icon, 0, defaultButton, {}};
    // "Yes|Cascade|No" gives three buttons, answered as 1, 2 and 3.
    r.buttonTexts = buttons.split(QLatin1Char('|'));
    return messages().message(r);
}

QString messageLines(const QString &text)
{
    QString out = text;
    // Every "|" becomes a line break, as in "a|b", which becomes two lines.
    out.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return out;
}

// Installs itself at construction and restores the previous interface at destruction, so nested
// recorders unwind in reverse order.
RecordingMessages::RecordingMessages() : m_previous(setMessages(this)) {}

RecordingMessages::~RecordingMessages()
{
    setMessages(m_previous);
}

// Records first, then answers with the onMessage handler if one is set, then with the next queued
// answer, and otherwise with the default. The handler is copied and the lock released before the
// call, so the handler may call back into this object, for example answer(), without deadlock.
int RecordingMessages::message(const MessageRequest &request)
{
    std::unique_lock l(m_mutex);
    shown.push_back(request);
    if (onMessage) {
        auto handler = onMessage;
        l.unlock();
        return handler(request);
    }
    if (!m_answers.empty()) {
        const int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // Custom-text boxes answer by position: the default, or else 1.
    if (!request.buttonTexts.isEmpty())
        return request.defaultButton ? request.defaultButton : 1;
    return request.defaultButton ? request.defaultButton : firstButton(request.buttons);
}

bool RecordingMessages::stop(const QString &text)
{
    std::lock_guard l(m_mutex);
    stops << text;
    // An empty queue answers false, meaning go on.
    if (m_stopAnswers.empty())
        return false;
    const bool a = m_stopAnswers.front();
    m_stopAnswers.pop_front();
    return a;
}

QString RecordingMessages::askFile(const FileRequest &request)
{
    std::lock_guard l(m_mutex);
    // Records the request as chooseFile settled it, so a test can check the folder a save dialog
    // opened in. An empty queue answers "", meaning cancelled.
    fileRequests.push_back(request);
    if (m_fileAnswers.empty())
        return QString();
    QString a = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return a;
}

void RecordingMessages::beep()
{
    std::lock_guard l(m_mutex);
    ++beeps;
}

QStringList RecordingMessages::texts() const
{
    QStringList out;
    // The raw texts of the messages shown, in order, with "|" left unconverted.
    for (const auto &m : shown)
        out << m.text;
    return out;
}

} // namespace vsk

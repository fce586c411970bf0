#pragma once
// The shipped language data beside the live windows: the tests of every window's texts read
// the sources of data/lang and compare a window's controls with its structure there.

#include "datalib/langsource.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <initializer_list>
#include <string>

namespace vsk {
class ControlList;
}

namespace fixture {

// Reads every source file of the shipped language data into `source`; with `check`, checks it
// and fails the test on an error. Call it in ASSERT_NO_FATAL_FAILURE.
void readShippedTexts(langsource::Source &source, bool check = true);

// A control's text in a language (0 English, 1 Afrikaans) as a person reads it: no "&", no
// leading blank; "<no NAME>" when the structure or the control is not there.
QString shownText(const langsource::Source &source, const char *app, const char *procedure, const char *structure,
                  const char *useName, int language);
// The titles of the frame's menu bar, the language menu's with them, in a language (0 English,
// 1 Afrikaans) as the shipped texts give them: the keys a window in the frame must leave alone.
QStringList frameMenuTitles(const langsource::Source &source, int language);
// Whether the frame's menus answer while the window of `procedure` in library `app` is open: they
// do for a window in the frame, not for the table browser's own windows nor for a dialog that
// holds the frame while it is open (the data-set form, the report output, the file-name prompt).
bool frameMenusReach(const QString &app, const QString &procedure);
// A topic of a help file as plain text: from its heading (`<h2 id="ID">`) to the next; empty
// when there is none.
QString helpTopic(const QString &html, const QString &id);

// The controls' English rows are the structure's, type and text, one by one.
void expectShippedRows(const langsource::Structure &structure, const vsk::ControlList &controls, const std::string &name);
// The same for the structure `structure` of `procedure` in library `app`, which must be there.
void expectShippedRows(const langsource::Source &source, const QString &app, const QString &procedure,
                       const QString &structure, const vsk::ControlList &controls);

// A live window's controls beside its structure in the shipped texts.
struct ShippedWindow {
    const char *procedure;
    const char *structure;
    const vsk::ControlList *controls;
};
// expectShippedRows for each of the windows of library `app`.
void expectShippedRows(const langsource::Source &source, const QString &app, std::initializer_list<ShippedWindow> windows);

// expectShippedRows, and the window's title has an Afrikaans text of its own.
void expectShippedWindow(const langsource::Source &source, const QString &app, const QString &procedure,
                         const QString &structure, const vsk::ControlList &controls);

// The shipped texts built into a language file in `folder`, and the translator started on it in
// Afrikaans, as a start in that language does. Call it in ASSERT_NO_FATAL_FAILURE.
void startAfrikaans(const langsource::Source &source, const QString &folder);

// The program in language `language` while the object lives, as a start in it: for Afrikaans (2)
// the translator runs on a language file built from the shipped texts. At the end the
// translator stops and the language number is back as it was.
class ShippedLanguage {
public:
    explicit ShippedLanguage(int language);
    ~ShippedLanguage();
    ShippedLanguage(const ShippedLanguage &) = delete;
    ShippedLanguage &operator=(const ShippedLanguage &) = delete;

private:
    QTemporaryDir m_folder;
    int16_t m_previous;
    bool m_started = false;
};

// `work` once in English (1) and once in Afrikaans (2), each under ShippedLanguage, with the
// titles of the frame's menus in that language.
void inEachShippedLanguage(const std::function<void(int language, const QStringList &frameMenus)> &work);

} // namespace fixture

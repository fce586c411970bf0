#pragma once
// The text form of the shipped language file (data/lang/*.txt, described in data/README.md)
// and the building of the language file from it. Lines hold fields separated by "|":
//
//   language    | 2 | Afrikaans | Kies Taal | Taal | &Kies | Klaar | Help
//   controltype | 9 | Button | 1 | 1 | 1
//   window      | KDL01 | PROQCLASS.VIEW | QueueWindow
//   control     | 3 | Button | ?CLOSEBUTTON | Close | Sluit
//   tip         | Closes the window | Sluit die venster
//   help        | ~QueueViewer | ~RyBekyker
//   text        | VESK | MAIN | LanguageMenu | &Language | &Taal

#include "datalib/taaldefinition.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace langsource {

struct Language {
    int16_t number = 0;
    QString name;
    QString pickerTitle;
    QString languageCaption;
    QString chooseCaption;
    QString closeCaption;
    QString helpCaption;
};

struct ControlType {
    int number = 0;
    QString name;
    bool text = false;
    bool help = false;
    bool tip = false;
};

// One control's texts in language 1 (index 0, the designed English) and 2 (index 1, Afrikaans).
struct ControlTexts {
    int number = 0;
    int type = 0;
    QString useName;
    QString text[2];
    QString help[2];
    QString tip[2];
};

struct Structure {
    QString app;
    QString procedure;
    QString name;
    bool singleText = false;
    std::vector<ControlTexts> controls; // a window or report
    QString text[2];                    // a single text
    QString where;                      // file:line, for messages
};

struct Source {
    std::vector<Language> languages;
    std::vector<ControlType> types;
    std::vector<Structure> structures;
    QStringList errors; // "file:line: what"

    // Adds what a text holds; errors are collected.
    void parse(const QString &text, const QString &fileName);
    bool parseFile(const QString &path);
    // Checks what no single line shows: control numbers in walk order, names unique.
    void check();

    const Structure *find(const QString &app, const QString &procedure, const QString &name) const;
};

// The rows of a window or report in one language (0 designed, 1 Afrikaans).
std::vector<taal::ControlRow> structureRows(const Structure &structure, int language);

// Writes a new language file at `path` from the source: built beside it under another name and
// moved into place when complete. False (and the reason in *error) when the source has errors
// or writing fails; an existing file is then left as it was.
bool buildLanguageFile(const Source &source, const QString &path, QString *error);

} // namespace langsource

#pragma once
// The translator of windows, reports and single texts. Windows and reports are designed with
// English texts; the language file ("VSKlan.tps" beside the program) keeps, per window or
// report, the texts of its controls in each language. In translate mode a window's texts are
// replaced right after it opens; in record mode the designed texts are written into the file
// (language 1), changes are flagged and the other languages' translations carried over.
//
// All state (the open file, the current language, the mode, the warning switches and the
// control types) is one per process and shared by every module; every operation is static and
// serialised by the translator's own lock.

#include "datalib/taaldefinition.h"
#include "datalib/taaltables.h"
#include "storage/queue.h"

#include <QAnyStringView>
#include <QString>
#include <cstdint>
#include <vector>

namespace vsk {
class ControlList;
} // namespace vsk

// The rows GETTAALLYS fills: "01-English".
#define TAALLYS_FIELDS(F) F(TAAL, vsk::Str<28>, "Taal", "@s28", "")
VSK_QUEUE(TaalLysRow, "", TAALLYS_FIELDS)

// The control rows the translator shows when a definition is outdated.
#define VELDQ_FIELDS(F)                                  \
    F(VELDNO, int32_t, "VeldNo", "@n-7", "")             \
    F(TIPE, int32_t, "Tipe", "@n-7", "")                 \
    F(TEKS, vsk::Str<1024>, "Teks", "@s255", "")         \
    F(HELP, vsk::Str<128>, "Help", "@s128", "")          \
    F(TIP, vsk::Str<1024>, "Tip", "@s255", "")
VSK_QUEUE(VeldRow, "VQ", VELDQ_FIELDS)

class PROTAALCLASS {
public:
    enum Mode : uint8_t { ModeNone = 0, ModeTranslate = 1, ModeRecord = 2 };

    // The first call with an application code opens the language file (folder + appCode +
    // "lan.tps"; the folder is the program's when languagePath is "Program Path"), converting
    // older layouts and creating what is missing; every call with an application code stores
    // the mode and switches and selects the language. Returns the language file's name.
    static QString INIT(const QString &appCode, const QString &languagePath, uint8_t mode, int16_t language,
                        uint8_t warnNoStructure, uint8_t warnNoTranslation);
    // Mode and language back to 0, the file closed, the control types forgotten.
    static void KILL();

    // Translates (mode 1) or records (mode 2) one window or report: its controls 0 to lastField
    // (downwards when lastField is below 0). language 0 is the current language.
    static void VERTAALSTRUKTUUR(vsk::ControlList &controls, const QString &appName, const QString &procName,
                                 const QString &structureName, int lastField, int16_t language = 0);
    // A single text in a language (0: the current one); recorded in mode 2.
    static QString VERTAALSTRING(const QString &appName, const QString &procName, const QString &structureName,
                                 const QString &text, int16_t language = 0);

    // Makes a language of the file current; an unknown language changes nothing. The class
    // library's own texts (message-box buttons, its error messages) follow the language.
    static void STELTAAL(int16_t language);
    static void SETTAALMODE(uint8_t mode);
    static uint8_t GETTAALMODE();
    static int16_t GETTAALNO();
    // The current language's name, or "**********" when it is not in the file.
    static QString GETTAALNAAM();
    // Empties the queue and adds "01-English", "02-Afrikaans", ... in language order.
    static void GETTAALLYS(vsk::QueueBase &list);
    // The language picker window.
    static void KIESTAAL();

    // ---- for the language picker and for tests ----
    // The languages of the file in number order.
    static std::vector<Pro100Record> languages();
    // The stored definition of a structure in a language; empty when there is none. No warnings.
    static QByteArray storedDefinition(const QString &appName, const QString &procName,
                                       const QString &structureName, int16_t language);
    // The structure record (pro101) of a structure; STRUKTUURNO 0 when there is none.
    static Pro101Record structure(const QString &appName, const QString &procName, const QString &structureName);
};

// What every window does in its initialisation: its texts translated or recorded, then the
// current language asked for. The controls are those of its ControlList, 0 to the last.
void translateWindow(vsk::ControlList &controls, const QString &appName, const QString &procName,
                     const QString &structureName);

// The single texts of one procedure (messages, captions, texts set while a window runs), each
// named by a "text" line of the language data (data/lang) under the application and procedure.
// The code writes only the designed text; the current language's text comes from the language
// file, and record mode writes the designed one into it. A file keeps one per procedure:
//     constexpr NamedTexts text{"KDL02", "MonthGrid"};
//     vsk::message(text("SaveConflict", "Readings of this month were changed elsewhere ..."));
struct NamedTexts {
    const char *appName;
    const char *procName;
    QString operator()(QAnyStringView name, QAnyStringView designed) const { return (*this)(name, designed, 0); }
    // The text in `language` (0: the current one).
    QString operator()(QAnyStringView name, QAnyStringView designed, int16_t language) const;
};

// The rows the translator reads from a window: controls 0 to lastField in walk order, a
// list-like control's headers appended to its text, a menu item without text without help or
// tooltip. A number the list does not hold gives an empty row of type 0.
std::vector<taal::ControlRow> readControlRows(const vsk::ControlList &controls, int lastField);

// The language file's name: folder + appCode + "lan.tps", the folder being the program file's
// (up to its last folder separator; the current folder when it has none) when languagePath is
// "Program Path", else languagePath, with a separator appended when it has none.
QString languageFileName(const QString &appCode, const QString &languagePath, const QString &programFile,
                         const QString &currentFolder);

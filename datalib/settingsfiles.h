#pragma once
// The keys of the shared settings file "Tolma.Ini" (program copy and data copy) and of the
// per-program settings files, each with the default its readers use. Only names, defaults,
// lengths and file names live here; who reads or writes a key when is the callers' business.
//
// File names are formed as the programs form them ("\" separates folders); the settings layer
// matches file, section and key names without regard to case, so "Tolma.ini" and "Tolma.Ini"
// name one file. Text written is clipped (trailing blanks removed) and cut to the length the
// key holds; readers clip what they compare.

#include <QString>

namespace vsk::settings {

// ---- names ----------------------------------------------------------------------------------

inline const QString UserSection = QStringLiteral("USER");
inline const QString NameKey = QStringLiteral("Name");
inline const QString DatadriveKey = QStringLiteral("Datadrive");
inline const QString LastUsedKey = QStringLiteral("LastUsed");
inline const QString ProgKey = QStringLiteral("Prog");
inline const QString UserLanguageKey = QStringLiteral("Language"); // kept by nobody

inline const QString LanguageSection = QStringLiteral("Language");
inline const QString LanguageNoKey = QStringLiteral("No");
inline const QString LanguageModeKey = QStringLiteral("Mode");

inline const QString SpecsSection = QStringLiteral("SPECS");
inline const QString PathKey = QStringLiteral("Path");
inline const QString SpecsUserKey = QStringLiteral("User");
inline const QString Add1Key = QStringLiteral("Add1");
inline const QString Add2Key = QStringLiteral("Add2");
inline const QString Add3Key = QStringLiteral("Add3");
inline const QString PCodeKey = QStringLiteral("PCode");
inline const QString TelephoneKey = QStringLiteral("Telephone");
inline const QString CellKey = QStringLiteral("Cell");
inline const QString FaxnumberKey = QStringLiteral("Faxnumber");
inline const QString VATNoKey = QStringLiteral("VATNo");
inline const QString VersionKey = QStringLiteral("Version");

inline const QString AnyFontSection = QStringLiteral("AnyFont");

// ---- file names -----------------------------------------------------------------------------

// The program copy as the frame, the data-set windows and the reports name it:
// clipped folder + "\Tolma.Ini".
QString programCopyFile(const QString &programDir);
// The program copy as `GLO:INIFILE` names it for the language keys: folder + "\Tolma.ini".
QString languageFile(const QString &programDir);
// The data copy: clipped folder + "\Tolma.Ini", or + "Tolma.Ini" when the folder already ends
// with a folder separator.
QString dataCopyFile(const QString &dataDir);

// The per-program settings files, relative to the current folder at each access.
QString veskIni();     // ".\VESK.INI"
QString veskBackIni(); // ".\VESKBACK.INI"
QString veskConvIni(); // ".\VESKCONV.INI"

// ---- program copy, section "USER" -----------------------------------------------------------

inline const QString DemoVersionName = QStringLiteral("Demo Version");
inline const QString DefaultBackupStem = QStringLiteral("QzSys");
inline const QString ProgValue = QStringLiteral("Vesk");
constexpr int NameLength = 25;
constexpr int BackupStemLength = 7;

// "Name": the active data set's name; "Demo Version" when not set.
QString dataSetName(const QString &programCopy);
// "Datadrive": the active data set's folder; `defaultValue` when not set.
QString dataDrive(const QString &programCopy, const QString &defaultValue = QString());
// "LastUsed": the active data set's number; 1 when not set.
int lastUsed(const QString &programCopy);
// "Prog": the backup file stem, at most 7 characters; "QzSys" when the key is missing.
QString backupStem(const QString &programCopy);

// Writes "Name" (clipped, 25 characters), "Datadrive" (clipped) and "LastUsed", in that order.
// Stops at the first write that fails and returns false.
bool writeActiveDataSet(const QString &programCopy, const QString &name, const QString &dataDir,
                        int number);
// Writes "Prog" := "Vesk".
bool writeProg(const QString &programCopy);

// ---- program copy, section "Language" -------------------------------------------------------

// "No_" + clipped computer name + "_" + clipped user name; "=", "[", "]", ";" and control
// characters in the names become "_" so that the key stays a key.
QString userLanguageKey(const QString &computerName, const QString &userName);
// The language of this user on this computer; 0 when not set.
int userLanguage(const QString &file, const QString &computerName, const QString &userName);
bool writeUserLanguage(const QString &file, const QString &computerName, const QString &userName,
                       int language);
// "No": the language of users without a key of their own; 1 when not set.
int defaultLanguage(const QString &file);
bool writeDefaultLanguage(const QString &file, int language);

// "Mode": the translation mode as written; "1" when not set.
QString languageModeText(const QString &file);
enum class LanguageMode { Translate, Save, Ask, Other };
// "TRANSLATE" or "1", "SAVE" or "2", "ASK" or "3", after clipping, in any case; else Other.
LanguageMode parseLanguageMode(const QString &text);

// ---- data copy, section "SPECS" -------------------------------------------------------------

inline const QString DefaultVersion = QStringLiteral("1");
constexpr int VersionLength = 5;

struct DataSetSpecs {
    QString path;      // the program folder
    QString user;      // the data set's name
    QString add1, add2, add3;
    QString pCode;
    QString telephone;
    QString cell;
    QString faxnumber;
    QString vatNo;
};

// Writes the keys "Path" to "VATNo" in their order, each clipped and cut to its length (names
// and addresses 25, postal code 12, numbers 20). Stops at the first failure and returns false.
bool writeDataSetSpecs(const QString &dataCopy, const DataSetSpecs &specs);
// "Path": where the program copy lies; `defaultValue` when not set.
QString specsPath(const QString &dataCopy, const QString &defaultValue = QStringLiteral("1"));
// "Version": at most 5 characters; "1" when not set.
QString dataSetVersion(const QString &dataCopy);
bool writeDataSetVersion(const QString &dataCopy, const QString &version);
// Versions compare without regard to case and trailing blanks.
bool sameVersion(const QString &a, const QString &b);

// ---- ".\VESK.INI", section "AnyFont" --------------------------------------------------------

struct AnyFontSettings {
    QString fontName;     // at most 31 characters
    int fontSize = -1;    // -1: not overridden
    int fontColor = -1;
    int fontStyle = -1;
    int fontCharset = -1;
    int disable = 0;      // non-zero: no overrides at all
};

// Reads "FontName", "FontSize", "FontColor", "FontStyle", "FontCharset" and "Disable"; a key
// that is missing keeps the value of `defaults`. The section is never written.
AnyFontSettings readAnyFont(const QString &file, const AnyFontSettings &defaults = {});

} // namespace vsk::settings

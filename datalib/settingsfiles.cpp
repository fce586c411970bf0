/*
 * Reads and writes the keys of the shared settings file and of the per-program files through
 * profileString, profileInt and writeProfileString, passing each read the default the header
 * names. The file-name functions only build strings and touch no file. Writers clip text and cut
 * it to the key's length first. Writers of several keys go key by key and stop at the first failed
 * write, so keys written before it keep their new values.
 */
#include "datalib/settingsfiles.h"

#include "ini/inifile.h"
#include "storage/values.h"

#include <utility>

namespace vsk::settings {

namespace {

const QString TolmaIni = QStringLiteral("Tolma.Ini");

// Clips, takes the first `length` characters, then clips again so that a cut ending on a blank
// leaves none: "Main Street  5" cut to 12 gives "Main Street " and then "Main Street".
QString cut(const QString &text, int length)
{
    return vsk::clipped(vsk::clipped(text).left(length));
}

// Both separators count, so a folder given with "/" at its end also gets no second separator.
bool endsWithSeparator(const QString &folder)
{
    return folder.endsWith(u'\\') || folder.endsWith(u'/');
}
} // namespace

QString programCopyFile(const QString &programDir)
{
    return vsk::clipped(programDir) + QStringLiteral("\\Tolma.Ini");
}

QString languageFile(const QString &programDir)
{
    // Unlike programCopyFile, the folder is used as given, without clipping.
    return programDir + QStringLiteral("\\Tolma.ini");
}

QString dataCopyFile(const QString &dataDir)
{
    const QString folder = vsk::clipped(dataDir);
    // Example: "D:\Data " is clipped to "D:\Data" and gives "D:\Data\Tolma.Ini"; "D:\Data\" gives
    // "D:\Data\Tolma.Ini" without a doubled separator.
    return endsWithSeparator(folder) ? folder + TolmaIni : folder + u'\\' + TolmaIni;
}

QString veskIni()
{
    return QStringLiteral(".\\VESK.INI");
}

QString veskBackIni()
{
    return QStringLiteral(".\\VESKBACK.INI");
}

QString veskConvIni()
{
    return QStringLiteral(".\\VESKCONV.INI");
}

QString dataSetName(const QString &programCopy)
{
    return profileString(programCopy, UserSection, NameKey, DemoVersionName);
}

QString dataDrive(const QString &programCopy, const QString &defaultValue)
{
    return profileString(programCopy, UserSection, DatadriveKey, defaultValue);
}

int lastUsed(const QString &programCopy)
{
    return profileInt(programCopy, UserSection, LastUsedKey, 1);
}

QString backupStem(const QString &programCopy)
{
    // The cut to BackupStemLength is applied to what is read, so a longer stored value comes back
    // as its first 7 characters.
    return profileString(programCopy, UserSection, ProgKey, DefaultBackupStem).left(BackupStemLength);
}

bool writeActiveDataSet(const QString &programCopy, const QString &name, const QString &dataDir,
                        int number)
{
    // The && chain writes in order and short-circuits: if "Name" fails, neither "Datadrive" nor
    // "LastUsed" is written.
    return writeProfileString(programCopy, UserSection, NameKey, cut(name, NameLength))
           && writeProfileString(programCopy, UserSection, DatadriveKey, vsk::clipped(dataDir))
           && writeProfileString(programCopy, UserSection, LastUsedKey, QString::number(number));
}

bool writeProg(const QString &programCopy)
{
    return writeProfileString(programCopy, UserSection, ProgKey, ProgValue);
}

QString userLanguageKey(const QString &computerName, const QString &userName)
{
    // A name may hold what a key of a settings file cannot carry; such characters become "_".
    auto safe = [](QString name) {
        // Example: computer "PC1 " and user "a=b" give "No_PC1_a_b"; the names are clipped before
        // this replacement runs, so trailing blanks never become "_".
        for (QChar &c : name)
            if (c == u'=' || c == u'[' || c == u']' || c == u';' || c.category() == QChar::Other_Control)
                c = u'_';
        return name;
    };
    return QStringLiteral("No_") + safe(vsk::clipped(computerName)) + u'_' + safe(vsk::clipped(userName));
}

int userLanguage(const QString &file, const QString &computerName, const QString &userName)
{
    return profileInt(file, LanguageSection, userLanguageKey(computerName, userName), 0);
}

bool writeUserLanguage(const QString &file, const QString &computerName, const QString &userName,
                       int language)
{
    return writeProfileString(file, LanguageSection, userLanguageKey(computerName, userName),
                              QString::number(language));
}

int defaultLanguage(const QString &file)
{
    return profileInt(file, LanguageSection, LanguageNoKey, 1);
}

bool writeDefaultLanguage(const QString &file, int language)
{
    return writeProfileString(file, LanguageSection, LanguageNoKey, QString::number(language));
}

QString languageModeText(const QString &file)
{
    return profileString(file, LanguageSection, LanguageModeKey, QStringLiteral("1"));
}

LanguageMode parseLanguageMode(const QString &text)
{
    // Only trailing blanks are removed before upper-casing: "save  " gives Save and the default
    // "1" gives Translate, while an empty text gives Other.
    const QString mode = vsk::clipped(text).toUpper();
    if (mode == u"SAVE" || mode == u"2")
        return LanguageMode::Save;
    if (mode == u"TRANSLATE" || mode == u"1")
        return LanguageMode::Translate;
    if (mode == u"ASK" || mode == u"3")
        return LanguageMode::Ask;
    return LanguageMode::Other;
}

bool writeDataSetSpecs(const QString &dataCopy, const DataSetSpecs &specs)
{
    // Each key is paired with its prepared value, in the order of writing; Path and User are only
    // clipped, the others clipped and cut.
    const std::pair<const QString &, QString> keys[] = {
        {PathKey, vsk::clipped(specs.path)},
        {SpecsUserKey, vsk::clipped(specs.user)},
        {Add1Key, cut(specs.add1, 25)},
        {Add2Key, cut(specs.add2, 25)},
        {Add3Key, cut(specs.add3, 25)},
        {PCodeKey, cut(specs.pCode, 12)},
        {TelephoneKey, cut(specs.telephone, 20)},
        {CellKey, cut(specs.cell, 20)},
        {FaxnumberKey, cut(specs.faxnumber, 20)},
        {VATNoKey, cut(specs.vatNo, 20)},
    };
    for (const auto &[key, value] : keys) {
        // A failed write returns at once, so the keys after it are not written.
        if (!writeProfileString(dataCopy, SpecsSection, key, value))
            return false;
    }
    return true;
}

QString specsPath(const QString &dataCopy, const QString &defaultValue)
{
    return profileString(dataCopy, SpecsSection, PathKey, defaultValue);
}

QString dataSetVersion(const QString &dataCopy)
{
    return profileString(dataCopy, SpecsSection, VersionKey, DefaultVersion).left(VersionLength);
}

bool writeDataSetVersion(const QString &dataCopy, const QString &version)
{
    return writeProfileString(dataCopy, SpecsSection, VersionKey, cut(version, VersionLength));
}

bool sameVersion(const QString &a, const QString &b)
{
    // Example: "1.2a " and "1.2A" count as the same version.
    return vsk::clipped(a).compare(vsk::clipped(b), Qt::CaseInsensitive) == 0;
}

AnyFontSettings readAnyFont(const QString &file, const AnyFontSettings &defaults)
{
    AnyFontSettings font;
    // Each key falls back to the matching field of `defaults`, so a section with none of the keys
    // gives back `defaults` with its name cut to 31 characters.
    font.fontName =
        profileString(file, AnyFontSection, QStringLiteral("FontName"), defaults.fontName).left(31);
    font.fontSize = profileInt(file, AnyFontSection, QStringLiteral("FontSize"), defaults.fontSize);
    font.fontColor = profileInt(file, AnyFontSection, QStringLiteral("FontColor"), defaults.fontColor);
    font.fontStyle = profileInt(file, AnyFontSection, QStringLiteral("FontStyle"), defaults.fontStyle);
    font.fontCharset =
        profileInt(file, AnyFontSection, QStringLiteral("FontCharset"), defaults.fontCharset);
    font.disable = profileInt(file, AnyFontSection, QStringLiteral("Disable"), defaults.disable);
    return font;
}

} // namespace vsk::settings

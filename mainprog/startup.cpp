/*
 * Starts and stops Vesk's process-wide services in a fixed order around the main frame. startUp
 * builds the error, fuzzy-search and settings objects and the translator, works out the language
 * and translation mode from the shared settings file, then initialises the libraries and fills the
 * frame's procedure map. shutDown undoes this: libraries first, then tables, the language
 * write-back, translator, managers and services. runVesk runs the three steps on one VeskProgram.
 */
#include "mainprog/startup.h"

#include "capture/captureprocedures.h"
#include "capture/kdl02.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "graphs/graphwindows.h"
#include "graphs/kdl03.h"
#include "graphs/parameterwindow.h"
#include "mainprog/appframe.h"
#include "mainprog/datasets.h"
#include "mainprog/dosomskakeling.h"
#include "mainprog/procedures.h"
#include "rights/rights.h"
#include "tablebrowser/window/tablebrowser.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QHostInfo>
#include <QMenu>
#include <pwd.h>
#include <unistd.h>

namespace settings = vsk::settings;

LanguageSetting resolveLanguageSetting(const QString &iniFile, const QString &computer, const QString &user,
                                       const std::function<AskAnswer()> &ask)
{
    LanguageSetting s;
    s.language = int16_t(settings::userLanguage(iniFile, computer, user));
    // A per-user language of 0 counts as none set, so the file's default language is used.
    if (s.language == 0)
        s.language = int16_t(settings::defaultLanguage(iniFile));
    // Save records texts in language 1; Translate selects the language read; any unknown mode
    // translates with language 1.
    switch (settings::parseLanguageMode(settings::languageModeText(iniFile))) {
    case settings::LanguageMode::Save:
        s.mode = 2;
        s.language = 1;
        break;
    case settings::LanguageMode::Translate:
        s.mode = 1;
        s.selectLanguage = true;
        break;
    case settings::LanguageMode::Ask:
        // With no ask function the question counts as dismissed: texts are recorded and the
        // language stays as read.
        switch (ask ? ask() : AskAnswer::Dismissed) {
        case AskAnswer::Translate:
            s.mode = 1;
            s.selectLanguage = true;
            break;
        case AskAnswer::SaveText:
            s.mode = 2;
            s.language = 1;
            break;
        case AskAnswer::Dismissed:
            s.mode = 2; // the language stays as read
            break;
        }
        break;
    case settings::LanguageMode::Other:
        s.mode = 1;
        s.language = 1;
        break;
    }
    return s;
}

QString computerName()
{
    const QString host = QHostInfo::localHostName();
    // Example: host "pc7.office.lan" gives "pc7", at most 160 characters.
    return host.section(QLatin1Char('.'), 0, 0).left(160);
}

QString windowsUserName()
{
    // The login name of the effective user, at most 80 characters; empty when the system has no
    // entry for it.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name).left(80);
    return QString();
}

AskAnswer askModeByPopup()
{
    QMenu popup;
    QAction *save = popup.addAction(QStringLiteral("Save Text for translation"));
    QAction *translate = popup.addAction(QStringLiteral("Translate Text"));
    // Blocks until an entry is chosen; closing the popup without one returns null, which falls
    // through to Dismissed.
    QAction *chosen = popup.exec(QCursor::pos());
    if (chosen == save)
        return AskAnswer::SaveText;
    if (chosen == translate)
        return AskAnswer::Translate;
    return AskAnswer::Dismissed;
}

void VeskProgram::startUp(const std::function<AskAnswer()> &ask)
{
    // The error, fuzzy and settings objects come first because the libraries' INIT calls below are
    // handed the error and settings objects.
    errors.INIT(&errorStatus);
    fuzzy.INIT();
    fuzzy.SETOPTION(vsk::FUZZYCLASS::NoCase, 1);
    fuzzy.SETOPTION(vsk::FUZZYCLASS::WordOnly, 0);
    settings.INIT(settings::veskIni());
    PROTAALCLASS::INIT(QStringLiteral("VSK"), QStringLiteral("Program Path"), 1, 1, 1, 1);

    GLO_INIFILE = settings::languageFile(QDir::currentPath());
    GLO_LANGUAGEMODE = 1;
    GLO_COMPUTERNAME = computerName();
    GLO_WINDOWSUSERNAME = windowsUserName();

    const LanguageSetting language =
        resolveLanguageSetting(GLO_INIFILE, GLO_COMPUTERNAME, GLO_WINDOWSUSERNAME, ask);
    GLO_LANGUAGENO = language.language;
    GLO_LANGUAGEMODE = language.mode;
    // The language is selected only for the translate outcomes; the mode is set in every case.
    if (language.selectLanguage)
        PROTAALCLASS::STELTAAL(GLO_LANGUAGENO);
    PROTAALCLASS::SETTAALMODE(GLO_LANGUAGEMODE);

    AnyFont_Fontname.clear();
    AnyFont_FontSize = AnyFont_FontColor = AnyFont_FontStyle = AnyFont_FontCharset = -1;
    AnyFont_Save = 3;
    AnyFont_SaveName.clear();
    AnyFont_SaveSection = settings::AnyFontSection;

    const QString programFolder = QCoreApplication::applicationDirPath();
    ThisMakeover.ININAME = programFolder + QStringLiteral("/VeskS.Ini");
    ThisMakeover.CONTROLOFFSET = 1000;
    ThisMakeover.GRAPHICSPATH = programFolder;
    // The colour depth picks the section, e.g. depth 16 loads "Basic16".
    ThisMakeover.LOAD(QStringLiteral("Basic") + QString::number(ThisMakeover.GETCOLORDEPTH()));

    kdlRegisterWithRights(QStringLiteral("Kdl"));
    KDL01_INIT(&errors, &settings);
    KDL02_INIT(&errors, &settings);
    // Every procedure must be in the map before the frame runs, since a command without one stays
    // disabled.
    registerTableBrowserProcedures(frameProcedures());
    registerCaptureProcedures(frameProcedures());
    registerReportProcedures(frameProcedures());
    registerGraphProcedures(frameProcedures());
    KDL03_INIT(&errors, &settings);
    registerDataSetProcedures();
    registerImportProcedures();
}

void VeskProgram::shutDown()
{
    // Libraries stop before the tables close and before the language is written back.
    KDL01_KILL();
    KDL02_KILL();
    KDL03_KILL();
    vsk::ds_CloseTables();
    // Written whenever the mode is not 0, which resolveLanguageSetting never returns.
    if (GLO_LANGUAGEMODE != 0)
        settings::writeUserLanguage(GLO_INIFILE, GLO_COMPUTERNAME, GLO_WINDOWSUSERNAME, GLO_LANGUAGENO);
    PROTAALCLASS::KILL();
    // The libraries no longer point at the managers that end here.
    kdl03ForgetManagers();
    kdl02ForgetManagers();
    kdl01ForgetManagers();
    settings.KILL();
    fuzzy.KILL();
}

int runVesk(const std::function<AskAnswer()> &ask)
{
    VeskProgram program;
    program.startUp(ask);
    runMainFrame(program);
    program.shutDown();
    // The frame's own outcome is not passed on: the result is always 0.
    return 0;
}

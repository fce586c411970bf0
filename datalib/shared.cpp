#include "datalib/shared.h"

#include "classlib/helpfile.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/protaalclass.h"
#include "datalib/threadcontext.h"
#include "ini/inifile.h"
#include "messages/messages.h"
#include "rights/rights.h"
#include "storage/errors.h"

namespace {

constexpr NamedTexts sharedText{"KDL01", "Shared"};

// The program folder with a file name; no path at all when the folder is not known, so that
// nothing is ever opened at the root of the file system.
QString inProgramFolder(const QString &name)
{
    // Example: " C:\Vesk " becomes "C:/Vesk/", and with "QzS90" gives "C:/Vesk/QzS90"; an empty
    // folder gives an empty name for every file.
    QString p = GLO_PROGRAMDIR.str().trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty())
        return QString();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p + name;
}

} // namespace

QString FCVERSION()
{
    return QStringLiteral("2.0a");
}

QString languageHelpFile()
{
    return sharedText("HelpFile", "Veske.Hlp");
}

QString languageMessageFile()
{
    return sharedText("RightsMessages", "Eng.Irf");
}

void SETCONTROLFILES()
{
    GLO_KDL01 = inProgramFolder(sharedText("PeriodsTable", "Kdl01e"));
    GLO_SYS90 = inProgramFolder(QStringLiteral("QzS90"));
    vsk::setHelpFile(inProgramFolder(languageHelpFile()));
    const QString rightsSettings = inProgramFolder(QString::fromLatin1(vsk::rights::kSettingsFile));
    // An empty name means the program folder is not known; the rights settings are then not
    // written, although the globals and the help file above have already been set to empty names.
    if (rightsSettings.isEmpty())
        return;
    const QString section = QString::fromLatin1(vsk::rights::kSettingsSection);
    const QString here = QString::fromLatin1(vsk::rights::kHere);
    vsk::writeProfileString(rightsSettings, section, QString::fromLatin1(vsk::rights::kKeyPath), here);
    vsk::writeProfileString(rightsSettings, section, QString::fromLatin1(vsk::rights::kKeyLanguageFile),
                            languageMessageFile());
    vsk::writeProfileString(rightsSettings, section, QString::fromLatin1(vsk::rights::kKeyLanguagePath), here);
}

uint8_t FCDELETE()
{
    const QString text = sharedText("ConfirmDelete", "You have selected the DELETE!||Are you sure you wish to DELETE this record?");
    const QString caption = sharedText("ConfirmDeleteCaption", "Confirm Delete!");
    // No is the default button, so only an explicit Yes gives 1; any other answer gives 0.
    const int answer = vsk::message(text, caption, vsk::Icon::Question, vsk::BUTTON_YES | vsk::BUTTON_NO, vsk::BUTTON_NO);
    return answer == vsk::BUTTON_YES ? 1 : 0;
}

bool FCCLEARWORK(ThreadContext &ctx)
{
    vsk::Connection &conn = ctx.connection();
    // Each failure rolls back an open transaction, beeps and shows the error text cut to 32
    // characters; the false it returns tells the caller to stop.
    auto fail = [&](const QString &error) {
        if (conn.inTransaction())
            conn.rollback();
        vsk::messages().beep();
        vsk::message(QStringLiteral("Transaction Error - ") + error.left(32));
        return false;
    };
    if (!conn.logout(1, {&ctx.KDW50}))
        return fail(conn.errorText());
    ctx.W50 = Kdw50Record();
    // One statement removes every row; the table is the same as after deleting them one by one.
    if (!ctx.KDW50.empty())
        return fail(conn.errorText());
    if (!conn.commit())
        return fail(conn.errorText());
    return true;
}

void SENDEMAIL(ThreadContext &ctx)
{
    kdl01CurrentErrors()->THROWMESSAGE(vsk::Msg_ProcedureNotDefined, QStringLiteral("SendEmail"));
    // The response is set to cancelled so that the caller treats the request as not done.
    ctx.GLOBALRESPONSE = vsk::RequestCancelled;
}

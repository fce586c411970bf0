#include "mainprog/datasetactivation.h"

#include "datalib/datafolder.h"
#include "datalib/globals.h"
#include "datalib/protaalclass.h"
#include "datalib/settingsfiles.h"
#include "datalib/shared.h"
#include "messages/messages.h"
#include "storage/folderswap.h"
#include "storage/tablefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>

namespace settings = vsk::settings;

namespace {

constexpr NamedTexts text{"VESK", "DataSets"};

QString &defaultCompanion()
{
    static QString program;
    return program;
}

} // namespace

void DataSetActivation::setDefaultCompanion(const QString &program)
{
    defaultCompanion() = program;
}

DataSetActivation::DataSetActivation(const QString &programDir)
    : m_programDir(programDir.trimmed()),
      m_companion(defaultCompanion().isEmpty()
                      ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VeskConv"))
                      : defaultCompanion())
{
}

int DataSetActivation::runAndWait(const QString &program, const QString &folder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            wait.quit();
    });
    process.start();
    if (process.state() != QProcess::NotRunning)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

DataSetActivation::Outcome DataSetActivation::activate(const Qzs90Record &set)
{
    Outcome outcome;
    // The register may hold the folder relative to the program folder (a long path does not
    // fit its field); the settings keep it as stored, every other use gets the whole path.
    const QString storedFolder = set.DATASETDIRECTORY.str().trimmed();
    const QString folder = datafolder::resolve(storedFolder, m_programDir);
    const QString name = set.DATASETNAME.str().trimmed();

    // Every missing folder on the way is created. A folder that cannot be made stops here, so
    // that the settings never name a data set whose tables could not exist.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        vsk::message(folder, QStringLiteral("Error Creating Directory"), vsk::Icon::Exclamation);
        QDir::setCurrent(m_programDir);
        return outcome;
    }
    // A restore into the folder that was cut short and cannot be undone yet: opening the set
    // would write settings and create tables in the place of files that are still aside.
    QString unsettled;
    if (!vsk::recoverInterruptedWork(folder, &unsettled)) {
        vsk::message(text("RestoreUnfinished", "The data set %1 cannot be opened now.|%2|That work must be finished or "
                                               "undone first: open the data set again when it has ended.")
                         .arg(name, unsettled),
                     text("RestoreUnfinishedCaption", "Data Set Not Opened"), vsk::Icon::Exclamation);
        QDir::setCurrent(m_programDir);
        return outcome;
    }
    // A table lost from a set that holds records: no window may make it empty, nor the upgrade
    // below; the set is not opened until a backup is restored.
    QString holding;
    const QString lost = vsk::lostSetTable(folder, KDL06_DEF().setMates, &holding);
    if (!lost.isEmpty()) {
        vsk::message(text("SetTableLost", "The data set %1 cannot be opened.|%2").arg(name, vsk::missingSetTableText(lost, holding)),
                     text("RestoreUnfinishedCaption", "Data Set Not Opened"), vsk::Icon::Exclamation);
        QDir::setCurrent(m_programDir);
        return outcome;
    }
    GLO_DATADIR = folder;
    if (onChecking)
        onChecking();

    settings::writeActiveDataSet(settings::programCopyFile(m_programDir), name, storedFolder, set.DATASETNUMBER);
    const QString dataCopy = settings::dataCopyFile(folder);
    settings::DataSetSpecs specs;
    specs.path = m_programDir;
    specs.user = name;
    specs.add1 = set.ADD1.str();
    specs.add2 = set.ADD2.str();
    specs.add3 = set.ADD3.str();
    specs.pCode = set.POSTCODE.str();
    specs.telephone = set.TELEPHONE.str();
    specs.cell = set.CELL.str();
    specs.faxnumber = set.FAX.str();
    specs.vatNo = set.VATREGISTRATION.str();
    settings::writeDataSetSpecs(dataCopy, specs);
    if (onCaption)
        onCaption(name + QStringLiteral(" - ") + folder);
    outcome.activated = true;

    const QString stored = settings::dataSetVersion(dataCopy);
    SETCONTROLFILES();
    if (!settings::sameVersion(stored, FCVERSION())) {
        outcome.upgradeRun = true;
        // The version is written only after a complete upgrade, so a failed one runs again at
        // the next activation.
        if (runAndWait(m_companion, folder) != 0) {
            outcome.upgradeFailed = true;
            vsk::message(text("UpgradeUnfinished", "The upgrade of the data set %1 did not finish.|"
                                                   "It will be tried again when the data set is next selected.")
                             .arg(name),
                         text("UpgradeUnfinishedCaption", "Data Set Upgrade"), vsk::Icon::Exclamation);
            return outcome;
        }
    }
    settings::writeDataSetVersion(dataCopy, FCVERSION());
    return outcome;
}

/*
 * Runs the upgrade of one data set. readSettings finds the program and data folders and the stored
 * version, and it names the program-folder tables. openTables then opens the tables in a fixed
 * order. For a data set below version "2", the readings of KDL06 are renumbered in one
 * transaction: startRenumbering, then renumberStep until renumberingDone, then finishRenumbering
 * or abandonRenumbering. Every failure passes through report, which hands the connection's error
 * to the error manager and sets m_failed.
 */
#include "upgrade/datasetupgrade.h"

#include "datalib/datafolder.h"
#include "datalib/settingsfiles.h"
#include "fileupgrade/upgradekit.h"
#include "storage/errors.h"
#include "storage/values.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The working folder, used as the fallback for both settings lookups.
QString currentFolder()
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

} // namespace

// Positions past the shorter text count as blanks. "2" against "2 " gives 0. "10" against "2"
// gives -1, because '1' sorts below '2'.
int comparePadded(const QString &a, const QString &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = i < a.size() ? a.at(i) : QChar(u' ');
        const QChar cb = i < b.size() ? b.at(i) : QChar(u' ');
        if (ca != cb)
            return ca.unicode() < cb.unicode() ? -1 : 1;
    }
    return 0;
}

// Every table uses m_context's connection, which is declared first. KDL01A and KDL01E share the
// KDL01 definition and the R01 buffer.
DataSetUpgrade::DataSetUpgrade(vsk::ERRORCLASS &errors)
    : KDLTW(m_context.connection(), KDLTW_DEF(), &TW),
      KDW50(m_context.connection(), KDW50_DEF(), &W50),
      KDL01A(m_context.connection(), KDL01_DEF(), &R01),
      KDL01E(m_context.connection(), KDL01_DEF(), &R01),
      KDL03(m_context.connection(), KDL03_DEF(), &R03),
      KDL04(m_context.connection(), KDL04_DEF(), &R04),
      KDL05(m_context.connection(), KDL05_DEF(), &R05),
      KDL06(m_context.connection(), KDL06_DEF(), &R06),
      QZS90(m_context.connection(), QZS90_DEF(), &S90),
      m_errors(errors)
{
}

DataSetUpgrade::~DataSetUpgrade()
{
    // Rolls back an unfinished transaction before the tables close, so an interrupted renumbering
    // leaves nothing committed.
    if (m_context.connection().inTransaction())
        m_context.connection().rollback();
    closeTables();
}

void DataSetUpgrade::readSettings()
{
    const QString here = currentFolder();
    m_programDir = vsk::clipped(vsk::settings::specsPath(vsk::settings::dataCopyFile(here), here));
    // A relative "Datadrive" lies in the program folder, as Vesk stores and reads it.
    m_dataDir = datafolder::resolve(vsk::settings::dataDrive(vsk::settings::programCopyFile(m_programDir), here),
                                    m_programDir);
    // Needs m_dataDir, so it must follow the data folder lookup.
    m_storedVersion = vsk::settings::dataSetVersion(vsk::settings::dataCopyFile(m_dataDir));

    // The data set's tables go by their labels in the data folder (the kit resolves them
    // there); the register and the periods tables lie in the program folder.
    QZS90.setName(m_programDir + QStringLiteral("\\QzS90"));
    KDL01A.setName(m_programDir + QStringLiteral("\\Kdl01a"));
    KDL01E.setName(m_programDir + QStringLiteral("\\Kdl01e"));
}

void DataSetUpgrade::report(int messageId, const QString &nameInMessages)
{
    const vsk::Connection &c = m_context.connection();
    // The connection's error code and texts are copied before THROWFILE, so the message shows the
    // failing call's error. m_failed is never cleared.
    m_errors.SETERRORS(c.errorCode(), c.errorText(), c.fileErrorText());
    m_errors.THROWFILE(messageId, nameInMessages);
    m_failed = true;
}

bool DataSetUpgrade::openTables()
{
    const struct {
        vsk::Table &table;
        bool onlyWhenPresent;
    } order[] = {
        {KDLTW, false}, {KDW50, false}, {KDL01A, true}, {KDL01E, true}, {KDL03, false},
        {KDL04, false}, {KDL05, false}, {KDL06, false}, {QZS90, true},
    };
    // Tables marked onlyWhenPresent are skipped when their file is absent. Tables opened before a
    // failure stay open until closeTables.
    for (const auto &o : order) {
        vsk::Table &t = o.table;
        if (o.onlyWhenPresent && !QFileInfo::exists(t.resolvedPath()))
            continue;
        if (!vsk::ds_FileOpen(t, vsk::OpenMode::Share)) {
            // The program folder's tables are named by their paths in messages.
            const bool programFolder = &t == &QZS90 || &t == &KDL01A || &t == &KDL01E;
            report(vsk::Msg_OpenFailed, programFolder ? t.name() : t.def().mixedLabel);
            return false;
        }
    }
    return true;
}

void DataSetUpgrade::closeTables()
{
    for (vsk::Table *t : {&KDLTW, &KDW50, &KDL01A, &KDL01E, &KDL03, &KDL04, &KDL05, &KDL06, &QZS90})
        t->close();
}

bool DataSetUpgrade::needsRenumbering() const
{
    // "1", the default, gives -1 and so needs renumbering. "2" gives 0 and does not.
    return comparePadded(m_storedVersion, QStringLiteral("2")) < 0;
}

bool DataSetUpgrade::startRenumbering()
{
    vsk::Connection &c = m_context.connection();
    // Reached without an open KDL06 only after openTables failed. The error is set on the
    // connection so that report has one to pass on.
    if (!KDL06.isOpen()) {
        c.setError(vsk::ERR_FILE_NOT_OPEN, QString(), KDL06.name());
        report(vsk::Msg_LogoutFailed, KDL06_DEF().mixedLabel);
        return false;
    }
    if (!c.logout(1, {&KDL06})) {
        report(vsk::Msg_LogoutFailed, KDL06_DEF().mixedLabel);
        return false;
    }
    m_renumbering = std::make_unique<ReadingRenumbering>(c, KDL06.sqlName(), KDL06.openPath());
    if (!m_renumbering->start())
        return renumberingFailed(vsk::Msg_AbortReading);
    return true;
}

bool DataSetUpgrade::renumberingFailed(int messageId)
{
    report(messageId, KDL06_DEF().mixedLabel);
    m_context.connection().rollback();
    m_renumbering.reset();
    return false;
}

bool DataSetUpgrade::renumberStep(int readings)
{
    if (!m_renumbering)
        return false;
    // A failed write is reported as a put failure; any other failure as an aborted reading.
    if (!m_renumbering->step(readings))
        return renumberingFailed(m_renumbering->writeFailed() ? vsk::Msg_PutFailed : vsk::Msg_AbortReading);
    return true;
}

bool DataSetUpgrade::renumberingDone() const
{
    // False before startRenumbering or after a failure has reset m_renumbering.
    return m_renumbering && m_renumbering->atEnd();
}

int DataSetUpgrade::renumbered() const
{
    return m_renumbering ? m_renumbering->renumbered() : 0;
}

bool DataSetUpgrade::finishRenumbering()
{
    if (!m_renumbering)
        return false;
    vsk::Connection &c = m_context.connection();
    if (!c.commit()) {
        // The code and text are saved before the rollback, then set again under KDL06's name for
        // the message.
        const int code = c.errorCode();
        const QString text = c.fileErrorText();
        c.rollback();
        c.setError(code, text, KDL06.name());
        report(vsk::Msg_PutFailed, KDL06_DEF().mixedLabel);
        return false;
    }
    return true;
}

void DataSetUpgrade::abandonRenumbering()
{
    // Does nothing when no renumbering is under way; otherwise it marks the run as failed.
    if (!m_renumbering)
        return;
    if (m_context.connection().inTransaction())
        m_context.connection().rollback();
    m_renumbering.reset();
    m_failed = true;
}

#pragma once
// VeskConv's work on one data set, without its window: the program and data folders from the
// shared settings files, every table opened through the file-upgrade kit (which converts a
// table stored in an earlier layout), and, for a data set older than version "2", the
// renumbering of readings that have no reading number. Every failure is reported through the
// error manager and remembered, so that the program can end with a non-zero exit code.

#include "classlib/errorclass.h"
#include "classlib/threadcontext.h"
#include "datalib/dictionary.h"
#include "storage/table.h"
#include "upgrade/renumbering.h"

#include <QString>
#include <memory>
#include <vector>

// Compares two texts as fixed-length strings do: the shorter one padded with blanks.
// Negative, zero or positive.
int comparePadded(const QString &a, const QString &b);

class DataSetUpgrade {
    // First, so that it outlives the tables on its connection.
    vsk::ThreadContextBase m_context;

public:
    explicit DataSetUpgrade(vsk::ERRORCLASS &errors);
    ~DataSetUpgrade();
    DataSetUpgrade(const DataSetUpgrade &) = delete;
    DataSetUpgrade &operator=(const DataSetUpgrade &) = delete;

    // The program folder is "Path" in section "Specs" of the current folder's "Tolma.Ini", the
    // data folder "Datadrive" in section "USER" of the program copy, each the current folder
    // when missing; the stored version is "Version" of the data folder's copy ("1" when missing).
    void readSettings();
    QString programDir() const { return m_programDir; }
    QString dataDir() const { return m_dataDir; }
    QString storedVersion() const { return m_storedVersion; }

    // Opens the data set's tables through the kit (created when missing), and the register
    // and the periods tables of the program folder when they exist: VeskConv never creates
    // those. Stops at the first failure.
    bool openTables();
    void closeTables();

    // The stored version compares below "2": the data set predates reading numbers.
    bool needsRenumbering() const;

    // The renumbering in one transaction on the readings, in steps. A failure is reported, the
    // transaction rolled back (the next run starts over) and false returned.
    bool startRenumbering();
    bool renumberStep(int readings);
    bool renumberingDone() const;
    bool finishRenumbering();
    // Rolls back a renumbering that was not finished; counts as a failure.
    void abandonRenumbering();
    int renumbered() const;

    bool failed() const { return m_failed; }

    // Record buffers and tables.
    Kdl01Record R01;
    Kdl03Record R03;
    Kdl04Record R04;
    Kdl05Record R05;
    Kdl06Record R06;
    KdltwRecord TW;
    Kdw50Record W50;
    Qzs90Record S90;

    vsk::Table KDLTW;
    vsk::Table KDW50;
    vsk::Table KDL01A; // the periods tables of the two languages
    vsk::Table KDL01E;
    vsk::Table KDL03;
    vsk::Table KDL04;
    vsk::Table KDL05;
    vsk::Table KDL06;
    vsk::Table QZS90;

private:
    void report(int messageId, const QString &nameInMessages);
    bool renumberingFailed(int messageId);

    vsk::ERRORCLASS &m_errors;
    QString m_programDir;
    QString m_dataDir;
    QString m_storedVersion = QStringLiteral("1");
    std::unique_ptr<ReadingRenumbering> m_renumbering;
    bool m_failed = false;
};

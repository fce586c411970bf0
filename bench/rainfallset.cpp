/*
 * Generates the shared rainfall data set from fixed arithmetic and writes it into table files.
 * forEachReading walks every day from 1970 through 2019 and every point, building each record and
 * handing it to a callback; writeReadings opens the four tables in a folder, filters those records
 * and adds them to KDL06 in one commit. writePeriods fills KDL01 with 73 numbered periods.
 * loadLibraries and unloadLibraries load the three libraries and release them in reverse order,
 * and each writer works through its own ThreadContext.
 */
#include "rainfallset.h"

#include "capture/kdl02.h"
#include "datalib/fcperiodno.h"
#include "datalib/globals.h"
#include "datalib/library.h"
#include "datalib/threadcontext.h"
#include "graphs/kdl03.h"
#include "storage/dates.h"

#include <QDir>

namespace rainfallset {

void forEachReading(const std::function<void(const Kdl06Record &)> &take)
{
    const qint32 firstDay = vsk::dayNumber(1970, 1, 1);
    const qint32 lastDay = vsk::dayNumber(2019, 12, 31);
    Kdl06Record r;
    qint32 tranNo = 0;
    for (qint32 day = firstDay; day <= lastDay; ++day) {
        for (int p = 0; p < kPoints; ++p) {
            // The pattern repeats every seven steps of day plus point: kind 3 gives no reading and
            // kind 0 gives two; for example, p = 4 on a day whose number leaves 6 modulo 7 gives
            // (6 + 4) % 7 = 3, so there is no reading.
            const int kind = (day + p) % 7;
            const int count = kind == 3 ? 0 : kind == 0 ? 2 : 1;
            for (int k = 0; k < count; ++k) {
                r = {};
                // TRANNO runs across all days and points, so every reading gets a unique,
                // increasing number from 1, and two readings of one day get different values.
                r.TRANNO = ++tranNo;
                // Points 0–9 go to place 1, 10–19 to place 2, and so on; p = 54 becomes place 6,
                // point 55.
                r.PLEKNO = uint16_t(p / 10 + 1);
                r.MEETPUNTNO = uint16_t(p + 1);
                r.VESKDATUM = day;
                r.VESKLESING = vsk::Decimal((tranNo * 37 + p) % 997, 1);
                // WEEKNO is filled from the date by FCPERIODNO, not set by hand.
                FCPERIODNO(r.VESKDATUM, r.WEEKNO);
                take(r);
            }
        }
    }
}

qint64 writeReadings(const QString &folder, const std::function<bool(const Kdl06Record &)> &keep)
{
    ThreadContext ctx;
    // The set's four tables, as activation makes them: readings without the others are refused.
    for (vsk::Table *t : {&ctx.KDL03, &ctx.KDL04, &ctx.KDL05, &ctx.KDL06}) {
        t->setFolder(folder);
        if (!t->open())
            qFatal("open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    }
    if (!ctx.connection().logout(10, {&ctx.KDL06}))
        qFatal("open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    qint64 n = 0;
    forEachReading([&](const Kdl06Record &r) {
        // An empty keep accepts every reading; n counts only the readings actually added.
        if (keep && !keep(r))
            return;
        ctx.R06 = r;
        if (!ctx.KDL06.add())
            qFatal("add failed: %s", qPrintable(ctx.connection().fileErrorText()));
        ++n;
    });
    if (!ctx.connection().commit())
        qFatal("commit failed");
    return n;
}

void writePeriods()
{
    ThreadContext ctx;
    if (!ctx.KDL01.open() || !ctx.connection().logout(10, {&ctx.KDL01}))
        qFatal("periods open failed: %s", qPrintable(ctx.connection().fileErrorText()));
    for (int p = 1; p <= 73; ++p) {
        ctx.R01 = {};
        ctx.R01.PERIODNO = uint16_t(p);
        ctx.R01.DESCRIPTION = QStringLiteral("Period %1").arg(p);
        if (!ctx.KDL01.add())
            qFatal("period add failed");
    }
    if (!ctx.connection().commit())
        qFatal("periods commit failed");
}

void loadLibraries(const QString &dir)
{
    QDir::setCurrent(dir);
    kdl01Load();
    kdl02Load();
    kdl03Load();
    // The path is built from dir itself, so it stays right even if the current folder changes
    // later.
    GLO_KDL01 = QDir(dir).filePath(QStringLiteral("KDL01"));
}

void unloadLibraries()
{
    kdl03Unload();
    kdl02Unload();
    kdl01Unload();
}

} // namespace rainfallset

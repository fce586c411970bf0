// "Build keys" on 1,000,000 readings: the browse's rebuild (the exclusive reopen, every key of
// KDL06 built anew one after another with the covering index beside the date key, the reopen in
// the former mode) beside hand-written SQLite rebuilding the same indexes with REINDEX.

#include "datalib/threadcontext.h"
#include "ratio.h"
#include "storage/dates.h"
#include "storage/tablefile.h"
#include "tablebrowser/tools/buildkeys.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int kRows = 1000000;

void writeReadings(ThreadContext &ctx)
{
    if (!ctx.KDL06.open() || !ctx.connection().logout(10, {&ctx.KDL06}))
        qFatal("open failed");
    const qint32 first = vsk::dayNumber(1990, 1, 1);
    for (int i = 1; i <= kRows; ++i) {
        ctx.R06 = {};
        ctx.R06.TRANNO = i;
        ctx.R06.PLEKNO = quint16(i % 10 + 1);
        ctx.R06.MEETPUNTNO = quint16(i % 100 + 1);
        ctx.R06.VESKDATUM = first + i / 100;
        ctx.R06.VESKTIPENO = quint16(i % 4 + 1);
        ctx.R06.WEEKNO = quint16((i / 100) % 73 + 1);
        ctx.R06.VESKLESING = vsk::Decimal(i % 997, 1);
        if (!ctx.KDL06.add())
            qFatal("add failed");
    }
    if (!ctx.connection().commit())
        qFatal("commit failed");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    ThreadContext ctx;
    writeReadings(ctx);
    const QString path = ctx.KDL06.openPath();
    const vsk::TableDef &def = KDL06_DEF();
    std::printf("KDL06: %d rows, %zu keys\n", kRows, def.keys.size());

    // Ours: what the tool does between the confirmation and its closing message, without the
    // window (the worker's work runs here).
    auto ours = [&] {
        const vsk::OpenMode mode = ctx.KDL06.openMode();
        ctx.KDL06.close();
        if (!ctx.KDL06.open(vsk::OpenMode::Exclusive))
            qFatal("exclusive open failed");
        std::atomic<bool> stop{false};
        const KeyBuildOutcome out = rebuildKeys(path, def, stop, nullptr);
        if (out.kind != KeyBuildOutcome::Completed)
            qFatal("rebuild failed: %s", qPrintable(out.error));
        ctx.KDL06.close();
        if (!ctx.KDL06.open(mode))
            qFatal("reopen failed");
    };
    // The reference: one connection, each index rebuilt by REINDEX.
    auto reference = [&] {
        sqlite3 *db = bench::openReference(path);
        vsk::registerCollations(db);
        for (const vsk::KeyDef &k : def.keys)
            bench::exec(db, ("REINDEX \"" + vsk::keyIndexName(def, k) + "\"").toUtf8().constData());
        // The covering index beside the date key is rebuilt with it.
        for (int i = 0; i < int(def.coveringIndexes.size()); ++i)
            bench::exec(db, ("REINDEX \"" + vsk::coveringIndexName(def, i) + "\"").toUtf8().constData());
        sqlite3_close(db);
    };

    std::vector<bench::Pair> pairs;
    pairs.push_back({"key-rebuild", ours, reference, 1.5, bench::Pair::Ratio, "1,000,000 readings, 7 keys"});
    const int rc = bench::runPairs(argc, argv, pairs);
    ctx.KDL06.close();
    return rc;
}

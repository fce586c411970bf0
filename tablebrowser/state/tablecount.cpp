#include "tablebrowser/state/tablecount.h"

#include "browsedata/keyreader.h"
#include "classlib/workerrun.h"
#include "storage/connection.h"
#include "storage/positionstatements.h"
#include "storage/table.h"
#include "storage/tablefile.h"

#include <QFileInfo>
#include <algorithm>

TableCount::TableCount() = default;

TableCount::~TableCount()
{
    stop();
}

void TableCount::remember(qint64 records, qint64 fileSize)
{
    m_known = records > 0;
    m_records = records;
    m_fileSize = fileSize;
}

void TableCount::open(vsk::Table &table, qint64 loadedMax)
{
    // Counting a large table reads it whole: only whether it is small enough to be read whole
    // is learnt here. A larger one is counted on a worker once its first rows are read
    // (start); until then the count remembered, if any, stands.
    qint64 n = 0;
    vsk::KeyReader counter(table);
    m_fileLoaded = counter.countUpTo(qint64(std::max(0, int(loadedMax))) + 1, &n) && n <= loadedMax;
    // The file's size is shown beside the count, and learnt with it.
    if (m_fileLoaded) {
        m_records = n;
        m_known = true;
        m_fileSize = QFileInfo(table.openPath()).size();
    }
}

bool TableCount::countNow(vsk::Table &table)
{
    m_counter.reset(); // counted here and now
    const qint64 n = table.records();
    m_fileSize = QFileInfo(table.openPath()).size();
    if (table.connection().errorCode() != 0)
        return false;
    m_records = n;
    m_known = true;
    return true;
}

void TableCount::start(vsk::Table &table, std::function<void()> arrived)
{
    if (m_fileLoaded || m_counter || table.driver() != vsk::Driver::File)
        return;
    // The worker's own connection, by the file's absolute path; a stop ends its statement.
    const QString path = QFileInfo(table.openPath()).absoluteFilePath();
    const QString label = table.def().label;
    auto counted = std::make_shared<std::atomic<qint64>>(-1);
    m_counted = counted;
    m_counter = std::make_unique<vsk::WorkerRun>();
    vsk::Table *counting = &table;
    QObject::connect(m_counter.get(), &vsk::WorkerRun::finished, m_counter.get(),
                     [this, counting, arrived = std::move(arrived)](bool ok) {
                         if (!ok || *m_counted < 0)
                             return;
                         m_records = *m_counted;
                         m_fileSize = QFileInfo(counting->openPath()).size();
                         m_known = true;
                         if (arrived)
                             arrived();
                     });
    m_counter->start([path, label, counted](vsk::WorkerRun &run) {
        // Never opened by SQLite before the file's check has passed; a refusal leaves the count unknown.
        int refusal = 0;
        QString reason;
        if (!vsk::checkTableFile(path, &refusal, &reason))
            return false;
        vsk::Database db;
        if (!db.open(path, vsk::Database::Mode::ReadOnly, vsk::Connection::kDefaultBusyMs))
            return false;
        vsk::registerCollations(db.handle());
        const vsk::InterruptGuard interrupt(db.handle(), [&run] { return run.stopping(); }, 4096);
        qint64 n = 0;
        if (vsk::sqlResult(vsk::countRecords(db.handle(), label, &n)) != vsk::SqlResult::Ok)
            return false;
        *counted = n;
        return true;
    });
}

void TableCount::recount(vsk::Table &table, std::function<void()> arrived)
{
    if (m_fileLoaded) {
        countNow(table);
        if (arrived)
            arrived();
        return;
    }
    m_counter.reset(); // a count running from before the write would be one short
    start(table, std::move(arrived));
}

void TableCount::stop()
{
    m_counter.reset();
}

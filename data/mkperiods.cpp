// Builds the two periods tables of the program folder (Kdl01e English, Kdl01a Afrikaans) from
// periods.txt: mkperiods <periods.txt> <program folder>. Each table is written under a
// temporary name and renamed into place when complete.

#include "datalib/threadcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// One data line of periods.txt, with its fields split on '|' in this order. first and last go
// unchanged into STARTDATE and ENDDATE.
struct Period {
    uint16_t number;
    int32_t first, last;
    QString english, afrikaans;
};

// Writes folder/name.tps through a temporary file. The existing table is removed only after the
// temporary one has committed, so a failed open, add or commit leaves it as it was.
bool writeTable(const QString &folder, const QString &name, const std::vector<Period> &periods, bool afrikaans)
{
    const QString temporary = name + QStringLiteral("-new");
    // A temporary file left by an earlier run is removed first.
    QFile::remove(QDir(folder).filePath(temporary + QStringLiteral(".tps")));
    {
        // The connection and the table end with this block, before the file is renamed.
        vsk::Connection conn;
        Kdl01Record r;
        vsk::Table table(conn, KDL01_DEF(), &r);
        table.setName(QDir(folder).filePath(temporary));
        // Every add runs inside the transaction that logout starts, so a failed add rolls back the
        // rows already added.
        if (!table.open() || !conn.logout(10, {&table})) {
            std::fprintf(stderr, "mkperiods: %s\n", qPrintable(conn.fileErrorText()));
            return false;
        }
        for (const Period &p : periods) {
            r = Kdl01Record();
            r.PERIODNO = p.number;
            r.DESCRIPTION = afrikaans ? p.afrikaans : p.english;
            r.STARTDATE = p.first;
            r.ENDDATE = p.last;
            if (!table.add()) {
                std::fprintf(stderr, "mkperiods: %s\n", qPrintable(conn.fileErrorText()));
                conn.rollback();
                return false;
            }
        }
        if (!conn.commit())
            return false;
    }
    const QString target = QDir(folder).filePath(name + QStringLiteral(".tps"));
    // QFile::rename does not overwrite an existing file, so the old table is removed first.
    QFile::remove(target);
    return QFile::rename(QDir(folder).filePath(temporary + QStringLiteral(".tps")), target);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkperiods <periods.txt> <program folder>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "mkperiods: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Period> periods;
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.size() != 5) {
            std::fprintf(stderr, "mkperiods: bad line: %s\n", qPrintable(line));
            return 1;
        }
        // toUInt and toInt give 0 for text that is not a number, so such a field is stored as 0.
        periods.push_back({uint16_t(f[0].trimmed().toUInt()), f[1].trimmed().toInt(), f[2].trimmed().toInt(),
                           f[3].trimmed(), f[4].trimmed()});
    }
    // Exactly 73 periods are needed; any other count writes neither table.
    if (periods.size() != 73) {
        std::fprintf(stderr, "mkperiods: %zu periods instead of 73\n", periods.size());
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // The Afrikaans table is written only after the English one has succeeded. If the Afrikaans
    // one then fails, the new English table stays in place.
    return writeTable(folder, QStringLiteral("Kdl01e"), periods, false)
                   && writeTable(folder, QStringLiteral("Kdl01a"), periods, true)
               ? 0
               : 1;
}

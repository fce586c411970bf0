/*
 * Measures our code against hand-written SQLite doing the same work. runPairs pins every thread to
 * one processor and sizes samples from one warm-up call per side. It then runs rounds in
 * alternating order and prints the median of the per-round ratios with their quartiles.
 * runMemoryCases starts the program again once per case with --memory=, and in that child
 * runMemoryChild reads the growth of the peak resident set from /proc/self/status. openReference
 * and exec are SQLite helpers that stop the program on failure; civil turns a day number into a
 * date, and runWithRatios ranks Google Benchmark runs by their best time.
 */
#include "ratio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtGlobal>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sched.h>
#include <sqlite3.h>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per operation of `k` calls in a row; `after`, if set, runs after each call off the clock.
double sample(const std::function<void()> &op, long k, const std::function<void()> &after = {})
{
    // With after set, only op is timed and the cleanup stays off the clock; without it, one clock
    // span covers all k calls, so the clock is not read on every call.
    if (after) {
        Clock::duration spent{};
        for (long i = 0; i < k; ++i) {
            const auto start = Clock::now();
            op();
            spent += Clock::now() - start;
            after();
        }
        return std::chrono::duration<double>(spent).count() / double(k);
    }
    const auto start = Clock::now();
    for (long i = 0; i < k; ++i)
        op();
    return std::chrono::duration<double>(Clock::now() - start).count() / double(k);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the two middle values, so {1, 2, 3, 4} gives 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    // Picks the nearest rank by rounding: with 9 ratios, q = 0.25 picks index 2 and q = 0.75 picks
    // index 6 of the sorted copy.
    return v[size_t(std::lround(q * double(v.size() - 1)))];
}

QString timeText(double seconds)
{
    // The unit follows the size: 0.0042 s prints as "4.20 ms" and 3.5e-5 s as "35.0 us".
    if (seconds >= 1)
        return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
    if (seconds >= 1e-3)
        return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 2);
    return QStringLiteral("%1 us").arg(seconds * 1e6, 0, 'f', 1);
}

// On a shared machine the processors do not all run alike (the one that takes the machine's
// interrupts, say): a worker thread put on another processor than the reference's would
// measure the machine, not the code. Every thread of the program, and every thread it starts
// later, runs on the processor the program is on now.
void keepToOneProcessor()
{
    // The static flag makes a second call, from runPairs or runWithRatios, do nothing.
    static bool done = false;
    if (done)
        return;
    done = true;
    const int cpu = sched_getcpu();
    // If the current processor cannot be found, affinity is left as it is.
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Each entry of /proc/self/task is a thread id, so threads already running are pinned too;
    // threads started later inherit the affinity of the thread that creates them.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sched_setaffinity(pid_t(task.toInt()), sizeof one, &one);
}

} // namespace

int runPairs(int argc, char **argv, const std::vector<Pair> &pairs)
{
    keepToOneProcessor();
    // The budget comes from the default of 2 s, then the environment variable, then any --seconds=
    // argument, which wins.
    double budget = qEnvironmentVariableIsSet("VESK_BENCH_SECONDS") ? qEnvironmentVariable("VESK_BENCH_SECONDS").toDouble() : 2.0;
    std::vector<std::string> filters;
    int fixedRounds = 0;
    for (int i = 1; i < argc; ++i) {
        // Options are matched by prefix. A --rounds= value below 1 becomes 1, other dash arguments
        // are ignored, and plain arguments become name filters.
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            budget = std::atof(argv[i] + 10);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            fixedRounds = std::max(1, std::atoi(argv[i] + 9));
        else if (argv[i][0] != '-')
            filters.emplace_back(argv[i]);
    }
    budget = std::max(budget, 0.05);
    constexpr double kSampleSeconds = 0.02; // a sample long enough for the clock, short enough to interleave often
    for (const Pair &p : pairs) {
        if (!filters.empty() && std::none_of(filters.begin(), filters.end(), [&](const std::string &f) {
                return p.name.find(f) != std::string::npos;
            }))
            continue;
        // One call of each side warms the caches and tells how many calls make a sample.
        const double firstOurs = sample(p.ours, 1, p.afterOurs);
        const double firstRef = sample(p.reference, 1);
        // Calls per sample are chosen so a sample lasts about 0.02 s: a first call of 4 ms gives 5
        // calls, and a call longer than 0.02 s gives 1. The 1e-9 floor keeps a near-zero time from
        // dividing by zero.
        const long kOurs = std::max(1L, long(kSampleSeconds / std::max(firstOurs, 1e-9)));
        const long kRef = std::max(1L, long(kSampleSeconds / std::max(firstRef, 1e-9)));
        const double roundSeconds = double(kOurs) * firstOurs + double(kRef) * firstRef;
        const bool slow = roundSeconds > 0.5;
        // Rounds are budget divided by round time, clamped to 7–41, or 5–41 when a round exceeds
        // 0.5 s. With a 2 s budget, a 0.04 s round gives 50, clamped to 41; a 1 s round gives 2,
        // raised to 5, so slow pairs can run past the budget.
        const int rounds =
            fixedRounds ? fixedRounds : std::clamp(int(budget / std::max(roundSeconds, 1e-9)), slow ? 5 : 7, 41);
        std::vector<double> ours, ref, ratios;
        for (int r = 0; r < rounds; ++r) {
            double o, f;
            // Odd rounds run the reference first, so any cost of going first or second falls on
            // both sides equally.
            if (r % 2) {
                f = sample(p.reference, kRef);
                o = sample(p.ours, kOurs, p.afterOurs);
            } else {
                o = sample(p.ours, kOurs, p.afterOurs);
                f = sample(p.reference, kRef);
            }
            ours.push_back(o);
            ref.push_back(f);
            // Each round's ratio is kept, so the printed figure is the median of the ratios, not
            // the ratio of the medians.
            ratios.push_back(o / f);
        }
        const double ratio = median(ratios);
        QString line = QStringLiteral("%1 %2 %3  (")
                           .arg(QLatin1String(p.kind == Pair::Flat ? "flat" : "ratio"), QString::fromStdString(p.name))
                           .arg(ratio, 0, 'f', 2);
        // A limit of 0 prints no verdict; a ratio equal to the limit counts as within.
        if (p.limit > 0)
            line += (ratio <= p.limit ? QStringLiteral("within %1; ") : QStringLiteral("OVER %1; ")).arg(p.limit);
        line += QStringLiteral("%1 %2, %3 %4; %5 rounds, middle half %6-%7")
                    .arg(QLatin1String(p.kind == Pair::Flat ? "large" : "ours"), timeText(median(ours)),
                         QLatin1String(p.kind == Pair::Flat ? "small" : "reference"), timeText(median(ref)))
                    .arg(rounds)
                    .arg(quantile(ratios, 0.25), 0, 'f', 2)
                    .arg(quantile(ratios, 0.75), 0, 'f', 2);
        if (!p.detail.empty())
            line += QStringLiteral("; ") + QString::fromStdString(p.detail);
        line += QLatin1Char(')');
        std::printf("%s\n", qPrintable(line));
        // Flushing after each pair shows results as they finish.
        std::fflush(stdout);
    }
    return 0;
}

namespace {

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool wanted(int argc, char **argv, const std::string &name)
{
    // Dash arguments are skipped; with no plain argument every name is wanted, otherwise a name
    // must contain one of them.
    bool any = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        any = true;
        if (name.find(argv[i]) != std::string::npos)
            return true;
    }
    return !any;
}

} // namespace

QString argument(int argc, char **argv, const char *key)
{
    // The first argument that starts with "--key=" wins, and its value is decoded from the local
    // 8-bit encoding.
    const QByteArray prefix = QByteArray("--") + key + '=';
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.constData(), size_t(prefix.size())) == 0)
            return QString::fromLocal8Bit(argv[i] + prefix.size());
    return QString();
}

bool runMemoryChild(int argc, char **argv, const std::vector<MemoryCase> &cases)
{
    const QString name = argument(argc, argv, "memory");
    // Without --memory= this is not a child run, so false lets the caller go on with its normal
    // run.
    if (name.isEmpty())
        return false;
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const MemoryCase &c) { return QString::fromStdString(c.name) == name; });
    if (it == cases.end())
        qFatal("no memory case %s", qPrintable(name));
    // The preparation runs before the baseline is read, so its memory counts in before and not in
    // the operation's figure.
    const std::function<void()> op = it->prepare(argc, argv);
    const qint64 before = statusKb("VmRSS");
    // The peak so far belongs to the preparation: it starts again from the resident set now.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // reset is true only when clear_refs opened and its single byte was written.
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 peakBefore = statusKb("VmHWM");
    op();
    const qint64 peak = statusKb("VmHWM");
    if (before < 0 || peak < 0)
        qFatal("no memory figures in /proc/self/status");
    // The kB difference becomes MB: a peak of 307200 over 204800 before gives 100.0.
    const double added = double(peak - before) / 1024.0;
    QString line = QStringLiteral("memory %1 %2  (").arg(name).arg(added, 0, 'f', 1);
    if (it->limitMB > 0)
        line += (added <= it->limitMB ? QStringLiteral("within %1 MB; ") : QStringLiteral("OVER %1 MB; ")).arg(it->limitMB);
    line += QStringLiteral("resident %1 MB before, peak %2 MB").arg(double(before) / 1024.0, 0, 'f', 1).arg(double(peak) / 1024.0, 0, 'f', 1);
    // If the peak read right after the reset is more than 1024 kB above before, the earlier peak
    // still stands and the figure may be too large; the line says so.
    if (!reset || peakBefore > before + 1024) // a little growth between the two readings aside
        line += QStringLiteral("; the earlier peak could not be set aside");
    if (!it->detail.empty())
        line += QStringLiteral("; ") + QString::fromStdString(it->detail);
    line += QLatin1Char(')');
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    return true;
}

void runMemoryCases(int argc, char **argv, const std::vector<MemoryCase> &cases, const QStringList &extra)
{
    for (const MemoryCase &c : cases) {
        if (!wanted(argc, argv, c.name))
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same program with --memory=<name> followed by extra; its stderr passes
        // straight through and its stdout is captured.
        child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--memory=") + QString::fromStdString(c.name)} + extra);
        // The wait has no timeout; a crash or a nonzero exit prints a failure line and goes on to
        // the next case.
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("memory %s failed (the measuring run ended with %d)\n", c.name.c_str(), child.exitCode());
            continue;
        }
        // Only the child's "memory " lines are passed on; its other output is dropped.
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("memory "))
                std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }
}

sqlite3 *openReference(const QString &file, bool readOnly)
{
    sqlite3 *db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK)
        qFatal("reference open failed: %s", db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_extended_result_codes(db, 1);
    // A negative cache_size is in KiB, so -8192 gives the 8 MB page cache.
    exec(db, "PRAGMA cache_size = -8192");
    exec(db, "PRAGMA temp_store = MEMORY");
    return db;
}

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("reference SQL failed: %s: %s", sql, err ? err : "");
}

Civil civil(int dayNumber)
{
    // Days since 1 March of year 0 of the proleptic Gregorian calendar; day 4 is 1 January 1801.
    constexpr int kMarch0 = 657742 - 4; // days from 1 March of year 0 to 1 January 1801, less 4
    // Shifts the count to start from 1 March, so the leap day falls at the end of each computed
    // year.
    const int z = dayNumber + kMarch0;
    // era counts 400-year cycles of 146097 days, doe is the day within the cycle, yoe the year
    // within it, and doy the day within a March-based year.
    const int era = z / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0 is March, 10 is January); m maps it back to 1–12, and January
    // and February belong to the next calendar year, hence the +1 when m ≤ 2.
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {era * 400 + yoe + (m <= 2), m, d};
}

} // namespace bench

namespace {

// Keeps the usual console output and records, per function name, the lowest real time per
// iteration over all its runs.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            // Aggregate rows such as means, and runs with no iterations, are skipped so only real
            // measurements count.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            const double t = r.real_accumulated_time / double(r.iterations);
            const std::string name = r.run_name.function_name;
            auto it = best.find(name);
            if (it == best.end() || t < it->second)
                best[name] = t;
        }
    }
    std::map<std::string, double> best;
};

} // namespace

int runWithRatios(int argc, char **argv, const std::vector<RatioPair> &pairs)
{
    bench::keepToOneProcessor();
    std::vector<char *> args(argv, argv + argc);
    char noColour[] = "--benchmark_color=false";
    // The no-colour flag goes right after the program name, ahead of the user's arguments; with
    // argc 0 it goes first.
    args.insert(args.begin() + std::min(1, argc), noColour);
    int n = int(args.size());
    // Initialize may remove the flags it recognises, so n is updated and passed by pointer.
    benchmark::Initialize(&n, args.data());
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    for (const RatioPair &p : pairs) {
        auto a = reporter.best.find(p.ours);
        auto b = reporter.best.find(p.reference);
        // A pair is skipped when either side did not run, for example when it was filtered out, or
        // when the reference time is not positive.
        if (a == reporter.best.end() || b == reporter.best.end() || b->second <= 0)
            continue;
        std::printf("ratio %s %.2f\n", p.name.c_str(), a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

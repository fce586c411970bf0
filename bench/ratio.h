#pragma once
// Comparing our code with hand-written SQLite doing the same work.
//
// runPairs runs the two sides of each pair interleaved: round after round, one sample of each
// side (their order alternating), so that a noisy machine slows both alike; the printed ratio is
// the median of the rounds' ratios. The program's threads all run on one processor (on a shared
// machine processors differ in speed, which would be measured in place of the code). Lines are
// plain text:
//   ratio <name> <ours / reference>  (limit, times, rounds, the middle half of the rounds' ratios)
//   flat <name> <cost on the large table / cost on the small one>  (...)
// Options: a plain argument runs only the pairs whose name contains it; --seconds=S is the time
// each pair may take (default 2, or VESK_BENCH_SECONDS); --rounds=N sets the rounds (for profiling).
//
// runWithRatios is the older form over Google Benchmark functions (fastest run of each side, not
// interleaved); it prints without colours.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

struct Pair {
    enum Kind { Ratio, Flat };
    Pair(std::string pairName, std::function<void()> ourWork, std::function<void()> referenceWork, double goal = 0,
         Kind pairKind = Ratio, std::string pairDetail = {}, std::function<void()> afterOurWork = {})
        : name(std::move(pairName)), ours(std::move(ourWork)), reference(std::move(referenceWork)), limit(goal),
          kind(pairKind), detail(std::move(pairDetail)), afterOurs(std::move(afterOurWork))
    {
    }
    std::string name;              // printed name, e.g. "month-grid-load"
    std::function<void()> ours;    // one operation of our code
    std::function<void()> reference; // the same work, hand-written (or, for "flat", on the small table)
    double limit;                  // the goal for the ratio; 0: none printed
    Kind kind;
    std::string detail;            // printed after the figures, e.g. the table sizes
    std::function<void()> afterOurs; // if set: run after each call of ours, outside the clock (closing what it opened)
};

int runPairs(int argc, char **argv, const std::vector<Pair> &pairs);

// Peak memory of one operation in a fresh process: the benchmark runs itself again with
// --memory=<name> and the extra arguments given; that run prepares the case, notes its resident
// set, runs the operation once and prints
//   memory <name> <MB the operation added to the peak resident set over the resident set before>
// with the goal, the resident set before and the peak. A plain argument runs only the cases whose
// name contains it, as for the pairs.
struct MemoryCase {
    std::string name;
    // In the child: reads what the case needs (the extra arguments are in argv) and returns the
    // operation; the case's objects live in the closure until it ends.
    std::function<std::function<void()>(int argc, char **argv)> prepare;
    double limitMB = 0;
    std::string detail;
};
// In a child run (--memory= given): runs that case and returns true; the caller then returns.
bool runMemoryChild(int argc, char **argv, const std::vector<MemoryCase> &cases);
// In the benchmark's own run: one child per case (the QCoreApplication's program, run again).
void runMemoryCases(int argc, char **argv, const std::vector<MemoryCase> &cases, const QStringList &extra);
// The value of an argument "--<key>=<value>"; empty when absent.
QString argument(int argc, char **argv, const char *key);

// A connection for a reference, with the table layer's settings: no mutex, an 8 MB page cache
// for the file, work tables in memory, extended result codes. Fails loudly.
sqlite3 *openReference(const QString &file, bool readOnly = false);
// Runs SQL on a reference connection; fails loudly.
void exec(sqlite3 *db, const char *sql);

// A day number of the runtime as year, month and day, by arithmetic (as hand-written code would).
struct Civil {
    int year, month, day;
};
Civil civil(int dayNumber);

} // namespace bench

struct RatioPair {
    std::string name;      // printed name, e.g. "kdl06-write"
    std::string ours;      // benchmark name of our code
    std::string reference; // benchmark name of the hand-written reference
};

int runWithRatios(int argc, char **argv, const std::vector<RatioPair> &pairs);

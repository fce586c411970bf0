#include "ratio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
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
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const RatioPair &p : pairs) {
        auto a = reporter.best.find(p.ours);
        auto b = reporter.best.find(p.reference);
        if (a == reporter.best.end() || b == reporter.best.end() || b->second <= 0)
            continue;
        std::printf("ratio %s %.2f\n", p.name.c_str(), a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

// Entry of every benchmark program: runs the benchmarks as usual, then prints, for each pair named
// "vexel/<case>" and "std/<case>" (or any "<side>/<case>" with a "std/" twin), the time ratio of the
// engine's side over the standard one, then, for a "vexel/<case>" with further counterparts
// ("rapidjson/<case>"), its ratio over each of them. Below 1.0 the engine is faster.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times; // real time per iteration, in the run's time unit

    void ReportRuns(const std::vector<Run> &p_runs) override {
        ConsoleReporter::ReportRuns(p_runs);
        for (const Run &run : p_runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void print_ratios() const {
        bool header = false;
        for (const auto &entry : times) {
            const std::string &name = entry.first;
            if (name.compare(0, 4, "std/") == 0) {
                continue;
            }
            size_t slash = name.find('/');
            if (slash == std::string::npos) {
                continue;
            }
            auto twin = times.find("std/" + name.substr(slash + 1));
            if (twin == times.end() || twin->second <= 0.0) {
                continue;
            }
            if (!header) {
                printf("\n%-60s %8s\n", "ratio (engine / standard)", "x");
                header = true;
            }
            printf("%-60s %8.2f\n", name.c_str(), entry.second / twin->second);
        }
        // Other counterparts of the engine's side: "vexel/<case>" over "<side>/<case>".
        for (const auto &entry : times) {
            const std::string &name = entry.first;
            if (name.compare(0, 6, "vexel/") != 0) {
                continue;
            }
            const std::string tail = name.substr(5); // "/<case>"
            for (const auto &other : times) {
                const std::string &other_name = other.first;
                const size_t slash = other_name.find('/');
                if (slash == std::string::npos || other_name.compare(slash, std::string::npos, tail) != 0 ||
                    other_name.compare(0, 4, "std/") == 0 || other_name == name || other.second <= 0.0) {
                    continue;
                }
                if (!header) {
                    printf("\n%-60s %8s\n", "ratio (engine / standard)", "x");
                    header = true;
                }
                const std::string label = name + " / " + other_name.substr(0, slash);
                printf("%-60s %8.2f\n", label.c_str(), entry.second / other.second);
            }
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}

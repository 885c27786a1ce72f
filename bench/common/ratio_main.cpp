// Entry of every benchmark program: runs the benchmarks as usual, then prints, for each pair named
// "vexel/<case>" and "std/<case>" (or any "<side>/<case>" with a "std/" twin), the time ratio of the
// engine's side over the standard one, then, for the "vexel/<case>" with further counterparts
// ("rapidjson/<case>", "lua/<case>"), a table of its ratio over each of them: one row per case, one
// column per counterpart. Below 1.0 the engine is faster. A benchmark run with repetitions counts
// with the median of its repetitions. Every side is timed on the same clock (real time per
// iteration, or the manual time a side measured itself on the monotonic clock).
//
// A counterpart of an engine row ("rapidjson/<case>" beside "vexel/<case>") is never listed as an
// engine row of the first table. A side whose label starts with "different work" does not do the
// same work as its twin (an engine frame beside an empty call): its ratio is printed with that
// label, so nobody reads it as like for like. A side that ended with an error (SkipWithError: its
// work went wrong) gives no ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times; // real time per iteration, in seconds (the sides' units may differ)
    std::set<std::string> medians;       // names whose time is the median of repetitions
    std::map<std::string, std::string> labels; // the label of each case that set one

    // The case's name with its arguments, without the run settings ("/iterations:5", "/real_time")
    // that may differ between the sides of a pair.
    static std::string case_name(const Run &p_run) {
        const benchmark::BenchmarkName &n = p_run.run_name;
        return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
    }

    void ReportRuns(const std::vector<Run> &p_runs) override {
        ConsoleReporter::ReportRuns(p_runs);
        for (const Run &run : p_runs) {
            if (run.error_occurred) {
                continue; // a side that failed its own check has no time to compare
            }
            if (!run.report_label.empty()) {
                labels[case_name(run)] = run.report_label;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[case_name(run)] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                medians.insert(case_name(run));
                continue;
            }
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || medians.count(case_name(run))) {
                continue;
            }
            times[case_name(run)] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // " (different work: ...)" when either side says so, else nothing.
    std::string note(const std::string &p_name, const std::string &p_twin) const {
        for (const std::string &name : {p_name, p_twin}) {
            auto label = labels.find(name);
            if (label != labels.end() && label->second.compare(0, 14, "different work") == 0) {
                return "  (" + label->second + ")";
            }
        }
        return std::string();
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
            if (name.compare(0, 6, "vexel/") != 0 && times.count("vexel/" + name.substr(slash + 1))) {
                continue; // a counterpart of the engine's row, which the second table shows
            }
            if (!header) {
                printf("\n%-60s %8s\n", "ratio (engine / standard)", "x");
                header = true;
            }
            printf("%-60s %8.2f%s\n", name.c_str(), entry.second / twin->second, note(name, twin->first).c_str());
        }
        // Other counterparts of the engine's side: "vexel/<case>" over "<side>/<case>", as a table.
        std::vector<std::string> sides;
        std::map<std::string, std::map<std::string, double>> rows; // case -> side -> ratio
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
                const std::string side = other_name.substr(0, slash);
                if (std::find(sides.begin(), sides.end(), side) == sides.end()) {
                    sides.push_back(side);
                }
                rows[tail.substr(1)][side] = entry.second / other.second;
            }
        }
        if (rows.empty()) {
            return;
        }
        printf("\n%-44s", "ratio (engine / counterpart)");
        for (const std::string &side : sides) {
            printf(" %16s", ("/ " + side).c_str());
        }
        printf("\n");
        for (const auto &row : rows) {
            printf("%-44s", ("vexel/" + row.first).c_str());
            for (const std::string &side : sides) {
                auto ratio = row.second.find(side);
                if (ratio == row.second.end()) {
                    printf(" %16s", "-");
                } else {
                    printf(" %16.2f", ratio->second);
                }
            }
            printf("\n");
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

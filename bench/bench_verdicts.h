#pragma once

// A bench's verdicts against its targets: "PASS"/"OVER" lines, printed once every benchmark ran.
// A bench states a target in one of three ways: it calls benchVerdict itself; it reports a
// counter beside its target as "target_<name>" and "<name>" ("target_ms" also goes with
// "median_ms" or "ms_per_..."), or "<stem>_target_<unit>" and "<stem>_<unit>"; or it registers
// one with benchTarget (the run's time or one counter, for the
// runs whose name starts with a prefix). runBenchmarksWithVerdicts runs the benchmarks with a
// reporter that judges the last two and prints every verdict at the end; a run skipped here (no
// display, no device) prints its registered targets as "SKIP" lines with the reason.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tolvik::bench {

inline std::vector<std::string>& benchVerdicts()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void benchVerdict(const std::string& what, double value, double target, const char* unit)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s %s: %.4g %s (target <= %g %s)", value <= target ? "PASS" : "OVER", what.c_str(),
                  value, unit, target, unit);
    benchVerdicts().emplace_back(line);
}

// A figure that must reach its target (a rate, a count of frames shown).
inline void benchVerdictAtLeast(const std::string& what, double value, double target, const char* unit)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s %s: %.4g %s (target >= %g %s)", value >= target ? "PASS" : "UNDER",
                  what.c_str(), value, unit, target, unit);
    benchVerdicts().emplace_back(line);
}

struct BenchTarget
{
    std::string runPrefix; // the runs whose name starts with this
    std::string counter;   // empty: the run's real time per iteration, in the run's time unit
    double target = 0;
    std::string unit;
    bool atLeast = false;
};

inline std::vector<BenchTarget>& benchTargets()
{
    static std::vector<BenchTarget> targets;
    return targets;
}

// Registers a target; true, so a bench can keep it as a constant beside the benchmark it judges.
inline bool benchTarget(std::string runPrefix, std::string counter, double target, std::string unit,
                        bool atLeast = false)
{
    benchTargets().push_back({std::move(runPrefix), std::move(counter), target, std::move(unit), atLeast});
    return true;
}

inline void printBenchVerdicts()
{
    if (benchVerdicts().empty())
        return;
    std::puts("\nAgainst the targets:");
    for (const std::string& line : benchVerdicts())
        std::puts(line.c_str());
}

namespace verdict_detail {

inline bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The unit a counter's name ends in ("_ms", "_mb", ...), for the verdict's line.
inline std::string unitOf(const std::string& name)
{
    for (const char* unit : {"ms", "us", "ns", "mb", "MB", "kb", "pct", "percent", "s"})
        if (endsWith(name, std::string("_") + unit))
            return unit;
    return {};
}

inline const char* timeUnitName(benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return "ns";
    case benchmark::kMicrosecond:
        return "us";
    case benchmark::kMillisecond:
        return "ms";
    case benchmark::kSecond:
        return "s";
    }
    return "";
}

} // namespace verdict_detail

// The display the command line asks for, and a verdict for each judged figure of each run.
class BenchVerdictReporter final : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context& context) override
    {
        _display->SetOutputStream(&GetOutputStream());
        _display->SetErrorStream(&GetErrorStream());
        return _display->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        _display->ReportRuns(runs);
        // A bench that judged its own figures during the run is left to its own verdicts.
        const bool judgedItself = benchVerdicts().size() != _verdictsSeen;
        // A run that could not be made here (no display, no device) still says what it would be held to.
        for (const Run& run : runs)
            if (run.error_occurred)
                noteSkipped(run);
        for (const Run& run : runs)
            if (!judgedItself && judged(run))
                judge(run);
        _verdictsSeen = benchVerdicts().size();
    }

    void Finalize() override { _display->Finalize(); }

private:
    // Each single run without repetitions; of repeated runs, their median only.
    static bool judged(const Run& run)
    {
        if (run.error_occurred)
            return false;
        if (run.run_type == Run::RT_Aggregate)
            return run.aggregate_name == "median";
        return run.repetitions <= 1;
    }

    static void noteSkipped(const Run& run)
    {
        const std::string name = run.benchmark_name();
        for (const BenchTarget& target : benchTargets()) {
            if (name.rfind(target.runPrefix, 0) != 0)
                continue;
            char line[384];
            std::snprintf(line, sizeof line, "SKIP %s%s%s: not run here, %s (target %s %g %s)", name.c_str(),
                          target.counter.empty() ? "" : " ", target.counter.c_str(), run.error_message.c_str(),
                          target.atLeast ? ">=" : "<=", target.target, target.unit.c_str());
            benchVerdicts().emplace_back(line);
        }
    }

    static void judge(const Run& run)
    {
        using namespace verdict_detail;
        const std::string name = run.benchmark_name();
        for (const auto& [key, counter] : run.counters) {
            std::string figure;
            std::string unit;
            if (key.rfind("target_", 0) == 0) {
                figure = key.substr(7);
                unit = unitOf("_" + figure);
            } else {
                const std::size_t at = key.find("_target_");
                if (at != std::string::npos)
                    figure = key.substr(0, at) + key.substr(at + 7);
            }
            auto value = run.counters.find(figure);
            // "target_ms" beside a figure named by its unit: "median_ms", "ms_per_run", ...
            if (value == run.counters.end() && key.rfind("target_", 0) == 0)
                for (auto other = run.counters.begin(); other != run.counters.end(); ++other)
                    if (other->first == "median_" + figure || other->first.rfind(figure + "_per_", 0) == 0
                        || other->first.rfind("median_" + figure + "_per_", 0) == 0) {
                        value = other;
                        figure = other->first;
                        break;
                    }
            if (figure.empty() || value == run.counters.end())
                continue;
            if (!unitOf(figure).empty())
                unit = unitOf(figure);
            benchVerdict(name + " " + figure, value->second.value, counter.value, unit.c_str());
        }
        for (const BenchTarget& target : benchTargets()) {
            if (name.rfind(target.runPrefix, 0) != 0)
                continue;
            double value = 0;
            std::string unit = target.unit;
            std::string what = name;
            if (target.counter.empty()) {
                value = run.GetAdjustedRealTime();
                if (unit.empty())
                    unit = timeUnitName(run.time_unit);
            } else {
                const auto found = run.counters.find(target.counter);
                if (found == run.counters.end())
                    continue;
                value = found->second.value;
                what += " " + target.counter;
            }
            if (target.atLeast)
                benchVerdictAtLeast(what, value, target.target, unit.c_str());
            else
                benchVerdict(what, value, target.target, unit.c_str());
        }
    }

    benchmark::BenchmarkReporter* _display = benchmark::CreateDefaultDisplayReporter();
    std::size_t _verdictsSeen = 0;
};

// benchmark::RunSpecifiedBenchmarks with the verdicts, printed once all ran.
inline void runBenchmarksWithVerdicts()
{
    BenchVerdictReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printBenchVerdicts();
}

// The main of a bench: BENCHMARK_MAIN with the verdicts, after the application the benchmarks
// need (if any) is made on the same argc.
inline int benchVerdictMain(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    runBenchmarksWithVerdicts();
    benchmark::Shutdown();
    return 0;
}

} // namespace tolvik::bench

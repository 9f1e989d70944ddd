#pragma once

// A bench's verdicts against its targets: "PASS"/"OVER" lines, printed once every benchmark ran.

#include <cstdio>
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
    std::snprintf(line, sizeof line, "%s %s: %.1f %s (target <= %.0f %s)", value <= target ? "PASS" : "OVER", what.c_str(),
                  value, unit, target, unit);
    benchVerdicts().emplace_back(line);
}

inline void printBenchVerdicts()
{
    if (benchVerdicts().empty())
        return;
    std::puts("\nAgainst the targets:");
    for (const std::string& line : benchVerdicts())
        std::puts(line.c_str());
}

} // namespace tolvik::bench

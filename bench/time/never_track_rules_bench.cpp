// The never-track rules editor over a large machine. Build in Release to mean anything.
//
// build_editor: the editor made, given 1,000 installed apps and 500 rules (300 apps on this
// computer and another, 150 sites, 50 profiles) and laid out at 560 points.
// Target: build_ms <= 30 (worst of the runs after one untimed build).
//
// search_keystroke: one more letter typed into the app search over the same editor, refiltering
// the "Apps" card.
// Target: keystroke_ms <= 8 (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "screens/time_tracking/never_track_rules.h"
#include "widgets/ui/text/app_input.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

std::vector<tolvik::TrackerInstalledApp> neverTrackBenchApps()
{
    std::vector<tolvik::TrackerInstalledApp> apps;
    for (int i = 0; i < 1000; ++i)
        apps.push_back({QStringLiteral("org.bench.app%1").arg(i), QStringLiteral("Bench App %1").arg(i)});
    return apps;
}

tolvik::TrackerRules neverTrackBenchRules()
{
    std::vector<tolvik::TrackerAppRule> apps;
    for (int i = 0; i < 300; ++i)
        apps.push_back({QStringLiteral("org.bench.app%1").arg(i * 3), i % 4 == 0 ? QStringLiteral("windows") : QStringLiteral("macos"),
                        QStringLiteral("Bench App %1").arg(i * 3), i % 2 ? tolvik::TrackerLevel::never : tolvik::TrackerLevel::hide,
                        i % 3 == 0});
    std::vector<tolvik::TrackerSiteRule> sites;
    for (int i = 0; i < 150; ++i)
        sites.push_back({QStringLiteral("site%1.example.com").arg(i), i % 2 ? std::optional<QString>(QStringLiteral("/me")) : std::nullopt,
                         tolvik::TrackerLevel::never, i % 5 == 0});
    std::vector<tolvik::TrackerProfileRule> profiles;
    for (int i = 0; i < 50; ++i)
        profiles.push_back({QStringLiteral("Chrome"), QStringLiteral("Profile %1").arg(i), tolvik::TrackerLevel::hide});
    return tolvik::TrackerRules(std::move(apps), std::move(sites), std::move(profiles));
}

std::unique_ptr<tolvik::NeverTrackRules> neverTrackBenchEditor(const std::vector<tolvik::TrackerInstalledApp>& apps,
                                                              const tolvik::TrackerRules& rules)
{
    auto editor = std::make_unique<tolvik::NeverTrackRules>();
    editor->resize(560, 1200);
    editor->setInstalledApps(apps);
    editor->setRules(rules);
    editor->expand(tolvik::NeverTrackRules::Section::apps);
    editor->show();
    QApplication::processEvents();
    return editor;
}

void neverTrackBenchBuild(benchmark::State& state)
{
    const std::vector<tolvik::TrackerInstalledApp> apps = neverTrackBenchApps();
    const tolvik::TrackerRules rules = neverTrackBenchRules();
    // One editor first, untimed: the process's first one also loads the fonts and glyph caches
    // every later window shares, which is not the editor's cost (the app has them by the time its
    // settings open).
    neverTrackBenchEditor(apps, rules).reset();
    QApplication::processEvents();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<tolvik::NeverTrackRules> editor = neverTrackBenchEditor(apps, rules);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
        state.PauseTiming();
        editor.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["build_ms"] = worstMs;
}
BENCHMARK(neverTrackBenchBuild)->Iterations(10)->Unit(benchmark::kMillisecond);

void neverTrackBenchKeystroke(benchmark::State& state)
{
    std::unique_ptr<tolvik::NeverTrackRules> editor = neverTrackBenchEditor(neverTrackBenchApps(), neverTrackBenchRules());
    const QStringList queries{QStringLiteral("b"), QStringLiteral("be"), QStringLiteral("ben"), QStringLiteral("benc"),
                              QStringLiteral("bench"), QStringLiteral("bench a"), QStringLiteral("bench ap"),
                              QStringLiteral("bench app"), QStringLiteral("bench app 1"), QStringLiteral("bench app 12")};
    double worstMs = 0;
    int n = 0;
    for (auto _ : state) {
        const QString query = queries[n++ % queries.size()];
        const auto start = std::chrono::steady_clock::now();
        editor->searchField()->setText(query);
        QApplication::processEvents();
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["keystroke_ms"] = worstMs;
}
BENCHMARK(neverTrackBenchKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("neverTrackBenchBuild", "build_ms", 30, "ms");
    tolvik::bench::benchTarget("neverTrackBenchKeystroke", "keystroke_ms", 8, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// The call dock: the overflow and size rules for each control set at 100 widths, both layouts
// (target 1 ms a set; every one of the 512 sets is timed), and one paint of the dock with a nine-person set of status badges (target 2 ms a frame).
// Build in Release to mean anything.
#include "core/calls/call_dock_rules.h"
#include "widgets/calls/dock/call_dock.h"
#include "widgets/calls/graphics/call_status_badges.h"

#include "bench_support.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <chrono>

namespace {

constexpr int kDockBenchOptional = 9;

// The dock of one subset of the optional controls (bit i on: control i is there).
tolvik::CallDockInputs dockBenchInputs(unsigned set)
{
    tolvik::CallDockInputs inputs;
    const auto on = [set](int bit) { return (set >> bit) & 1U; };
    const auto picker = [] {
        tolvik::DevicePickerModel model;
        model.title = QStringLiteral("Microphone");
        model.options = {{QStringLiteral("a"), QStringLiteral("Desk")}, {QStringLiteral("b"), QStringLiteral("USB")}};
        model.selectedId = QStringLiteral("a");
        return model;
    };
    const auto device = [&picker](bool withPicker) {
        tolvik::DockDeviceToggle toggle;
        if (withPicker)
            toggle.picker = picker();
        return toggle;
    };
    if (on(0))
        inputs.camera = device(on(1));
    if (on(2))
        inputs.screenShare = tolvik::DockToggle{};
    if (on(3))
        inputs.people = tolvik::DockToggle{};
    if (on(4)) {
        tolvik::DockToggle chat;
        chat.badgeCount = 5;
        inputs.chat = chat;
    }
    if (on(5))
        inputs.transcript = tolvik::DockToggle{};
    if (on(6))
        inputs.onSwap = [] {};
    if (on(7))
        inputs.onMinimize = [] {};
    // Speaker and microphone with their menus in every set, as the call page gives them.
    inputs.speaker = device(true);
    inputs.mic = device(on(8));
    inputs.onEnd = [] {};
    inputs.endLabel = QStringLiteral("End call");
    return inputs;
}

void BM_DockRulesEveryControlSet100Widths(benchmark::State& state)
{
    QList<QList<tolvik::DockControl>> sets;
    for (unsigned set = 0; set < (1U << kDockBenchOptional); ++set)
        sets.append(tolvik::dockControls(dockBenchInputs(set)));
    double totalMs = 0;
    qsizetype moved = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        moved = 0;
        for (const QList<tolvik::DockControl>& controls : sets) {
            for (int w = 0; w < 100; ++w) {
                const double width = 200 + w * 10.0;
                for (const bool compact : {true, false}) {
                    const QList<tolvik::DockControlId> overflow = tolvik::dockOverflow(controls, compact, width);
                    QList<tolvik::DockControl> visible;
                    for (const tolvik::DockControl& c : controls) {
                        if (!overflow.contains(c.id))
                            visible.append(c);
                    }
                    moved += overflow.size()
                        + tolvik::dockSizes(visible, !overflow.isEmpty(), compact, false, width).endWidth;
                }
                // The badge size rule at the same widths.
                moved += tolvik::CallStatusBadges::badgeEdge(QSizeF(width, width * 0.5625));
            }
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(moved);
    const double ms = totalMs / double(state.iterations());
    const double perSetMs = ms / double(sets.size());
    state.counters["all_sets_ms"] = ms;
    state.counters["per_set_ms"] = perSetMs;
    tolvik::bench::benchVerdict("dock overflow and sizes, one control set at 100 widths, both layouts", perSetMs, 1,
                                "ms");
}
BENCHMARK(BM_DockRulesEveryControlSet100Widths)->Unit(benchmark::kMillisecond)->Iterations(10);

tolvik::CallPerson dockBenchPerson(int n)
{
    tolvik::CallPerson person;
    person.identity = QStringLiteral("user-%1").arg(n);
    person.name = QStringLiteral("Person %1").arg(n);
    person.muted = n % 2 == 0;
    person.speaking = n % 3 == 0;
    person.sharingScreen = n == 4;
    if (n == 1)
        person.presence = tolvik::CallPresence::connecting;
    return person;
}

void BM_DockAndNineBadgeRowsPaint(benchmark::State& state)
{
    QWidget frame;
    frame.resize(1280, 720);
    auto* dock = new tolvik::CallDock(&frame);
    dock->setInputs(dockBenchInputs((1U << kDockBenchOptional) - 1));
    dock->setGeometry(0, 620, 1280, dock->sizeHint().height());
    for (int n = 0; n < 9; ++n) {
        auto* badges = new tolvik::CallStatusBadges(&frame);
        badges->setInputs(dockBenchPerson(n), n == 4, n == 7, QSizeF(400, 225));
        badges->move(16 + (n % 3) * 420, 16 + (n / 3) * 200);
        badges->resize(badges->sizeHint());
    }
    frame.show();
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.render(&target);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame.render(&target);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["paint_ms"] = ms;
    tolvik::bench::benchVerdict("one paint of the dock and nine people's badges", ms, 2, "ms");
}
BENCHMARK(BM_DockAndNineBadgeRowsPaint)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

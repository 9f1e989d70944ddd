// One paint of the call grid: nine tiles, each with a 640x480 camera frame, at 1280x720 (target
// 4 ms a paint). Build in Release to mean anything.
#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"
#include "widgets/calls/call_card_layout.h"

#include "bench_support.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>
#include <vector>

namespace {

tolvik::CallPerson gridPaintBenchPerson(int n)
{
    tolvik::CallPerson person;
    person.identity = QStringLiteral("user-%1").arg(n);
    person.key = tolvik::stableKey(person.identity);
    person.userId = person.identity;
    person.name = QStringLiteral("Person %1").arg(n);
    person.hasVideo = true;
    person.speaking = n == 3;
    return person;
}

void BM_CallGridPaintNineTiles(benchmark::State& state)
{
    std::vector<std::unique_ptr<tolvik::CallVideoSource>> sources;
    QList<tolvik::CallPerson> roster;
    for (int n = 0; n < 9; ++n) {
        roster.append(gridPaintBenchPerson(n));
        auto source = std::make_unique<tolvik::CallVideoSource>(roster.last().identity, false);
        QImage frame(640, 480, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv(n * 40, 160, 200));
        source->setFrame(std::move(frame));
        sources.push_back(std::move(source));
    }
    tolvik::CallCardLayout layout;
    layout.resize(1280, 720);
    layout.setVideoFor([&sources](const tolvik::CallPerson& person, tolvik::CallFeedKind) {
        for (const auto& source : sources) {
            if (source->identity() == person.identity)
                return source.get();
        }
        return static_cast<tolvik::CallVideoSource*>(nullptr);
    });
    layout.setInputs(tolvik::callCardLayoutInputs(roster, std::nullopt), false);
    layout.show();
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    layout.render(&target);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        layout.render(&target);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["paint_ms"] = ms;
    tolvik::bench::benchVerdict("one paint of a 9-tile grid at 1280x720", ms, 4, "ms");
}
BENCHMARK(BM_CallGridPaintNineTiles)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

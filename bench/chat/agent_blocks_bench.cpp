// The agent reply blocks that redraw while a run goes on: a live chart of five
// series of 2,000 points painted at 600 x 300 (target: under 8 ms), and the
// activity line of a reply whose record lists 500 steps (target: under 0.5 ms).
#include "bench_support.h"

#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "widgets/charts/live_chart.h"
#include "widgets/charts/live_chart_scene.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

tolvik::Json agentBlocksBenchChart()
{
    tolvik::Json rows = tolvik::Json::array();
    for (int i = 0; i < 2000; ++i) {
        tolvik::Json row{{"t", "T" + std::to_string(i)}};
        for (int s = 0; s < 5; ++s)
            row["s" + std::to_string(s)] = std::sin(i * 0.01 + s) * 1000 + s * 300;
        rows.push_back(row);
    }
    return tolvik::Json{{"type", "line"}, {"xAxisKey", "t"}, {"lineKeys", {"s0", "s1", "s2", "s3", "s4"}}, {"data", rows}};
}

void BM_LiveChartPaint(benchmark::State& state)
{
    const tolvik::Json spec = agentBlocksBenchChart();
    const tolvik::LiveChartData data = *tolvik::LiveChartData::fromSpec(spec);
    const tolvik::LiveChartPaintStyle style = tolvik::LiveChart::paintStyle();
    QImage canvas(600, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // What one paint of the plot does: lay out every label, then draw.
        const tolvik::LiveChartScene scene = tolvik::liveChartCartesianScene(data, QSizeF(600, 300), style.labelFont);
        tolvik::paintLiveChartScene(painter, scene, style);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_LiveChartPaint)->Unit(benchmark::kMillisecond);

// The part of a paint that lays labels out and places points, without drawing.
void BM_LiveChartScene(benchmark::State& state)
{
    const tolvik::LiveChartData data = *tolvik::LiveChartData::fromSpec(agentBlocksBenchChart());
    const QFont font = tolvik::LiveChart::paintStyle().labelFont;
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::liveChartCartesianScene(data, QSizeF(600, 300), font));
}
BENCHMARK(BM_LiveChartScene)->Unit(benchmark::kMillisecond);

// Measuring the 2,000 x labels alone (they decide how many are shown).
void BM_LiveChartLabelWidths(benchmark::State& state)
{
    const tolvik::LiveChartData data = *tolvik::LiveChartData::fromSpec(agentBlocksBenchChart());
    const QFontMetricsF metrics(tolvik::LiveChart::paintStyle().labelFont);
    for (auto _ : state) {
        double widest = 0;
        for (const QString& label : data.labels)
            widest = std::max(widest, metrics.horizontalAdvance(label));
        benchmark::DoNotOptimize(widest);
    }
}
BENCHMARK(BM_LiveChartLabelWidths)->Unit(benchmark::kMillisecond);

void BM_AgentActivityLine(benchmark::State& state)
{
    tolvik::Json steps = tolvik::Json::array();
    for (int i = 0; i < 500; ++i) {
        if (i % 3 == 0)
            steps.push_back(tolvik::Json{{"kind", "text"}, {"start", i}, {"end", i + 1}});
        else
            steps.push_back(tolvik::Json{{"kind", "tool"}, {"name", "search"}, {"status", "ok"}, {"label", "Step"}});
    }
    steps.push_back(tolvik::Json{{"kind", "tool"}, {"name", "read"}, {"status", "running"}});
    tolvik::ChatMessage m;
    m.messageType = tolvik::MessageType::aiResponse;
    m.generationStatus = tolvik::AgentGenerationStatus::streaming;
    m.aiContext = tolvik::Json{{"agent", {{"v", 1}, {"run_id", "r"}, {"steps", steps},
                                          {"todos", {{{"content", "Fix"}, {"status", "in_progress"}}}}}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::agentActivityLine(m));
}
BENCHMARK(BM_AgentActivityLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_LiveChartPaint", "", 8, "ms");
    tolvik::bench::benchTarget("BM_AgentActivityLine", "", 500, "us");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

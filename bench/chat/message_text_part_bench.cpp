// What one on-screen message text costs a room switch: its spans laid out at a
// bubble's width (shaped and broken into lines) and painted once, as a row of a
// room opened for the first time does. Every iteration lays out texts it has not
// seen, so nothing comes from a cache of laid-out texts. Build in Release.
// Cases: plain one-line texts, texts with a mention and a link that wrap, texts
// with a colour emoji (those take a document), and a three-paragraph text.
// Counters: layout_us and paint_us, the mean per text.
#include "bench_support.h"
#include "bench_verdicts.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_text_spans.h"
#include "widgets/chat/transcript/message_text_part.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>

namespace {

QString messageTextPartBenchText(int kind, int serial)
{
    const QString n = QString::number(serial);
    switch (kind) {
    case 0: return QStringLiteral("Message %1 in room 34, with a little text to make it realistic.").arg(n);
    case 1:
        return QStringLiteral("@Bo Lind the notes for run %1 are at https://example.com/runs/%1 and the review "
                              "moved to Thursday, so read them before the call")
            .arg(n);
    case 2: return QStringLiteral("Nice work on %1 \U0001F389 see you tomorrow").arg(n);
    default:
        return QStringLiteral("First point about %1, short.\n\nSecond point, long enough to wrap once in a "
                              "bubble.\n\nThird point.")
            .arg(n);
    }
}

void messageTextPartBenchLayoutAndPaint(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const tolvik::AppTokens tokens = tolvik::currentTokens();
    tolvik::MessageTextContext context;
    context.participants = {{QStringLiteral("Bo Lind"), QStringLiteral("u2")}};
    QImage image(560, 200, QImage::Format_ARGB32_Premultiplied);
    constexpr int kTexts = 20;
    int serial = 0;
    double layoutNs = 0;
    double paintNs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTexts; ++i) {
            tolvik::MessageTextPart::Options options;
            options.spans = tolvik::messageContentSpans(messageTextPartBenchText(kind, ++serial), context);
            const auto start = std::chrono::steady_clock::now();
            tolvik::MessageTextPart part(std::move(options), tokens);
            benchmark::DoNotOptimize(part.layout(520));
            const auto laidOut = std::chrono::steady_clock::now();
            {
                QPainter painter(&image);
                part.paint(painter, {0, 0});
            }
            const auto painted = std::chrono::steady_clock::now();
            layoutNs += std::chrono::duration<double, std::nano>(laidOut - start).count();
            paintNs += std::chrono::duration<double, std::nano>(painted - laidOut).count();
        }
    }
    const double texts = double(state.iterations()) * kTexts;
    state.counters["layout_us"] = layoutNs / texts / 1000;
    state.counters["paint_us"] = paintNs / texts / 1000;
    state.SetItemsProcessed(int64_t(texts));
}
BENCHMARK(messageTextPartBenchLayoutAndPaint)->ArgName("kind")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A room opened for the first time lays out and paints some 30 texts in its first frame:
    // 400 us a text in all keeps them to 12 of its 16 ms.
    tolvik::bench::benchTarget("messageTextPartBenchLayoutAndPaint", "layout_us", 250, "us");
    tolvik::bench::benchTarget("messageTextPartBenchLayoutAndPaint", "paint_us", 150, "us");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

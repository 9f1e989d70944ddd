// The per-message text work of a transcript: the bubble asks whether each
// message needs formatting (most do not, and the character test answers those
// without parsing), parses the ones that do, and list rows preview them.
#include "core/chat/chat_preview_text.h"
#include "core/formatting/message_formatting.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

const QStringList& messageTextBenchPlain()
{
    static const QStringList texts = {
        QStringLiteral("sounds good, see you at 3"),
        QStringLiteral("Can you send me the deck from yesterday? I want to check the numbers before the call."),
        QStringLiteral("https://example.com/reports/2025/q3?view=summary"),
        QStringLiteral("ok"),
    };
    return texts;
}

const QStringList& messageTextBenchFormatted()
{
    static const QStringList texts = {
        QStringLiteral("**Heads up:** the _release_ moves to `Friday`."),
        QStringLiteral("Plan:\n1. ship the fix\n2. tell support\n   - with the [notes](https://x.y/n)\n3. ~~party~~"),
        QStringLiteral("> quoted reply\n\n```\nlet a = 1;\n```"),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"),
    };
    return texts;
}

void messageTextBenchQuickTestPlain(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& text : messageTextBenchPlain())
            benchmark::DoNotOptimize(tolvik::hasMessageFormatting(text));
    }
    state.SetItemsProcessed(state.iterations() * messageTextBenchPlain().size());
}
BENCHMARK(messageTextBenchQuickTestPlain);

void messageTextBenchParseFormatted(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& text : messageTextBenchFormatted())
            benchmark::DoNotOptimize(tolvik::parseMessageFormatting(text));
    }
    state.SetItemsProcessed(state.iterations() * messageTextBenchFormatted().size());
}
BENCHMARK(messageTextBenchParseFormatted);

void messageTextBenchPreview(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& text : messageTextBenchFormatted())
            benchmark::DoNotOptimize(tolvik::chatPreviewText(text));
    }
    state.SetItemsProcessed(state.iterations() * messageTextBenchFormatted().size());
}
BENCHMARK(messageTextBenchPreview);

} // namespace

BENCHMARK_MAIN();

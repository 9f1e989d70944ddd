// The per-message text work of a transcript: the bubble asks whether each
// message needs formatting (most do not, and the character test answers those
// without parsing), parses the ones that do, and list rows preview them.
#include "bench_verdicts.h"
#include "core/chat/chat_preview_text.h"
#include "core/formatting/message_formatting.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_text_spans.h"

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

// Pasted prose of `length` characters; `formatted`: with bold, code and list lines.
QString messageTextBenchLong(qsizetype length, bool formatted)
{
    const QString sentence = formatted
        ? QStringLiteral("- the **log** from `run 42`, as @Bo asked: see https://example.com/runs/42 and \U0001F389 mail ops@example.com\n")
        : QStringLiteral("The log from run 42, as @Bo asked: see https://example.com/runs/42 and \U0001F389 mail ops@example.com. ");
    QString text;
    text.reserve(length + sentence.size());
    for (int i = 1; text.size() < length; ++i) {
        text += sentence;
        if (i % 40 == 0)
            text += QStringLiteral("\n\n");
    }
    text.truncate(length);
    return text;
}

// The spans of one long message, 10,000 to 1,000,000 characters: the time
// must grow with the length, not its square (the fitted complexity says which).
void messageTextBenchLongSpans(benchmark::State& state, bool formatted)
{
    const QString text = messageTextBenchLong(state.range(0), formatted);
    tolvik::MessageTextContext context;
    context.participants = {{QStringLiteral("Bo"), QStringLiteral("u-bo")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::messageContentSpans(text, context));
    state.SetComplexityN(state.range(0));
}

void messageTextBenchLongPlainSpans(benchmark::State& state)
{
    messageTextBenchLongSpans(state, false);
}
BENCHMARK(messageTextBenchLongPlainSpans)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void messageTextBenchLongFormattedSpans(benchmark::State& state)
{
    messageTextBenchLongSpans(state, true);
}
BENCHMARK(messageTextBenchLongFormattedSpans)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    using tolvik::bench::benchTarget;
    // Every message of an opened room is asked, so the test stays far below a microsecond a text:
    // 1 us for the four of an iteration.
    benchTarget("messageTextBenchQuickTestPlain", "", 1000, "ns");
    // A room's first screen holds about 50 messages and has a frame: 25 us a formatted text
    // (100 us for the four) keeps their parsing, or their previews in the list, near 1 ms.
    benchTarget("messageTextBenchParseFormatted", "", 100000, "ns");
    benchTarget("messageTextBenchPreview", "", 100000, "ns");
    // A pasted million characters is spanned in a fifth of a second; the lengths below it follow
    // from the fitted complexity, which must stay linear.
    benchTarget("messageTextBenchLongPlainSpans/1000000", "", 200, "ms");
    benchTarget("messageTextBenchLongFormattedSpans/1000000", "", 200, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// A document's HTML export. Build in Release to mean anything.
//
// html_page: documentHtmlPage of 1 MB of Markdown (headings, paragraphs with characters to
// escape, blank lines). Target: html_ms <= 30 (worst of the runs).
#include "bench_verdicts.h"
#include "models/documents/document_export.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>

namespace {

QString documentExportBenchMarkdown()
{
    QString text;
    text.reserve(1 << 20);
    int n = 0;
    while (text.size() < (1 << 20)) {
        text += QStringLiteral("## Section ") + QString::number(n++) + QLatin1Char('\n');
        text += QStringLiteral("A paragraph with *emphasis*, a <tag> & \"quotes\" that say what was decided and why.\n");
        text += QStringLiteral("\n    \n");
    }
    return text;
}

void documentExportBenchHtml(benchmark::State& state)
{
    const QString markdown = documentExportBenchMarkdown();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QString page = tolvik::documentHtmlPage(QStringLiteral("Plan <1>"), markdown);
        benchmark::DoNotOptimize(page);
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["html_ms"] = worstMs;
}
BENCHMARK(documentExportBenchHtml)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("documentExportBenchHtml", "html_ms", 30, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

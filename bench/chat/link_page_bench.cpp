// Reading a linked page for its preview, on pages built to exhaust the parser
// and on a large ordinary one. A hostile page must give its fallback in well
// under 200 ms; the resident memory after each run is reported as "rss_mb".
#include "bench_verdicts.h"
#include "bench_memory.h"
#include "services/link_preview/link_preview.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QUrl>



namespace {

QByteArray linkPageBenchRepeat(const QByteArray& part, qsizetype bytes)
{
    QByteArray page;
    page.reserve(bytes + part.size());
    while (page.size() < bytes)
        page.append(part);
    return page;
}

void linkPageBenchRead(benchmark::State& state, const QByteArray& page)
{
    const QUrl url(QStringLiteral("https://site.io/p"));
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::readLinkPreviewPage(page, url.toString()));
    state.counters["rss_mb"] = tolvik::bench::residentMb();
}

void linkPageBenchNestedDivs(benchmark::State& state)
{
    linkPageBenchRead(state, linkPageBenchRepeat("<div>", 1024 * 1024));
}
BENCHMARK(linkPageBenchNestedDivs)->Unit(benchmark::kMillisecond);

// Misnested formatting the parser clones for every paragraph: ends at the memory limit.
void linkPageBenchFormattingClones(benchmark::State& state)
{
    QByteArray page = "<div>";
    for (int i = 0; i < 200; ++i)
        page += "<b id=" + QByteArray::number(i) + ">";
    page += "</div>" + linkPageBenchRepeat("<p>x</p>", 1000 * 1024);
    linkPageBenchRead(state, page);
}
BENCHMARK(linkPageBenchFormattingClones)->Unit(benchmark::kMillisecond);

void linkPageBenchOrdinaryMegabyte(benchmark::State& state)
{
    const QByteArray head = "<html><head><title>Article</title><meta property=og:image content=/c.png></head><body>";
    linkPageBenchRead(state, head + linkPageBenchRepeat("<p class=a>Some text <a href='/x'>link</a> <b>bold</b></p>\n", 1000 * 1024));
}
BENCHMARK(linkPageBenchOrdinaryMegabyte)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("linkPageBenchNestedDivs", "", 200, "ms");
    tolvik::bench::benchTarget("linkPageBenchFormattingClones", "", 200, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

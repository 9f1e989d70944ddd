// Reading a preview out of a parsed 1 MiB page (meta, title and icon; target
// under 30 ms, the parse itself not counted), the parse for reference, and
// the in-app link cards of a 10,000-character text (target under 1 ms).
#include "core/links/internal_links.h"
#include "services/link_preview/internal_link_preview_source.h"
#include "services/link_preview/link_page.h"
#include "utils/async/completer.h"
#include "widgets/link_cards/internal_link_cards.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <QString>
#include <QUrl>

#include <memory>

namespace {

QByteArray linkPreviewBenchPage()
{
    QByteArray page = "<html><head><title>Article</title><meta property=og:title content=Harbour>"
                      "<meta name=description content='Where to stand'><link rel=icon href=/i.png></head><body>";
    const QByteArray part = "<p class=a>Some text <a href='/x'>link</a> <b>bold</b></p>\n";
    while (page.size() < 1024 * 1024 - part.size())
        page.append(part);
    return page;
}

void linkPreviewBenchExtract(benchmark::State& state)
{
    const QByteArray html = linkPreviewBenchPage();
    const QUrl url(QStringLiteral("https://www.site.io/a/b"));
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<tolvik::LinkPage>(html);
        state.ResumeTiming();
        // Every lookup a page preview makes, the first one building the index.
        benchmark::DoNotOptimize(tolvik::extractMetaTag(*page, {"og:title", "twitter:title", "title"}));
        benchmark::DoNotOptimize(tolvik::extractMetaTag(*page, {"og:description", "twitter:description", "description"}));
        benchmark::DoNotOptimize(tolvik::extractMetaTag(*page, {"og:image", "twitter:image", "og:image:url"}));
        benchmark::DoNotOptimize(tolvik::extractMetaTag(*page, {"og:site_name", "application-name"}));
        benchmark::DoNotOptimize(tolvik::extractTitleTag(*page));
        benchmark::DoNotOptimize(tolvik::extractFavicon(*page, url));
        state.PauseTiming();
        if (!page->isParsed())
            state.SkipWithError("the page did not parse");
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(linkPreviewBenchExtract)->Unit(benchmark::kMillisecond)->Iterations(10);

void linkPreviewBenchParse(benchmark::State& state)
{
    const QByteArray html = linkPreviewBenchPage();
    for (auto _ : state) {
        const tolvik::LinkPage page(html);
        benchmark::DoNotOptimize(page.isParsed());
    }
}
BENCHMARK(linkPreviewBenchParse)->Unit(benchmark::kMillisecond)->Iterations(10);

QString linkPreviewBenchText()
{
    QString text;
    int n = 0;
    while (text.size() < 10000) {
        text += QStringLiteral("Words about the plan, see https://tolvik.app/tasks/t%1 and more words. ").arg(n % 7);
        ++n;
    }
    text.truncate(10000);
    return text;
}

void linkPreviewBenchFindLinks(benchmark::State& state)
{
    const QString text = linkPreviewBenchText();
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::findInternalLinks(text));
}
BENCHMARK(linkPreviewBenchFindLinks)->Unit(benchmark::kMicrosecond);

// The cards of a text built from nothing: its links found and five cards made (their
// previews still loading, as they are when a text first shows).
void linkPreviewBenchCards(benchmark::State& state)
{
    const QString text = linkPreviewBenchText();
    const tolvik::Completer<tolvik::Json> never;
    tolvik::InternalLinkPreviewSource previews([never](tolvik::InternalLinkTarget) -> QCoro::Task<tolvik::Json> {
        tolvik::Json answer = co_await never.task();
        co_return answer;
    });
    QWidget page;
    for (auto _ : state) {
        tolvik::InternalLinkCards cards(&previews, {}, &page);
        cards.setText(text);
        benchmark::DoNotOptimize(cards.cards().size());
    }
}
BENCHMARK(linkPreviewBenchCards)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("linkPreviewBenchExtract", "", 30, "ms");
    tolvik::bench::benchTarget("linkPreviewBenchCards", "", 1000, "us");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}

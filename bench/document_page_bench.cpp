// The document page, offscreen under the app's theme, without the web engine.
// - documentPageBenchOpenCached: one iteration opens the page of a 200 KB document the host
//   already holds and paints its read-only body. Target: under 80 ms to the first paint.
// Counters: median and worst frame in ms.
#include "bench_support.h"

#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "screens/document_editor/document_editor_pane.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kDocumentBytes = 200 * 1024;

tolvik::Document documentPageBenchDocument()
{
    QString markdown;
    int section = 0;
    while (markdown.size() < kDocumentBytes) {
        markdown += QStringLiteral("## Section %1\n\n").arg(++section);
        markdown += QStringLiteral("The launch plan moves to the second week of May, and every workspace gets the "
                                   "desktop editor before it. **Owners** keep their notes in the _shared_ page.\n\n");
        markdown += QStringLiteral("- [ ] Check the release notes\n- [x] Freeze the strings\n- Ship the build\n\n");
        markdown += QStringLiteral("> Keep the rendering fast: it shows before the editor is ready.\n\n");
    }
    tolvik::Document document;
    document.id = QStringLiteral("5b0f6a9e-1c2d-4e3f-9a8b-7c6d5e4f3a2b");
    document.title = QStringLiteral("Launch plan");
    document.content = markdown;
    return document;
}

void documentPageBenchOpenCached(benchmark::State& state)
{
    tolvik::StateContainer root;
    tolvik::StateContainer scope(root, {});
    QWidget host;
    host.resize(900, 720);
    host.show();
    const tolvik::Document document = documentPageBenchDocument();
    std::vector<double> frames;
    for (auto _ : state) {
        using BenchClock = std::chrono::steady_clock;
        const auto start = BenchClock::now();
        tolvik::DocumentEditorPaneInputs inputs;
        inputs.document = document;
        auto* page = new tolvik::DocumentEditorPane(scope, std::move(inputs), &host);
        page->resize(host.size());
        page->show();
        tolvik::bench::settleAndPaint(&host);
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        benchmark::DoNotOptimize(page->readOnlyBody());
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
}
BENCHMARK(documentPageBenchOpenCached)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

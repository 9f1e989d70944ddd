// The editor page in the real web engine (label: webengine): the first "ready" of a view with and
// without the warm-up, an edit and "flush" round trip of a 200 KB document once it takes typing
// (the page's Markdown and both directions of the channel; first_ms, last_ms and worst_ms beside
// the mean), the time until that document takes typing (no target), and the size of the built page.
// Targets on the 2-core machine: ready under 1.5 s cold and under 400 ms after the warm-up, the
// round trip under 30 ms, the page under 1.5 MB.
#include "bench_support.h"

#include "core/document_editor/web_editor_controller.h"
#include "screens/web_editor/web_editor_view.h"
#include "utils/time/clock.h"
#include "widgets/web/editor_web_engine.h"
#include "widgets/web/web_editor_hosting.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace tolvik {
namespace {

// Kept for the process: the engine's library and profile live as long as the process.
WebEditorHosting& benchHosting()
{
    static WebEditorHosting hosting(Scheduler::instance());
    return hosting;
}

bool pumpUntil(const std::function<bool()>& done, int capMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > capMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::unique_ptr<WebEditorView> makeView(WebEditorController& controller, const QString& markdown,
                                        std::function<void(const QString&)> onTitle = {})
{
    WebEditorConfig config;
    config.controller = &controller;
    config.entityId = QStringLiteral("bench");
    config.initialMarkdown = markdown;
    config.onChanged = [](const QString&) {};
    if (onTitle)
        config.onTitleChanged = std::move(onTitle);
    WebEditorServices services;
    services.hosting = &benchHosting();
    services.theme = [] { return EditorTheme{QStringLiteral("modern"), false, 1.0}; };
    auto view = std::make_unique<WebEditorView>(config, services);
    view->resize(800, 600);
    view->show();
    return view;
}

// The time from making a view to its page's successful handshake.
std::optional<double> readyMs(const QString& markdown)
{
    WebEditorController controller;
    QElapsedTimer timer;
    timer.start();
    auto view = makeView(controller, markdown);
    if (!pumpUntil([&] { return view->isReady(); }, 30000))
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

bool checkSupported(benchmark::State& state)
{
    if (webEditorSupportedFor(&benchHosting()))
        return true;
    state.SkipWithError("the editor's web engine or its page is missing");
    return false;
}

// Registered first: the first view of the process finds the engine cold.
void editorPageFirstReadyCold(benchmark::State& state)
{
    if (!checkSupported(state))
        return;
    for (auto _ : state) {
        const std::optional<double> ms = readyMs(QStringLiteral("# Cold start"));
        if (!ms) {
            state.SkipWithError("no handshake");
            return;
        }
        state.SetIterationTime(*ms / 1000.0);
        state.counters["ready_ms"] = *ms;
    }
    state.SetLabel("webengine");
}
BENCHMARK(editorPageFirstReadyCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void editorPageReadyAfterWarmup(benchmark::State& state)
{
    if (!checkSupported(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<EditorWarmPage> warm = benchHosting().engine()->createWarmPage();
        pumpUntil([] { return false; }, 1500); // the hidden page loads meanwhile
        state.ResumeTiming();
        const std::optional<double> ms = readyMs(QStringLiteral("# Warm start"));
        if (!ms) {
            state.SkipWithError("no handshake");
            return;
        }
        state.SetIterationTime(*ms / 1000.0);
        state.counters["ready_ms"] = *ms;
    }
    state.SetLabel("webengine");
}
BENCHMARK(editorPageReadyAfterWarmup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

QString documentOf(int bytes)
{
    QString out;
    int n = 0;
    while (out.size() < bytes) {
        ++n;
        out += QStringLiteral("## Section %1\n\nA paragraph with **bold**, a [link](https://example.com/%1) and "
                              "@[user:u-%1:Person %1] in it, long enough to wrap once or twice on the page.\n\n"
                              "- item one of %1\n  - nested item\n- item two\n\n")
                   .arg(n);
    }
    return out;
}

// The page tells, as a title of its own, the first turn its text takes typing; `shown`: the frame
// after that turn, once the page has laid the whole text out again as editable.
void waitUntilEditable(WebEditorView& view, bool shown = false)
{
    view.webHost()->runScript(QStringLiteral(R"JS(
        (function wait() {
            if (!document.getElementById('editor').isContentEditable) { setTimeout(wait, 2); return; }
            var tell = function () {
                tolvikEditorHost.postMessage(JSON.stringify({key: tolvikEditorHostKey,
                    message: JSON.stringify({v: 1, type: 'titleChange', payload: {title: 'bench:editable'}})}));
            };
            if (%1) requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(tell, 0); }); });
            else tell();
        })();
    )JS").arg(shown ? QStringLiteral("true") : QStringLiteral("false")));
}

void editorPageEditAndFlush200k(benchmark::State& state)
{
    if (!checkSupported(state))
        return;
    WebEditorController controller;
    QElapsedTimer opening;
    opening.start();
    bool editable = false;
    auto view = makeView(controller, documentOf(200 * 1024), [&editable](const QString& title) {
        editable = editable || title == QLatin1String("bench:editable");
    });
    if (!pumpUntil([&] { return view->isReady(); }, 30000)) {
        state.SkipWithError("no handshake");
        return;
    }
    // How long the long text keeps the user waiting before it can be edited (not timed above).
    state.counters["ready_200k_ms"] = double(opening.nsecsElapsed()) / 1e6;
    // The trips start once the text takes typing and shows so, as a user's keystrokes do: while its
    // later parts are still being built the page answers with the text as it came, and a trip would
    // time the building of a part instead of the page's Markdown; the frame that lays the text out
    // as editable comes once, whether or not a key is pressed.
    waitUntilEditable(*view, true);
    if (!pumpUntil([&] { return editable; }, 30000)) {
        state.SkipWithError("the text never took typing");
        return;
    }
    int edit = 0;
    std::vector<double> trips;
    for (auto _ : state) {
        std::optional<std::optional<QString>> answer;
        QElapsedTimer timer;
        timer.start();
        // One keystroke's worth of change in one paragraph, then the page's whole Markdown back.
        view->webHost()->runScript(QStringLiteral("var ps = document.querySelectorAll('#editor p');"
                                                  "var t = ps[%1 % ps.length].firstChild; t.nodeValue += 'x';")
                                       .arg(++edit * 37));
        auto wait = [&answer, &controller]() -> QCoro::Task<void> { answer = co_await controller.flush(); };
        QCoro::Task<void> running = wait();
        if (!pumpUntil([&] { return answer.has_value(); }, 10000) || !*answer) {
            state.SkipWithError("no flush answer");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        trips.push_back(ms);
        benchmark::DoNotOptimize((*answer)->size());
    }
    // The first trip apart from the steady ones: what only the first pays shows here.
    if (!trips.empty()) {
        state.counters["first_ms"] = trips.front();
        state.counters["last_ms"] = trips.back();
        state.counters["worst_ms"] = *std::max_element(trips.begin(), trips.end());
    }
    state.SetLabel("webengine");
}
BENCHMARK(editorPageEditAndFlush200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// How long a 200 KB text takes from the view's making until the user can type in it (its later
// parts are built in turns of their own, so the page answers the host meanwhile). No target: it
// shows what the size of those parts costs.
void editorPageEditable200k(benchmark::State& state)
{
    if (!checkSupported(state))
        return;
    const QString text = documentOf(200 * 1024);
    for (auto _ : state) {
        WebEditorController controller;
        bool editable = false;
        QElapsedTimer opening;
        opening.start();
        auto view = makeView(controller, text, [&editable](const QString& title) {
            editable = editable || title == QLatin1String("bench:editable");
        });
        if (!pumpUntil([&] { return view->isReady(); }, 30000)) {
            state.SkipWithError("no handshake");
            return;
        }
        waitUntilEditable(*view);
        if (!pumpUntil([&] { return editable; }, 30000)) {
            state.SkipWithError("the text never took typing");
            return;
        }
        const double ms = double(opening.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        state.counters["editable_200k_ms"] = ms;
    }
    state.SetLabel("webengine");
}
BENCHMARK(editorPageEditable200k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void editorPageBuiltSize(benchmark::State& state)
{
    if (!checkSupported(state))
        return;
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        QDirIterator files(QStringLiteral(":/assets/doc_editor"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            bytes += QFileInfo(files.next()).size();
    }
    state.counters["page_bytes"] = double(bytes);
    state.counters["library_bytes"] = double(QFileInfo(WebEditorHosting::findLibrary(QCoreApplication::applicationDirPath())).size());
    state.SetLabel("webengine");
}
BENCHMARK(editorPageBuiltSize)->Iterations(1);

} // namespace
} // namespace tolvik

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("editorPageFirstReadyCold", "ready_ms", 1500, "ms");
    tolvik::bench::benchTarget("editorPageReadyAfterWarmup", "ready_ms", 400, "ms");
    tolvik::bench::benchTarget("editorPageEditAndFlush200k", "worst_ms", 30, "ms");
    tolvik::bench::benchTarget("editorPageBuiltSize", "page_bytes", 1572864.0, "bytes");
    // Before the application exists: the engine may run here as root, offscreen.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

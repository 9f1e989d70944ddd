// The editor bridge's message path. Build in Release to mean anything.
//
// change_1mb: the page's "change" notification carrying 1 MB of Markdown: the message and its
// envelope encoded as the page writes them (the message text a string inside the envelope), the
// envelope checked, the message parsed and handed to the view.
// Target: change_ms <= 15 (worst of the runs).
//
// requests_1000: 1,000 small requests, each script read by the page as its receive would, then
// all answered through the envelope and settled.
// Target: requests_ms <= 20 (worst of the runs).
#include "bench_main.h"
#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/editor_protocol.h"
#include "core/document_editor/editor_wire_json.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using tolvik::Json;

const QString kEditorBenchKey = QStringLiteral("bench-host-key");

class EditorBenchHandler final : public tolvik::EditorBridgeHandler
{
public:
    void onNotification(const QString&, const Json& payload) override
    {
        const auto markdown = payload.find("markdown");
        if (markdown != payload.end() && markdown->is_string())
            received += markdown->get_ref<const std::string&>().size();
    }
    QCoro::Task<Json> onRequest(QString, Json) override { co_return Json(); }
    size_t received = 0;
};

// Reads each script as the page would and keeps the request ids to answer.
class EditorBenchTransport final : public tolvik::EditorTransport
{
public:
    explicit EditorBenchTransport(std::vector<std::string>& ids) : _ids(ids) {}
    QCoro::Task<void> post(QString script) override
    {
        static const qsizetype head = QStringLiteral("window.tolvikEditor && window.tolvikEditor.receive(").size();
        const QString literal = script.mid(head, script.size() - head - 2);
        const Json message = Json::parse(Json::parse(literal.toStdString()).get<std::string>());
        _ids.push_back(message["id"].get<std::string>());
        co_return;
    }

private:
    std::vector<std::string>& _ids;
};

// The envelope as the page writes it: the message text a string inside it.
QString editorBenchEnvelope(const std::string& messageText)
{
    std::string envelope = "{\"key\":";
    tolvik::appendEditorJsonString(envelope, kEditorBenchKey.toStdString());
    envelope += ",\"message\":";
    tolvik::appendEditorJsonString(envelope, messageText);
    envelope += '}';
    return QString::fromStdString(envelope);
}

void editorBenchDeliver(tolvik::EditorBridge& bridge, const QString& envelope)
{
    if (const std::optional<std::string> body = tolvik::hostMessageUtf8(envelope, kEditorBenchKey))
        bridge.receiveUtf8(*body);
}

std::string editorBenchMarkdown()
{
    std::string markdown;
    markdown.reserve(1 << 20);
    int n = 0;
    while (markdown.size() < (1 << 20)) {
        markdown += "## Section " + std::to_string(n) + "\n\nA paragraph with *emphasis*, `code`, a \"quote\" and a "
                    "[link](https://example.com/" + std::to_string(n) + ") — naïve text.\n\n- item one\n- item two\n\n";
        ++n;
    }
    markdown.resize(1 << 20);
    return markdown;
}

void editorBenchChange1Mb(benchmark::State& state)
{
    std::vector<std::string> ids;
    EditorBenchHandler handler;
    tolvik::EditorBridge bridge(handler, std::make_unique<EditorBenchTransport>(ids), tolvik::Scheduler::instance());
    const std::string markdown = editorBenchMarkdown();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string message = R"({"v":1,"type":"change","payload":{"markdown":)";
        tolvik::appendEditorJsonString(message, markdown);
        message += "}}";
        editorBenchDeliver(bridge, editorBenchEnvelope(message));
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (handler.received != markdown.size() * state.iterations())
        state.SkipWithError("the change did not reach the view whole");
    state.counters["change_ms"] = worstMs;
}
BENCHMARK(editorBenchChange1Mb)->Iterations(20)->Unit(benchmark::kMillisecond);

QCoro::Task<void> editorBenchCount(QCoro::Task<Json> answer, int* settled)
{
    co_await std::move(answer);
    ++*settled;
}

void editorBenchRequests1000(benchmark::State& state)
{
    double worstMs = 0;
    int settled = 0;
    for (auto _ : state) {
        std::vector<std::string> ids;
        ids.reserve(1000);
        EditorBenchHandler handler;
        tolvik::EditorBridge bridge(handler, std::make_unique<EditorBenchTransport>(ids), tolvik::Scheduler::instance());
        settled = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            QCoro::Task<Json> answer = bridge.request(QStringLiteral("flush"), Json::object());
            static_cast<void>(editorBenchCount(std::move(answer), &settled));
        }
        for (const std::string& id : ids) {
            Json response = Json::object();
            response["v"] = 1;
            response["id"] = id;
            response["type"] = "response";
            response["payload"] = Json{{"ok", true}, {"result", {{"markdown", "# Hi"}}}};
            editorBenchDeliver(bridge, editorBenchEnvelope(response.dump()));
        }
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (settled != 1000)
            state.SkipWithError("not every request was answered");
    }
    state.counters["requests_ms"] = worstMs;
}
BENCHMARK(editorBenchRequests1000)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("editorBenchChange1Mb", "change_ms", 15, "ms");
    tolvik::bench::benchTarget("editorBenchRequests1000", "requests_ms", 20, "ms");
    // The requests' deadlines are Qt timers: the benchmarks run in a core application.
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

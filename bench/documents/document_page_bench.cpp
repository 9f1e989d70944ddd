// The document page, offscreen under the app's theme, without the web engine.
// - documentPageBenchOpenCached: one iteration opens the page of a 200 KB document the host
//   already holds and paints its read-only body. Target: under 80 ms to the first paint. With
//   paragraphs:1, a page of 10,000 paragraphs (1 MB, no heading). Target: under 500 ms.
// Counters: median and worst frame in ms.
// - documentPageBenchKeystroke/<KB>: a signed-in page of the given size over an engine that runs
//   no page; one iteration is one keystroke: the page's "change" message, already in the page's
//   envelope, handed to the view until the page's shared session holds the new text (the draft
//   and the autosave wait on a clock that does not move). A post of 64 K characters or more is
//   read off the main thread, so the figure is the main thread's CPU until the session holds the
//   text, waiting for the reading meanwhile. Target: under 1 ms.
//   Counter: worst keystroke in ms.
#include "bench_support.h"

#include "core/document_editor/editor_wire_json.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "screens/web_editor/web_editor_view.h"
#include "services/documents/document_editor_session.h"
#include "services/session/process_context.h"
#include "store.h"
#include "support/process_tokens.h"
#include "support/test_session.h"
#include "utils/json/json.h"
#include "widgets/web/editor_web_engine.h"
#include "widgets/web/web_editor_hosting.h"

#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "screens/document_editor/document_editor_pane.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kDocumentBytes = 200 * 1024;

tolvik::Document documentPageBenchDocument(int bytes = kDocumentBytes)
{
    QString markdown;
    int section = 0;
    while (markdown.size() < bytes) {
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

// 10,000 plain paragraphs, about 1 MB of Markdown, without a heading.
tolvik::Document documentPageBenchParagraphs()
{
    QString markdown;
    for (int i = 1; i <= 10000; ++i)
        markdown += QStringLiteral("Paragraph %1 of the notes: the launch moves to May, the owners keep their notes in "
                                   "the shared page and the build ships after the strings freeze.\n\n")
                        .arg(i);
    tolvik::Document document = documentPageBenchDocument(0);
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
    const tolvik::Document document = state.range(0) == 0 ? documentPageBenchDocument() : documentPageBenchParagraphs();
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
// Arg 0: the 200 KB page; arg 1: 10,000 paragraphs.
BENCHMARK(documentPageBenchOpenCached)->ArgName("paragraphs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// A web view that runs no page: it keeps the requests the view sends and hands the view what the
// page posts, already encoded as the page encodes it.
class DocumentPageBenchHost final : public tolvik::EditorWebHost
{
public:
    DocumentPageBenchHost(QWidget* parent, tolvik::EditorWebHostEvents& events)
        : _widget(new QWidget(parent)), _events(events)
    {
    }
    ~DocumentPageBenchHost() override { delete _widget; }

    QWidget* widget() override { return _widget; }
    void loadEditorPage() override {}
    void reload() override {}
    void runScript(const QString& script) override
    {
        static const QString head = QStringLiteral("window.tolvikEditor && window.tolvikEditor.receive(");
        if (!script.startsWith(head))
            return;
        const QString literal = script.mid(head.size(), script.size() - head.size() - 2);
        sent.push_back(tolvik::Json::parse(tolvik::Json::parse(literal.toStdString()).get<std::string>()));
    }
    void setAutoHeight(bool) override {}
    qint64 renderProcessId() const override { return 0; }

    // The page's envelope around one message, as the page writes it.
    static QString envelope(const QString& key, const std::string& messageText)
    {
        std::string out = "{\"key\":";
        tolvik::appendEditorJsonString(out, key.toStdString());
        out += ",\"message\":";
        tolvik::appendEditorJsonString(out, messageText);
        out += '}';
        return QString::fromStdString(out);
    }
    void deliver(const QString& envelopeText) { _events.hostPosted(envelopeText); }

    std::vector<tolvik::Json> sent;

private:
    QWidget* _widget;
    tolvik::EditorWebHostEvents& _events;
};

class DocumentPageBenchEngine final : public tolvik::EditorWebEngine
{
public:
    bool hasEditorPage() const override { return true; }
    QUrl editorPageUrl() const override { return QUrl(QStringLiteral("qrc:/assets/doc_editor/index.html")); }
    std::unique_ptr<tolvik::EditorWebHost> createHost(QWidget* parent, bool, tolvik::EditorWebHostEvents& events) override
    {
        auto host = std::make_unique<DocumentPageBenchHost>(parent, events);
        last = host.get();
        return host;
    }
    std::unique_ptr<tolvik::EditorWarmPage> createWarmPage() override { return std::make_unique<tolvik::EditorWarmPage>(); }

    DocumentPageBenchHost* last = nullptr;
};

std::string documentPageBenchMessage(const char* type, const tolvik::Json& payload, const std::string& id = {})
{
    tolvik::Json message = tolvik::Json::object();
    message["v"] = 1;
    if (!id.empty())
        message["id"] = id;
    message["type"] = type;
    message["payload"] = payload;
    return message.dump();
}

// This thread's CPU time in ms.
double documentPageBenchThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Runs the event loop for `ms` of wall time.
void documentPageBenchSettle(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool documentPageBenchPumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return done();
}

void documentPageBenchKeystroke(benchmark::State& state)
{
    const bool webEditorWas = qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR");
    const QByteArray webEditor = qgetenv("TOLVIK_WEB_EDITOR");
    qunsetenv("TOLVIK_WEB_EDITOR");
    tolvik::test::TestProcessContext process;
    DocumentPageBenchEngine engine;
    tolvik::WebEditorHosting hosting{process.clock(), &engine};
    process.context().webEditors = &hosting;
    {
        tolvik::test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
        tolvik::test::TestWindow window{process};
        window.signIn(ada);
        // The documents client speaks as the process's signed-in user.
        const QString token = ada.account().accessToken;
        tolvik::test::showProcessTokens([token]() -> std::optional<QString> { return token; });
        const std::shared_ptr<void> hideTokens(nullptr, [](void*) { tolvik::test::hideProcessTokens(); });
        const QString team =
            process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);

        tolvik::Document document = documentPageBenchDocument(static_cast<int>(state.range(0)) * 1024);
        document.teamId = team;
        document.userId = ada.account().userId;
        document.createdBy = ada.account().userId;
        document.contentSha256 = tolvik::devbackend::documentRoutesContentHash(*document.content);
        tolvik::devbackend::Store& store = process.backend()->store();
        tolvik::devbackend::documentRoutesWrite(
            store, tolvik::Json{{"id", document.id.toStdString()},
                                {"title", document.title.toStdString()},
                                {"content", document.content->toStdString()},
                                {"content_sha256", document.contentSha256->toStdString()},
                                {"team_id", team.toStdString()},
                                {"user_id", document.userId->toStdString()},
                                {"created_by", document.createdBy.toStdString()}});
        tolvik::devbackend::documentRoutesIndex(store, team, document.id);

        QWidget host;
        host.resize(900, 720);
        host.show();
        tolvik::DocumentEditorPaneInputs inputs;
        inputs.document = document;
        auto* page = new tolvik::DocumentEditorPane(window.state(), std::move(inputs), &host);
        page->resize(host.size());
        page->show();
        if (!documentPageBenchPumpUntil([&] { return page->isReady() && page->webEditor() && engine.last; })) {
            state.SkipWithError("the page's editor did not start");
            return;
        }
        // The page says "ready" and answers the view's "init".
        tolvik::WebEditorView& view = *page->webEditor();
        DocumentPageBenchHost& fake = *engine.last;
        fake.deliver(DocumentPageBenchHost::envelope(view.hostKey(), documentPageBenchMessage("ready", tolvik::Json::object())));
        const auto init = [&]() -> const tolvik::Json* {
            for (const tolvik::Json& m : fake.sent)
                if (m.value("type", std::string()) == "init")
                    return &m;
            return nullptr;
        };
        if (!documentPageBenchPumpUntil([&] { return init() != nullptr; })) {
            state.SkipWithError("the view sent no init");
            return;
        }
        fake.deliver(DocumentPageBenchHost::envelope(
            view.hostKey(), documentPageBenchMessage("response", tolvik::Json{{"ok", true}, {"result", nullptr}},
                                                     (*init())["id"].get<std::string>())));
        if (!documentPageBenchPumpUntil([&] { return view.isReady() && page->canEdit() == true && page->session(); })) {
            state.SkipWithError("the page did not become editable");
            return;
        }

        // What the page's opening left queued (its fetches' answers, timers) runs now, not inside
        // the first keystroke's wait for its long post.
        documentPageBenchSettle(500);
        tolvik::DocumentEditorSession& session = *page->session();
        QString text = session.content();
        std::vector<double> keystrokes;
        for (auto _ : state) {
            state.PauseTiming();
            text += QLatin1Char('a' + static_cast<char>(keystrokes.size() % 26));
            const QString envelope = DocumentPageBenchHost::envelope(
                view.hostKey(), documentPageBenchMessage("change", tolvik::Json{{"markdown", text.toStdString()}}));
            state.ResumeTiming();
            const double cpuBefore = documentPageBenchThreadCpuMs();
            fake.deliver(envelope);
            if (session.content().size() != text.size()) {
                QEventLoop reading;
                QObject::connect(&session, &tolvik::DocumentEditorSession::changed, &reading, [&] {
                    if (session.content().size() == text.size())
                        reading.quit();
                });
                QTimer::singleShot(5000, &reading, &QEventLoop::quit);
                reading.exec();
            }
            keystrokes.push_back(documentPageBenchThreadCpuMs() - cpuBefore);
            if (session.content().size() != text.size()) {
                state.SkipWithError("the keystroke did not reach the session");
                break;
            }
        }
        state.counters["keystroke_ms"] = keystrokes.empty() ? 0 : *std::max_element(keystrokes.begin(), keystrokes.end());
        if (!keystrokes.empty()) {
            std::vector<double> sorted = keystrokes;
            std::sort(sorted.begin(), sorted.end());
            state.counters["keystroke_median_ms"] = sorted[sorted.size() / 2];
            state.counters["keystroke_p90_ms"] = sorted[sorted.size() * 9 / 10];
            state.counters["keystroke_first_ms"] = keystrokes.front();
        }
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        documentPageBenchPumpUntil([] { return false; });
    }
    process.context().webEditors = nullptr;
    if (webEditorWas)
        qputenv("TOLVIK_WEB_EDITOR", webEditor);
}
// A page of a few paragraphs and the 200 KB page.
BENCHMARK(documentPageBenchKeystroke)->Arg(4)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("documentPageBenchOpenCached/paragraphs:0", "worst_ms", 80, "ms");
    tolvik::bench::benchTarget("documentPageBenchOpenCached/paragraphs:1", "worst_ms", 500, "ms");
    tolvik::bench::benchTarget("documentPageBenchKeystroke", "keystroke_ms", 1, "ms");
    // The signed-in page writes its folders and preferences under a home of its own.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.path().toUtf8());
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}

// The web engine only where a document is, weighed in the signed-in app. The child is the app
// alone, offscreen, with its editor's engine on (its sandbox off only as root, as the program
// does), started at its chats. The tree is the child and every process under it (the engine's
// zygote, renderer and helpers), weighed by PSS from /proc/<pid>/smaps_rollup, so a page the
// processes share counts once. Figures:
//   task_processes          processes under the app once a task page with a description has shown
//                           and settled (target 0: the page shows its body without the engine)
//   task_engine_mapped      1 when the engine's library is mapped by then (target 0)
//   document_pss_added_mb   the tree's PSS once a 3-paragraph document's editor is ready and the
//                           tree has settled, less the tree's PSS on the task page (target <= 150 MB)
//   document_processes      processes in the tree then; *_rss_sum_mb the tree's RSS summed (a page
//                           the processes share counted in each), beside its PSS
#include "app_bootstrap/tolvik_app.h"
#include "bench_signed_in.h"
#include "documents/document_records.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "tasks/task_routes.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/routing/router_view.h"
#include "widgets/web/web_editor_hosting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kDocumentPssAddedTargetMb = 150;
constexpr int kDocumentReadyCapMs = 90000;
constexpr int kDocumentSettleCapMs = 30000;

const char* const kDocumentMemoryMode = "document-memory";

QString documentMemoryId(const char* name)
{
    return tolvik::bench::benchSeedId(QString::fromLatin1(name));
}

const QString kDocumentMemoryText = QStringLiteral(
    "The launch moves to the second week of May, and every workspace gets the desktop editor before it.\n\n"
    "Owners keep their notes in the shared page; the checklist below says who signs off what.\n\n"
    "Questions go to the release room, where the answers stay with the plan.");

// The process tree under `root` (itself first), read from every process's parent in /proc.
std::vector<pid_t> documentMemoryTree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(pid_t(fields.at(1).toInt()), pid);
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        const auto [from, to] = children.equal_range(tree[i]);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

struct TreeMemory
{
    int processes = 0;
    double pssMb = 0;
    double rssSumMb = 0;
};

// A field of /proc/<pid>/smaps_rollup in MB, 0 when the process is gone.
double documentMemoryRollup(const QByteArray& rollup, const char* key)
{
    const QByteArray needle = QByteArray("\n") + key + ':';
    const qsizetype at = rollup.indexOf(needle);
    if (at < 0)
        return 0;
    const QByteArray rest = rollup.mid(at + needle.size()).trimmed();
    return rest.left(rest.indexOf(' ')).toDouble() / 1024.0;
}

TreeMemory documentMemoryOfTree()
{
    TreeMemory memory;
    for (const pid_t pid : documentMemoryTree(::getpid())) {
        QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray rollup = '\n' + file.readAll();
        ++memory.processes;
        memory.pssMb += documentMemoryRollup(rollup, "Pss");
        memory.rssSumMb += documentMemoryRollup(rollup, "Rss");
    }
    return memory;
}

// TOLVIK_BENCH_SMAPS=<folder>: each process's /proc/<pid>/smaps at `stage`, as
// <stage>-<pid>.smaps, to see which mappings a figure is made of.
void documentMemoryKeepSmaps(const QString& stage)
{
    const QString folder = qEnvironmentVariable("TOLVIK_BENCH_SMAPS");
    if (folder.isEmpty())
        return;
    for (const pid_t pid : documentMemoryTree(::getpid())) {
        // Read, not copied: a /proc file tells no size.
        QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
        QFile out(QDir(folder).filePath(QStringLiteral("%1-%2.smaps").arg(stage).arg(pid)));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (in.open(QIODevice::ReadOnly) && command.open(QIODevice::ReadOnly)
            && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write("# " + command.readAll().replace('\0', ' ') + '\n' + in.readAll());
    }
}

bool documentMemoryEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Until `done` holds, or capMs pass.
[[nodiscard]] QCoro::Task<bool> documentMemoryWaitFor(std::function<bool()> done, int capMs)
{
    QElapsedTimer since;
    since.start();
    while (!done()) {
        if (since.elapsed() > capMs)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return true;
}

// Until the tree's PSS moves by less than 2 MB over four readings 500 ms apart, or capMs pass.
[[nodiscard]] QCoro::Task<TreeMemory> documentMemorySettledTree(int capMs)
{
    QElapsedTimer since;
    since.start();
    std::vector<double> readings;
    TreeMemory memory = documentMemoryOfTree();
    while (since.elapsed() < capMs) {
        readings.push_back(memory.pssMb);
        if (readings.size() >= 4) {
            const auto last = readings.end() - 4;
            const auto [low, high] = std::minmax_element(last, readings.end());
            if (*high - *low < 2.0)
                break;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        memory = documentMemoryOfTree();
    }
    co_return memory;
}

QCoro::Task<int> documentMemoryChild(tolvik::Application& application, QString documentId, QString taskId)
{
    using namespace tolvik::bench;
    QWidget* window = application.mainWindow();
    BenchPaintWatch watch;
    watch.arm(benchChatListRowPainted(benchRoomId(0)));
    if (!co_await watch.painted(60000)) {
        std::fprintf(stderr, "the chat list did not paint\n");
        co_return 1;
    }
    co_await benchSettle(20000, SettleScope::process);
    const TreeMemory signedIn = documentMemoryOfTree();
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router) {
        std::fprintf(stderr, "no router\n");
        co_return 1;
    }

    // A task page with a description: its body shows as text until it is clicked into.
    router->go(QStringLiteral("/tasks/") + taskId);
    const bool taskShown = co_await documentMemoryWaitFor(
        [window] {
            for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>()) {
                auto* body = page->isVisible() ? page->findChild<tolvik::WebEditorView*>() : nullptr;
                if (body && body->isVisible() && body->placeholderView()->isVisible())
                    return true;
            }
            return false;
        },
        30000);
    if (!taskShown) {
        benchShot(window, QStringLiteral("document-memory-task"));
        std::fprintf(stderr, "the task page did not show its body; at %s\n", qPrintable(router->currentLocation()));
        co_return 1;
    }
    co_await benchSettle(10000, SettleScope::process);
    const TreeMemory task = documentMemoryOfTree();
    documentMemoryKeepSmaps(QStringLiteral("task"));
    const bool taskMapped = documentMemoryEngineMapped();

    // The first document: its editor's page ready, then the tree settled.
    const double before = steadyMs();
    router->go(QStringLiteral("/documents?id=") + documentId);
    const bool ready = co_await documentMemoryWaitFor(
        [window, documentId] {
            for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
                if (page->isVisible() && page->document().id == documentId && page->isReady() && page->webEditor()
                    && page->webEditor()->isReady())
                    return true;
            return false;
        },
        kDocumentReadyCapMs);
    if (!ready) {
        benchShot(window, QStringLiteral("document-memory-document"));
        std::fprintf(stderr, "the document's editor was not ready; at %s\n", qPrintable(router->currentLocation()));
        co_return 1;
    }
    const double readyMs = steadyMs() - before;
    const TreeMemory document = co_await documentMemorySettledTree(kDocumentSettleCapMs);
    documentMemoryKeepSmaps(QStringLiteral("document"));
    benchReport(QStringLiteral("signed_in_pss_mb=%1 signed_in_processes=%2 task_pss_mb=%3 task_processes=%4 "
                               "task_engine_mapped=%5 task_rss_sum_mb=%6 document_ready_ms=%7 document_pss_mb=%8 "
                               "document_processes=%9 document_rss_sum_mb=%10")
                    .arg(signedIn.pssMb)
                    .arg(signedIn.processes - 1)
                    .arg(task.pssMb)
                    .arg(task.processes - 1)
                    .arg(taskMapped ? 1 : 0)
                    .arg(task.rssSumMb)
                    .arg(readyMs)
                    .arg(document.pssMb)
                    .arg(document.processes)
                    .arg(document.rssSumMb));
    co_return 0;
}

void BM_DocumentMemoryFirstDocument(benchmark::State& state)
{
    using namespace tolvik::bench;
    if (tolvik::WebEditorHosting::findLibrary(QCoreApplication::applicationDirPath()).isEmpty()) {
        state.SkipWithError("the web engine's library is not built in this tree");
        return;
    }
    const QString documentId = documentMemoryId("document-memory-page");
    const QString taskId = documentMemoryId("document-memory-task");
    for (auto _ : state) {
        state.PauseTiming();
        SignedInWorld world(3, 5);
        if (!world.error().isEmpty()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        const std::string workspace = world.workspaceId().toStdString();
        const std::string me = world.userId().toStdString();
        tolvik::devbackend::Store& store = world.backend().store();
        store.transaction([&] {
            tolvik::devbackend::documentRoutesWrite(
                store, tolvik::devbackend::Json{{"id", documentId.toStdString()},
                                    {"title", "Launch plan"},
                                    {"content", kDocumentMemoryText.toStdString()},
                                    {"content_sha256", tolvik::devbackend::documentRoutesContentHash(kDocumentMemoryText).toStdString()},
                                    {"type", "markdown"},
                                    {"team_id", workspace},
                                    {"created_by", me}});
            tolvik::devbackend::documentRoutesIndex(store, world.workspaceId(), documentId);
        });
        tolvik::devbackend::standInPutTask(store, tolvik::devbackend::Json{{"id", taskId.toStdString()},
                                                               {"title", "Ship the release"},
                                                               {"description", "Cut the build, run the checks and post the notes."},
                                                               {"status", "in_progress"},
                                                               {"priority", "high"},
                                                               {"visibility", "team"},
                                                               {"team_id", workspace},
                                                               {"created_by", me}});
        QString error;
        const auto run = world.runChild({QString::fromLatin1(kDocumentMemoryMode), documentId, taskId}, 300000, {}, &error);
        state.ResumeTiming();
        if (!run) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        auto value = [&run](const char* key) { return run->value(key); };
        state.SetIterationTime(value("document_ready_ms") / 1000.0);
        for (const char* key : {"signed_in_pss_mb", "signed_in_processes", "task_pss_mb", "task_processes",
                                "task_engine_mapped", "task_rss_sum_mb", "document_ready_ms", "document_pss_mb",
                                "document_processes", "document_rss_sum_mb"})
            state.counters[key] = value(key);
        const double added = value("document_pss_mb") - value("task_pss_mb");
        state.counters["document_pss_added_mb"] = added;
        state.counters["document_rss_sum_added_mb"] = value("document_rss_sum_mb") - value("task_rss_sum_mb");
        benchVerdict("task page, processes the web engine started", value("task_processes"), 0, "processes");
        benchVerdict("task page, web engine library mapped", value("task_engine_mapped"), 0, "(1 = mapped)");
        benchVerdict("first document, PSS added to the app's process tree", added, kDocumentPssAddedTargetMb, "MB");
    }
}
BENCHMARK(BM_DocumentMemoryFirstDocument)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], tolvik::bench::kSignedInChildFlag) == 0
        && std::strcmp(argv[3], kDocumentMemoryMode) == 0) {
        // The editor's engine on, with the program's switches; as root its sandbox cannot start.
        qputenv("TOLVIK_WEB_EDITOR", "on");
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        tolvik::addWebEngineProcessFlags();
        const QString documentId = QString::fromLatin1(argv[4]);
        const QString taskId = argc >= 6 ? QString::fromLatin1(argv[5]) : QString();
        return tolvik::bench::runSignedInChild(argc, argv, [documentId, taskId](tolvik::Application& app, QString) {
            return documentMemoryChild(app, documentId, taskId);
        });
    }
    QCoreApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// The documents list at scale, 5,000 documents: the list through one type filter, one patch of a
// listed document (its cache write goes off the event loop and is not counted), one keystroke
// into an editor session (the throttled draft write is not counted), and hashing plus writing
// the draft of a 1 MB document. Build in Release to mean anything (scripts/bench documents_list).
// Targets: filter under 2 ms, patch under 1 ms, keystroke under 0.2 ms, 1 MB draft under 20 ms.
#include "bench_main.h"
#include "database/cache/app_databases_path.h"
#include "database/cache/document_cache_helper.h"
#include "providers/documents/documents_state.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_editor_session.h"
#include "services/documents/document_service.h"
#include "utils/cache/content_hash.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tolvik;

QList<Document> listBenchDocuments(int count)
{
    QList<Document> out;
    out.reserve(count);
    const Instant start = Instant::fromSeconds(1'770'000'000);
    for (int i = 0; i < count; ++i) {
        Document d;
        d.id = QStringLiteral("doc-%1").arg(i);
        d.title = QStringLiteral("Page %1 of the workspace's handbook").arg(i);
        d.content = QStringLiteral("# Page %1\n\nA paragraph of ordinary length so the rows weigh what real ones do.").arg(i);
        d.type = i % 4 == 0 ? DocumentType::imported : DocumentType::markdown;
        d.teamId = QStringLiteral("team-1");
        d.updatedAt = start.plusMillis(qint64(i) * 1500);
        out.append(d);
    }
    return out;
}

class ListBenchService final : public DocumentService
{
public:
    QList<Document> listed;
    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        QList<Document> copy = listed;
        co_return copy;
    }
};

struct ListBench
{
    QTemporaryDir dir;
    DocumentCacheHelper cache{QStringLiteral("user-1")};
    ListBenchService service;
    std::unique_ptr<AllDocumentsNotifier> list;

    ListBench()
    {
        setAppDatabasesPathForTesting(dir.path());
        QCoro::waitFor(cache.database());
        service.listed = listBenchDocuments(5000);
        AllDocumentsDeps deps;
        deps.service = [this] { return &service; };
        deps.cache = [this] { return &cache; };
        deps.userId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        deps.workspaceId = [] { return std::optional<QString>(QStringLiteral("team-1")); };
        list = std::make_unique<AllDocumentsNotifier>(std::move(deps));
        QCoro::waitFor(list->refreshDocuments());
    }
    ~ListBench()
    {
        list.reset();
        QCoreApplication::processEvents();
        QCoro::waitFor(cache.close());
        setAppDatabasesPathForTesting(QString());
    }
};

void BM_DocumentsListOneType5k(benchmark::State& state)
{
    ListBench bench;
    const DocumentFilters imported{DocumentType::imported};
    for (auto _ : state) {
        const DocumentsView view = documentsViewOf(bench.list->state(), imported);
        if (view.documents.size() != 1250)
            state.SkipWithError("the filter kept the wrong documents");
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_DocumentsListOneType5k)->Unit(benchmark::kMicrosecond);

void BM_DocumentsListPatch5k(benchmark::State& state)
{
    ListBench bench;
    int round = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("Renamed %1").arg(++round);
        bench.list->patchDocument(QStringLiteral("doc-2500"), [&title](Document document) {
            document.title = title;
            return document;
        });
        state.PauseTiming();
        // The cache writes land between rounds, outside the measure.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocumentsListPatch5k)->Unit(benchmark::kMicrosecond);

struct SessionBench
{
    QTemporaryDir dir;
    DocumentCacheHelper cache{QStringLiteral("user-1")};
    std::unique_ptr<DocumentDraftStore> store;

    SessionBench()
    {
        setAppDatabasesPathForTesting(dir.path());
        QCoro::waitFor(cache.database());
        store = std::make_unique<DocumentDraftStore>(cache);
    }
    ~SessionBench()
    {
        QCoreApplication::processEvents();
        QCoro::waitFor(cache.close());
        setAppDatabasesPathForTesting(QString());
    }
    std::unique_ptr<DocumentEditorSession> session(const QString& text)
    {
        Document document;
        document.id = QStringLiteral("doc-1");
        document.title = QStringLiteral("Handbook");
        document.content = text;
        DocumentEditorSession::Deps deps;
        deps.save = [](QString, Json, std::optional<QString>) -> QCoro::Task<Document> { co_return Document{}; };
        deps.isOnline = [] { return true; };
        deps.store = store.get();
        deps.clock = &Clock::instance();
        deps.scheduler = &Scheduler::instance();
        return std::make_unique<DocumentEditorSession>(document, QStringLiteral("hash"), QStringLiteral("user-1"), deps);
    }
};

void BM_DocumentSessionKeystroke(benchmark::State& state)
{
    SessionBench bench;
    QString text = QStringLiteral("A page of ordinary length. ").repeated(400);
    std::unique_ptr<DocumentEditorSession> session = bench.session(text);
    for (auto _ : state) {
        text += QLatin1Char('x');
        session->editContent(text);
    }
}
BENCHMARK(BM_DocumentSessionKeystroke)->Unit(benchmark::kMicrosecond);

void BM_DocumentDraftOfOneMegabyte(benchmark::State& state)
{
    SessionBench bench;
    const QString text = QStringLiteral("0123456789abcdef").repeated(1024 * 1024 / 16);
    for (auto _ : state) {
        DocumentDraft draft;
        draft.docId = QStringLiteral("doc-1");
        draft.userId = QStringLiteral("user-1");
        draft.content = text;
        draft.baseContentSha256 = contentSha256(text);
        draft.updatedAt = Clock::instance().now();
        QCoro::waitFor(bench.store->put(draft));
    }
}
BENCHMARK(BM_DocumentDraftOfOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_DocumentsListOneType5k", "", 2000, "us");
    tolvik::bench::benchTarget("BM_DocumentsListPatch5k", "", 1000, "us");
    tolvik::bench::benchTarget("BM_DocumentSessionKeystroke", "", 200, "us");
    tolvik::bench::benchTarget("BM_DocumentDraftOfOneMegabyte", "", 20, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

// The document cache at scale: reading 5,000 cached documents (read and decoded
// on the database thread), replacing a scope of 1,000 documents in one
// transaction, and listing the pending drafts among 500. Build in Release to
// mean anything (scripts/bench document_cache). "Time" is wall time (worker
// thread included); "CPU" is the calling thread's alone.
// Targets: getDocuments of 5,000 under 150 ms, replaceScope of 1,000 under
// 100 ms, pending over 500 drafts under 10 ms.
#include "bench_main.h"
#include "database/cache/app_databases_path.h"
#include "database/cache/document_cache_helper.h"
#include "services/documents/document_draft_store.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QTemporaryDir>

#include <memory>

namespace {

const QString kDocumentBenchUser = QStringLiteral("user-1");
const QString kDocumentBenchScope = QStringLiteral("team-1");

QList<tolvik::Document> documentBenchDocuments(int count, const char* prefix)
{
    QList<tolvik::Document> out;
    out.reserve(count);
    const tolvik::Instant start = tolvik::Instant::fromSeconds(1'770'000'000);
    for (int i = 0; i < count; ++i) {
        tolvik::Document d;
        d.id = QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(i);
        d.title = QStringLiteral("Page %1 of the workspace's handbook").arg(i);
        d.content = QStringLiteral("# Page %1\n\nA paragraph of ordinary length so the rows weigh what real ones do. "
                                   "Another sentence follows, with a [link](https://example.com/%1).")
                        .arg(i);
        d.createdBy = QStringLiteral("user-%1").arg(i % 5);
        d.userId = d.createdBy;
        d.teamId = kDocumentBenchScope;
        d.createdAt = start.plusMillis(qint64(i) * 1000);
        d.updatedAt = start.plusMillis(qint64(i) * 1500);
        d.characterCount = 160;
        d.contentSha256 = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        d.kind = QStringLiteral("page");
        out.append(d);
    }
    return out;
}

struct DocumentBenchDb
{
    QTemporaryDir dir;
    tolvik::DocumentCacheHelper cache{kDocumentBenchUser};

    DocumentBenchDb()
    {
        tolvik::setAppDatabasesPathForTesting(dir.path());
        QCoro::waitFor(cache.database());
    }
    ~DocumentBenchDb()
    {
        QCoro::waitFor(cache.close());
        tolvik::setAppDatabasesPathForTesting(QString());
    }
};

void BM_DocumentCacheGetDocuments5k(benchmark::State& state)
{
    DocumentBenchDb db;
    QCoro::waitFor(db.cache.replaceScope(documentBenchDocuments(5000, "doc"), kDocumentBenchScope));
    for (auto _ : state) {
        const QList<tolvik::Document> read = QCoro::waitFor(db.cache.getDocuments());
        if (read.size() != 5000)
            state.SkipWithError("read fewer documents than were cached");
    }
}
BENCHMARK(BM_DocumentCacheGetDocuments5k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DocumentCacheReplaceScope1k(benchmark::State& state)
{
    DocumentBenchDb db;
    // Another scope's rows stay beside it, as the personal space's do.
    QCoro::waitFor(db.cache.replaceScope(documentBenchDocuments(1000, "personal"), QStringLiteral("__personal__")));
    const QList<tolvik::Document> documents = documentBenchDocuments(1000, "doc");
    for (auto _ : state)
        QCoro::waitFor(db.cache.replaceScope(documents, kDocumentBenchScope));
}
BENCHMARK(BM_DocumentCacheReplaceScope1k)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DocumentDraftsPendingOf500(benchmark::State& state)
{
    DocumentBenchDb db;
    tolvik::DocumentDraftStore store(db.cache);
    const tolvik::Instant start = tolvik::Instant::fromSeconds(1'770'000'000);
    for (int i = 0; i < 500; ++i) {
        tolvik::DocumentDraft draft;
        draft.docId = QStringLiteral("doc-%1").arg(i);
        draft.userId = kDocumentBenchUser;
        draft.title = QStringLiteral("Page %1").arg(i);
        draft.content = QStringLiteral("Unsent text of page %1, a few sentences long, as typed offline.").arg(i);
        draft.baseContentSha256 = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        // One in five was refused or failed: pending skips them.
        draft.state = i % 5 == 0 ? tolvik::DocumentDraftState::conflict : tolvik::DocumentDraftState::pending;
        draft.updatedAt = start.plusMillis(qint64(500 - i) * 1000);
        QCoro::waitFor(store.put(draft));
    }
    for (auto _ : state) {
        const QList<tolvik::DocumentDraft> pending = QCoro::waitFor(store.pending(kDocumentBenchUser));
        if (pending.size() != 400)
            state.SkipWithError("pending did not list the 400 pending drafts");
    }
}
BENCHMARK(BM_DocumentDraftsPendingOf500)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_DocumentCacheGetDocuments5k", "", 150, "ms");
    tolvik::bench::benchTarget("BM_DocumentCacheReplaceScope1k", "", 100, "ms");
    tolvik::bench::benchTarget("BM_DocumentDraftsPendingOf500", "", 10, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

// Realtime documents at scale: 1,000 "documents.changed" events with row summaries arriving in one
// burst for a 5,000-document list, each applied by the window's realtime document state and the
// list changed once at the end of the turn; and reading one comment list answer of 1,000 threads
// (text to threads). Build in Release to mean anything (scripts/bench documents_realtime).
// Targets: the 1,000 summaries under 100 ms in all; the comment list under 10 ms.
#include "bench_main.h"
#include "models/documents/doc_comment_thread.h"
#include "providers/documents/document_realtime.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_events_service.h"
#include "services/documents/document_service.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>

#include <memory>

namespace {

using namespace tolvik;

const Instant kRealtimeBenchStart = Instant::fromSeconds(1'770'000'000);

class RealtimeBenchService final : public DocumentService
{
public:
    QList<Document> listed;
    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        QList<Document> copy = listed;
        co_return copy;
    }
};

struct RealtimeBench
{
    RealtimeBenchService service;
    DocumentEventsService events{[](const QString&, DocumentEventsService::InboxHandler) {
        return DocumentEventsService::Remover([] {});
    }};
    StateContainer root;
    std::unique_ptr<StateContainer> state;

    RealtimeBench()
    {
        for (int i = 0; i < 5000; ++i) {
            Document d;
            d.id = QStringLiteral("doc-%1").arg(i);
            d.title = QStringLiteral("Page %1 of the workspace's handbook").arg(i);
            d.content = QStringLiteral("# Page %1\n\nA paragraph of ordinary length so the rows weigh what real ones do.").arg(i);
            d.teamId = QStringLiteral("team-1");
            d.contentSha256 = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
            d.updatedAt = kRealtimeBenchStart;
            d.createdAt = kRealtimeBenchStart;
            service.listed.append(d);
        }
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-1"))),
                      documentServiceProvider.overrideWith(
                          [this](StateContainer&) { return std::make_unique<DocumentServiceHolder>(&service); }),
                      allDocumentsProvider.inScope(), openDocumentsProvider.inScope(),
                      documentRealtimeNotifierProvider.overrideWith([this](StateContainer& c) {
                          DocumentRealtimeDeps deps;
                          deps.userId = QStringLiteral("user-1");
                          deps.events = &events;
                          deps.refreshShared = [] {};
                          return std::make_unique<DocumentRealtimeNotifier>(c, std::move(deps));
                      })});
        QCoro::waitFor(state->read(allDocumentsProvider).refreshDocuments());
        state->read(documentRealtimeNotifierProvider);
    }
    ~RealtimeBench()
    {
        state.reset();
        QCoreApplication::processEvents();
    }
};

void BM_DocumentsRealtime1000SummariesOn5k(benchmark::State& state)
{
    RealtimeBench bench;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        const std::string at = formatWireTime(kRealtimeBenchStart.plusMillis(qint64(round) * 60'000)).toStdString();
        std::vector<Json> changes;
        changes.reserve(1000);
        for (int i = 0; i < 1000; ++i) {
            const std::string id = "doc-" + std::to_string(i * 5);
            changes.push_back(Json{{"document_id", id}, {"action", "updated"}, {"team_id", "team-1"},
                                   {"actor_id", "user-2"}, {"updated_at", at},
                                   {"doc", Json{{"updated_at", at}, {"title", id + " round " + std::to_string(round)}}}});
        }
        state.ResumeTiming();
        for (const Json& change : changes)
            bench.events.route(QStringLiteral("documents.changed"), change);
        // The list takes the burst at the end of the turn.
        QCoreApplication::processEvents();
        state.PauseTiming();
        const QList<Document>& listed = bench.state->read(allDocumentsProvider).state().allDocuments;
        if (listed.size() != 5000 || !listed[4995].title.endsWith(QStringLiteral(" round %1").arg(round)))
            state.SkipWithError("the summaries were not applied");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocumentsRealtime1000SummariesOn5k)->Unit(benchmark::kMillisecond);

void BM_DocumentCommentList1000(benchmark::State& state)
{
    Json threads = Json::array();
    for (int i = 0; i < 1000; ++i) {
        threads.push_back(Json{{"id", "thread-" + std::to_string(i)},
                               {"document_id", "doc-1"},
                               {"chat_room_id", "room-" + std::to_string(i)},
                               {"anchor", Json{{"from", i * 10}, {"to", i * 10 + 8}, {"block", "p-" + std::to_string(i)}}},
                               {"anchor_text", "the quoted words of comment " + std::to_string(i)},
                               {"resolved_at", i % 3 == 0 ? Json("2026-01-01T10:00:00Z") : Json()},
                               {"resolved_by", i % 3 == 0 ? Json("user-2") : Json()},
                               {"resolver", i % 3 == 0 ? Json{{"id", "user-2"}, {"display_name", "Ann Lee"}} : Json()},
                               {"created_by", "user-1"}});
    }
    const QByteArray body = QByteArray::fromStdString(Json{{"data", threads}, {"next_cursor", ""}}.dump());
    for (auto _ : state) {
        const DocCommentPage page = parseDocCommentPage(*parseJson(QByteArrayView(body)));
        if (page.threads.size() != 1000)
            state.SkipWithError("the threads did not read");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_DocumentCommentList1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_DocumentsRealtime1000SummariesOn5k", "", 100, "ms");
    tolvik::bench::benchTarget("BM_DocumentCommentList1000", "", 10, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

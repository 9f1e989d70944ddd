// The knowledge feed's hot paths. Build in Release to mean anything.
//
// toggle: one like on an item held by 10 tabs of 300 items and 200 search results (every copy
// changes; the reaction is answered at once). Target: toggle_ms <= 1 (worst of the runs,
// in the thread's own CPU time: a wait for a core on a busy machine is not the work's; worst_wall_ms beside it).
// strip_decode: stripHtml and decodeHtml of a 200 KB description. Target: <= 5 ms.
// papers: an arXiv Atom answer of 1 MB read into items. Target: <= 20 ms.
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "providers/knowledge/explore_notifier.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_sources.h"
#include "services/knowledge/knowledge_text.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

using tolvik::KnowledgeContentType;

class KnowledgeBenchFeed final : public tolvik::KnowledgeFeed
{
public:
    QCoro::Task<tolvik::PaginatedResult> fetchByType(KnowledgeContentType type, int) override
    {
        tolvik::PaginatedResult page{pages[type], true};
        co_return page;
    }
    QCoro::Task<tolvik::KnowledgeSearchResults> searchByQuery(QString) override
    {
        tolvik::KnowledgeSearchResults results = search;
        co_return results;
    }
    QCoro::Task<QHash<QString, QString>> getSmartQueries() override { co_return QHash<QString, QString>{}; }
    void clearCache() override {}

    std::map<KnowledgeContentType, tolvik::KnowledgeItems> pages;
    tolvik::KnowledgeSearchResults search;
};

class KnowledgeBenchReactions final : public tolvik::KnowledgeReactions
{
public:
    QCoro::Task<tolvik::ContentEngagementBatch> getEngagement(QStringList) override
    {
        co_return tolvik::ContentEngagementBatch{};
    }
    QCoro::Task<void> setInteraction(bool, QString, QString, QString, std::optional<tolvik::Json>) override { co_return; }
};

tolvik::KnowledgeItem knowledgeBenchItem(const QString& id)
{
    tolvik::KnowledgeItem item;
    item.id = id;
    item.type = KnowledgeContentType::articles;
    item.title = QStringLiteral("A title for ") + id;
    item.description = QStringLiteral("A description long enough to be a real one, for ") + id;
    item.url = QStringLiteral("https://site.example/") + id;
    item.tags = {QStringLiteral("tech"), QStringLiteral("news")};
    return item;
}

void knowledgeBenchToggle(benchmark::State& state)
{
    KnowledgeBenchFeed feed;
    KnowledgeBenchReactions reactions;
    const tolvik::KnowledgeItem shared = knowledgeBenchItem(QStringLiteral("shared"));
    for (const KnowledgeContentType type : tolvik::kKnowledgeContentTypes) {
        tolvik::KnowledgeItems items{shared};
        for (int i = 1; i < 300; ++i)
            items.append(knowledgeBenchItem(QStringLiteral("t%1_%2").arg(static_cast<int>(type)).arg(i)));
        feed.pages[type] = items;
    }
    tolvik::KnowledgeItems results{shared};
    for (int i = 1; i < 200; ++i)
        results.append(knowledgeBenchItem(QStringLiteral("s%1").arg(i)));
    feed.search = {{KnowledgeContentType::articles, results}};
    tolvik::ExploreNotifier explore(feed, reactions, tolvik::Clock::instance());
    for (const KnowledgeContentType type : tolvik::kKnowledgeContentTypes) {
        QCoro::Task<void> loading = explore.loadTab(type);
        (void)loading;
    }
    QCoro::Task<void> searching = explore.search(QStringLiteral("title"));
    (void)searching;

    double worst = 0;
    double worstWall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = tolvik::bench::threadCpuMs();
        QCoro::Task<void> toggling = explore.toggleLike(QStringLiteral("shared"));
        benchmark::DoNotOptimize(toggling);
        worst = std::max(worst, tolvik::bench::threadCpuMs() - cpuStart);
        worstWall = std::max(worstWall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["toggle_ms"] = worst;
    state.counters["worst_wall_ms"] = worstWall;
    state.counters["tabs"] = static_cast<double>(explore.state().tabs.size());
}
BENCHMARK(knowledgeBenchToggle)->Unit(benchmark::kMicrosecond);

void knowledgeBenchStripDecode(benchmark::State& state)
{
    QString html;
    while (html.size() < 200 * 1024)
        html += QStringLiteral("<p class=\"x\">Tom&#039;s &ldquo;notes&rdquo; &amp; a&nbsp;link <a href=\"/y\">here</a></p>\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::knowledge_text::decodeHtml(tolvik::knowledge_text::stripHtml(html)));
}
BENCHMARK(knowledgeBenchStripDecode)->Unit(benchmark::kMillisecond);

void knowledgeBenchPapers(benchmark::State& state)
{
    QByteArray xml = "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:opensearch=\"http://a9.com/-/spec/opensearch/1.1/\">"
                     "<opensearch:totalResults>100000</opensearch:totalResults>\n";
    int n = 0;
    while (xml.size() < 1024 * 1024) {
        const QByteArray id = QByteArray::number(++n);
        xml += "<entry><id>http://arxiv.example/abs/" + id + "</id><title>A study of\n focus " + id +
               "</title><summary>" + QByteArray(600, 'a') + "</summary><published>2024-01-02T00:00:00Z</published>"
               "<author><name>Ada Byron</name></author><author><name>Alan Turing</name></author>"
               "<link href=\"http://arxiv.example/pdf/" + id + "\" type=\"application/pdf\"/><category term=\"cs\"/></entry>\n";
    }
    xml += "</feed>";
    qsizetype items = 0;
    for (auto _ : state) {
        const tolvik::knowledge_sources::PaperFeed feed = tolvik::knowledge_sources::paperFeed(xml);
        items = feed.items.size();
        benchmark::DoNotOptimize(feed);
    }
    state.counters["entries"] = static_cast<double>(items);
}
BENCHMARK(knowledgeBenchPapers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("knowledgeBenchToggle", "toggle_ms", 1, "ms");
    tolvik::bench::benchTarget("knowledgeBenchStripDecode", "", 5, "ms");
    tolvik::bench::benchTarget("knowledgeBenchPapers", "", 20, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// Document rows as the documents list answers them. Build in Release to mean anything.
//
// list_from_json: Document::fromJson of every row of a 5,000-document answer, each with 2 KB of
// content and a little metadata. Target: parse_ms <= 40 (worst of the runs).
//
// list_to_json: toJson of the same 5,000 records. Target: write_ms <= 40 (worst of the runs).
//
// tree_rows: LibraryDocNode::fromJson of 10,000 tree rows. Target: rows_ms <= 25 (worst of the runs).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "models/documents/document.h"
#include "models/library/library_doc_node.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kDocumentsBenchRows = 5000;
constexpr int kDocumentsBenchTreeRows = 10000;
constexpr tolvik::Instant kDocumentsBenchNow = tolvik::Instant::fromSeconds(1'772'000'000);

tolvik::Json documentsBenchAnswer()
{
    using tolvik::Json;
    const std::string content = [] {
        std::string text = "# Notes\n\n";
        while (text.size() < 2048)
            text += "A paragraph of the page that says what was decided and why. ";
        return text.substr(0, 2048);
    }();
    Json items = Json::array();
    for (int n = 0; n < kDocumentsBenchRows; ++n) {
        items.push_back(Json{{"id", "doc-" + std::to_string(n)},
                             {"title", "Page " + std::to_string(n)},
                             {"content", content},
                             {"type", "markdown"},
                             {"created_by", "user-1"},
                             {"user_id", "user-1"},
                             {"created_at", "2025-01-01T00:00:00Z"},
                             {"updated_at", "2025-01-02T00:00:00.123456Z"},
                             {"character_count", 2048},
                             {"status", "published"},
                             {"team_id", "team-1"},
                             {"is_pinned", n % 7 == 0},
                             {"content_sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                             {"metadata", {{"kind", "note"}, {"role", "records"}}},
                             {"kind", n % 3 ? "process" : "meeting"},
                             {"label", "Weekly  review"},
                             {"lifecycle", "working"}});
    }
    return Json{{"items", std::move(items)}, {"next_cursor", nullptr}};
}

void documentsBenchListFromJson(benchmark::State& state)
{
    const tolvik::Json answer = documentsBenchAnswer();
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<tolvik::Document> documents;
        documents.reserve(kDocumentsBenchRows);
        for (const tolvik::Json& row : answer["items"])
            documents.append(tolvik::Document::fromJson(row, kDocumentsBenchNow));
        benchmark::DoNotOptimize(documents);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["parse_ms"] = worstMs;
}
BENCHMARK(documentsBenchListFromJson)->Iterations(10)->Unit(benchmark::kMillisecond);

void documentsBenchListToJson(benchmark::State& state)
{
    const tolvik::Json answer = documentsBenchAnswer();
    QList<tolvik::Document> documents;
    for (const tolvik::Json& row : answer["items"])
        documents.append(tolvik::Document::fromJson(row, kDocumentsBenchNow));
    if (documents.size() != kDocumentsBenchRows)
        state.SkipWithError("the answer did not read");
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::Json rows = tolvik::Json::array();
        for (const tolvik::Document& document : documents)
            rows.push_back(document.toJson());
        benchmark::DoNotOptimize(rows);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["write_ms"] = worstMs;
}
BENCHMARK(documentsBenchListToJson)->Iterations(10)->Unit(benchmark::kMillisecond);

void documentsBenchTreeRows(benchmark::State& state)
{
    using tolvik::Json;
    Json rows = Json::array();
    for (int n = 0; n < kDocumentsBenchTreeRows; ++n) {
        rows.push_back(Json{{"node", "document"},
                            {"id", "doc-" + std::to_string(n)},
                            {"title", "Page " + std::to_string(n)},
                            {"kind", n % 2 ? "collection" : "decision"},
                            {"role", "function"},
                            {"label", " Ops "},
                            {"lifecycle", "evergreen"},
                            {"status", "draft"},
                            {"visibility", "team"},
                            {"team_id", "team-1"},
                            {"owner_id", "user-1"},
                            {"updated_at", "2025-01-02T00:00:00Z"},
                            {"has_children", n % 5 == 0},
                            {"access_level", "groups"},
                            {"access_groups", {"Ops", "Sales"}},
                            {"access_groups_hidden", 1}});
    }
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<tolvik::LibraryDocNode> nodes;
        nodes.reserve(kDocumentsBenchTreeRows);
        for (const Json& row : rows)
            nodes.append(tolvik::LibraryDocNode::fromJson(row));
        benchmark::DoNotOptimize(nodes);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["rows_ms"] = worstMs;
}
BENCHMARK(documentsBenchTreeRows)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("documentsBenchListFromJson", "parse_ms", 40, "ms");
    tolvik::bench::benchTarget("documentsBenchListToJson", "write_ms", 40, "ms");
    tolvik::bench::benchTarget("documentsBenchTreeRows", "rows_ms", 25, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

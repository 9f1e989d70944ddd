// Mapping one realtime message row (as the gateway and the cache hand it over)
// to a ChatMessage: every arrival in the open room pays this on the main thread.
#include "bench_verdicts.h"
#include "models/chat/messages/chat_message.h"

#include <benchmark/benchmark.h>

namespace {

tolvik::Json messageFromMapBenchRow(int i)
{
    const std::string sender = i % 2 ? "5b1c7a2e-0f4d-4e57-9a31-2c8d6e0b4f11" : "9e0d3c44-71aa-4b2f-8d5e-a1b2c3d4e5f6";
    const std::string name = i % 2 ? "Mira Solberg" : "Jonas Eide";
    const std::string at = "2025-11-03T09:41:" + std::to_string(10 + i % 50) + ".123456+00:00";
    tolvik::Json row{{"id", "0b7f6a1c-3d2e-4f5a-8b9c-" + std::to_string(100000000000 + i)},
                     {"room_id", "c2d4e6f8-1a3b-4c5d-9e7f-0a1b2c3d4e5f"},
                     {"sender_id", sender},
                     {"sender_name", name},
                     {"message_type", "text"},
                     {"content", "Can you send me the deck from yesterday? I want to check the numbers."},
                     {"created_at", at},
                     {"server_received_at", at},
                     {"updated_at", at},
                     {"user_id", sender},
                     {"is_deleted", false},
                     {"is_edited", false},
                     {"audience", "internal"}};
    row["sender"] = tolvik::Json{{"actor_id", sender}, {"kind", "human"}, {"display_name", name}};
    return row;
}

void messageFromMapBenchRealtimeRow(benchmark::State& state)
{
    std::vector<tolvik::Json> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back(messageFromMapBenchRow(i));
    for (auto _ : state) {
        for (const tolvik::Json& row : rows)
            benchmark::DoNotOptimize(tolvik::ChatMessage::fromMap(row));
    }
    state.SetItemsProcessed(state.iterations() * qint64(rows.size()));
}
BENCHMARK(messageFromMapBenchRealtimeRow)->Unit(benchmark::kMillisecond);

// The cache writes every field back (about sixty keys, most of them null).
void messageFromMapBenchCachedRow(benchmark::State& state)
{
    std::vector<tolvik::Json> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back(tolvik::ChatMessage::fromMap(messageFromMapBenchRow(i)).toMap());
    for (auto _ : state) {
        for (const tolvik::Json& row : rows)
            benchmark::DoNotOptimize(tolvik::ChatMessage::fromMap(row));
    }
    state.SetItemsProcessed(state.iterations() * qint64(rows.size()));
}
BENCHMARK(messageFromMapBenchCachedRow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // 2,000 arriving messages have 200 ms of main-thread time in all, 0.1 ms each; mapping the row
    // gets a fifth of that: 20 ms for the 1,000 rows of one iteration, live or from the cache.
    tolvik::bench::benchTarget("messageFromMapBench", "", 20, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// The wallet's ledger records. Build in Release to mean anything.
//
// read_write: 10,000 ledger transactions (every reason of the table, titles, names, settlements)
// read from their wire objects and written back. Target: read_write_ms <= 60.
// reason_display: the sentence of each of those 10,000 rows. Target: reason_ms <= 10.
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "models/wallet/wallet_records.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kWalletBenchRows = 10000;

const char* const kWalletBenchReasons[] = {
    "exchange_out", "exchange_in",  "initial_credit_grant", "transfer",        "gov_transfer",
    "award",        "award_reversed", "manual",             "message_reward",  "document_reward",
    "tracked_time_settlement", "task_completion", "bounty_reward", "tool_install", "streak_bonus", ""};

tolvik::Json walletBenchRow(int n)
{
    using tolvik::Json;
    const char* reason = kWalletBenchReasons[n % std::size(kWalletBenchReasons)];
    Json row{{"id", "tx" + std::to_string(n)},
             {"currency", n % 7 == 0 ? "gov:acme" : "credits"},
             {"amount", n % 2 == 0 ? n % 100 : -(n % 100)},
             {"reason", reason},
             {"task_id", "t" + std::to_string(n % 50)},
             {"task_title", "Ship the onboarding flow for the new workspace, part " + std::to_string(n)},
             {"created_at", "2026-03-01T10:00:00.123456Z"},
             {"user_id", "u1"},
             {"team_id", "team"},
             {"counterparty_name", n % 3 == 0 ? "Bo" : "  "},
             {"actor_name", n % 5 == 0 ? Json("Ana") : Json(nullptr)},
             {"note", "for the review"}};
    if (std::string(reason) == "tracked_time_settlement") {
        row["minutes"] = 125;
        row["hourly_rate"] = 40;
        row["multiplier"] = 1.5;
    }
    return row;
}

std::vector<tolvik::Json> walletBenchRows()
{
    std::vector<tolvik::Json> rows;
    rows.reserve(kWalletBenchRows);
    for (int n = 0; n < kWalletBenchRows; ++n)
        rows.push_back(walletBenchRow(n));
    return rows;
}

void walletBenchReadWrite(benchmark::State& state)
{
    const std::vector<tolvik::Json> wire = walletBenchRows();
    double worstMs = 0;
    double worstReadMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<tolvik::CurrencyTransaction> rows;
        rows.reserve(wire.size());
        for (const tolvik::Json& json : wire)
            rows.push_back(tolvik::CurrencyTransaction::fromJson(json));
        worstReadMs = std::max(worstReadMs, tolvik::bench::msSince(start));
        tolvik::Json written = tolvik::Json::array();
        for (const tolvik::CurrencyTransaction& row : rows)
            written.push_back(row.toJson());
        benchmark::DoNotOptimize(written);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["read_write_ms"] = worstMs;
    state.counters["read_ms"] = worstReadMs;
}
BENCHMARK(walletBenchReadWrite)->Iterations(10)->Unit(benchmark::kMillisecond);

void walletBenchReasonDisplay(benchmark::State& state)
{
    std::vector<tolvik::CurrencyTransaction> rows;
    for (const tolvik::Json& json : walletBenchRows())
        rows.push_back(tolvik::CurrencyTransaction::fromJson(json));
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qsizetype characters = 0;
        for (const tolvik::CurrencyTransaction& row : rows) {
            characters += row.reasonDisplay().size();
            if (const std::optional<QString> detail = row.settlementDetail())
                characters += detail->size();
        }
        benchmark::DoNotOptimize(characters);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["reason_ms"] = worstMs;
}
BENCHMARK(walletBenchReasonDisplay)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("walletBenchReadWrite", "read_write_ms", 60, "ms");
    tolvik::bench::benchTarget("walletBenchReasonDisplay", "reason_ms", 10, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

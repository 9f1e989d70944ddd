// Call rows at scale: the facts and card state of 10,000 call messages (target 30 ms in all), and
// the repeated call rows of a room of 5,000 messages with 500 call rows (target 5 ms). Build in
// Release to mean anything.
#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/transcript_rows.h"
#include "utils/json/json.h"

#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

tolvik::ChatMessage callFactsBenchMessage(int n, bool call)
{
    tolvik::ChatMessage message;
    message.id = QStringLiteral("m-%1").arg(n, 5, 10, QLatin1Char('0'));
    message.senderId = QStringLiteral("user-%1").arg(n % 7);
    message.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
    message.content = QStringLiteral("Weekly sync - notes");
    if (!call) {
        message.messageType = tolvik::MessageType::text;
        return message;
    }
    message.messageType = tolvik::MessageType::call;
    tolvik::Json metadata{{"call_type", n % 2 ? "video" : "voice"},
                          {"invitee_ids", tolvik::Json::array({"user-1", "user-2", "user-3"})},
                          {"joined_ids", tolvik::Json::array({"user-1"})},
                          {"unnamed_speakers", n % 3},
                          {"speaker_guesses", tolvik::Json{{"Speaker 1", "Ada"}}}};
    if (n % 5 == 0) {
        metadata["kind"] = "meeting";
        metadata["scheduled_start_at"] = "2026-01-02T10:00:00Z";
    }
    message.metadata = std::move(metadata);
    // A session every 20 messages: in a room, the call rows come in pairs of one session.
    message.aiContext = tolvik::Json{{"call_session_id", QStringLiteral("s-%1").arg(n / 20).toStdString()},
                                     {"analysis_status", n % 4 ? "done" : "running"},
                                     {"call_settled", n % 3 == 0}};
    message.callStatus = n % 2 ? tolvik::CallStatus::completed : tolvik::CallStatus::missed;
    return message;
}

void BM_CallFactsAndStates10000(benchmark::State& state)
{
    QList<tolvik::ChatMessage> messages;
    for (int n = 0; n < 10000; ++n)
        messages.append(callFactsBenchMessage(n, true));
    const tolvik::Instant now = tolvik::Instant::fromSeconds(1767225600);
    double totalMs = 0;
    int ended = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ended = 0;
        for (const tolvik::ChatMessage& message : messages) {
            const tolvik::CallFacts facts = tolvik::callFactsOf(message);
            if (tolvik::callRowState(facts, false, std::nullopt, true, now, QStringLiteral("user-2"))
                == tolvik::CallRowState::ended)
                ++ended;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(ended);
    const double ms = totalMs / double(state.iterations());
    state.counters["facts_and_states_ms"] = ms;
    tolvik::bench::benchVerdict("10,000 call facts and card states", ms, 30, "ms");
}
BENCHMARK(BM_CallFactsAndStates10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DuplicateCallRows5000(benchmark::State& state)
{
    QList<tolvik::ChatMessage> messages;
    for (int n = 0; n < 5000; ++n)
        messages.append(callFactsBenchMessage(n, n % 10 == 0));
    const auto threaded = [](const QString& id) { return id.endsWith(QLatin1Char('0')) && id.contains(QLatin1String("00")); };
    double totalMs = 0;
    qsizetype hidden = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        hidden = tolvik::duplicateCallRowIds(messages, threaded).size();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (hidden == 0)
        state.SkipWithError("no repeated call rows were found");
    const double ms = totalMs / double(state.iterations());
    state.counters["duplicates_ms"] = ms;
    state.counters["hidden"] = double(hidden);
    tolvik::bench::benchVerdict("repeated call rows of 5,000 messages", ms, 5, "ms");
}
BENCHMARK(BM_DuplicateCallRows5000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::benchVerdictMain(argc, argv);
}

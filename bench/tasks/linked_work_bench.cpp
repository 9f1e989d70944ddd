// Linked-work views over a large rooms store. Build in Release to mean anything.
//
// room_view: the room view of a room with 40 threads (nested to depth 3) among 5,000 rooms, with
// 8 linked tasks and 8 linked pages (call records among them). Target: room_ms <= 2 (worst run).
//
// task_view: the room lookup and view of a followed goal whose room has 40 threads, among the
// same 5,000 rooms, with 8 linked pages. Target: task_ms <= 2 (worst run).
//
// order_conversations: 500 rooms with mixed agent phases and unread counts. Target: order_ms <= 1.
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "models/agents/agent_activity.h"
#include "models/linked_work_views/linked_work_view.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using tolvik::ChatRoom;
using tolvik::Json;

// 5,000 rooms: the subject room, its 40 threads in three levels, and top-level rooms of tasks
// and documents with threads of their own.
QList<ChatRoom> linkedBenchRooms()
{
    QList<ChatRoom> rooms;
    rooms.reserve(5000);
    const auto make = [&rooms](const QString& id, const QString& parent, qint64 at) {
        ChatRoom room;
        room.id = id;
        if (!parent.isEmpty())
            room.parentRoomId = parent;
        room.createdAt = tolvik::Instant::fromSeconds(1'700'000'000 + at);
        room.lastMessageAt = tolvik::Instant::fromSeconds(1'700'100'000 + at * 7 % 5000);
        room.unreadCount = at % 5;
        room.unreadMentionCount = at % 11 == 0 ? 1 : 0;
        rooms.append(room);
        return rooms.size() - 1;
    };
    const qsizetype subject = make(QStringLiteral("subject"), QString(), 0);
    rooms[subject].taskId = QStringLiteral("goal-subject");
    for (int i = 0; i < 10; ++i) {
        const QString first = QStringLiteral("thread-%1").arg(i);
        make(first, QStringLiteral("subject"), i);
        for (int j = 0; j < 2; ++j) {
            const QString second = first + QStringLiteral("-%1").arg(j);
            make(second, first, i * 10 + j);
            make(second + QStringLiteral("-x"), second, i * 100 + j);
        }
    }
    for (int n = 0; rooms.size() < 5000; ++n) {
        const QString id = QStringLiteral("room-%1").arg(n);
        const qsizetype at = make(id, n % 4 == 0 ? QStringLiteral("room-%1").arg(n - 1) : QString(), n);
        if (n % 4 == 1)
            rooms[at].taskId = QStringLiteral("task-%1").arg(n);
        if (n % 4 == 2)
            rooms[at].documentId = QStringLiteral("doc-%1").arg(n);
    }
    return rooms;
}

tolvik::RoomLinkedWork linkedBenchSnapshot(const char* kind)
{
    Json items = Json::array();
    for (int i = 0; i < 8; ++i) {
        Json item{{"kind", kind}, {"id", std::string(kind) + std::to_string(i)}, {"title", "Item " + std::to_string(i)},
                  {"status", "in_progress"}, {"via", Json::array({"room"})}};
        if (i < 3) {
            item["call_role"] = i == 0 ? "notes" : i == 1 ? "transcript" : "notepad";
            item["call_at"] = i == 2 ? "2026-02-01T10:00:00Z" : "2026-03-04T10:00:00Z";
        }
        items.push_back(std::move(item));
    }
    return tolvik::RoomLinkedWork::fromJson(Json{{"items", std::move(items)}, {"has_more", true}});
}

void linkedBenchRoomView(benchmark::State& state)
{
    const QList<ChatRoom> rooms = linkedBenchRooms();
    const tolvik::RoomLinkedWork tasks = linkedBenchSnapshot("task");
    const tolvik::RoomLinkedWork documents = linkedBenchSnapshot("document");
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::LinkedWorkView view =
            tolvik::roomLinkedWorkView(rooms, QStringLiteral("subject"), {&tasks, false}, {&documents, false});
        benchmark::DoNotOptimize(view);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["room_ms"] = worstMs;
}
BENCHMARK(linkedBenchRoomView)->Iterations(50)->Unit(benchmark::kMillisecond);

void linkedBenchTaskView(benchmark::State& state)
{
    const QList<ChatRoom> rooms = linkedBenchRooms();
    const tolvik::RoomLinkedWork documents = linkedBenchSnapshot("document");
    tolvik::TaskLinkedFacts facts;
    facts.title = QStringLiteral(" Grow ");
    facts.following = true;
    facts.goals = {tolvik::LinkedGoal{QStringLiteral("parent"), QStringLiteral("Parent"), QStringLiteral("todo"), 2, 5}};
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<ChatRoom> room = tolvik::linkedTaskRoom(rooms, QStringLiteral("goal-subject"), facts);
        tolvik::LinkedWorkView view = tolvik::taskLinkedWorkView(rooms, room, facts, &documents, true);
        benchmark::DoNotOptimize(view);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["task_ms"] = worstMs;
}
BENCHMARK(linkedBenchTaskView)->Iterations(50)->Unit(benchmark::kMillisecond);

void linkedBenchOrderConversations(benchmark::State& state)
{
    QList<ChatRoom> rooms = linkedBenchRooms();
    rooms.resize(500);
    const auto phase = [](const QString& id) -> std::optional<tolvik::AgentPhase> {
        const qsizetype tail = id.size() ? id.back().unicode() % 7 : 0;
        if (tail == 0)
            return tolvik::AgentPhase::needsYou;
        if (tail == 1)
            return tolvik::AgentPhase::working;
        return std::nullopt;
    };
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<ChatRoom> ordered = tolvik::orderConversations(rooms, phase);
        benchmark::DoNotOptimize(ordered);
        worstMs = std::max(worstMs, tolvik::bench::msSince(start));
    }
    state.counters["order_ms"] = worstMs;
}
BENCHMARK(linkedBenchOrderConversations)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("linkedBenchRoomView", "room_ms", 2, "ms");
    tolvik::bench::benchTarget("linkedBenchTaskView", "task_ms", 2, "ms");
    tolvik::bench::benchTarget("linkedBenchOrderConversations", "order_ms", 1, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

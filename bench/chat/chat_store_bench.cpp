// The chat cache's message store at scale: saving 10,000 messages across 100
// rooms in one call, reading them back, and hydrating the newest 50 messages of
// every room as a cold start does, through the helper's public calls with an
// account bound. Build in Release to mean anything. "Time" is wall time
// (worker thread included); "CPU" is the calling thread's alone.
#include "bench_main.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/messages/chat_message.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kBenchRooms = 100;
constexpr int kBenchPerRoom = 100;

QList<tolvik::ChatMessage> chatStoreBenchMessages()
{
    QList<tolvik::ChatMessage> out;
    out.reserve(kBenchRooms * kBenchPerRoom);
    const tolvik::Instant start = tolvik::Instant::fromSeconds(1'770'000'000);
    for (int room = 0; room < kBenchRooms; ++room) {
        for (int i = 0; i < kBenchPerRoom; ++i) {
            tolvik::ChatMessage m;
            m.id = QStringLiteral("m-%1-%2").arg(room).arg(i);
            m.roomId = QStringLiteral("room-%1").arg(room);
            m.content = QStringLiteral("message %1 in room %2 with a little text to make it realistic").arg(i).arg(room);
            m.senderId = QStringLiteral("user-%1").arg(i % 7);
            m.senderName = QStringLiteral("User %1").arg(i % 7);
            m.createdAt = start.plusMillis(qint64(i) * 60'000 + room);
            m.serverSeqId = i + 1;
            out.append(m);
        }
    }
    return out;
}

template<typename T>
T chatStoreBenchWait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

struct ChatStoreBenchDb
{
    QTemporaryDir dir;
    std::unique_ptr<tolvik::ChatDatabaseHelper> helper;

    ChatStoreBenchDb()
    {
        const QString path = dir.filePath(QStringLiteral("brisko_chat.db"));
        helper = std::make_unique<tolvik::ChatDatabaseHelper>([path] { return path; });
        // As after sign-in: reads pass the owner gate, as the app's do.
        QCoro::waitFor(helper->bindOwner(QStringLiteral("user-0")));
    }
};

void BM_ChatStoreSave10k(benchmark::State& state)
{
    const QList<tolvik::ChatMessage> messages = chatStoreBenchMessages();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<ChatStoreBenchDb>();
        state.ResumeTiming();
        QCoro::waitFor(db->helper->messages().saveMessages(messages));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatStoreSave10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChatStoreResaveUnchanged10k(benchmark::State& state)
{
    const QList<tolvik::ChatMessage> messages = chatStoreBenchMessages();
    ChatStoreBenchDb db;
    QCoro::waitFor(db.helper->messages().saveMessages(messages));
    for (auto _ : state)
        QCoro::waitFor(db.helper->messages().saveMessages(messages));
}
BENCHMARK(BM_ChatStoreResaveUnchanged10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChatStoreReadBack10k(benchmark::State& state)
{
    ChatStoreBenchDb db;
    QCoro::waitFor(db.helper->messages().saveMessages(chatStoreBenchMessages()));
    for (auto _ : state) {
        qsizetype total = 0;
        for (int room = 0; room < kBenchRooms; ++room)
            total += chatStoreBenchWait(db.helper->messages().getMessages(QStringLiteral("room-%1").arg(room), kBenchPerRoom)).size();
        if (total != kBenchRooms * kBenchPerRoom)
            state.SkipWithError("read back fewer messages than saved");
    }
}
BENCHMARK(BM_ChatStoreReadBack10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChatStoreHydrateNewest50Of100Rooms(benchmark::State& state)
{
    ChatStoreBenchDb db;
    QCoro::waitFor(db.helper->messages().saveMessages(chatStoreBenchMessages()));
    for (auto _ : state) {
        qsizetype total = 0;
        for (int room = 0; room < kBenchRooms; ++room)
            total += chatStoreBenchWait(db.helper->messages().getMessages(QStringLiteral("room-%1").arg(room), 50)).size();
        if (total != kBenchRooms * 50)
            state.SkipWithError("hydrated fewer messages than expected");
    }
}
BENCHMARK(BM_ChatStoreHydrateNewest50Of100Rooms)->Unit(benchmark::kMillisecond)->Iterations(5);

// The fixed cost of 100 page reads: rooms with no rows, so what is left is the
// owner gate, the hop to the database thread and back, and the event loop.
void BM_ChatStoreEmptyPagesOf100Rooms(benchmark::State& state)
{
    ChatStoreBenchDb db;
    QCoro::waitFor(db.helper->messages().saveMessages(chatStoreBenchMessages()));
    for (auto _ : state) {
        qsizetype total = 0;
        for (int room = 0; room < kBenchRooms; ++room)
            total += chatStoreBenchWait(db.helper->messages().getMessages(QStringLiteral("empty-%1").arg(room), 50)).size();
        if (total != 0)
            state.SkipWithError("an empty room answered rows");
    }
}
BENCHMARK(BM_ChatStoreEmptyPagesOf100Rooms)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same hydration as one call for all rooms.
void BM_ChatStoreHydrateNewest50Of100RoomsAtOnce(benchmark::State& state)
{
    ChatStoreBenchDb db;
    QCoro::waitFor(db.helper->messages().saveMessages(chatStoreBenchMessages()));
    QStringList rooms;
    for (int room = 0; room < kBenchRooms; ++room)
        rooms.append(QStringLiteral("room-%1").arg(room));
    for (auto _ : state) {
        const auto pages = chatStoreBenchWait(db.helper->messages().getMessagesForRooms(rooms, 50));
        qsizetype total = 0;
        for (const auto& page : pages)
            total += page.size();
        if (total != kBenchRooms * 50)
            state.SkipWithError("hydrated fewer messages than expected");
    }
}
BENCHMARK(BM_ChatStoreHydrateNewest50Of100RoomsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    using tolvik::bench::benchTarget;
    // The store works off the main thread, so its targets are what a person waits through. A start
    // awaits the newest pages of the rooms before the chat list fills: a tenth of a second, with
    // one or a hundred calls. A catch-up of 10,000 messages is stored within half a second, an
    // unchanged one (nothing to write) in half that, and reading them all back in a fifth.
    benchTarget("BM_ChatStoreSave10k", "", 500, "ms");
    benchTarget("BM_ChatStoreResaveUnchanged10k", "", 250, "ms");
    benchTarget("BM_ChatStoreReadBack10k", "", 200, "ms");
    benchTarget("BM_ChatStoreHydrateNewest50Of100Rooms", "", 100, "ms");
    // What is left without rows (the owner gate and two thread hops a room) fits one frame.
    benchTarget("BM_ChatStoreEmptyPagesOf100Rooms", "", 16, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

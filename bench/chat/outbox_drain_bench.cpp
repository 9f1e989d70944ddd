// The send queue draining 250 messages queued while the service was away: its sends go out one
// after another against a service that answers each on a later turn, and the queue's file follows.
// Figures: drain_s (target <= 20 s), the main thread's longest stretch without an event-loop turn
// (longest_gap_ms, target <= 100 ms) and the file writes it took (writes). Build in Release.
#include "bench_main.h"
#include "bench_timing.h"

#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/i_message_source.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

constexpr int kOutboxBenchQueued = 250;

// A service on this computer: each send answered a millisecond later, as the loopback stand-in.
class OutboxBenchSource final : public tolvik::IMessageSource
{
public:
    QCoro::Task<tolvik::ChatMessage> send(tolvik::ChatMessage message, tolvik::SendPermit) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        tolvik::ChatMessage::Changes sent;
        sent.status = tolvik::MessageStatus::sent;
        sent.serverSeqId = ++_seq;
        co_return message.copyWith(sent);
    }
    QCoro::Task<QList<tolvik::ChatMessage>> fetchRange(QString, qint64, qint64, std::optional<QString>) override
    {
        co_return QList<tolvik::ChatMessage>{};
    }
    QCoro::Task<QList<tolvik::ChatMessage>> fetchPage(QString, std::optional<QString>, int) override
    {
        co_return QList<tolvik::ChatMessage>{};
    }

private:
    qint64 _seq = 0;
};

tolvik::ChatMessage outboxBenchMessage(int n)
{
    tolvik::ChatMessage m;
    m.id = QStringLiteral("local-%1").arg(n);
    m.roomId = QStringLiteral("room-general");
    m.content = QStringLiteral("A message typed while the service was away, number %1, of ordinary length.").arg(n);
    m.senderId = QStringLiteral("user-1");
    m.senderName = QStringLiteral("Ann Lee");
    m.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
    m.status = tolvik::MessageStatus::pending;
    m.isOptimistic = true;
    return m;
}

QCoro::Task<void> outboxBenchQueue(tolvik::OptimisticOutbox& outbox)
{
    for (int n = 0; n < kOutboxBenchQueued; ++n)
        co_await outbox.enqueue(outboxBenchMessage(n));
}

void BM_OutboxDrainQueued250(benchmark::State& state)
{
    double worstS = 0;
    qint64 worstGap = 0;
    qint64 writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        tolvik::OutboxRegistry registry(dir.path());
        tolvik::OptimisticOutbox outbox(registry, QStringLiteral("user-1"), std::make_shared<OutboxBenchSource>());
        QCoro::waitFor(outboxBenchQueue(outbox));
        const qint64 writesBefore = registry.snapshotWrites();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        qint64 gap = 0;
        {
            tolvik::bench::MainThreadGaps gaps(2);
            QCoro::waitFor(outbox.drain());
            gap = gaps.longestMs();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worstS = std::max(worstS, s);
        worstGap = std::max(worstGap, gap);
        writes = std::max(writes, registry.snapshotWrites() - writesBefore);
        if (outbox.length() != 0)
            state.SkipWithError("the queue did not drain");
    }
    state.counters["drain_s"] = worstS;
    state.counters["longest_gap_ms"] = double(worstGap);
    state.counters["writes"] = double(writes);
    tolvik::bench::benchVerdict("250 queued sends drained", worstS, 20, "s");
    tolvik::bench::benchVerdict("the main thread's longest stop while they drain", double(worstGap), 100, "ms");
}
BENCHMARK(BM_OutboxDrainQueued250)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

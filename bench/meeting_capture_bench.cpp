// Meeting capture at scale: merging 20,000 speaking spans of 50 speakers (target 15 ms), keying
// 10,000 meeting links (target 10 ms), loading and writing an outbox of 1,000 recordings that hold
// 5,000 spans each (target 60 ms a write, until it is on disk; the load judged the same), and one
// queue pass over 500 held recordings (target 20 ms); the offer card's room options over a
// workspace of 1,000 rooms (target 2 ms) and a notice refresh with nothing changed (target 1 ms,
// sending nothing). Build in Release to mean anything. The recordings share one span list in
// memory; their rows take some 400 MB of temporary disk.
#include "models/meeting_capture/call_services.h"
#include "models/meeting_capture/pending_capture.h"
#include "models/meeting_capture/speaking_span.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_notices.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include "bench_main.h"
#include "bench_timing.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace tolvik;

const Instant kCaptureBenchStart = Instant::fromMillis(1'900'000'000'000);

template<typename F>
double captureBenchMs(benchmark::State& state, F&& run)
{
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return totalMs / double(state.iterations());
}

// `count` spans of 2 to 9 s, each speaker taking turns with gaps so about half of them merge.
QList<SpeakingSpan> captureBenchSpans(int count, int speakers)
{
    QList<QString> names;
    for (int s = 0; s < speakers; ++s)
        names.append(QStringLiteral("Speaker %1").arg(s));
    QList<SpeakingSpan> spans;
    spans.reserve(count);
    for (int n = 0; n < count; ++n) {
        const Instant start = kCaptureBenchStart.plusMillis(qint64(n) * 1500 + (n * 7919 % 3000));
        spans.append(SpeakingSpan{names[n % speakers], start, start.plusMillis(2000 + (n * 104729 % 7000))});
    }
    // Arrivals are not in order: the host and the extension interleave.
    for (int n = 0; n + 3 < count; n += 4)
        spans.swapItemsAt(n, n + 3);
    return spans;
}

PendingCapture captureBenchRecord(int n, QList<SpeakingSpan> spans, CaptureStage stage, const QString& root)
{
    PendingCapture record;
    record.recordingId = QStringLiteral("rec-%1").arg(n);
    record.captureKey = QStringLiteral("key-%1").arg(n);
    record.appName = QStringLiteral("Zoom");
    // Inside its own folder, or the outbox drops it as it loads.
    record.micPath = QStringLiteral("%1/rec-%2/mic.m4a").arg(root).arg(n);
    record.connectedAt = kCaptureBenchStart;
    record.endedAt = kCaptureBenchStart.plusMillis(3'600'000);
    record.title = QStringLiteral("Zoom \u00b7 Mar 4, 10:00 am");
    record.meetingUrl = QStringLiteral("https://acme.zoom.us/j/%1").arg(100000 + n);
    record.people = {QStringLiteral("Ada"), QStringLiteral("Bo")};
    record.speaking = std::move(spans);
    record.stage = stage;
    record.workspaceId = QStringLiteral("w1");
    record.userId = QStringLiteral("u1");
    return record;
}

void BM_MergeSpans20000(benchmark::State& state)
{
    const QList<SpeakingSpan> spans = captureBenchSpans(20'000, 50);
    qsizetype kept = 0;
    const double ms = captureBenchMs(state, [&] { kept = SpeakingSpan::merged(spans).size(); });
    if (kept == 0 || kept > SpeakingSpan::kMaxMerged)
        state.SkipWithError("the merge kept a wrong number of spans");
    state.counters["merge_ms"] = ms;
    bench::benchVerdict("SpeakingSpan::merged of 20,000 spans from 50 speakers", ms, 15, "ms");
}
BENCHMARK(BM_MergeSpans20000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_MeetingKeys10000(benchmark::State& state)
{
    QStringList links;
    for (int n = 0; n < 10'000; ++n) {
        switch (n % 5) {
        case 0: links.append(QStringLiteral("https://meet.google.com/u/1/abc-defg-h%1?authuser=0").arg(QChar(u'a' + n % 26))); break;
        case 1: links.append(QStringLiteral("https://acme%1.zoom.us/j/%2?pwd=x").arg(n % 40).arg(8'000'000 + n)); break;
        case 2: links.append(QStringLiteral("https://teams.microsoft.com/l/meetup-join/19%3ameeting_%1/0").arg(n)); break;
        case 3: links.append(QStringLiteral("  https://www.Example.com/room/%1///  ").arg(n)); break;
        default: links.append(QStringLiteral("not a link %1").arg(n)); break;
        }
    }
    qsizetype keyed = 0;
    const double ms = captureBenchMs(state, [&] {
        keyed = 0;
        for (const QString& link : links)
            keyed += CallServices::meetingKey(link).has_value() ? 1 : 0;
    });
    if (keyed < 8'000)
        state.SkipWithError("links went without a key");
    state.counters["key_ms"] = ms;
    bench::benchVerdict("meetingKey of 10,000 links", ms, 10, "ms");
}
BENCHMARK(BM_MeetingKeys10000)->Unit(benchmark::kMillisecond)->Iterations(20);

QCoro::Task<void> captureBenchCatch(QCoro::Task<void> task, std::shared_ptr<std::string> error, QEventLoop* loop)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& failure) {
        *error = failure.what();
    }
    loop->quit();
}

// Waits in the event loop (without spinning, so the database's worker has the CPU) until the task
// is done; its failure is the bench's error.
bool captureBenchAwait(benchmark::State& state, QCoro::Task<void> task)
{
    auto error = std::make_shared<std::string>();
    QEventLoop loop;
    QCoro::Task<void> caught = captureBenchCatch(std::move(task), error, &loop);
    if (!caught.isReady())
        loop.exec();
    if (error->empty())
        return true;
    state.SkipWithError(error->c_str());
    return false;
}

void BM_OutboxOf1000With5000Spans(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const QString root = dir.filePath(QStringLiteral("MeetingRecordings"));
    const QList<SpeakingSpan> spans = SpeakingSpan::merged(captureBenchSpans(10'000, 2'500)).mid(0, 5'000);
    {
        MeetingCaptureOutbox filling(prefs, root, Scheduler::instance());
        if (!captureBenchAwait(state, filling.ready()))
            return;
        for (int n = 0; n < 1'000; ++n) {
            QDir().mkpath(QStringLiteral("%1/rec-%2").arg(root).arg(n));
            filling.put(captureBenchRecord(n, spans, CaptureStage::pending, root));
        }
        if (!captureBenchAwait(state, filling.flush()))
            return;
    }
    const auto loadStart = std::chrono::steady_clock::now();
    std::optional<bench::MainThreadGaps> gaps(std::in_place);
    MeetingCaptureOutbox outbox(prefs, root, Scheduler::instance());
    if (!captureBenchAwait(state, outbox.ready()))
        return;
    const double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
    const qint64 loadGapMs = gaps->longestMs();
    gaps.reset();
    if (outbox.load().size() != 1'000)
        state.SkipWithError("the outbox lost recordings");
    int n = 0;
    // One write: a single recording's record changes and reaches the disk.
    const double writeMs = captureBenchMs(state, [&] {
        outbox.put(captureBenchRecord(n++ % 1'000, spans, CaptureStage::uploading, root));
        captureBenchAwait(state, outbox.flush());
    });
    state.counters["write_ms"] = writeMs;
    state.counters["load_ms"] = loadMs;
    state.counters["load_gap_ms"] = double(loadGapMs);
    bench::benchVerdict("a write of an outbox of 1,000 recordings with 5,000 spans each", writeMs, 60, "ms");
    // The start does not wait for the load: the rows are parsed on the database's worker and the
    // queue waits for ready(). What the load may cost the window is a stop of the main thread.
    bench::benchVerdict("loading that outbox: the longest main-thread gap", double(loadGapMs), 60, "ms");
    std::printf("loading that outbox on the database's worker took %.0f ms in all (no target: off the main thread)\n",
                loadMs);
}
BENCHMARK(BM_OutboxOf1000With5000Spans)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QueuePassOver500Held(benchmark::State& state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const QString root = dir.filePath(QStringLiteral("MeetingRecordings"));
    MeetingCaptureOutbox outbox(prefs, root, Scheduler::instance());
    const Instant now = Clock::instance().now();
    for (int n = 0; n < 500; ++n) {
        PendingCapture held = captureBenchRecord(n, {}, CaptureStage::held, root);
        held.heldSince = now;
        outbox.put(held);
    }
    MeetingCaptureQueueParts parts;
    parts.outbox = &outbox;
    parts.userId = QStringLiteral("u1");
    parts.clock = &Clock::instance();
    parts.scheduler = &Scheduler::instance();
    MeetingCaptureService service(std::move(parts));
    const double ms = captureBenchMs(state, [&] { captureBenchAwait(state, service.queue().drain()); });
    if (service.queue().heldCaptures().size() != 500)
        state.SkipWithError("the pass lost held recordings");
    state.counters["pass_ms"] = ms;
    bench::benchVerdict("a queue pass over 500 held recordings", ms, 20, "ms");
}
BENCHMARK(BM_QueuePassOver500Held)->Unit(benchmark::kMillisecond)->Iterations(20);

QList<QPair<QString, QString>> captureBenchRooms(int count)
{
    QList<QPair<QString, QString>> rooms;
    rooms.reserve(count);
    for (int n = 0; n < count; ++n)
        rooms.append({QStringLiteral("room-%1").arg(n), QStringLiteral("Project room %1").arg(n)});
    return rooms;
}

void BM_OfferRoomOptions1000(benchmark::State& state)
{
    const QList<QPair<QString, QString>> rooms = captureBenchRooms(1000);
    const std::optional<QString> chosen = QStringLiteral("room-999");
    size_t options = 0;
    const double ms = captureBenchMs(state, [&] {
        const QList<CardOption> made = MeetingNotices::offerRoomOptions(rooms, chosen);
        options += size_t(made.size());
        benchmark::DoNotOptimize(made);
    });
    bench::benchVerdict("offerRoomOptions over 1,000 rooms", ms, 2, "ms");
    state.counters["options"] = double(options) / double(state.iterations());
}
BENCHMARK(BM_OfferRoomOptions1000)->Unit(benchmark::kMillisecond)->Iterations(200);

// An offer card over 1,000 rooms on show: refreshing with nothing changed rebuilds the card and
// compares it with the shown one.
void BM_NoticeRefreshUnchanged(benchmark::State& state)
{
    Clock& clock = Clock::instance();
    MeetingCaptureQueueParts parts;
    parts.clock = &clock;
    parts.scheduler = &Scheduler::instance();
    MeetingCaptureService service(std::move(parts));
    int sent = 0;
    MeetingNotices::Parts noticeParts;
    noticeParts.service = &service;
    noticeParts.clock = &clock;
    noticeParts.invokeHost = [&sent](QString, Json) -> QCoro::Task<void> {
        ++sent;
        co_return;
    };
    MeetingNotices notices(std::move(noticeParts));
    const QList<QPair<QString, QString>> rooms = captureBenchRooms(1000);
    NoticeLookups lookups;
    lookups.workspaceName = [](const QString&) { return std::optional<QString>(QStringLiteral("Acme")); };
    lookups.workspaces = [](const QStringList&) {
        return QList<QPair<QString, QString>>{{QStringLiteral("w1"), QStringLiteral("Acme")},
                                              {QStringLiteral("w2"), QStringLiteral("Beta")}};
    };
    lookups.rooms = [&rooms](const QString&) { return rooms; };
    lookups.roomName = [](const QString&) { return std::optional<QString>(QStringLiteral("Project room 999")); };
    notices.attach(std::move(lookups));
    service.activeWorkspaceId = [] { return std::optional<QString>(QStringLiteral("w1")); };
    [](MeetingCaptureService& capture) -> QCoro::Task<void> {
        co_await capture.handleNativeCall(QStringLiteral("captureDetected"),
                                          Json{{"offerId", "bench"}, {"appName", "Zoom"}, {"neverRecordKey", "us.zoom.xos"}});
    }(service);
    service.offers().chooseOfferRoom(QStringLiteral("room-999"));
    const int before = sent;
    const double ms = captureBenchMs(state, [&] { notices.refresh(); });
    bench::benchVerdict("a notice refresh with nothing changed", ms, 1, "ms");
    bench::benchVerdict("calls sent by unchanged refreshes", double(sent - before), 0, "calls");
}
BENCHMARK(BM_NoticeRefreshUnchanged)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

// Hostile input that once held the main thread or the heap.
// - BM_GatewayLargeFrame: a message frame just under the gateway's 16 MiB cap, read by a client
//   while the event loop turns: the longest main-thread gap (gap_ms) beside its target.
// - BM_GatewayOversizedFrame: a frame over the cap is refused before it is parsed: the main
//   thread's CPU for it (refuse_cpu_ms) beside its target.
// - BM_OscLongString / BM_OscManySeparators: one OSC of 10 MB of text, and one of 10 M ';',
//   written into a terminal: seconds (osc_s) and heap held at the end (osc_MB) beside targets.
// - BM_CalendarRangeHugeAnswer: a calendar answer of 100,000 entries with 10 MB of padding kept in
//   the account's snapshot cache and read back at the next start: the longest main-thread gap
//   (gap_ms, target <= 100 ms) and what the cache kept of it (kept_MB).
#include "bench_main.h"
#include "bench_memory.h"
#include "bench_timing.h"

#include "database/cache/app_databases_path.h"
#include "database/cache/user_key_value_cache.h"
#include "database/calendar/calendar_range_cache.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/gateway_cursor_store.h"
#include "services/gateway/gateway_protocol.h"
#include "terminal_emulator/core/terminal.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

class HostileBenchStore final : public tolvik::GatewayCursorStore
{
public:
    std::optional<QString> read() override { return value; }
    void write(const QString& cursor) override { value = cursor; }
    void clear() override { value.reset(); }
    std::optional<QString> value;
};

// A "msg" frame of many small objects (a large answer's shape), `bytes` long or a little less.
QString hostileBenchFrame(qsizetype bytes)
{
    QString rows;
    const QString row = QStringLiteral(R"({"id":"m-000000","content":"a message of ordinary length","seq":12},)");
    rows.reserve(bytes);
    while (rows.size() + row.size() + 64 < bytes)
        rows += row;
    rows.chop(1);
    return QStringLiteral(R"({"op":"msg","topic":"t","data":{"rows":[)") + rows + QStringLiteral("]}}");
}

void BM_GatewayLargeFrame(benchmark::State& state)
{
    const QString frame = hostileBenchFrame(tolvik::kGatewayFrameLimitBytes - 1024);
    tolvik::GatewayClient client(QStringLiteral("https://gateway.invalid"), std::make_shared<HostileBenchStore>());
    int received = 0;
    QObject::connect(&client, &tolvik::GatewayClient::messages, [&](const tolvik::GatewayMessage&) { ++received; });
    qint64 longest = 0;
    for (auto _ : state) {
        const int before = received;
        tolvik::bench::MainThreadGaps gaps(1);
        client.receiveFrameForTesting(frame);
        QElapsedTimer limit;
        limit.start();
        while (received == before && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, gaps.longestMs());
    }
    state.counters["gap_ms"] = double(longest);
    state.counters["target_gap_ms"] = 100;
    state.counters["frame_MB"] = double(frame.size()) / 1e6;
}
BENCHMARK(BM_GatewayLargeFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GatewayOversizedFrame(benchmark::State& state)
{
    const QString frame = hostileBenchFrame(tolvik::kGatewayFrameLimitBytes * 12);
    tolvik::GatewayClient client(QStringLiteral("https://gateway.invalid"), std::make_shared<HostileBenchStore>());
    double cpu = 0;
    int passes = 0;
    for (auto _ : state) {
        const double start = tolvik::bench::threadCpuMs();
        client.receiveFrameForTesting(frame);
        cpu += tolvik::bench::threadCpuMs() - start;
        ++passes;
    }
    state.counters["refuse_cpu_ms"] = cpu / passes;
    state.counters["target_refuse_cpu_ms"] = 100;
}
BENCHMARK(BM_GatewayOversizedFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

class HostileBenchNoTimers final : public tolvik::Scheduler
{
public:
    tolvik::TimerHandle singleShot(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
    tolvik::TimerHandle periodic(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
};

void hostileBenchOsc(benchmark::State& state, QChar fill)
{
    // 10 MB in 64 KiB writes, as a session's output arrives.
    const QString body = QString(10 * 1000 * 1000, fill);
    HostileBenchNoTimers timers;
    double seconds = 0;
    double heldMb = 0;
    int passes = 0;
    for (auto _ : state) {
        tolvik::term::TerminalOptions options;
        options.scheduler = &timers;
        options.onOutput = [](const QString&) { };
        options.onPrivateOSC = [](const QString&, const QStringList&) { };
        auto terminal = std::make_unique<tolvik::term::Terminal>(std::move(options));
        const double before = tolvik::bench::heapInUseMb();
        const auto start = std::chrono::steady_clock::now();
        terminal->write(QChar(0x1b) + QStringLiteral("]52;c;"));
        double peak = 0;
        for (qsizetype at = 0; at < body.size(); at += 65536) {
            terminal->write(QStringView(body).mid(at, 65536).toString());
            if (at % (65536 * 16) == 0)
                peak = std::max(peak, tolvik::bench::heapInUseMb() - before);
        }
        terminal->write(QStringLiteral("\a"));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        heldMb = std::max(heldMb, peak);
        ++passes;
    }
    state.counters["osc_s"] = seconds / passes;
    state.counters["target_osc_s"] = 0.2;
    state.counters["osc_MB"] = heldMb;
    state.counters["target_osc_MB"] = 50;
}

void BM_OscLongString(benchmark::State& state)
{
    hostileBenchOsc(state, QLatin1Char('a'));
}
BENCHMARK(BM_OscLongString)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OscManySeparators(benchmark::State& state)
{
    hostileBenchOsc(state, QLatin1Char(';'));
}
BENCHMARK(BM_OscManySeparators)->Unit(benchmark::kMillisecond)->Iterations(3);

tolvik::Json hostileBenchCalendarAnswer(int entries)
{
    tolvik::Json items = tolvik::Json::array();
    for (int n = 0; n < entries; ++n)
        items.push_back(tolvik::Json{{"kind", "meeting"},
                                     {"id", "m-" + std::to_string(n)},
                                     {"title", "A meeting of ordinary length"},
                                     {"start_at", "2026-03-02T09:00:00Z"},
                                     {"end_at", "2026-03-02T09:30:00Z"}});
    return tolvik::Json{{"items", std::move(items)}, {"padding", std::string(10 * 1024 * 1024, 'x')}};
}

void BM_CalendarRangeHugeAnswer(benchmark::State& state)
{
    QTemporaryDir dir;
    tolvik::setAppDatabasesPathForTesting(dir.path());
    qint64 longest = 0;
    double keptMb = 0;
    {
        tolvik::UserKeyValueCache cache(tolvik::CacheBinding(QStringLiteral("user-1")), tolvik::Clock::instance());
        const tolvik::Json answer = hostileBenchCalendarAnswer(100'000);
        for (auto _ : state) {
            // As the service hands it over: made before, moved in.
            tolvik::Json given = answer;
            tolvik::bench::MainThreadGaps gaps(1);
            QCoro::waitFor(tolvik::CalendarRangeCache::write(cache, QStringLiteral("week"), std::move(given)));
            const std::optional<tolvik::CalendarEntries> read =
                QCoro::waitFor(tolvik::CalendarRangeCache::read(cache, QStringLiteral("week"), tolvik::Clock::instance().now()));
            longest = std::max(longest, gaps.longestMs());
            benchmark::DoNotOptimize(read);
        }
        for (const tolvik::UserKeyValueEntry& entry :
             QCoro::waitFor(cache.entriesWithPrefix(tolvik::CalendarRangeCache::entryPrefix())))
            keptMb += double(entry.text.size()) / 1e6;
        QCoro::waitFor(cache.close());
    }
    tolvik::setAppDatabasesPathForTesting(QString());
    state.counters["gap_ms"] = double(longest);
    state.counters["target_gap_ms"] = 100;
    state.counters["kept_MB"] = keptMb;
}
BENCHMARK(BM_CalendarRangeHugeAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}

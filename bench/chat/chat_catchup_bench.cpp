// Catch-up in the signed-in app: 101 rooms of 100 cached messages (the
// stand-in holds the same), room 1 open with its transcript painted,
// offscreen. Then 1,000 realtime messages go through the app's inbox router
// (ChatInboxRouter::route, as the gateway hands frames over), ten a turn of
// the event loop as a socket read brings them:
//   a) all for the open room; figures: main-thread CPU from the first
//      arrival until the thread is quiet (target <= 100 ms), and the last
//      message's arrival to its transcript row painted (target <= 50 ms);
//   b) ten for each of the 100 other rooms; main-thread CPU (target <= 100 ms).
// Memory growth over each burst is reported too. The messages are stored in
// the stand-in just before each burst, so what the app asks about them is answered.
#include "app_bootstrap/startup/process_wiring.h"
#include "app_bootstrap/tolvik_app.h"
#include "bench_signed_in.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "widgets/routing/router_view.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstring>

namespace {

constexpr int kCatchupRooms = 101; // the open one and 100 others
constexpr int kCatchupPerRoom = 100;
constexpr int kCatchupBurst = 1000;
constexpr int kCatchupFramesPerTurn = 10;

QString catchupLocation()
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    return router ? router->currentLocation() : QString();
}

QString catchupBurstMessageId(const QString& burst, int i)
{
    return tolvik::bench::benchSeedId(QStringLiteral("%1-%2").arg(burst).arg(i));
}

// The rows of a burst: "burst-a" all for room 0 (the open one), "burst-b"
// round the other rooms; from the two colleagues in turn, a millisecond apart.
QList<tolvik::devbackend::Json> catchupBurstRows(const tolvik::bench::SignedInWorld& world, const QString& burst)
{
    using namespace tolvik::bench;
    QList<tolvik::devbackend::Json> rows;
    const qint64 start = (kSignedInBaseSeconds + 60) * 1'000'000;
    const QStringList names{QStringLiteral("Ada Lind"), QStringLiteral("Noor Haddad")};
    for (int i = 0; i < kCatchupBurst; ++i) {
        const int room = burst == QLatin1String("burst-a") ? 0 : 1 + i % (kCatchupRooms - 1);
        const QString roomId = benchRoomId(room);
        const QString sender = world.colleagues().at(i % 2);
        rows.append(benchMessageRow(catchupBurstMessageId(burst, i), roomId, sender, names.at(i % 2),
                                    QStringLiteral("Catching up, message %1 of the burst.").arg(i + 1), start + qint64(i) * 1000));
    }
    return rows;
}

struct CatchupFigures
{
    double cpuMs = 0;          // first arrival until quiet
    double cpuToPaintedMs = 0; // first arrival until the last painted (a only)
    double paintedAfterMs = 0; // the last arrival to its row painted (a only)
    double growthMb = 0;
};

// Routes the burst ten frames a turn; waits for `painted` (when given) and quiet.
QCoro::Task<std::optional<CatchupFigures>> catchupFeed(tolvik::ChatInboxRouter& router,
                                                       tolvik::bench::BenchPaintWatch& watch,
                                                       const QList<tolvik::Json>& rows, QString userId, bool waitForPaint)
{
    using namespace tolvik::bench;
    const double rssBefore = residentMb();
    const QString kind = QStringLiteral("chat.message");
    const BenchMark start = BenchMark::now();
    BenchMark lastArrival;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const tolvik::Json& row = rows.at(i);
        const QString scope = QStringLiteral("chat:") + QString::fromStdString(row.value("room_id", std::string()));
        if (i == rows.size() - 1)
            lastArrival = BenchMark::now();
        router.route(kind, scope, row, userId);
        if ((i + 1) % kCatchupFramesPerTurn == 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    CatchupFigures figures;
    if (waitForPaint) {
        const bool painted = co_await watch.painted(60000);
        if (!painted)
            co_return std::nullopt;
        figures.cpuToPaintedMs = watch.mark()->cpuMs - start.cpuMs;
        figures.paintedAfterMs = watch.mark()->wallMs - lastArrival.wallMs;
    }
    const BenchMark quiet = co_await benchSettle(120000);
    figures.cpuMs = quiet.cpuMs - start.cpuMs;
    figures.growthMb = residentMb() - rssBefore;
    co_return figures;
}

QCoro::Task<int> catchupChild(tolvik::Application& application, QString root)
{
    using namespace tolvik::bench;
    const QString userId = QString::fromStdString(benchReadIds(root).value("user", std::string()));
    QWidget* window = application.mainWindow();
    BenchPaintWatch watch;
    watch.arm(benchChatListRowPainted(benchRoomId(0)));
    if (!co_await watch.painted(60000)) {
        std::fprintf(stderr, "the chat list did not paint; at %s\n", qPrintable(catchupLocation()));
        benchShot(window, QStringLiteral("catchup-list"));
        co_return 1;
    }
    co_await benchSettle(120000);
    // The bursts arrive through the signed-in account's router, as the gateway would hand them in;
    // the kept session is restored once the app runs, so it is looked up only now.
    tolvik::AccountSession* session = application.processWiring()->sessions().current();
    if (!session) {
        std::fprintf(stderr, "no account is signed in\n");
        co_return 1;
    }
    tolvik::ChatInboxRouter* router = &session->inboxRouter();

    // The newest room opened by a click on its row, its transcript painted.
    QWidget* row = co_await benchShowChatListRow(window, benchRoomId(0));
    if (!row) {
        std::fprintf(stderr, "the open room has no row on show\n");
        co_return 1;
    }
    const QString newest = benchSeedId(QStringLiteral("m-0-%1").arg(kCatchupPerRoom - 1));
    watch.arm(benchTranscriptRowPainted(benchRoomId(0), newest));
    benchClick(row);
    if (!co_await watch.painted(10000)) {
        std::fprintf(stderr, "the open room's transcript did not paint; at %s\n", qPrintable(catchupLocation()));
        benchShot(window, QStringLiteral("catchup-room"));
        co_return 1;
    }
    co_await benchSettle(30000);

    // a) For the open room.
    const std::optional<QList<tolvik::Json>> burstA = benchRequestBurst(root, QStringLiteral("burst-a"));
    if (!burstA || burstA->size() != kCatchupBurst) {
        std::fprintf(stderr, "the parent did not store the first burst\n");
        co_return 1;
    }
    // TOLVIK_BENCH_PERF_BURST=a: the profile holds this burst in place of the second.
    const bool profileA = qEnvironmentVariable("TOLVIK_BENCH_PERF_BURST") == QLatin1String("a");
    watch.arm(benchTranscriptRowPainted(benchRoomId(0), catchupBurstMessageId(QStringLiteral("burst-a"), kCatchupBurst - 1)));
    if (profileA)
        benchPerfControl("enable");
    const std::optional<CatchupFigures> a = co_await catchupFeed(*router, watch, *burstA, userId, true);
    if (profileA)
        benchPerfControl("disable");
    if (!a) {
        std::fprintf(stderr, "the last message of the open room was not painted; at %s\n", qPrintable(catchupLocation()));
        benchShot(window, QStringLiteral("catchup-burst-a"));
        co_return 1;
    }
    benchReport(QStringLiteral("open_cpu_ms=%1 open_cpu_to_painted_ms=%2 open_last_painted_after_ms=%3 open_growth_mb=%4 "
                               "open_heap_mb=%5")
                    .arg(a->cpuMs)
                    .arg(a->cpuToPaintedMs)
                    .arg(a->paintedAfterMs)
                    .arg(a->growthMb)
                    .arg(heapInUseMb()));

    // b) Spread over the other rooms.
    const std::optional<QList<tolvik::Json>> burstB = benchRequestBurst(root, QStringLiteral("burst-b"));
    if (!burstB || burstB->size() != kCatchupBurst) {
        std::fprintf(stderr, "the parent did not store the second burst\n");
        co_return 1;
    }
    watch.arm({});
    // TOLVIK_BENCH_PERF_CTL set (or the child under callgrind): the profile holds this burst only.
    if (!profileA)
        benchPerfControl("enable");
    const std::optional<CatchupFigures> b = co_await catchupFeed(*router, watch, *burstB, userId, false);
    if (!profileA)
        benchPerfControl("disable");
    if (!b)
        co_return 1;
    benchReport(QStringLiteral("others_cpu_ms=%1 others_growth_mb=%2 rss_mb=%3 heap_mb=%4")
                    .arg(b->cpuMs)
                    .arg(b->growthMb)
                    .arg(residentMb())
                    .arg(heapInUseMb()));
    co_return 0;
}

void BM_ChatCatchup(benchmark::State& state)
{
    using namespace tolvik::bench;
    for (auto _ : state) {
        const auto run = runSignedInChild(state, kCatchupRooms, kCatchupPerRoom, {QStringLiteral("catchup")},
                                          [](SignedInWorld& world, const QString& burst) {
                                              return catchupBurstRows(world, burst);
                                          });
        if (!run)
            return;
        auto value = [&run](const char* key) { return run->value(key); };
        state.SetIterationTime(value("open_cpu_ms") / 1000.0);
        for (const char* key : {"open_cpu_ms", "open_cpu_to_painted_ms", "open_last_painted_after_ms", "open_growth_mb", "open_heap_mb",
                                "others_cpu_ms", "others_growth_mb", "rss_mb", "heap_mb"})
            state.counters[key] = value(key);
        state.counters["target_open_cpu_ms"] = 100;
        state.counters["target_open_last_painted_after_ms"] = 50;
        state.counters["target_others_cpu_ms"] = 100;
        benchVerdict("1,000 for the open room, main-thread CPU", value("open_cpu_ms"), 100, "ms");
        benchVerdict("1,000 for the open room, last arrival to its row painted", value("open_last_painted_after_ms"), 50, "ms");
        benchVerdict("1,000 over 100 other rooms, main-thread CPU", value("others_cpu_ms"), 100, "ms");
    }
}
BENCHMARK(BM_ChatCatchup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], tolvik::bench::kSignedInChildFlag) == 0 && std::strcmp(argv[3], "catchup") == 0)
        return tolvik::bench::runSignedInChild(argc, argv, &catchupChild);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tolvik::bench::runBenchmarksWithVerdicts();
    benchmark::Shutdown();
    return 0;
}

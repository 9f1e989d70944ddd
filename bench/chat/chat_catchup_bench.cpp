// Catch-up in the signed-in app: 101 rooms of 100 cached messages (the
// stand-in holds the same), room 1 open with its transcript painted,
// offscreen. Then 1,000 realtime messages go through the app's inbox router
// (ChatInboxRouter::route, as the gateway hands frames over), ten a turn of
// the event loop as a socket read brings them:
//   a) all for the open room; figures: main-thread CPU from the first
//      arrival until the thread is quiet (target <= 100 ms), and the last
//      message's arrival to its transcript row painted (target <= 133 ms: the
//      open room's batch window, 100 ms, then two frames);
//   b) ten for each of the 100 other rooms; main-thread CPU (target <= 100 ms).
// Then c) 2,000 more for the open room as a catch-up brings them: the stand-in
// sends each to the user's inbox over the gateway's socket, so every frame is
// read and parsed by the app's gateway client, while the user turns the wheel
// over the transcript a step a frame. Figures: main-thread CPU from the first
// frame until the thread is quiet, the wheel steps' own time left out (target
// <= 200 ms, 0.1 ms a message), and the worst wheel step from its input to the
// transcript's next painted frame (target <= 33 ms, two frames). The wheel
// turns until the transcript lists the burst's last message.
// Memory growth over each burst is reported too. The messages are stored in
// the stand-in just before each burst, so what the app asks about them is answered.
// The same at 1,000 and 5,000 rooms of 20 (10,000 with TOLVIK_BENCH_CATCHUP_10K=1), burst b
// still over 100 other rooms, to the same targets: a catch-up costs the same whatever the
// rooms. Each size's CPU per message beside that at 1,000 rooms gives its growth per 1,000
// rooms (target <= 0.005 ms, as chat_scale_bench's arrivals).
#include "app_bootstrap/startup/process_wiring.h"
#include "app_bootstrap/tolvik_app.h"
#include "bench_signed_in.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "widgets/routing/router_view.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kCatchupOtherRooms = 100; // burst b's rooms, beside the open one
constexpr int kCatchupBurst = 1000;
constexpr int kCatchupFramesPerTurn = 10;
constexpr int kCatchupGatewayBurst = 2000;
constexpr double kCatchupWheelFrameMs = 16;
// The open room's batch window, then two frames.
constexpr double kCatchupLastPaintedTargetMs = 100 + 2 * 16.5;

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
    const QStringList names{QStringLiteral("Ada Lind"), QStringLiteral("Noor Haddad")};
    const bool gateway = burst == QLatin1String("burst-c");
    const int count = gateway ? kCatchupGatewayBurst : kCatchupBurst;
    const qint64 start = (kSignedInBaseSeconds + (gateway ? 120 : 60)) * 1'000'000;
    for (int i = 0; i < count; ++i) {
        const int room = burst == QLatin1String("burst-b") ? 1 + i % kCatchupOtherRooms : 0;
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

// The open room's transcript.
tolvik::MessageListView* catchupTranscript(QWidget* window, const QString& roomId)
{
    for (tolvik::MessageListView* view : window->findChildren<tolvik::MessageListView*>()) {
        if (view->isVisible() && view->inputs().room.id == roomId)
            return view;
    }
    return nullptr;
}

// A wheel step over the transcript each frame, up and down in turn (a step stays within the
// distance at which the list follows new rows). A step's time runs from when its input was due
// (a busy thread delays it) to the transcript's next painted frame; a step that moved nothing
// waits for no frame. Its own main-thread time is kept apart from the burst's.
class CatchupWheel final : public QObject
{
public:
    explicit CatchupWheel(tolvik::KeyedList* list) : _list(list)
    {
        _tick.setSingleShot(true);
        _tick.setTimerType(Qt::PreciseTimer);
        connect(&_tick, &QTimer::timeout, this, &CatchupWheel::step);
        _list->viewport()->installEventFilter(this);
    }
    ~CatchupWheel() override
    {
        if (_list)
            _list->viewport()->removeEventFilter(this);
    }
    void start()
    {
        _running = true;
        arm();
    }
    void stop()
    {
        _running = false;
        _tick.stop();
    }
    // A step whose frame has not been painted yet.
    bool pending() const { return _pendingSince.has_value(); }
    const std::vector<double>& stepsMs() const { return _stepsMs; }
    double ownCpuMs() const { return _ownCpuMs; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && _pendingSince) {
            _stepsMs.push_back(tolvik::bench::steadyMs() - *_pendingSince);
            // TOLVIK_BENCH_WHEEL_LOG=file appends each step, to find what held one back.
            if (qEnvironmentVariableIsSet("TOLVIK_BENCH_WHEEL_LOG")) {
                if (std::FILE* log = std::fopen(qgetenv("TOLVIK_BENCH_WHEEL_LOG").constData(), "a")) {
                    std::fprintf(log, "wheel step due %.1f took %.1f ms\n", *_pendingSince, _stepsMs.back());
                    std::fclose(log);
                }
            }
            _pendingSince.reset();
            if (_running)
                arm();
        }
        return false;
    }

private:
    void arm()
    {
        _due = tolvik::bench::steadyMs() + kCatchupWheelFrameMs;
        _tick.start(int(kCatchupWheelFrameMs));
    }
    void step()
    {
        const double cpuBefore = tolvik::bench::threadCpuMs();
        QScrollBar* bar = _list->verticalScrollBar();
        const int before = bar->value();
        QWidget* viewport = _list->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        const int delta = (_up = !_up) ? 120 : -120;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        _ownCpuMs += tolvik::bench::threadCpuMs() - cpuBefore;
        if (bar->value() != before)
            _pendingSince = _due; // the paint that shows it ends the step and arms the next
        else if (_running)
            arm();
    }

    QPointer<tolvik::KeyedList> _list;
    QTimer _tick;
    bool _running = false;
    bool _up = false;
    double _due = 0;
    std::optional<double> _pendingSince;
    std::vector<double> _stepsMs;
    double _ownCpuMs = 0;
};

struct CatchupGatewayFigures
{
    double cpuMs = 0; // the first frame until quiet, the wheel steps' own time left out
    double wheelWorstMs = 0;
    double wheelMedianMs = 0;
    int wheelSteps = 0; // shown while the burst landed
    double growthMb = 0;
};

// c) Asks the stand-in to send the burst over the gateway and turns the wheel until the
// transcript lists its last message; then waits for quiet and shows that message.
QCoro::Task<std::optional<CatchupGatewayFigures>> catchupThroughGateway(QWidget* window, QString root,
                                                                        tolvik::bench::BenchPaintWatch& watch)
{
    using namespace tolvik::bench;
    const QString roomId = benchRoomId(0);
    tolvik::MessageListView* view = catchupTranscript(window, roomId);
    tolvik::KeyedList* list = view ? view->list() : nullptr;
    if (!list) {
        std::fprintf(stderr, "the open room has no transcript\n");
        co_return std::nullopt;
    }
    const QString last = catchupBurstMessageId(QStringLiteral("burst-c"), kCatchupGatewayBurst - 1);
    const double rssBefore = residentMb();
    CatchupWheel wheel(list);
    watch.arm(benchTranscriptRowPainted(roomId, last));
    // The frames are on their way once the parent answers; none is read before this returns.
    const bool sent = benchRequestBurst(root, QStringLiteral("burst-c"), BurstDelivery::publish).has_value();
    const BenchMark start = BenchMark::now();
    if (!sent) {
        std::fprintf(stderr, "the parent did not send the gateway burst\n");
        co_return std::nullopt;
    }
    wheel.start();
    QElapsedTimer waited;
    waited.start();
    while (!view->rowKeyOf(last) && waited.elapsed() < 60000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (!view->rowKeyOf(last)) {
        std::fprintf(stderr, "the transcript did not list the gateway burst's last message\n");
        co_return std::nullopt;
    }
    // A step under way still ends at its frame.
    wheel.stop();
    while (wheel.pending() && waited.elapsed() < 60000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    const BenchMark quiet = co_await benchSettle(120000);
    CatchupGatewayFigures figures;
    figures.cpuMs = quiet.cpuMs - start.cpuMs - wheel.ownCpuMs();
    std::vector<double> steps = wheel.stepsMs();
    figures.wheelSteps = int(steps.size());
    if (!steps.empty()) {
        std::sort(steps.begin(), steps.end());
        figures.wheelWorstMs = steps.back();
        figures.wheelMedianMs = steps[steps.size() / 2];
    }
    figures.growthMb = residentMb() - rssBefore;
    // Every message listed is shown at the newest end (painted during the burst, or now).
    list->scrollToBottom();
    if (!co_await watch.painted(10000)) {
        std::fprintf(stderr, "the gateway burst's last message was not painted\n");
        co_return std::nullopt;
    }
    co_return figures;
}

QCoro::Task<int> catchupChild(tolvik::Application& application, QString root, int perRoom)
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
    const QString newest = benchSeedId(QStringLiteral("m-0-%1").arg(perRoom - 1));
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

    // c) Through the gateway, with the wheel turning.
    co_await benchSettle(30000);
    // TOLVIK_BENCH_PERF_BURST=c: the profile holds this burst alone.
    const bool profileC = qEnvironmentVariable("TOLVIK_BENCH_PERF_BURST") == QLatin1String("c");
    if (profileC)
        benchPerfControl("enable");
    const std::optional<CatchupGatewayFigures> c = co_await catchupThroughGateway(window, root, watch);
    if (profileC)
        benchPerfControl("disable");
    if (!c) {
        benchShot(window, QStringLiteral("catchup-burst-c"));
        co_return 1;
    }
    benchReport(QStringLiteral("gateway_cpu_ms=%1 gateway_cpu_us_per_message=%2 wheel_step_worst_ms=%3 "
                               "wheel_step_median_ms=%4 wheel_steps=%5 gateway_growth_mb=%6")
                    .arg(c->cpuMs)
                    .arg(c->cpuMs * 1000.0 / kCatchupGatewayBurst)
                    .arg(c->wheelWorstMs)
                    .arg(c->wheelMedianMs)
                    .arg(c->wheelSteps)
                    .arg(c->growthMb));
    co_return 0;
}

// Each size's CPU figures, so the larger sizes tell their growth over the smallest.
std::map<int, std::map<std::string, double>>& catchupCosts()
{
    static std::map<int, std::map<std::string, double>> costs;
    return costs;
}

void BM_ChatCatchup(benchmark::State& state)
{
    using namespace tolvik::bench;
    const int rooms = int(state.range(0));
    const int perRoom = int(state.range(1));
    if (!benchRoomsWanted(state, rooms, "TOLVIK_BENCH_CATCHUP_10K"))
        return;
    for (auto _ : state) {
        const auto run = runSignedInChild(state, rooms, perRoom,
                                          {QStringLiteral("catchup"), QString::number(rooms), QString::number(perRoom)},
                                          [](SignedInWorld& world, const QString& burst) {
                                              return catchupBurstRows(world, burst);
                                          });
        if (!run)
            return;
        auto value = [&run](const char* key) { return run->value(key); };
        state.SetIterationTime(value("open_cpu_ms") / 1000.0);
        for (const char* key : {"open_cpu_ms", "open_cpu_to_painted_ms", "open_last_painted_after_ms", "open_growth_mb", "open_heap_mb",
                                "others_cpu_ms", "others_growth_mb", "rss_mb", "heap_mb", "gateway_cpu_ms",
                                "gateway_cpu_us_per_message", "wheel_step_worst_ms", "wheel_step_median_ms",
                                "wheel_steps", "gateway_growth_mb"})
            state.counters[key] = value(key);
        state.counters["target_open_cpu_ms"] = 100;
        state.counters["target_open_last_painted_after_ms"] = kCatchupLastPaintedTargetMs;
        state.counters["target_others_cpu_ms"] = 100;
        const std::string size = ", " + std::to_string(rooms) + " rooms";
        benchVerdict("1,000 for the open room, main-thread CPU" + size, value("open_cpu_ms"), 100, "ms");
        benchVerdict("1,000 for the open room, last arrival to its row painted" + size,
                     value("open_last_painted_after_ms"), kCatchupLastPaintedTargetMs, "ms");
        benchVerdict("1,000 over 100 other rooms, main-thread CPU" + size, value("others_cpu_ms"), 100, "ms");
        state.counters["target_gateway_cpu_ms"] = 200;
        state.counters["target_wheel_step_worst_ms"] = 33;
        benchVerdict("2,000 for the open room over the gateway, main-thread CPU" + size, value("gateway_cpu_ms"), 200, "ms");
        benchVerdict("2,000 for the open room over the gateway, worst wheel step to its frame" + size,
                     value("wheel_step_worst_ms"), 33, "ms");
        // A run whose wheel showed nothing while the burst landed would pass the step's target unseen.
        benchVerdictAtLeast("2,000 for the open room over the gateway, wheel steps shown while it lands" + size,
                            value("wheel_steps"), 1, "steps");
        // Growth per message per 1,000 rooms over the smallest size, to the target of
        // chat_scale_bench's arrivals (0.005 ms): an arrival costs the same whatever the rooms.
        auto& costs = catchupCosts();
        struct GrowthKey
        {
            const char* key;
            double messages;
        };
        static constexpr GrowthKey kGrowthKeys[] = {
            {"open_cpu_ms", kCatchupBurst}, {"others_cpu_ms", kCatchupBurst}, {"gateway_cpu_ms", kCatchupGatewayBurst}};
        if (!costs.empty() && costs.begin()->first < rooms) {
            const auto& [smallest, figures] = *costs.begin();
            for (const auto& [key, messages] : kGrowthKeys) {
                const double growth = (value(key) - figures.at(key)) / messages * 1000.0 / double(rooms - smallest);
                const std::string name = std::string(key) + "_growth_ms_per_message_per_1000_rooms";
                state.counters[name] = growth;
                benchVerdict(std::string(key) + " per message, growth per 1,000 rooms, " + std::to_string(smallest)
                                 + " to " + std::to_string(rooms) + " rooms",
                             growth, 0.005, "ms");
            }
        }
        // The sizes of 20 messages a room only: the 101 rooms of 100 hold other transcripts.
        if (rooms >= 1000) {
            for (const GrowthKey& growthKey : kGrowthKeys)
                costs[rooms][growthKey.key] = value(growthKey.key);
        }
    }
}
BENCHMARK(BM_ChatCatchup)
    ->ArgNames({"rooms", "per_room"})
    ->Args({101, 100})
    ->Args({1000, 20})
    ->Args({5000, 20})
    ->Args({10000, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], tolvik::bench::kSignedInChildFlag) == 0 && std::strcmp(argv[3], "catchup") == 0) {
        const int perRoom = std::atoi(argv[5]);
        return tolvik::bench::runSignedInChild(argc, argv, [perRoom](tolvik::Application& app, QString root) {
            return catchupChild(app, std::move(root), perRoom);
        });
    }
    QCoreApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// The signed-in app at 100 and 1,000 rooms of 100 messages and 5,000 rooms of
// 20, offscreen: a start from a seeded chat cache (the stand-in holds the same
// rooms), as the program starts with a kept session. Each size is a fresh
// process (the stand-in lives in this one). Figures:
//   list_painted_ms    process start to the chat list's top row painted
//                      (targets: 100 rooms <= 250 ms, 1,000 and 5,000 rooms <= 400 ms)
//   startup_cpu_ms     main-thread CPU from start until the process goes quiet
//                      (target at 1,000 rooms: <= 1,500 ms)
//   startup_process_cpu_ms  CPU of every thread until then (target at 5,000 rooms: <= 1,500 ms)
//   rss_mb             resident memory once quiet (100 rooms <= 100 MB, 1,000 <= 150 MB)
//   switch_cpu_ms_*    main-thread CPU from a click on a chat-list row to its
//                      transcript's newest row painted, over 21 switches to
//                      rooms not opened before (target <= 16 ms, the worst;
//                      TOLVIK_BENCH_SCALE_SWITCHES=N makes it N + 1)
//   switch_growth_mb   resident memory after 20 more switches less after the
//                      first (target <= 5 MB), each read once the switch settled and
//                      the heap trim it asked for ran. A switch frees megabytes of
//                      lists made from every room (one list of 5,000 rooms is 5 MB);
//                      until that trim those freed pages read as resident, so a
//                      reading just before it was chance (1.4 to 6.4 MB). After it the
//                      figure is what the switches left live: leaked objects, images
//                      and mappings still count in full. heap_after_* are the heap in use.
// BM_ChatScaleFirstRestart: 1,000 rooms of 100 with an empty chat cache, a first
// start that fills it (as after signing in), then a restart over what it wrote;
// first_rss_mb and restart_rss_mb are each start's resident memory once quiet (target <= 200 MB).
// BM_ChatScaleGrowth: 1,000, 5,000 and 10,000 rooms of 10 (10,000 with TOLVIK_BENCH_SCALE_10K=1):
// the start's cost per room added from 5,000 to 10,000 over that from 1,000 to 5,000 (target
// <= 1.25, linear growth), the worst room switch's wall time (target <= 100 ms), and the main-thread
// CPU of coming back to the chats from Home, their sidebar made again (target <= 50 ms).
// BM_ChatScaleArrivals: 1,000 and 5,000 rooms (10,000 with TOLVIK_BENCH_ARRIVALS_10K=1), room 1
// open, 2,000 messages for it told by the stand-in over the gateway, 1,000 a second as a peer's
// flood comes (and 200 a second at 1,000 rooms); figures: the main-thread CPU per message until
// quiet (target <= 0.061 ms, 122 ms for the 2,000; at 200 a second 0.1 ms, 200 ms: ten seconds of
// socket reads, receipts and timers come with them) and its growth per 1,000 rooms over the
// smallest size at 1,000 a second (target <= 0.005 ms: an arrival costs the same whatever the rooms).
#include "app_bootstrap/startup/process_wiring.h"
#include "app_bootstrap/tolvik_app.h"
#include "bench_signed_in.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "utils/memory/heap_trim.h"
#include "widgets/routing/router_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPaintEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include <sys/resource.h>

namespace {

constexpr int kScaleSwitches = 20; // after the first
constexpr int kScaleReentries = 3;
constexpr int kScaleStartCapMs = 60000;
constexpr int kScaleSettleCapMs = 120000;
constexpr int kScaleArrivals = 2000;
// The stand-in's pace: a peer's flood, and a busy stream that goes on ten seconds.
constexpr int kScaleArrivalsPerSecond = 1000;
constexpr int kScaleArrivalsSlowPerSecond = 200;
constexpr double kScaleArrivalTargetMs = 0.061;
constexpr double kScaleSlowArrivalTargetMs = 0.1;
constexpr double kScaleArrivalGrowthTargetMs = 0.005; // per 1,000 rooms

// TOLVIK_BENCH_SCALE_SWITCHES=N switches N rooms after the first (20 unless set), to
// find a slow switch among many, as a day's use makes them.
int scaleSwitchCount()
{
    bool set = false;
    const int count = qEnvironmentVariableIntValue("TOLVIK_BENCH_SCALE_SWITCHES", &set);
    return set && count > 0 ? count : kScaleSwitches;
}

// TOLVIK_BENCH_PAINT_LOG=N writes each widget painted during switch N (class, name,
// painted rect) to the file TOLVIK_BENCH_PAINT_LOG_FILE, to see what a switch repaints
// beyond the room.
class ScalePaintLog : public QObject
{
public:
    ~ScalePaintLog() override
    {
        if (_out)
            std::fclose(_out);
    }
    void open() { _out = std::fopen(qgetenv("TOLVIK_BENCH_PAINT_LOG_FILE").constData(), "w"); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (_out && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QRegion& region = static_cast<QPaintEvent*>(event)->region();
            std::fprintf(_out, "paint %s '%s'", watched->metaObject()->className(), qPrintable(watched->objectName()));
            for (const QRect& r : region)
                std::fprintf(_out, " %dx%d+%d+%d", r.width(), r.height(), r.x(), r.y());
            std::fprintf(_out, "\n");
        }
        if (_out && watched->isWidgetType()
            && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show
                || event->type() == QEvent::Hide)) {
            const QRect g = static_cast<QWidget*>(watched)->geometry();
            std::fprintf(_out, "event %d %s '%s' %dx%d+%d+%d\n", int(event->type()), watched->metaObject()->className(),
                         qPrintable(watched->objectName()), g.width(), g.height(), g.x(), g.y());
        }
        return false;
    }

private:
    std::FILE* _out = nullptr;
};

// TOLVIK_BENCH_SWITCH_LOG=file appends each switch's main-thread CPU, faults and
// context switches, to tell counted work from what the kernel added.
void scaleLogSwitch(int index, double cpuMs, const rusage& before)
{
    if (!qEnvironmentVariableIsSet("TOLVIK_BENCH_SWITCH_LOG"))
        return;
    std::FILE* log = std::fopen(qgetenv("TOLVIK_BENCH_SWITCH_LOG").constData(), "a");
    if (!log)
        return;
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    std::fprintf(log, "switch %d cpu_ms %.2f minflt %ld majflt %ld nvcsw %ld nivcsw %ld\n", index, cpuMs,
                 after.ru_minflt - before.ru_minflt, after.ru_majflt - before.ru_majflt, after.ru_nvcsw - before.ru_nvcsw,
                 after.ru_nivcsw - before.ru_nivcsw);
    std::fclose(log);
}

// With TOLVIK_BENCH_SWITCH_LOG, also each settled switch's resident memory by kind, from
// /proc/self/smaps (the main heap, other anonymous mappings such as arenas and stacks,
// files), beside the heap in use and free.
void scaleLogMemory(int index)
{
    if (!qEnvironmentVariableIsSet("TOLVIK_BENCH_SWITCH_LOG"))
        return;
    double heapKb = 0, anonKb = 0, fileKb = 0;
    if (std::FILE* smaps = std::fopen("/proc/self/smaps", "r")) {
        char line[512];
        int kind = 0;
        while (std::fgets(line, sizeof line, smaps)) {
            unsigned long lo = 0, hi = 0;
            char perms[8] = {};
            unsigned long off = 0;
            char dev[16] = {};
            unsigned long inode = 0;
            char path[400] = {};
            const int n = std::sscanf(line, "%lx-%lx %7s %lx %15s %lu %399s", &lo, &hi, perms, &off, dev, &inode, path);
            if (n >= 6) {
                kind = std::strcmp(path, "[heap]") == 0 ? 0 : inode == 0 ? 1 : 2;
                continue;
            }
            long kb = 0;
            if (std::sscanf(line, "Rss: %ld kB", &kb) == 1)
                (kind == 0 ? heapKb : kind == 1 ? anonKb : fileKb) += double(kb);
        }
        std::fclose(smaps);
    }
    std::FILE* log = std::fopen(qgetenv("TOLVIK_BENCH_SWITCH_LOG").constData(), "a");
    if (!log)
        return;
    std::fprintf(log, "settled %d rss %.2f heap_rss %.2f anon_rss %.2f file_rss %.2f in_use %.2f free %.2f arenas %d\n", index,
                 tolvik::bench::residentMb(), heapKb / 1024, anonKb / 1024, fileKb / 1024, tolvik::bench::heapInUseMb(),
                 tolvik::bench::heapFreeMb(), tolvik::heapArenaCount());
    std::fclose(log);
}

QString scaleLocation()
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    return router ? router->currentLocation() : QString();
}

// The newest message of a seeded room (the seed makes ids from room and index).
QString scaleNewestMessageId(int room, int perRoom)
{
    return tolvik::bench::benchSeedId(QStringLiteral("m-%1-%2").arg(room).arg(perRoom - 1));
}

// `startOnly`: ends once the start's figures are out, without the room switches.
QCoro::Task<int> scaleChild(tolvik::Application& application, QString root, int perRoom, bool startOnly)
{
    using namespace tolvik::bench;
    Q_UNUSED(root);
    BenchPaintWatch watch;
    watch.arm(benchChatListRowPainted(benchRoomId(0)));
    const bool painted = co_await watch.painted(kScaleStartCapMs);
    if (!painted) {
        std::fprintf(stderr, "the chat list did not paint; at %s\n", qPrintable(scaleLocation()));
        benchShot(application.mainWindow(), QStringLiteral("chat-list"));
        co_return 1;
    }
    const BenchMark listed = *watch.mark();
    // "listed": ends the child as the list's top row paints, so a profile of the
    // whole child holds only the way to it.
    if (qEnvironmentVariable("TOLVIK_BENCH_EXIT_SETTLED") == QLatin1String("listed"))
        std::exit(0);
    const double nowWall = steadyMs();
    const double sinceStart = tolvik::startup_timing::millisSinceProcessStart().value_or(-1) - (nowWall - listed.wallMs);
    const double sinceMain = tolvik::startup_timing::millisSinceMainEntered() - (nowWall - listed.wallMs);
    const double rssListed = residentMb();

    const BenchMark settled = co_await benchSettle(kScaleSettleCapMs, SettleScope::process);
    // Read after the quiet windows: at most 100 ms of ticks more than the start used.
    const double processCpu = processCpuMs();
    const double rssSettled = residentMb();
    benchReport(QStringLiteral("startup_process_cpu_ms=%1").arg(processCpu));
    benchReport(QStringLiteral("list_painted_ms=%1 list_painted_since_main_ms=%2 list_cpu_ms=%3 rss_at_list_mb=%4 "
                               "startup_cpu_ms=%5 settled_after_ms=%6 rss_mb=%7 heap_mb=%8 heap_free_mb=%9")
                    .arg(sinceStart)
                    .arg(sinceMain)
                    .arg(listed.cpuMs)
                    .arg(rssListed)
                    .arg(settled.cpuMs)
                    .arg(tolvik::startup_timing::millisSinceMainEntered() - (steadyMs() - settled.wallMs))
                    .arg(rssSettled)
                    .arg(heapInUseMb())
                    .arg(heapFreeMb()));

    // TOLVIK_BENCH_EXIT_SETTLED=1 ends the child here without tearing the app
    // down, so a heap profiler wrapping it reports what the settled app holds as leaked.
    if (qEnvironmentVariable("TOLVIK_BENCH_EXIT_SETTLED") == QLatin1String("1"))
        std::exit(0);
    if (startOnly)
        co_return 0;

    // Room switches: rooms 2..22 in turn, each opened for the first time (its
    // row scrolled into view first, not counted).
    QWidget* window = application.mainWindow();
    std::vector<double> switchCpu, switchWall;
    double rssAfterFirst = 0;
    double heapAfterFirst = 0;
    // TOLVIK_BENCH_PERF_SWITCH=N records only switch N (0 is the first), so the first
    // switch's profile can be set beside a later one's.
    bool onlyOneSwitch = false;
    const int perfSwitch = qEnvironmentVariableIntValue("TOLVIK_BENCH_PERF_SWITCH", &onlyOneSwitch);
    const int switches = scaleSwitchCount();
    for (int i = 0; i <= switches; ++i) {
        const int room = 1 + i;
        co_await benchShowChatListRow(window, benchRoomId(room));
        co_await benchSettle(5000);
        QWidget* row = co_await benchShowChatListRow(window, benchRoomId(room));
        if (!row) {
            std::fprintf(stderr, "room %d has no row on show; at %s\n", room, qPrintable(scaleLocation()));
            co_return 1;
        }
        watch.arm(benchTranscriptRowPainted(benchRoomId(room), scaleNewestMessageId(room, perRoom)));
        const bool recorded = !onlyOneSwitch || perfSwitch == i;
        bool paintLogOn = false;
        const int paintLog = qEnvironmentVariableIntValue("TOLVIK_BENCH_PAINT_LOG", &paintLogOn);
        ScalePaintLog paintLogger;
        if (paintLogOn && paintLog == i) {
            paintLogger.open();
            qApp->installEventFilter(&paintLogger);
        }
        if (recorded)
            benchPerfControl("enable");
        rusage usageBefore{};
        getrusage(RUSAGE_THREAD, &usageBefore);
        const BenchMark before = BenchMark::now();
        benchClick(row);
        const bool shown = co_await watch.painted(10000);
        if (recorded)
            benchPerfControl("disable");
        qApp->removeEventFilter(&paintLogger);
        if (!shown) {
            std::fprintf(stderr, "the transcript of room %d did not paint; at %s\n", room, qPrintable(scaleLocation()));
            co_return 1;
        }
        switchCpu.push_back(watch.mark()->cpuMs - before.cpuMs);
        scaleLogSwitch(i, switchCpu.back(), usageBefore);
        switchWall.push_back(watch.mark()->wallMs - before.wallMs);
        co_await benchSettle(10000);
        // The switch's trim runs on its own quiet time, which a loaded machine may stretch.
        for (int waited = 0; tolvik::heapTrimPending() && waited < 3000; waited += 50)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        scaleLogMemory(i);
        if (i == 0) {
            rssAfterFirst = residentMb();
            heapAfterFirst = heapInUseMb();
            // "first": as above, after the first switch, so a heap profile set beside the
            // "switches" one shows what the later switches leave behind.
            if (qEnvironmentVariable("TOLVIK_BENCH_EXIT_SETTLED") == QLatin1String("first"))
                std::exit(0);
        }
    }
    const double rssAfterAll = residentMb();
    if (qEnvironmentVariable("TOLVIK_BENCH_EXIT_SETTLED") == QLatin1String("switches"))
        std::exit(0); // after the switches, as above

    // Home and back to the chats: the chats' sidebar is made again and lists every room.
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router) {
        std::fprintf(stderr, "no router to leave the chats by\n");
        co_return 1;
    }
    const auto anyListRowPainted = [](QWidget* painted) {
        if (!benchInsideNamed(painted, QStringLiteral("chatsSecondarySidebar")))
            return false;
        for (QWidget* w = painted; w; w = w->parentWidget())
            if (auto* list = qobject_cast<tolvik::KeyedList*>(w)) {
                for (QWidget* part = painted; part && part != list; part = part->parentWidget())
                    if (!list->keyForRow(part).isEmpty())
                        return true;
                return false;
            }
        return false;
    };
    std::vector<double> reentryCpu;
    for (int i = 0; i < kScaleReentries; ++i) {
        router->go(QStringLiteral("/home"));
        co_await benchSettle(10000);
        watch.arm(anyListRowPainted);
        const BenchMark before = BenchMark::now();
        router->go(QStringLiteral("/chats"));
        if (!co_await watch.painted(10000)) {
            std::fprintf(stderr, "the chat list did not paint on coming back; at %s\n", qPrintable(scaleLocation()));
            co_return 1;
        }
        reentryCpu.push_back(watch.mark()->cpuMs - before.cpuMs);
        co_await benchSettle(10000);
    }
    benchReport(QStringLiteral("reentry_cpu_ms_worst=%1").arg(*std::max_element(reentryCpu.begin(), reentryCpu.end())));
    benchReport(QStringLiteral("switch_cpu_ms_first=%1 switch_cpu_ms_median=%2 switch_cpu_ms_worst=%3 switch_wall_ms_median=%4 "
                               "switch_wall_ms_worst=%5 rss_after_first_switch_mb=%6 rss_after_switches_mb=%7 "
                               "heap_after_first_switch_mb=%8 heap_after_switches_mb=%9")
                    .arg(switchCpu.front())
                    .arg(tolvik::bench::medianOf(switchCpu))
                    .arg(*std::max_element(switchCpu.begin(), switchCpu.end()))
                    .arg(tolvik::bench::medianOf(switchWall))
                    .arg(*std::max_element(switchWall.begin(), switchWall.end()))
                    .arg(rssAfterFirst)
                    .arg(rssAfterAll)
                    .arg(heapAfterFirst)
                    .arg(heapInUseMb()));
    co_return 0;
}

// The arrivals' rows, all for room 1, from the colleagues in turn, a millisecond apart.
QList<tolvik::devbackend::Json> scaleArrivalRows(const tolvik::bench::SignedInWorld& world)
{
    using namespace tolvik::bench;
    QList<tolvik::devbackend::Json> rows;
    const qint64 start = (kSignedInBaseSeconds + 60) * 1'000'000;
    for (int i = 0; i < kScaleArrivals; ++i)
        rows.append(benchMessageRow(benchSeedId(QStringLiteral("arrival-%1").arg(i)), benchRoomId(1),
                                    world.colleagues().at(i % 2), QStringLiteral("Colleague %1").arg(i % 2),
                                    QStringLiteral("Arriving, message %1.").arg(i + 1), start + qint64(i) * 1000));
    return rows;
}

// Room 1 opened by its row, then the arrivals for it.
QCoro::Task<int> scaleArrivalsChild(tolvik::Application& application, QString root, int perRoom, int perSecond)
{
    using namespace tolvik::bench;
    QWidget* window = application.mainWindow();
    BenchPaintWatch watch;
    watch.arm(benchChatListRowPainted(benchRoomId(0)));
    if (!co_await watch.painted(kScaleStartCapMs)) {
        std::fprintf(stderr, "the chat list did not paint; at %s\n", qPrintable(scaleLocation()));
        co_return 1;
    }
    co_await benchSettle(kScaleSettleCapMs, SettleScope::process);
    if (!application.processWiring()->sessions().current()) {
        std::fprintf(stderr, "no account is signed in\n");
        co_return 1;
    }
    QWidget* row = co_await benchShowChatListRow(window, benchRoomId(1));
    if (!row) {
        std::fprintf(stderr, "room 1 has no row on show\n");
        co_return 1;
    }
    watch.arm(benchTranscriptRowPainted(benchRoomId(1), scaleNewestMessageId(1, perRoom)));
    benchClick(row);
    if (!co_await watch.painted(10000)) {
        std::fprintf(stderr, "the transcript of room 1 did not paint; at %s\n", qPrintable(scaleLocation()));
        co_return 1;
    }
    co_await benchSettle(30000);
    // The stand-in tells them over the gateway at a peer's pace, as the real app gets them.
    watch.arm(benchTranscriptRowPainted(benchRoomId(1), benchSeedId(QStringLiteral("arrival-%1").arg(kScaleArrivals - 1))));
    benchPerfControl("enable");
    const BenchMark start = BenchMark::now();
    const std::optional<QList<tolvik::Json>> rows = benchRequestBurst(root, QStringLiteral("arrivals"), BurstDelivery::stream, perSecond);
    if (!rows || rows->size() != kScaleArrivals) {
        std::fprintf(stderr, "the parent did not store the arrivals\n");
        co_return 1;
    }
    if (!co_await watch.painted(kScaleSettleCapMs)) {
        std::fprintf(stderr, "the last arrival did not paint\n");
        co_return 1;
    }
    const BenchMark quiet = co_await benchSettle(kScaleSettleCapMs);
    benchPerfControl("disable");
    const double cpuMs = quiet.cpuMs - start.cpuMs;
    benchReport(QStringLiteral("arrivals_cpu_ms=%1 arrival_cpu_ms_per_message=%2").arg(cpuMs).arg(cpuMs / kScaleArrivals));
    co_return 0;
}

void BM_ChatScaleSignedInStart(benchmark::State& state)
{
    using namespace tolvik::bench;
    const int rooms = int(state.range(0));
    const int perRoom = int(state.range(1));
    const double listTarget = rooms >= 1000 ? 400 : 250;
    const double rssTarget = rooms >= 5000 ? 200 : rooms >= 1000 ? 150 : 100;
    for (auto _ : state) {
        const auto run = runSignedInChild(state, rooms, perRoom,
                                          {QStringLiteral("scale"), QString::number(rooms), QString::number(perRoom)});
        if (!run)
            return;
        auto value = [&run](const char* key) { return run->value(key); };
        state.SetIterationTime(value("list_painted_ms") / 1000.0);
        for (const char* key : {"list_painted_ms", "list_painted_since_main_ms", "list_cpu_ms", "startup_cpu_ms",
                                "startup_process_cpu_ms", "rss_mb", "rss_at_list_mb", "heap_mb", "heap_free_mb",
                                "switch_cpu_ms_first", "switch_cpu_ms_median", "switch_cpu_ms_worst",
                                "switch_wall_ms_median", "switch_wall_ms_worst", "rss_after_first_switch_mb",
                                "rss_after_switches_mb", "heap_after_first_switch_mb", "heap_after_switches_mb"})
            state.counters[key] = value(key);
        const double growth = value("rss_after_switches_mb") - value("rss_after_first_switch_mb");
        state.counters["switch_growth_mb"] = growth;
        state.counters["target_list_painted_ms"] = listTarget;
        state.counters["target_rss_mb"] = rssTarget;
        state.counters["target_switch_cpu_ms"] = 16;
        const std::string size = std::to_string(rooms) + " rooms of " + std::to_string(perRoom);
        benchVerdict("chat list painted, " + size, value("list_painted_ms"), listTarget, "ms");
        benchVerdict("resident memory, " + size, value("rss_mb"), rssTarget, "MB");
        if (rooms >= 5000) {
            state.counters["target_startup_process_cpu_ms"] = 1500;
            benchVerdict("start-up CPU of all threads, " + size, value("startup_process_cpu_ms"), 1500, "ms");
        } else if (rooms >= 1000) {
            state.counters["target_startup_cpu_ms"] = 1500;
            benchVerdict("start-up main-thread CPU, " + size, value("startup_cpu_ms"), 1500, "ms");
        }
        // None when the child ended before the switches (TOLVIK_BENCH_EXIT_SETTLED).
        if (value("switch_cpu_ms_worst") >= 0) {
            benchVerdict("room switch main-thread CPU (worst of " + std::to_string(scaleSwitchCount() + 1) + "), " + size, value("switch_cpu_ms_worst"), 16, "ms");
            benchVerdict("memory growth over " + std::to_string(scaleSwitchCount()) + " switches, " + size, growth, 5, "MB");
        }
    }
}
BENCHMARK(BM_ChatScaleSignedInStart)
    ->ArgNames({"rooms", "per_room"})
    ->Args({100, 100})
    ->Args({1000, 100})
    ->Args({5000, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each size's start figures, so the larger sizes tell their cost per added room.
std::map<int, std::map<std::string, double>>& scaleGrowthFigures()
{
    static std::map<int, std::map<std::string, double>> figures;
    return figures;
}

// 1,000, 5,000 and 10,000 rooms of 10 (10,000 with TOLVIK_BENCH_SCALE_10K=1): the start's cost
// per room added from 5,000 to 10,000 over that from 1,000 to 5,000 (target <= 1.25: a start
// grows linearly with the rooms), and the worst of 21 switches (target <= 100 ms).
void BM_ChatScaleGrowth(benchmark::State& state)
{
    using namespace tolvik::bench;
    const int rooms = int(state.range(0));
    const int perRoom = int(state.range(1));
    constexpr double kSlopeRatioTarget = 1.25;
    constexpr double kWorstSwitchTargetMs = 100;
    constexpr double kReentryTargetMs = 50;
    if (!benchRoomsWanted(state, rooms, "TOLVIK_BENCH_SCALE_10K"))
        return;
    static const char* const kGrowthKeys[] = {"list_painted_ms", "startup_cpu_ms", "startup_process_cpu_ms"};
    for (auto _ : state) {
        const auto run = runSignedInChild(state, rooms, perRoom,
                                          {QStringLiteral("scale"), QString::number(rooms), QString::number(perRoom)});
        if (!run)
            return;
        state.SetIterationTime(run->value("list_painted_ms") / 1000.0);
        std::map<std::string, double>& mine = scaleGrowthFigures()[rooms];
        for (const char* key : kGrowthKeys) {
            mine[key] = run->value(key);
            state.counters[key] = run->value(key);
        }
        for (const char* key : {"switch_cpu_ms_median", "switch_cpu_ms_worst", "switch_wall_ms_worst", "reentry_cpu_ms_worst"})
            state.counters[key] = run->value(key);
        const std::string size = std::to_string(rooms) + " rooms of " + std::to_string(perRoom);
        if (run->value("reentry_cpu_ms_worst") >= 0)
            benchVerdict("main-thread CPU from Home back to the chat list painted (worst of " + std::to_string(kScaleReentries)
                             + "), " + size,
                         run->value("reentry_cpu_ms_worst"), kReentryTargetMs, "ms");
        // None when the child ended before the switches (TOLVIK_BENCH_EXIT_SETTLED).
        if (run->value("switch_wall_ms_worst") >= 0)
            benchVerdict("room switch wall time (worst of " + std::to_string(scaleSwitchCount() + 1) + "), " + size, run->value("switch_wall_ms_worst"),
                         kWorstSwitchTargetMs, "ms");
        // The two sizes below this one, when both ran: their slope against this one's.
        const auto& figures = scaleGrowthFigures();
        const auto upper = figures.find(rooms);
        if (upper == figures.begin() || std::prev(upper) == figures.begin())
            continue;
        const auto middle = std::prev(upper);
        const auto lower = std::prev(middle);
        for (const char* key : kGrowthKeys) {
            const double early = (middle->second.at(key) - lower->second.at(key)) / double(middle->first - lower->first);
            const double late = (upper->second.at(key) - middle->second.at(key)) / double(upper->first - middle->first);
            const std::string name = key;
            state.counters[name + "_per_1000_rooms"] = late * 1000;
            const double ratio = early > 0 ? late / early : 0;
            state.counters[name + "_slope_ratio"] = ratio;
            benchVerdict(name + " per room added, " + std::to_string(middle->first) + " to " + size + ", over "
                             + std::to_string(lower->first) + " to " + std::to_string(middle->first) + " (early "
                             + std::to_string(early * 1000) + " ms per 1,000)",
                         ratio, kSlopeRatioTarget, "x");
        }
    }
}
BENCHMARK(BM_ChatScaleGrowth)
    ->ArgNames({"rooms", "per_room"})
    ->Args({1000, 10})
    ->Args({5000, 10})
    ->Args({10000, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first start fills an empty chat cache from the stand-in, as after signing in; the
// restart over what it stored is what the user meets next.
void BM_ChatScaleFirstRestart(benchmark::State& state)
{
    using namespace tolvik::bench;
    const int rooms = int(state.range(0));
    const int perRoom = int(state.range(1));
    constexpr double kRestartRssTarget = 200;
    for (auto _ : state) {
        state.PauseTiming();
        SignedInWorld world(rooms, perRoom, false);
        if (!world.error().isEmpty()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        QString error;
        const QStringList args{QStringLiteral("scale"), QString::number(rooms), QString::number(perRoom),
                               QStringLiteral("start-only")};
        const auto first = world.runChild(args, 600000, {}, &error);
        const auto restart = first ? world.runChild(args, 600000, {}, &error) : std::nullopt;
        state.ResumeTiming();
        if (!restart) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(restart->value("list_painted_ms") / 1000.0);
        state.counters["first_rss_mb"] = first->value("rss_mb");
        state.counters["first_heap_mb"] = first->value("heap_mb");
        state.counters["first_heap_free_mb"] = first->value("heap_free_mb");
        state.counters["restart_rss_mb"] = restart->value("rss_mb");
        state.counters["restart_heap_mb"] = restart->value("heap_mb");
        state.counters["restart_list_painted_ms"] = restart->value("list_painted_ms");
        state.counters["target_restart_rss_mb"] = kRestartRssTarget;
        const std::string size = std::to_string(rooms) + " rooms of " + std::to_string(perRoom);
        benchVerdict("resident memory, start that fills the cache, " + size, first->value("rss_mb"), kRestartRssTarget, "MB");
        benchVerdict("resident memory, restart after it, " + size, restart->value("rss_mb"), kRestartRssTarget, "MB");
    }
}
BENCHMARK(BM_ChatScaleFirstRestart)
    ->ArgNames({"rooms", "per_room"})
    ->Args({1000, 100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each size's cost per message, so the larger sizes tell their growth over the smallest.
std::map<int, double>& scaleArrivalCosts()
{
    static std::map<int, double> costs;
    return costs;
}

void BM_ChatScaleArrivals(benchmark::State& state)
{
    using namespace tolvik::bench;
    const int rooms = int(state.range(0));
    const int perRoom = int(state.range(1));
    const int perSecond = int(state.range(2));
    if (!benchRoomsWanted(state, rooms, "TOLVIK_BENCH_ARRIVALS_10K"))
        return;
    for (auto _ : state) {
        const auto run = runSignedInChild(state, rooms, perRoom,
                                          {QStringLiteral("arrivals"), QString::number(rooms), QString::number(perRoom),
                                           QString::number(perSecond)},
                                          [](SignedInWorld& world, const QString&) { return scaleArrivalRows(world); });
        if (!run)
            return;
        const double perMessage = run->value("arrival_cpu_ms_per_message");
        const double target = perSecond == kScaleArrivalsPerSecond ? kScaleArrivalTargetMs : kScaleSlowArrivalTargetMs;
        state.SetIterationTime(run->value("arrivals_cpu_ms") / 1000.0);
        state.counters["arrivals_cpu_ms"] = run->value("arrivals_cpu_ms");
        state.counters["arrival_cpu_ms_per_message"] = perMessage;
        state.counters["target_arrival_cpu_ms_per_message"] = target;
        const std::string size = std::to_string(rooms) + " rooms";
        benchVerdict("main-thread CPU per message arriving in the open room, " + size + ", " + std::to_string(perSecond)
                         + " a second",
                     perMessage, target, "ms");
        // The growth compares the sizes at the flood's pace.
        if (perSecond != kScaleArrivalsPerSecond)
            continue;
        std::map<int, double>& costs = scaleArrivalCosts();
        if (!costs.empty() && costs.begin()->first < rooms) {
            const auto& [smallest, cost] = *costs.begin();
            const double growth = (perMessage - cost) * 1000.0 / double(rooms - smallest);
            state.counters["arrival_growth_ms_per_1000_rooms"] = growth;
            benchVerdict("growth of that per 1,000 rooms, " + std::to_string(smallest) + " to " + size, growth,
                         kScaleArrivalGrowthTargetMs, "ms");
        }
        costs[rooms] = perMessage;
    }
}
BENCHMARK(BM_ChatScaleArrivals)
    ->ArgNames({"rooms", "per_room", "per_second"})
    ->Args({1000, 20, kScaleArrivalsPerSecond})
    ->Args({5000, 20, kScaleArrivalsPerSecond})
    ->Args({10000, 20, kScaleArrivalsPerSecond})
    ->Args({1000, 20, kScaleArrivalsSlowPerSecond})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], tolvik::bench::kSignedInChildFlag) == 0 && std::strcmp(argv[3], "scale") == 0) {
        const int perRoom = std::atoi(argv[5]);
        const bool startOnly = argc >= 7 && std::strcmp(argv[6], "start-only") == 0;
        return tolvik::bench::runSignedInChild(argc, argv, [perRoom, startOnly](tolvik::Application& app, QString root) {
            return scaleChild(app, std::move(root), perRoom, startOnly);
        });
    }
    if (argc >= 7 && std::strcmp(argv[1], tolvik::bench::kSignedInChildFlag) == 0 && std::strcmp(argv[3], "arrivals") == 0) {
        const int perRoom = std::atoi(argv[5]);
        const int perSecond = std::atoi(argv[6]);
        return tolvik::bench::runSignedInChild(argc, argv, [perRoom, perSecond](tolvik::Application& app, QString root) {
            return scaleArrivalsChild(app, std::move(root), perRoom, perSecond);
        });
    }
    QCoreApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}

// The dashboard at a user's size, in the signed-in app (offscreen, 1440 by 900, Release): the
// stand-in holds the user's "Needs you" list of 9 items, or of 500 (of every source, raised in
// the workspace's rooms, some put off or waiting), and the workspace has its dashboard on.
//   open: from a click on the rail's dashboard entry to the frame that paints both the list's
//   first row and the opened card. The list is read from the stand-in, as on the first visit.
//   change: the stand-in puts a new item at the top of the list and tells the app
//   ("attention.changed"); from then to the frame that paints the new item's row.
//   change_all: the same once the list was scrolled to its end until every page was read (500
//   items in the list, rows_read) and back to its top.
// Each figure is the median of the rounds, a fresh app a round, 9 and 500 in turn. Target: with
// 500 items each takes at most 100 ms more than with 9 (open_over_small_ms, change_over_small_ms,
// change_all_over_small_ms).
// Also printed: the main thread's CPU over each span (open_cpu_*, change_cpu_*).
#include "account/teams_routes.h"
#include "app_bootstrap/tolvik_app.h"
#include "bench_signed_in.h"
#include "dashboard/attention_routes.h"
#include "screens/dashboard/attention_card.h"
#include "widgets/dashboard/needs_you_list.h"
#include "widgets/routing/router_view.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kDashboardScaleRooms = 12;
constexpr int kDashboardScalePerRoom = 40;
constexpr int kDashboardScaleRounds = 5;
constexpr double kDashboardScaleOverSmallMs = 100;
const char* const kDashboardScaleChild = "dashboard-scale";

QString dashboardScaleItemId(int n)
{
    return QStringLiteral("att-bench-%1").arg(n);
}

QString dashboardScaleNewId(int nth)
{
    return QStringLiteral("att-bench-new-%1").arg(nth);
}

// The nth row of the user's list as the stand-in serves it, under `id`: the seed's sources and
// kinds in turn, each raised under another message of the workspace's rooms; every seventh waits
// on someone and every eleventh is put off.
tolvik::devbackend::Json dashboardScaleRow(const tolvik::bench::SignedInWorld& world, const QString& id, int n,
                                           qint64 createdMicros)
{
    using namespace tolvik::bench;
    using tolvik::devbackend::Json;
    using tolvik::devbackend::toStd;
    struct Source
    {
        const char* source;
        const char* kind;
        const char* title;
    };
    static const Source sources[] = {
        {"approval", "decide", "Approve sending the launch e-mail"},
        {"ask_user", "answer", "Which logo goes on the invoice?"},
        {"goal_review", "review", "Review the goal"},
        {"blocker", "unblock", "The release waits on legal"},
        {"task_confirm", "review", "Confirm the task Wendo made"},
        {"wendo_item", "look", "Wendo found a duplicate invoice"},
        {"assignment", "start", "You were given a task"},
        {"invite", "decide", "Join the team"},
        {"skill_review", "review", "Review the skill pack"},
    };
    const Source& s = sources[n % 9];
    const std::string title = std::string(s.title) + " #" + std::to_string(n + 1);
    const int room = n % kDashboardScaleRooms;
    const int message = kDashboardScalePerRoom - 1 - (n / kDashboardScaleRooms) % kDashboardScalePerRoom;
    Json home{{"room_id", toStd(benchRoomId(room))},
              {"room_name", toStd(QStringLiteral("Room %1").arg(room + 1, 4, 10, QLatin1Char('0')))},
              {"reader_count", 3},
              {"is_direct", false},
              {"in_thread", false},
              {"message_id", toStd(benchSeedId(QStringLiteral("m-%1-%2").arg(room).arg(message)))}};
    const QString raiser = world.colleagues().at(n % 2);
    Json row{{"id", toStd(id)},
             {"source", s.source},
             {"kind", s.kind},
             {"title", title},
             {"summary", {{"happened", title}, {"stands", "Waiting on you"}, {"needs", title}, {"by", "wendo"}}},
             {"created_at", toStd(tolvik::devbackend::isoFromMicros(createdMicros))},
             {"urgency", n % 13 == 0 ? "high" : "normal"},
             {"state", "open"},
             {"answers", Json::array({"not_mine", "redirect", "later", "handle", "ask"})},
             {"picks", Json::array({"later", "handle"})},
             {"home", home},
             {"raised_by", {{"id", toStd(raiser)}, {"name", n % 2 ? "Noor Haddad" : "Ada Lind"}}}};
    if (std::strcmp(s.source, "approval") == 0)
        row["actions"] = Json::array({{{"id", "approve"}, {"label", "Approve"}, {"command", "approval.approve"},
                                       {"args", {{"approval_id", "apr-" + std::to_string(n)}}}, {"primary", true}},
                                      {{"id", "reject"}, {"label", "Reject"}, {"command", "approval.reject"},
                                       {"args", {{"approval_id", "apr-" + std::to_string(n)}}}}});
    if (std::strcmp(s.source, "goal_review") == 0)
        row["context"] = {{"goal", {{"id", "goal-" + std::to_string(n % 20)}, {"title", "Goal " + std::to_string(n % 20)}}}};
    if (std::strcmp(s.source, "ask_user") == 0)
        row["suggestions"] = Json::array({"The round one", "The wordmark"});
    if (n > 0 && n % 7 == 0) {
        row["state"] = "waiting";
        row["waits_on"] = Json::array({{{"id", toStd(raiser)}, {"name", "Ada Lind"}}});
    } else if (n > 0 && n % 11 == 0) {
        row["state"] = "later";
        row["not_before"] = "2099-01-05T08:00:00Z"; // far ahead: never served open again
    }
    return row;
}

// The stand-in's list of `count` items, the newest first.
tolvik::devbackend::Json dashboardScaleRows(const tolvik::bench::SignedInWorld& world, int count)
{
    const qint64 newest = tolvik::bench::kSignedInBaseSeconds * 1'000'000LL;
    tolvik::devbackend::Json rows = tolvik::devbackend::Json::array();
    for (int n = 0; n < count; ++n)
        rows.push_back(dashboardScaleRow(world, dashboardScaleItemId(n), n, newest - qint64(n) * 20 * 60'000'000LL));
    return rows;
}

// ---- the child ---------------------------------------------------------------

// A paint of the row of `key` in a shown "Needs you" list, or of a part of it.
std::function<bool(QWidget*)> dashboardScaleRowPainted(const QString& key)
{
    return [key](QWidget* painted) {
        for (QWidget* w = painted; w; w = w->parentWidget()) {
            auto* list = qobject_cast<tolvik::KeyedList*>(w);
            if (!list || !qobject_cast<tolvik::NeedsYouList*>(list->parentWidget()))
                continue;
            for (QWidget* part = painted; part && part != list; part = part->parentWidget()) {
                if (list->keyForRow(part) == key)
                    return true;
            }
            return false;
        }
        return false;
    };
}

// A paint of the opened card of `itemId`, or of a part of it.
std::function<bool(QWidget*)> dashboardScaleCardPainted(const QString& itemId)
{
    return [itemId](QWidget* painted) {
        for (QWidget* w = painted; w; w = w->parentWidget()) {
            if (auto* card = qobject_cast<tolvik::AttentionCard*>(w))
                return card->item().id == itemId;
        }
        return false;
    };
}

QWidget* dashboardScaleRailItem(QWidget* window, const QString& name)
{
    for (QWidget* item : window->findChildren<QWidget*>(name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

QString dashboardScaleLocation()
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    return router ? router->currentLocation() : QString();
}

// The stand-in puts its `nth` new item at the top of the list and tells the app; the span from
// then to the frame that paints the item's row (wall and main-thread CPU), or none.
QCoro::Task<std::optional<tolvik::bench::BenchMark>> dashboardScaleChange(QWidget* window,
                                                                          tolvik::bench::BenchPaintWatch& watch, int nth)
{
    using namespace tolvik::bench;
    // Refreshes that events ask for are a second apart.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1100));
    watch.arm(dashboardScaleRowPainted(QStringLiteral("open:") + dashboardScaleNewId(nth)));
    benchPerfControl("enable");
    // The event is on its way once the parent answers; none is read before this returns.
    if (!benchAskParent(QStringLiteral("new-item-%1").arg(nth))) {
        std::fprintf(stderr, "the parent did not add the item\n");
        co_return std::nullopt;
    }
    const BenchMark told = BenchMark::now();
    const bool painted = co_await watch.painted(30000);
    benchPerfControl("disable");
    if (!painted) {
        std::fprintf(stderr, "new item %d's row was not painted\n", nth);
        benchShot(window, QStringLiteral("dashboard-scale-change-%1").arg(nth));
        co_return std::nullopt;
    }
    co_await benchSettle(120000, SettleScope::process);
    co_return BenchMark{watch.mark()->wallMs - told.wallMs, watch.mark()->cpuMs - told.cpuMs};
}

QCoro::Task<int> dashboardScaleChild(tolvik::Application& application, QString root)
{
    using namespace tolvik::bench;
    QWidget* window = application.mainWindow();
    BenchPaintWatch watch;
    // The dashboard's entry shows once the workspace's modules are read.
    QElapsedTimer waited;
    waited.start();
    QWidget* entry = nullptr;
    while (!(entry = dashboardScaleRailItem(window, QStringLiteral("rail_dashboard"))) && waited.elapsed() < 30000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!entry) {
        std::fprintf(stderr, "the rail shows no dashboard entry\n");
        benchShot(window, QStringLiteral("dashboard-scale-rail"));
        co_return 1;
    }
    // Whichever section the start opened, drawn and quiet.
    co_await benchSettle(120000, SettleScope::process);

    // The click to the list's first row and the opened card painted.
    const QString first = dashboardScaleItemId(0);
    BenchPaintWatch card;
    watch.arm(dashboardScaleRowPainted(QStringLiteral("open:") + first));
    card.arm(dashboardScaleCardPainted(first));
    benchPerfControl("enable");
    const BenchMark click = BenchMark::now();
    benchClick(entry);
    const bool rowShown = co_await watch.painted(30000);
    const bool cardShown = co_await card.painted(30000);
    benchPerfControl("disable");
    if (!rowShown || !cardShown) {
        std::fprintf(stderr, "the dashboard did not paint its %s; at %s\n", rowShown ? "card" : "first row",
                     qPrintable(dashboardScaleLocation()));
        benchShot(window, QStringLiteral("dashboard-scale-open"));
        co_return 1;
    }
    const BenchMark opened = watch.mark()->wallMs > card.mark()->wallMs ? *watch.mark() : *card.mark();
    co_await benchSettle(120000, SettleScope::process);
    const std::optional<BenchMark> changed = co_await dashboardScaleChange(window, watch, 1);
    if (!changed)
        co_return 1;

    // Every page read, as after scrolling through the whole list, and back at its top.
    tolvik::NeedsYouList* list = nullptr;
    for (tolvik::NeedsYouList* shown : window->findChildren<tolvik::NeedsYouList*>()) {
        if (shown->isVisible() && shown->objectName() == QLatin1String("needs-you-list"))
            list = shown;
    }
    if (!list) {
        std::fprintf(stderr, "no Needs-you list shows\n");
        co_return 1;
    }
    int rowsBefore = -1;
    for (int round = 0; round < 100 && list->list()->count() != rowsBefore; ++round) {
        rowsBefore = list->list()->count();
        list->list()->verticalScrollBar()->setValue(list->list()->verticalScrollBar()->maximum());
        co_await benchSettle(20000, SettleScope::process);
    }
    list->list()->verticalScrollBar()->setValue(0);
    const int rowsRead = list->list()->count();
    co_await benchSettle(120000, SettleScope::process);
    const std::optional<BenchMark> changedAll = co_await dashboardScaleChange(window, watch, 2);
    if (!changedAll)
        co_return 1;
    benchReport(QStringLiteral("open_ms=%1 open_cpu_ms=%2 change_ms=%3 change_cpu_ms=%4 change_all_ms=%5 "
                               "change_all_cpu_ms=%6 rows_read=%7")
                    .arg(opened.wallMs - click.wallMs)
                    .arg(opened.cpuMs - click.cpuMs)
                    .arg(changed->wallMs)
                    .arg(changed->cpuMs)
                    .arg(changedAll->wallMs)
                    .arg(changedAll->cpuMs)
                    .arg(rowsRead));
    co_return 0;
}

// ---- the parent --------------------------------------------------------------

std::optional<tolvik::bench::SignedInWorld::ChildRun> dashboardScaleRun(benchmark::State& state, int items)
{
    using namespace tolvik::bench;
    SignedInWorld world(kDashboardScaleRooms, kDashboardScalePerRoom);
    if (!world.error().isEmpty()) {
        state.SkipWithError(qPrintable(world.error()));
        return std::nullopt;
    }
    tolvik::devbackend::DevBackend& backend = world.backend();
    tolvik::devbackend::standInSetTeamModules(backend.store(), world.workspaceId(), {QStringLiteral("dashboard")});
    tolvik::devbackend::standInSetAttentionItems(backend.store(), world.userId(), dashboardScaleRows(world, items));
    world.onAsk([&world, &backend](const QString& name) {
        if (!name.startsWith(QLatin1String("new-item-")))
            return false;
        const int nth = name.mid(9).toInt();
        tolvik::devbackend::Json rows = tolvik::devbackend::standInAttentionItems(backend.store(), world.userId());
        const qint64 now = (kSignedInBaseSeconds + 600 * nth) * 1'000'000LL;
        rows.insert(rows.begin(), dashboardScaleRow(world, dashboardScaleNewId(nth), 0, now));
        tolvik::devbackend::standInSetAttentionItems(backend.store(), world.userId(), rows);
        backend.events().publishInbox(world.userId(), QStringLiteral("attention.changed"), QStringLiteral("dashboard"),
                                      tolvik::devbackend::Json::object());
        return true;
    });
    QString error;
    auto run = world.runChild({QString::fromLatin1(kDashboardScaleChild)}, 120000, {}, &error);
    if (!run)
        state.SkipWithError(qPrintable(error));
    return run;
}

double dashboardScaleMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void dashboardScaleOpenAndChange(benchmark::State& state)
{
    std::vector<double> open[2], openCpu[2], change[2], changeCpu[2], changeAll[2], changeAllCpu[2], rows[2];
    for (auto _ : state) {
        for (int size = 0; size < 2; ++size) {
            const auto run = dashboardScaleRun(state, size == 0 ? 9 : 500);
            if (!run)
                return;
            open[size].push_back(run->value("open_ms"));
            openCpu[size].push_back(run->value("open_cpu_ms"));
            change[size].push_back(run->value("change_ms"));
            changeCpu[size].push_back(run->value("change_cpu_ms"));
            changeAll[size].push_back(run->value("change_all_ms"));
            changeAllCpu[size].push_back(run->value("change_all_cpu_ms"));
            rows[size].push_back(run->value("rows_read"));
        }
    }
    const char* const names[] = {"9", "500"};
    for (int size = 0; size < 2; ++size) {
        state.counters[std::string("open_ms_") + names[size]] = dashboardScaleMedian(open[size]);
        state.counters[std::string("open_cpu_ms_") + names[size]] = dashboardScaleMedian(openCpu[size]);
        state.counters[std::string("change_ms_") + names[size]] = dashboardScaleMedian(change[size]);
        state.counters[std::string("change_cpu_ms_") + names[size]] = dashboardScaleMedian(changeCpu[size]);
        state.counters[std::string("change_all_ms_") + names[size]] = dashboardScaleMedian(changeAll[size]);
        state.counters[std::string("change_all_cpu_ms_") + names[size]] = dashboardScaleMedian(changeAllCpu[size]);
        state.counters[std::string("rows_read_") + names[size]] = dashboardScaleMedian(rows[size]);
    }
    state.counters["open_over_small_ms"] = dashboardScaleMedian(open[1]) - dashboardScaleMedian(open[0]);
    state.counters["change_over_small_ms"] = dashboardScaleMedian(change[1]) - dashboardScaleMedian(change[0]);
    state.counters["change_all_over_small_ms"] = dashboardScaleMedian(changeAll[1]) - dashboardScaleMedian(changeAll[0]);
}
BENCHMARK(dashboardScaleOpenAndChange)->Iterations(kDashboardScaleRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], tolvik::bench::kSignedInChildFlag) == 0 &&
        std::strcmp(argv[3], kDashboardScaleChild) == 0)
        return tolvik::bench::runSignedInChild(argc, argv, &dashboardScaleChild);
    QCoreApplication app(argc, argv);
    tolvik::bench::benchTarget("dashboardScaleOpenAndChange", "open_over_small_ms", kDashboardScaleOverSmallMs, "ms");
    tolvik::bench::benchTarget("dashboardScaleOpenAndChange", "change_over_small_ms", kDashboardScaleOverSmallMs, "ms");
    tolvik::bench::benchTarget("dashboardScaleOpenAndChange", "change_all_over_small_ms", kDashboardScaleOverSmallMs, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

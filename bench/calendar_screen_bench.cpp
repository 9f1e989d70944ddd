// The calendar screen at scale, offscreen: switching week to month to agenda over 2,000 loaded
// entries, each switch measured to its first painted frame of the new view (target 50 ms), and
// `needsYou` over a week of 500 entries (2 ms). Build in Release to mean anything.
// First paint: a new screen opened on a week of 500 entries and on a month of 2,000, from its
// making until its range is read and drawn once, beside the same with 9 entries (the small case):
// the large one takes at most 100 ms more (over_small_ms). Scrolling the week is gridBenchScrollWeek's.
// Large answers: a month opened over one answer of 200,000 entries, and over 2,000 entries with
// 10 MB of padding beside them; a 2 ms main-thread timer records the longest stretch the event
// loop went without a turn until the month is drawn (longest_stop_ms, target <= 100 ms).
#include "bench_main.h"

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_screen_rules.h"
#include "providers/calendar/calendar_notifier.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_screen.h"
#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_time_grid.h"
#include "services/calendar/calendar_service.h"
#include "services/http/http_transport.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kScreenBenchHour = 3'600'000'000;

tolvik::Instant screenBenchMonday()
{
    return tolvik::startOfWeek(tolvik::Instant::fromSeconds(1'772'442'000)); // the week of 2 March 2026
}

class ScreenBenchClock final : public tolvik::Clock
{
public:
    tolvik::Instant now() const override { return screenBenchMonday().plusMicros(2 * 24 * kScreenBenchHour + 10 * kScreenBenchHour); }
    qint64 monotonicMicros() const override { return 0; }
};

// `count` meetings over `days` days from `firstDay` days after the bench's Monday; by default the
// six weeks around it, so every view's range is full.
tolvik::Json screenBenchBody(int count, int firstDay = -14, int days = 42)
{
    tolvik::Json items = tolvik::Json::array();
    for (int n = 0; n < count; ++n) {
        const tolvik::Instant start = tolvik::addDays(screenBenchMonday(), n % days + firstDay)
                                          .plusMicros(qint64(7 + n % 12) * kScreenBenchHour + (n % 4) * 900'000'000LL);
        items.push_back({{"kind", "meeting"},
                         {"id", std::to_string(n)},
                         {"title", "Meeting " + std::to_string(n)},
                         {"start_at", tolvik::formatWireTime(start).toStdString()},
                         {"end_at", tolvik::formatWireTime(start.plusMicros(45LL * 60'000'000)).toStdString()},
                         {"people_count", 1 + n % 4},
                         {"organizer_id", n % 2 ? "me" : "bo"},
                         {"response_counts", {{"yes", 1}, {"none", n % 3}}}});
    }
    return tolvik::Json{{"items", items}};
}

// Answers a range read with the entries of that range, as the backend does.
class ScreenBenchTransport final : public tolvik::HttpTransport
{
public:
    explicit ScreenBenchTransport(tolvik::Json all = screenBenchBody(2000)) : _all(std::move(all)) {}

    QCoro::Task<tolvik::HttpResponse> send(tolvik::HttpRequest request) override
    {
        const QUrlQuery query(request.url);
        const QString key = query.queryItemValue(QStringLiteral("from")) + query.queryItemValue(QStringLiteral("until"));
        tolvik::HttpResponse response;
        response.status = 200;
        if (const auto known = _answers.constFind(key); known != _answers.constEnd()) {
            response.body = *known;
            co_return response;
        }
        const auto from = tolvik::parseIsoStrict(query.queryItemValue(QStringLiteral("from")));
        const auto until = tolvik::parseIsoStrict(query.queryItemValue(QStringLiteral("until")));
        tolvik::Json items = tolvik::Json::array();
        for (const tolvik::Json& item : _all["items"]) {
            const auto start = tolvik::parseIsoStrict(QString::fromStdString(item["start_at"].get<std::string>()));
            if (!from || !until || (start && *start >= *from && *start < *until))
                items.push_back(item);
        }
        response.body = QByteArray::fromStdString(tolvik::Json{{"items", items}}.dump());
        _answers.insert(key, response.body);
        co_return response;
    }

private:
    QHash<QString, QByteArray> _answers; // made once a range: the bench times the screen, not this
    tolvik::Json _all;
};

struct ScreenBenchWorld
{
    ScreenBenchWorld() = default;
    explicit ScreenBenchWorld(tolvik::Json all) : transport(std::move(all)) {}

    QTemporaryDir dir;
    ScreenBenchClock clock;
    ScreenBenchTransport transport;
    tolvik::Preferences prefs{dir.filePath(QStringLiteral("bench.ini"))};
    tolvik::CalendarService service{
        tolvik::BackendJsonClient([] { return std::optional<QString>(QStringLiteral("bench")); }).over(transport), nullptr,
        clock};
    tolvik::StateContainer root;
    tolvik::StateContainer scope{
        root,
        {tolvik::calendarProvider.overrideWith([this](tolvik::StateContainer&) {
             tolvik::CalendarDeps deps;
             deps.userId = QStringLiteral("me");
             deps.service = &service;
             return std::make_unique<tolvik::CalendarNotifier>(std::move(deps));
         }),
         tolvik::calendarClockOverrideProvider().overrideWith([this](tolvik::StateContainer&) {
             return std::make_unique<tolvik::ValueNotifier<const tolvik::Clock*>>(&clock);
         })}};
};

void screenBenchSwitchViews(benchmark::State& state)
{
    ScreenBenchWorld world;
    world.scope.read(tolvik::calendarAnchorProvider).setState(tolvik::startOfDay(world.clock.now()));
    tolvik::CalendarScreen screen(world.scope);
    screen.resize(1400, 900);
    screen.show();
    // Every range the views show loaded once, as after a first visit.
    const tolvik::CalendarViewMode modes[] = {tolvik::CalendarViewMode::week, tolvik::CalendarViewMode::month,
                                             tolvik::CalendarViewMode::agenda};
    for (const tolvik::CalendarViewMode mode : modes) {
        screen.setView(mode);
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents();
    }
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        const tolvik::CalendarViewMode mode = modes[++n % 3];
        QWidget* const expected = mode == tolvik::CalendarViewMode::month   ? static_cast<QWidget*>(screen.monthGrid())
                                  : mode == tolvik::CalendarViewMode::agenda ? static_cast<QWidget*>(screen.agenda())
                                                                             : static_cast<QWidget*>(screen.timeGrid());
        screen.setView(mode);
        while (screen.body() != expected)
            QApplication::processEvents();
        QPainter painter(&frame);
        screen.body()->render(&painter);
    }
}
BENCHMARK(screenBenchSwitchViews)->Unit(benchmark::kMillisecond)->UseRealTime();

// Milliseconds from making a screen on `mode` over `all` to its range read and its body drawn.
double screenBenchOpen(tolvik::CalendarViewMode mode, const tolvik::Json& all, QImage& frame)
{
    ScreenBenchWorld world(all);
    world.scope.read(tolvik::calendarAnchorProvider).setState(tolvik::startOfDay(world.clock.now()));
    const auto start = std::chrono::steady_clock::now();
    tolvik::CalendarScreen screen(world.scope);
    screen.setView(mode);
    screen.resize(1400, 900);
    screen.show();
    const tolvik::CalendarNotifier& calendar = world.scope.read(tolvik::calendarProvider);
    const auto loaded = [&calendar] {
        const tolvik::CalendarState& state = calendar.state();
        const auto range = state.activeKey ? state.ranges.constFind(*state.activeKey) : state.ranges.constEnd();
        return range != state.ranges.constEnd() && !range->loading;
    };
    while (!loaded())
        QApplication::processEvents();
    QApplication::processEvents();
    QPainter painter(&frame);
    screen.body()->render(&painter);
    painter.end();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// range(0): 0 a week of 500 entries, 1 a month of 2,000; each beside 9 in the same days.
void screenBenchFirstPaint(benchmark::State& state)
{
    const bool month = state.range(0) == 1;
    const tolvik::CalendarViewMode mode = month ? tolvik::CalendarViewMode::month : tolvik::CalendarViewMode::week;
    // The week's Monday to Sunday; the month grid's six weeks from the Monday before the first.
    const int firstDay = month ? -7 : 0;
    const int days = month ? 42 : 7;
    const tolvik::Json small = screenBenchBody(9, firstDay, days);
    const tolvik::Json large = screenBenchBody(month ? 2000 : 500, firstDay, days);
    QImage frame(1400, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> smallMs, largeMs;
    for (auto _ : state) {
        smallMs.push_back(screenBenchOpen(mode, small, frame));
        largeMs.push_back(screenBenchOpen(mode, large, frame));
    }
    std::sort(smallMs.begin(), smallMs.end());
    std::sort(largeMs.begin(), largeMs.end());
    state.counters["small_ms"] = smallMs[smallMs.size() / 2];
    state.counters["large_ms"] = largeMs[largeMs.size() / 2];
    state.counters["over_small_ms"] = largeMs[largeMs.size() / 2] - smallMs[smallMs.size() / 2];
}
BENCHMARK(screenBenchFirstPaint)->ArgName("month")->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every range read answered with the same body, made once before the clock starts.
class ScreenBenchFixedTransport final : public tolvik::HttpTransport
{
public:
    explicit ScreenBenchFixedTransport(QByteArray body) : _body(std::move(body)) {}

    QCoro::Task<tolvik::HttpResponse> send(tolvik::HttpRequest) override
    {
        tolvik::HttpResponse response;
        response.status = 200;
        response.body = _body;
        co_return response;
    }

private:
    QByteArray _body;
};

// The longest stretch without a turn of the event loop while `until` is false, from a 2 ms timer.
double screenBenchLongestStop(const std::function<bool()>& until)
{
    QElapsedTimer since;
    double longest = 0;
    QTimer beat;
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    since.start();
    beat.start();
    while (!until())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
    return longest;
}

// range(0): 0 an answer of 200,000 entries over the month, 1 2,000 entries and 10 MB of padding.
void screenBenchLargeAnswer(benchmark::State& state)
{
    const bool padded = state.range(0) == 1;
    tolvik::Json body = screenBenchBody(padded ? 2000 : 200000, -7, 42);
    if (padded) {
        tolvik::Json padding = tolvik::Json::array();
        for (int row = 0; padding.size() < 10 * 1024 * 1024 / 40; ++row)
            padding.push_back({{"id", "row-" + std::to_string(row)}, {"n", row}, {"ok", true}});
        body["padding"] = std::move(padding);
    }
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    body = tolvik::Json();
    QImage frame(1400, 900, QImage::Format_ARGB32_Premultiplied);
    double longest = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        ScreenBenchClock clock;
        ScreenBenchFixedTransport transport(bytes);
        tolvik::CalendarService service{
            tolvik::BackendJsonClient([] { return std::optional<QString>(QStringLiteral("bench")); }).over(transport),
            nullptr, clock};
        tolvik::StateContainer root;
        tolvik::StateContainer scope{
            root,
            {tolvik::calendarProvider.overrideWith([&service](tolvik::StateContainer&) {
                 tolvik::CalendarDeps deps;
                 deps.userId = QStringLiteral("me");
                 deps.service = &service;
                 return std::make_unique<tolvik::CalendarNotifier>(std::move(deps));
             }),
             tolvik::calendarClockOverrideProvider().overrideWith([&clock](tolvik::StateContainer&) {
                 return std::make_unique<tolvik::ValueNotifier<const tolvik::Clock*>>(&clock);
             })}};
        scope.read(tolvik::calendarAnchorProvider).setState(tolvik::startOfDay(clock.now()));
        const tolvik::CalendarNotifier& calendar = scope.read(tolvik::calendarProvider);
        const auto loaded = [&calendar] {
            const tolvik::CalendarState& now = calendar.state();
            const auto range = now.activeKey ? now.ranges.constFind(*now.activeKey) : now.ranges.constEnd();
            return range != now.ranges.constEnd() && !range->loading;
        };
        std::optional<tolvik::CalendarScreen> screen;
        QTimer::singleShot(0, [&] {
            screen.emplace(scope);
            screen->setView(tolvik::CalendarViewMode::month);
            screen->resize(1400, 900);
            screen->show();
        });
        longest = std::max(longest, screenBenchLongestStop([&] { return screen && loaded(); }));
        QPainter painter(&frame);
        screen->body()->render(&painter);
        painter.end();
        screen.reset();
    }
    state.counters["longest_stop_ms"] = longest;
    state.counters["target_longest_stop_ms"] = 100;
    tolvik::bench::benchVerdict(padded ? "longest main-thread stop, 2,000 entries and 10 MB of padding"
                                       : "longest main-thread stop, a month answer of 200,000 entries",
                                longest, 100, "ms");
}
BENCHMARK(screenBenchLargeAnswer)->ArgName("padded")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void screenBenchNeedsYou(benchmark::State& state)
{
    const tolvik::CalendarEntries entries = tolvik::CalendarEntries::fromJson(screenBenchBody(500));
    const tolvik::Instant now = screenBenchMonday();
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::needsYou(entries.items, QStringLiteral("me"), now).size());
}
BENCHMARK(screenBenchNeedsYou)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("screenBenchSwitchViews", "", 50, "ms");
    tolvik::bench::benchTarget("screenBenchNeedsYou", "", 2, "ms");
    tolvik::bench::benchTarget("screenBenchFirstPaint", "over_small_ms", 100, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}

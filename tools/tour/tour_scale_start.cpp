// One start of the measuring run: the app signed in against the stand-in program, its figures
// read on its own main thread (CLOCK_THREAD_CPUTIME_ID, the counter /proc/<pid>/task/<tid>/stat
// shows in ticks) and printed as "FIGURE" lines for the driver.
#include "tour_scale.h"
#include "tour_kit.h"
#include "tour_restart.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/layout/navigation_items.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "seeds/scale_rooms_seed.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/http/http_transport.h"
#include "utils/logging/logging.h"
#include "widgets/common/keyed_list.h"
#include "widgets/routing/router_view.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <vector>

QString scaleArrivalId(int index)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{9d1e4c7b-2f3a-4e58-b6d0-7a8c9e1f2b35}"));
    return QUuid::createUuidV5(space, QStringLiteral("arrival-%1").arg(index)).toString(QUuid::WithoutBraces);
}

namespace {

constexpr int kScaleListCapMs = 600000;
constexpr int kScaleSettleCapMs = 600000;
constexpr int kScaleArrivalsCapMs = 600000;
constexpr int kScaleSwitchCapMs = 20000;
constexpr double kScaleSlowSwitchMs = 100;
constexpr unsigned long kScalePerfAttachMs = 800;
constexpr int kScaleStopTickMs = 5;
// Stops this long are told with their answers; those over kScaleSlowSwitchMs are counted.
constexpr double kScaleToldStopMs = 50;
constexpr int kScaleHostileRestMs = 4000;

double scaleClockMs(clockid_t clock)
{
    timespec at{};
    clock_gettime(clock, &at);
    return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
}

// A moment as the wall clock, the main thread and the whole process read it.
struct ScaleMark
{
    double wallMs = 0;
    double cpuMs = 0;
    double processCpuMs = 0;
    static ScaleMark now()
    {
        return {scaleClockMs(CLOCK_MONOTONIC), scaleClockMs(CLOCK_THREAD_CPUTIME_ID),
                scaleClockMs(CLOCK_PROCESS_CPUTIME_ID)};
    }
};

void scaleFigure(const QString& text)
{
    std::printf("FIGURE %s\n", qPrintable(text));
    std::fflush(stdout);
}

void scaleSay(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Notes the first paint `target` accepts once armed, marked when that frame is done (a queued
// call after the paint). Waiting on it does not poll, so the thread measured does no more.
class ScalePaintWatch final : public QObject
{
public:
    ScalePaintWatch()
    {
        _wake.setSingleShot(true);
        qApp->installEventFilter(this);
    }
    ~ScalePaintWatch() override { qApp->removeEventFilter(this); }

    void arm(std::function<bool(QWidget*)> target)
    {
        _target = std::move(target);
        _seen = false;
        _mark.reset();
    }
    const std::optional<ScaleMark>& mark() const { return _mark; }

    [[nodiscard]] QCoro::Task<bool> painted(int capMs)
    {
        if (!_mark)
            co_await qCoro(&_wake, &QTimer::timeout, std::chrono::milliseconds(capMs));
        co_return _mark.has_value();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && _target && !_seen && watched->isWidgetType()
            && _target(static_cast<QWidget*>(watched))) {
            _seen = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    _mark = ScaleMark::now();
                    _wake.start(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> _target;
    bool _seen = false;
    std::optional<ScaleMark> _mark;
    QTimer _wake;
};

// Waits until the main thread (and with `wholeProcess` every thread, no request in flight) has
// been quiet for `windows` windows of 100 ms, or capMs passed; the mark where the quiet began.
[[nodiscard]] QCoro::Task<ScaleMark> scaleSettle(int capMs, int windows, bool wholeProcess)
{
    constexpr int kWindowMs = 100;
    constexpr double kQuietMs = 3.0;
    constexpr double kQuietProcessMs = 20.0;
    const ScaleMark began = ScaleMark::now();
    ScaleMark quietFrom = began;
    int quiet = 0;
    while (quiet < windows && ScaleMark::now().wallMs - began.wallMs < capMs) {
        const ScaleMark before = ScaleMark::now();
        co_await QCoro::sleepFor(std::chrono::milliseconds(kWindowMs));
        const ScaleMark after = ScaleMark::now();
        const bool othersQuiet = !wholeProcess
            || (after.processCpuMs - before.processCpuMs < kQuietProcessMs && tolvik::HttpTransport::requestsInFlight() == 0);
        if (after.cpuMs - before.cpuMs < kQuietMs && othersQuiet) {
            if (quiet++ == 0)
                quietFrom = before;
        } else {
            quiet = 0;
        }
    }
    co_return quiet >= windows ? quietFrom : ScaleMark::now();
}

// A paint of a chat list row (its top rows are the demo's rooms, the measuring ones below).
bool scaleListRowPainted(QWidget* painted)
{
    bool inSidebar = false;
    for (const QWidget* w = painted; w && !inSidebar; w = w->parentWidget())
        inSidebar = w->objectName() == QLatin1String("chatsSecondarySidebar");
    if (!inSidebar)
        return false;
    for (QWidget* w = painted; w; w = w->parentWidget()) {
        if (auto* list = qobject_cast<tolvik::KeyedList*>(w)) {
            for (QWidget* part = painted; part && part != list; part = part->parentWidget())
                if (!list->keyForRow(part).isEmpty())
                    return true;
            return false;
        }
    }
    return false;
}

tolvik::ChatDetailScreen* scaleRoomScreen(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// A paint of a transcript row of the room the screen shows, once it shows another than `left`
// (or its empty state); with `messageId`, only that message's row.
std::function<bool(QWidget*)> scaleTranscriptPainted(QPointer<tolvik::ChatDetailScreen> screen, QString left,
                                                     QString messageId = {})
{
    return [screen, left, messageId](QWidget* painted) {
        if (!screen || !screen->isAncestorOf(painted))
            return false;
        const std::optional<QString> room = screen->currentRoomId();
        if (!room || *room == left)
            return false;
        const QString area = screen->areaShowing();
        if (area == QLatin1String("empty"))
            return messageId.isEmpty();
        tolvik::MessageListView* view = screen->messageList();
        if (area != QLatin1String("list") || !view || view->inputs().room.id != *room)
            return false;
        if (!messageId.isEmpty()) {
            const std::optional<QString> key = view->rowKeyOf(messageId);
            QWidget* row = key ? view->list()->rowForKey(*key) : nullptr;
            return row && (row == painted || row->isAncestorOf(painted));
        }
        for (QWidget* part = painted; part && part != view; part = part->parentWidget()) {
            if (!view->list()->keyForRow(part).isEmpty())
                return true;
        }
        return false;
    };
}

// The sidebar's keyed list that holds the room.
tolvik::KeyedList* scaleSidebarList(QWidget* window, const QString& roomId)
{
    for (QWidget* sidebar : window->findChildren<QWidget*>(QStringLiteral("chatsSecondarySidebar"))) {
        if (!sidebar->isVisible())
            continue;
        for (auto* list : sidebar->findChildren<tolvik::KeyedList*>())
            if (list->isVisible() && list->contains(roomId))
                return list;
    }
    return nullptr;
}

std::optional<QString> scaleSelectedRoom(TourContext& context)
{
    tolvik::StateContainer* state = restartState(context);
    if (!state)
        return std::nullopt;
    const std::optional<tolvik::ChatRoom> room = state->read(tolvik::selectedChatProvider).state();
    return room ? std::optional<QString>(room->id) : std::nullopt;
}

double scaleQuantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

// The first start: signs in through the screen, opens the chats and lets the cache fill.
[[nodiscard]] QCoro::Task<bool> scaleStepSignIn(TourContext& context, const ScaleStepOptions& options,
                                                TourSecureStore& keychain)
{
    auto up = restartWaitForFirstPage(context);
    if (!co_await std::move(up) || !restartOnSignInScreen(context)) {
        tourPrintError(QStringLiteral("scale: no sign-in screen on a fresh home"));
        co_return false;
    }
    ScalePaintWatch watch;
    watch.arm(&scaleListRowPainted);
    const ScaleMark signingIn = ScaleMark::now();
    auto signIn = tourSignIn(context);
    if (!co_await std::move(signIn))
        co_return false;
    auto shell = tourWaitUntil([] { return tolvik::TolvikApp::routerHandle() && tourLocation() != QLatin1String("/post-login-sync"); },
                               kScaleListCapMs);
    co_await std::move(shell);
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle(); router && !tourLocation().startsWith(QLatin1String("/chats")))
        router->go(QStringLiteral("/chats"));
    if (!co_await watch.painted(kScaleListCapMs)) {
        tourPrintError(QStringLiteral("scale: the chat list did not paint after signing in; at %1").arg(tourLocation()));
        co_return false;
    }
    const ScaleMark listed = *watch.mark();
    const ScaleMark settled = co_await scaleSettle(kScaleSettleCapMs, 10, true);
    scaleFigure(QStringLiteral("signin_list_ms=%1 signin_settled_ms=%2 signin_main_cpu_ms=%3 signin_process_cpu_ms=%4")
                    .arg(listed.wallMs - signingIn.wallMs, 0, 'f', 0)
                    .arg(settled.wallMs - signingIn.wallMs, 0, 'f', 0)
                    .arg(settled.cpuMs - signingIn.cpuMs, 0, 'f', 0)
                    .arg(settled.processCpuMs - signingIn.processCpuMs, 0, 'f', 0));
    const QString session = keychain.secret(QString::fromLatin1(tolvik::SecureLocalStorage::kSessionKey));
    QFile kept(QDir(options.root).filePath(QStringLiteral("session.json")));
    if (session.isEmpty() || !kept.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tourPrintError(QStringLiteral("scale: no session to keep"));
        co_return false;
    }
    kept.write(session.toUtf8());
    co_return true;
}

// Room 0 opened by its row; then the peer's messages into it, until the last one is painted.
[[nodiscard]] QCoro::Task<bool> scaleArrivals(TourContext& context, const ScaleStepOptions& options)
{
    QWidget* window = context.application->mainWindow();
    const QString roomId = tolvik::devbackend::scaleRoomId(0);
    tolvik::KeyedList* list = scaleSidebarList(window, roomId);
    if (list)
        list->scrollToKey(roomId);
    auto rowShown = tourWaitUntil([window, roomId] { return tourChatListRowOf(window, roomId) != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(rowShown)) {
        tourPrintError(QStringLiteral("scale: room 0 has no row in the chat list"));
        co_return false;
    }
    QWidget* row = tourChatListRowOf(window, roomId);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    auto opened = tourWaitUntil(
        [window, roomId] {
            tolvik::ChatDetailScreen* screen = scaleRoomScreen(window);
            return screen && screen->currentRoomId() == roomId && screen->areaShowing() == QLatin1String("list");
        },
        kTourShowCapMs);
    if (!co_await std::move(opened)) {
        tourPrintError(QStringLiteral("scale: room 0 did not open"));
        co_return false;
    }
    co_await scaleSettle(kScaleSettleCapMs, 5, true);
    QPointer<tolvik::ChatDetailScreen> screen(scaleRoomScreen(window));
    ScalePaintWatch watch;
    watch.arm(scaleTranscriptPainted(screen, QString(), scaleArrivalId(options.arrivals - 1)));
    const ScaleMark before = ScaleMark::now();
    scaleSay(QStringLiteral("PHASE arrivals"));
    scaleSay(QStringLiteral("SEND %1 %2").arg(roomId).arg(options.arrivals));
    const bool shown = co_await watch.painted(kScaleArrivalsCapMs);
    scaleSay(QStringLiteral("PHASE-END arrivals"));
    if (!shown) {
        tourPrintError(QStringLiteral("scale: the last of %1 arrivals did not show").arg(options.arrivals));
        co_return false;
    }
    const ScaleMark last = *watch.mark();
    const ScaleMark settled = co_await scaleSettle(kScaleSettleCapMs, 5, false);
    scaleFigure(QStringLiteral("arrivals=%1 arrivals_main_cpu_ms=%2 arrivals_wall_ms=%3 arrivals_settled_main_cpu_ms=%4 "
                               "arrivals_ms_per_message=%5")
                    .arg(options.arrivals)
                    .arg(last.cpuMs - before.cpuMs, 0, 'f', 0)
                    .arg(last.wallMs - before.wallMs, 0, 'f', 0)
                    .arg(settled.cpuMs - before.cpuMs, 0, 'f', 0)
                    .arg((last.cpuMs - before.cpuMs) / options.arrivals, 0, 'f', 3));
    co_return true;
}

// What a slow switch opened: the room's name and the rows it drew, by kind.
QString scaleBuiltRows(const tolvik::MessageListView* view, double wallMs, double cpuMs)
{
    if (!view)
        return QStringLiteral("no transcript");
    const tolvik::MessageListInputs& inputs = view->inputs();
    int media[5] = {};
    for (const tolvik::ChatMessage& message : inputs.messages) {
        switch (message.messageType) {
        case tolvik::MessageType::image: ++media[0]; break;
        case tolvik::MessageType::video: ++media[1]; break;
        case tolvik::MessageType::audio: ++media[2]; break;
        case tolvik::MessageType::file: ++media[3]; break;
        default:
            if (message.content.contains(QLatin1String("http")))
                ++media[4];
            break;
        }
    }
    return QStringLiteral("\"%1\" %2 ms (%3 ms CPU), %4 rows: %5 images, %6 videos, %7 voice, %8 files, %9 with links")
        .arg(tolvik::ChatRoomExtensions::displayName(inputs.room))
        .arg(wallMs, 0, 'f', 1)
        .arg(cpuMs, 0, 'f', 1)
        .arg(inputs.messages.size())
        .arg(media[0])
        .arg(media[1])
        .arg(media[2])
        .arg(media[3])
        .arg(media[4]);
}

// Down in the chat list, again and again: each switch timed from its key to its room's rows painted.
[[nodiscard]] QCoro::Task<bool> scaleSwitches(TourContext& context, const ScaleStepOptions& options)
{
    QWidget* window = context.application->mainWindow();
    QPointer<tolvik::ChatDetailScreen> screen(scaleRoomScreen(window));
    QPointer<tolvik::KeyedList> list(scaleSidebarList(window, tolvik::devbackend::scaleRoomId(0)));
    if (!screen || !list) {
        tourPrintError(QStringLiteral("scale: no room screen or chat list to switch in"));
        co_return false;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    int slowest = -1;
    ScalePaintWatch watch;
    scaleSay(QStringLiteral("PHASE switches"));
    for (int i = 0; i < options.switches; ++i) {
        co_await scaleSettle(3000, 2, false);
        if (!list || !screen)
            co_return false;
        if (!list->hasFocus())
            list->setFocus(Qt::OtherFocusReason);
        const QString left = screen->currentRoomId().value_or(QString());
        watch.arm(scaleTranscriptPainted(screen, left));
        const ScaleMark before = ScaleMark::now();
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        if (!co_await watch.painted(kScaleSwitchCapMs)) {
            tourPrintError(QStringLiteral("scale: switch %1 from %2 showed no room (selected %3)")
                               .arg(i + 1)
                               .arg(left, scaleSelectedRoom(context).value_or(QStringLiteral("none"))));
            co_return false;
        }
        wall.push_back(watch.mark()->wallMs - before.wallMs);
        cpu.push_back(watch.mark()->cpuMs - before.cpuMs);
        tourLogLine(QStringLiteral("switch %1 to %2: %3 ms, %4 ms of main-thread CPU")
                        .arg(i + 1)
                        .arg(screen->currentRoomId().value_or(QString()))
                        .arg(wall.back(), 0, 'f', 1)
                        .arg(cpu.back(), 0, 'f', 1));
        if (wall.back() > kScaleSlowSwitchMs)
            scaleSay(QStringLiteral("slow switch %1: %2")
                         .arg(i + 1)
                         .arg(scaleBuiltRows(screen->messageList(), wall.back(), cpu.back())));
        if (slowest < 0 || wall.back() > wall[size_t(slowest)])
            slowest = i;
    }
    scaleSay(QStringLiteral("PHASE-END switches"));
    const auto over = std::count_if(wall.begin(), wall.end(), [](double ms) { return ms > kScaleSlowSwitchMs; });
    scaleFigure(QStringLiteral("switches=%1 switch_wall_ms_median=%2 switch_wall_ms_p95=%3 switch_wall_ms_worst=%4 "
                               "switch_worst_at=%5 switch_cpu_ms_median=%6 switch_cpu_ms_worst=%7 switches_over_100ms=%8")
                    .arg(wall.size())
                    .arg(scaleQuantile(wall, 0.5), 0, 'f', 1)
                    .arg(scaleQuantile(wall, 0.95), 0, 'f', 1)
                    .arg(scaleQuantile(wall, 1.0), 0, 'f', 1)
                    .arg(slowest + 1)
                    .arg(scaleQuantile(cpu, 0.5), 0, 'f', 1)
                    .arg(scaleQuantile(cpu, 1.0), 0, 'f', 1)
                    .arg(over));
    co_return true;
}

// Main-thread stops over kScaleToldStopMs while it runs, each with where the walk stood and the
// answers taken in during it: the reader that held the thread is among them.
class ScaleStopWatch final : public QObject
{
public:
    struct Stop
    {
        double ms = 0;
        QString where;
        QStringList answers;
    };

    explicit ScaleStopWatch(const TourTransport& transport) : _transport(transport)
    {
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(kScaleStopTickMs);
        connect(&_tick, &QTimer::timeout, this, [this] { beat(); });
    }

    void start()
    {
        _last = ScaleMark::now().wallMs;
        _seen = _transport.answered().size();
        _tick.start();
    }
    void stop() { _tick.stop(); }
    void setWhere(const QString& where) { _where = where; }
    // The stops over kScaleToldStopMs, longest first.
    std::vector<Stop> stops() const
    {
        std::vector<Stop> sorted = _stops;
        std::sort(sorted.begin(), sorted.end(), [](const Stop& a, const Stop& b) { return a.ms > b.ms; });
        return sorted;
    }
    qsizetype over(double ms) const
    {
        return std::count_if(_stops.cbegin(), _stops.cend(), [ms](const Stop& stop) { return stop.ms > ms; });
    }
    double longestMs() const { return _longestMs; }

private:
    void beat()
    {
        const double now = ScaleMark::now().wallMs;
        const double gap = now - _last;
        const QStringList& answered = _transport.answered();
        _longestMs = std::max(_longestMs, gap);
        if (gap > kScaleToldStopMs)
            _stops.push_back({gap, _where, answered.mid(_seen)});
        _last = now;
        _seen = answered.size();
    }

    const TourTransport& _transport;
    QTimer _tick;
    double _last = 0;
    qsizetype _seen = 0;
    double _longestMs = 0;
    QString _where;
    std::vector<Stop> _stops;
};

// Every answer padded as from a hostile service, each section of the rail opened twice by its row.
[[nodiscard]] QCoro::Task<bool> scaleHostileWalk(TourContext& context, const ScaleStepOptions& options)
{
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root || !context.transport) {
        tourPrintError(QStringLiteral("scale: no window to walk"));
        co_return false;
    }
    QStringList routes;
    for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(tolvik::NavLabels{}))
        if (tourRailRowFor(item.route) && !routes.contains(item.route))
            routes << item.route;
    context.transport->padAnswersBytes = options.padBytes;
    const qsizetype answersBefore = context.transport->answered().size();
    ScaleStopWatch watch(*context.transport);
    scaleSay(QStringLiteral("PHASE hostile"));
    watch.start();
    for (int round = 0; round < 2; ++round) {
        for (const QString& route : std::as_const(routes)) {
            watch.setWhere(route);
            tourOpen(*root, route);
            tourRestPointer();
            QTimer rest;
            rest.setSingleShot(true);
            rest.start(kScaleHostileRestMs);
            co_await qCoro(&rest, &QTimer::timeout);
        }
    }
    watch.stop();
    scaleSay(QStringLiteral("PHASE-END hostile"));
    context.transport->padAnswersBytes = 0;
    scaleSay(QStringLiteral("sections: ") + routes.join(QStringLiteral(" ")));
    for (const ScaleStopWatch::Stop& stop : watch.stops())
        scaleSay(QStringLiteral("stop of %1 ms at %2, answers in it: %3")
                     .arg(stop.ms, 0, 'f', 0)
                     .arg(stop.where, stop.answers.isEmpty() ? QStringLiteral("none") : stop.answers.join(QStringLiteral(", "))));
    scaleFigure(QStringLiteral("hostile_pad_bytes=%1 hostile_sections=%2 hostile_answers=%3 hostile_stops_over_100ms=%4 "
                               "hostile_longest_stop_ms=%5")
                    .arg(options.padBytes)
                    .arg(routes.size())
                    .arg(context.transport->answered().size() - answersBefore)
                    .arg(watch.over(kScaleSlowSwitchMs))
                    .arg(watch.longestMs(), 0, 'f', 0));
    co_return true;
}

// The start with the kept session: the list painted, the start's CPU, then the arrivals and the switches.
[[nodiscard]] QCoro::Task<bool> scaleStepStart(TourContext& context, const ScaleStepOptions& options)
{
    ScalePaintWatch watch;
    watch.arm(&scaleListRowPainted);
    if (!co_await watch.painted(kScaleListCapMs)) {
        tourPrintError(QStringLiteral("scale: the chat list did not paint at the start; at %1").arg(tourLocation()));
        co_return false;
    }
    const ScaleMark listed = *watch.mark();
    scaleSay(QStringLiteral("PHASE-END start"));
    const double sinceStart =
        tolvik::startup_timing::millisSinceProcessStart().value_or(-1) - (ScaleMark::now().wallMs - listed.wallMs);
    const ScaleMark settled = co_await scaleSettle(kScaleSettleCapMs, 5, true);
    scaleFigure(QStringLiteral("list_painted_ms=%1 list_main_cpu_ms=%2 start_main_cpu_ms=%3 start_process_cpu_ms=%4 "
                               "start_settled_ms=%5")
                    .arg(sinceStart, 0, 'f', 0)
                    .arg(listed.cpuMs, 0, 'f', 0)
                    .arg(settled.cpuMs, 0, 'f', 0)
                    .arg(settled.processCpuMs, 0, 'f', 0)
                    .arg(sinceStart + (settled.wallMs - listed.wallMs), 0, 'f', 0));
    if (!co_await scaleArrivals(context, options))
        co_return false;
    if (!co_await scaleSwitches(context, options))
        co_return false;
    if (options.padBytes <= 0)
        co_return true;
    co_return co_await scaleHostileWalk(context, options);
}

} // namespace

int scaleChild(int argc, char** argv, const ScaleStepOptions& options)
{
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(options.root).filePath(QStringLiteral("scale-%1.log").arg(options.step)));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));
    TourTransport transport;
    TourSecureStore keychain;
    if (options.step == QLatin1String("start")) {
        QFile kept(QDir(options.root).filePath(QStringLiteral("session.json")));
        if (!kept.open(QIODevice::ReadOnly)) {
            tourPrintError(QStringLiteral("scale: no kept session"));
            return 1;
        }
        keychain.put(QString::fromLatin1(tolvik::SecureLocalStorage::kSessionKey), QString::fromUtf8(kept.readAll()));
        // As after a day in the chats: the start returns there.
        tolvik::SessionManager().saveActiveFeature(QStringLiteral("chats"));
    }
    QCursor::setPos(QPoint(20000, 20000));
    // A profile of the start to the painted list: the wait lets the profiler attach first, and
    // lengthens that run's start figures by as much.
    if (options.step == QLatin1String("start") && qEnvironmentVariableIsSet("TOLVIK_SCALE_PERF")) {
        scaleSay(QStringLiteral("PHASE start"));
        QThread::msleep(kScalePerfAttachMs);
    }

    tolvik::Application application(tolvik::LaunchOptions{});
    if (!application.start()) {
        tourPrintError(QStringLiteral("scale: the app did not start: %1").arg(application.failureText()));
        return 1;
    }
    application.mainWindow()->resize(1440, 900);
    TourContext context;
    context.options.outDir = options.root;
    context.transport = &transport;
    context.application = &application;
    context.email = QString::fromLatin1(kScaleDemoEmail);
    context.password = qEnvironmentVariable("TOLVIK_TOUR_PASSWORD");
    int code = 1;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            bool done = false;
            if (options.step == QLatin1String("signin"))
                done = co_await scaleStepSignIn(context, options, keychain);
            else
                done = co_await scaleStepStart(context, options);
            code = done ? 0 : 1;
        } catch (const std::exception& error) {
            tourPrintError(QStringLiteral("scale: stopped: %1").arg(QString::fromUtf8(error.what())));
        }
        QMetaObject::invokeMethod(qApp, [&code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    };
    QCoro::Task<void> run = body();
    app.exec();
    return code;
}

// The floating pill: what the main window sends it, and what the pill does with it.
#include "app_bootstrap/window/tracker_pill.h"
#include "app_bootstrap/window/sub_windows.h"
#include "app_bootstrap/window/tracker_pill_host.h"
#include "app_bootstrap/window/tracker_pill_view.h"
#include "models/time_tracking/tracker_pill_state.h"

#include "core/theme/app_tokens.h"
#include "widgets/ui/controls/app_button.h"
#include "platform/host_channel_error.h"
#include "platform/window_channel.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/spawn.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QPaintEvent>
#include <QWidget>

#include <map>

namespace tolvik {
namespace {

// The multi-window facility as a script: windows made, calls recorded, failures on demand.
class ScriptedWindowChannel final : public WindowChannel
{
public:
    QCoro::Task<qint64> createWindow(QString arguments, bool hidden) override
    {
        created.append(arguments);
        EXPECT_TRUE(hidden);
        const qint64 id = ++lastId;
        open.append(id);
        co_return id;
    }
    QCoro::Task<QList<qint64>> windowIds() override { co_return open; }
    QCoro::Task<void> hideWindow(qint64 windowId) override
    {
        hidden.append(windowId);
        co_return;
    }
    QCoro::Task<Json> invokeWindow(qint64 windowId, QString method, Json args) override
    {
        if (unregistered)
            throw HostChannelError(kUnregistered, QStringLiteral("no handler"));
        calls.append(QStringLiteral("%1:%2").arg(windowId).arg(method));
        if (method == u"update")
            updates.append(QString::fromStdString(args.get<std::string>()));
        if (const auto handler = windowHandlers.find(windowId); handler != windowHandlers.end())
            co_return co_await handler->second(method, args);
        co_return Json();
    }
    void setWindowHandler(qint64 windowId, Handler handler) override { windowHandlers[windowId] = std::move(handler); }
    void setHandler(const QString& channel, Handler handler) override { handlers[channel] = std::move(handler); }
    void removeHandler(const QString& channel) override { handlers.erase(channel); }
    QCoro::Task<Json> invoke(QString channel, QString method, Json args) override
    {
        const auto handler = handlers.find(channel);
        if (handler == handlers.end())
            throw HostChannelError(kUnregistered, QStringLiteral("no handler"));
        co_return co_await handler->second(method, args);
    }

    qint64 lastId = 0;
    QList<qint64> open;
    QStringList created;
    QStringList calls;
    QStringList updates;
    QList<qint64> hidden;
    bool unregistered = false;
    std::map<qint64, Handler> windowHandlers;
    std::map<QString, Handler> handlers;
};

TrackerSummary pillSummary(const QString& label, TrackerDot dot = TrackerDot::tracking)
{
    return TrackerSummary{dot, label, Instant::fromSeconds(1714557600)};
}

TEST(TrackerPillHostTest, TheSameSummaryIsSentOnceAndNoneHidesThePill)
{
    ScriptedWindowChannel channel;
    test::FakeClock clock;
    int opened = 0;
    TrackerPillHost host(channel, [&opened] { ++opened; }, clock);
    test::waitForTask(host.show(pillSummary(QStringLiteral("Release notes"))));
    test::waitForTask(host.show(pillSummary(QStringLiteral("Release notes"))));
    EXPECT_EQ(channel.created, QStringList{QStringLiteral("tolvik.tracker_pill")});
    EXPECT_EQ(channel.calls, (QStringList{QStringLiteral("1:update"), QStringLiteral("1:show")}));
    const Json sent = Json::parse(channel.updates.first().toStdString());
    EXPECT_EQ(sent["label"], "Release notes");
    EXPECT_EQ(sent["dot"], "tracking");
    EXPECT_EQ(sent["since"], "2024-05-01T10:00:00.000Z");
    EXPECT_TRUE(sent["theme"].is_object());

    channel.calls.clear();
    test::waitForTask(host.show(std::nullopt));
    EXPECT_EQ(channel.calls, QStringList{QStringLiteral("1:hide")});
    channel.calls.clear();
    test::waitForTask(host.show(pillSummary(QStringLiteral("Release notes"))));
    EXPECT_EQ(channel.calls, QStringList{QStringLiteral("1:show")}) << "the same text is not sent again";

    // The pill's "open" reaches the main window.
    (void)test::waitForTask(channel.invoke(TrackerPillHost::kChannel, QStringLiteral("open"), Json()));
    EXPECT_EQ(opened, 1);
}

TEST(TrackerPillHostTest, AClosedPillIsMadeAgainWithTheLastSummaryAndAStuckOneIsPutAway)
{
    ScriptedWindowChannel channel;
    test::FakeClock clock;
    TrackerPillHost host(channel, [] {}, clock);
    test::waitForTask(host.show(pillSummary(QStringLiteral("A"), TrackerDot::needsYou)));
    channel.open.clear(); // closed by the user or the system
    channel.calls.clear();
    test::waitForTask(host.windowsChanged());
    EXPECT_EQ(channel.created.size(), 2);
    EXPECT_EQ(channel.calls, (QStringList{QStringLiteral("2:update"), QStringLiteral("2:show")})) << "sent in full";
    EXPECT_EQ(Json::parse(channel.updates.last().toStdString())["dot"], "needsYou");

    // A window that never answers for more than 30 s is hidden and forgotten.
    channel.unregistered = true;
    clock.advanceMs(31'000);
    test::waitForTask(host.show(pillSummary(QStringLiteral("B"))));
    EXPECT_EQ(channel.hidden, QList<qint64>{2});
    EXPECT_FALSE(host.windowId());
    channel.unregistered = false;
    test::waitForTask(host.show(pillSummary(QStringLiteral("B"))));
    EXPECT_EQ(host.windowId(), 3);
}

TEST(TrackerPillTest, PositionsAreKeptPerDisplayAndReadBackExactly)
{
    EXPECT_EQ(trackerPillPositionKey(QStringLiteral("1"), QSize(3024, 1964)), QStringLiteral("tracker_pill.position.1:3024x1964"));
    EXPECT_NE(trackerPillPositionKey(QStringLiteral("HDMI-1"), QSize(1920, 1080)),
              trackerPillPositionKey(QStringLiteral("HDMI-1"), QSize(3840, 2160)));
    const struct
    {
        QPointF at;
        const char* text;
    } cases[] = {{{120, 48}, "120.0,48.0"}, {{120.5, -3.25}, "120.5,-3.25"}, {{0.1, 7}, "0.1,7.0"},
                 {{1e-10, 7777}, "0.0000000001,7777.0"}, {{1e20, 1}, "100000000000000000000.0,1.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(trackerPillPositionText(c.at), QString::fromLatin1(c.text));
        EXPECT_EQ(trackerPillPositionOf(QString::fromLatin1(c.text)), c.at);
    }
    for (const char* bad : {"", "12", "1,2,3", "a,2", "1,"})
        EXPECT_FALSE(trackerPillPositionOf(QString::fromLatin1(bad))) << bad;

    // A moved pill is saved under its display's key and placed there again; a minimised one is not saved.
    ScriptedWindowChannel channel;
    QTemporaryDir dir;
    Preferences device(dir.filePath(QStringLiteral("prefs.json")));
    QWidget window;
    TrackerPill* pill = runTrackerPill(window, 1, channel, device);
    window.show();
    window.move(200, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(device.getString(pill->positionKey()), QStringLiteral("200.0,120.0"));
    device.setString(trackerPillPositionKey(QStringLiteral("other"), QSize(800, 600)), QStringLiteral("5.0,5.0"));
    EXPECT_EQ(device.getString(pill->positionKey()), QStringLiteral("200.0,120.0")) << "another display keeps its own";
    pill->view()->minimiseButton()->activate();
    window.move(10, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(device.getString(pill->positionKey()), QStringLiteral("200.0,120.0"));
    window.hide();

    QWidget again;
    TrackerPill* placed = runTrackerPill(again, 2, channel, device);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.pos(), QPoint(200, 120));
    (void)placed;
}

TEST(TrackerPillTest, UpdatesDrawTheDotLabelAndClockAndKeepTheThemeWithoutOne)
{
    ScriptedWindowChannel channel;
    QTemporaryDir dir;
    Preferences device(dir.filePath(QStringLiteral("prefs.json")));
    QWidget window;
    TrackerPill* pill = runTrackerPill(window, 7, channel, device);
    EXPECT_FALSE(pill->view()->dotColor());
    EXPECT_EQ(pill->view()->labelText(), QStringLiteral("Tracker")) << "no state yet";

    TrackerTheme theme;
    theme.focusMode = QStringLiteral("me");
    (void)test::waitForTask(channel.invokeWindow(
        7, QStringLiteral("update"), Json(TrackerPillHost::updateText(pillSummary(QStringLiteral("Review"), TrackerDot::needsYou), theme).toStdString())));
    EXPECT_EQ(pill->view()->dotColor(), currentTokens().colors.warning);
    EXPECT_EQ(pill->view()->labelText(), QStringLiteral("Review"));
    EXPECT_EQ(pill->view()->theme().focusMode, QStringLiteral("me"));
    pill->view()->setNow(Instant::fromSeconds(1714557600 + 3909));
    EXPECT_EQ(pill->view()->clockText(), QStringLiteral("1:05:09"));

    (void)test::waitForTask(channel.invokeWindow(7, QStringLiteral("update"),
                                                 Json(R"({"label":"","dot":"sparkly","since":"soon"})")));
    EXPECT_FALSE(pill->view()->dotColor()) << "an unknown dot draws none";
    EXPECT_EQ(pill->view()->labelText(), QString()) << "an empty label stays empty";
    EXPECT_EQ(pill->view()->clockText(), QString()) << "a bad since drops the clock";
    EXPECT_EQ(pill->view()->theme().focusMode, QStringLiteral("me")) << "no theme: the pill keeps its own";
    (void)test::waitForTask(channel.invokeWindow(7, QStringLiteral("update"), Json("not json")));
    EXPECT_FALSE(pill->view()->pillState());
}

// Counts the paints a widget gets and the area they cover.
class TrackerPillPaints final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            area = area.united(static_cast<QPaintEvent*>(event)->rect());
        }
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
    QRect area;
};

// The clock repaints its digits only, once a second at most, and nothing while the pill is hidden.
TEST(TrackerPillTest, TheClockRepaintsOnlyItsDigitsWhenTheyChangeAndNotWhileHidden)
{
    test::FakeClock clock;
    TrackerPillView view;
    TrackerPillState state;
    state.label = QStringLiteral("Tracking");
    state.dot = QStringLiteral("tracking");
    state.since = clock.now().plusMicros(-65'000'000);
    view.setPillState(state);
    view.show();
    ASSERT_TRUE(test::pumpUntil([&] { return view.isVisible(); }));
    QCoreApplication::processEvents();
    TrackerPillPaints paints;
    view.installEventFilter(&paints);
    clock.advanceMs(400);
    view.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0) << "the same second paints nothing";
    clock.advanceMs(600);
    view.tick();
    ASSERT_TRUE(test::pumpUntil([&] { return paints.count > 0; }));
    EXPECT_EQ(paints.count, 1);
    EXPECT_LT(paints.area.width(), view.width() / 2) << "only the clock's digits";
    view.hide();
    paints.count = 0;
    clock.advanceMs(3000);
    view.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0) << "hidden: nothing";
}

TEST(TrackerPillTest, ThePillRunsInItsSubWindowAndIsMadeAgainWhenItsWindowGoes)
{
    SubWindowManager windows;
    QTemporaryDir dir;
    Preferences device(dir.filePath(QStringLiteral("prefs.json")));
    windows.registerApp(TrackerPillHost::kRole, [&device](SubWindowContext& context) {
        runTrackerPill(context.window, context.windowId, context.channel, device);
    });
    test::FakeClock clock;
    int opened = 0;
    TrackerPillHost host(windows, [&opened] { ++opened; }, clock);
    QObject::connect(&windows, &SubWindowManager::windowGone, &host, [&host] { spawn(host.windowsChanged(), "test"); });
    test::waitForTask(host.show(pillSummary(QStringLiteral("Release notes"), TrackerDot::needsYou)));
    ASSERT_TRUE(host.windowId());
    QWidget* first = windows.windowOf(*host.windowId());
    ASSERT_TRUE(first);
    // Its app starts on a later turn and says so; then it has the summary.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            auto* started = first->findChild<TrackerPill*>();
            return started && started->view()->labelText() == QStringLiteral("Release notes") && first->isVisible();
        },
        5000));
    auto* pill = first->findChild<TrackerPill*>();
    EXPECT_EQ(pill->view()->dotColor(), currentTokens().colors.warning);
    // A tap reaches the main window.
    Q_EMIT pill->view()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return opened == 1; }, 5000));

    const qint64 firstId = *host.windowId();
    delete first;
    ASSERT_TRUE(test::pumpUntil([&] { return host.windowId() && *host.windowId() != firstId; }, 5000));
    QWidget* again = windows.windowOf(*host.windowId());
    ASSERT_TRUE(again);
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            auto* started = again->findChild<TrackerPill*>();
            return started && started->view()->labelText() == QStringLiteral("Release notes");
        },
        5000))
        << "sent in full";
}

} // namespace
} // namespace tolvik

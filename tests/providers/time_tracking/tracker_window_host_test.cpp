#include "providers/time_tracking/tracker_window_host.h"

#include "providers/time_tracking/tracker_action_protocol.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>

namespace tolvik {
namespace {

// A window channel that records what the host asks and answers as scripted.
class ScriptedWindowChannel final : public WindowChannel
{
public:
    struct Call
    {
        qint64 window;
        QString method;
        Json args;
    };

    int created = 0;
    int hidden = 0;
    qint64 nextId = 1;
    std::optional<Completer<void>> creationGate; // set: creations wait for it
    QList<qint64> listed;
    bool listFails = false;
    std::optional<QString> failCode; // every window call fails with it
    std::vector<Call> calls;
    QHash<QString, Handler> handlers;

    QCoro::Task<qint64> createWindow(QString, bool hidden) override
    {
        EXPECT_TRUE(hidden);
        ++created;
        if (creationGate)
            co_await creationGate->task();
        const qint64 id = nextId++;
        listed.append(id);
        co_return id;
    }
    QCoro::Task<QList<qint64>> windowIds() override
    {
        if (listFails)
            throw HostChannelError(QStringLiteral("ERROR"), QStringLiteral("no list"));
        co_return listed;
    }
    QCoro::Task<void> hideWindow(qint64) override
    {
        ++hidden;
        co_return;
    }
    QCoro::Task<Json> invokeWindow(qint64 windowId, QString method, Json args) override
    {
        calls.push_back({windowId, method, args});
        if (failCode)
            throw HostChannelError(*failCode, QStringLiteral("scripted"));
        co_return Json();
    }
    void setWindowHandler(qint64, Handler) override {}
    void setHandler(const QString& channel, Handler handler) override { handlers.insert(channel, std::move(handler)); }
    void removeHandler(const QString& channel) override { handlers.remove(channel); }
    QCoro::Task<Json> invoke(QString channel, QString method, Json args) override
    {
        if (!handlers.contains(channel))
            throw HostChannelError(kUnregistered, channel);
        co_return co_await handlers.value(channel)(std::move(method), std::move(args));
    }

    Json fromWindow(const char* method, Json args = Json())
    {
        return test::waitForTask(invoke(TrackerWindowHost::kChannel, QString::fromLatin1(method), std::move(args)));
    }
    std::vector<Call> views() const
    {
        std::vector<Call> out;
        for (const Call& call : calls)
            if (call.method == u"view")
                out.push_back(call);
        return out;
    }
};

class TrackerWindowHostTest : public ::testing::Test
{
protected:
    void bind(TrackerActionHandler* handler = nullptr)
    {
        host.bind(handler, [this] { ++firstOpens; }, [this]() -> std::optional<TrackerView> {
            ++builds;
            TrackerView view;
            view.todayMinutes = minutes;
            return view;
        });
    }
    void openReady()
    {
        test::waitForTask(host.open());
        ASSERT_TRUE(host.window());
        windows.fromWindow("ready");
    }
    void settle() { QCoreApplication::processEvents(); }

    test::FakeClock clock;
    ScriptedWindowChannel windows;
    TrackerWindowHost host{windows, clock, clock};
    int firstOpens = 0;
    int builds = 0;
    qint64 minutes = 0;
};

TEST_F(TrackerWindowHostTest, BeforeBindingNothingOpensAndActionsAreNotReady)
{
    test::waitForTask(host.open());
    EXPECT_EQ(windows.created, 0);
    EXPECT_FALSE(windows.handlers.contains(TrackerWindowHost::kChannel)) << "the channel is listened to on the first open";
    bind();
    test::waitForTask(host.open());
    EXPECT_EQ(windows.fromWindow("action", Json{{"name", "pause"}}), (Json{{"error", "The tracker is not ready."}}));
}

TEST_F(TrackerWindowHostTest, TwoQuickOpensCreateOneWindowAndRunTheFirstOpenOnce)
{
    bind();
    windows.creationGate.emplace();
    QCoro::Task<void> first = host.open();
    QCoro::Task<void> second = host.open();
    windows.creationGate->complete();
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    EXPECT_EQ(windows.created, 1);
    EXPECT_EQ(firstOpens, 1);
    EXPECT_EQ(host.window(), 1);
    EXPECT_TRUE(windows.views().empty()) << "no view before the window says ready";

    windows.fromWindow("ready");
    ASSERT_EQ(windows.views().size(), 1u);
    EXPECT_TRUE(host.shown());
    // A later open brings the window forward and sends the view again, forced.
    test::waitForTask(host.open());
    EXPECT_EQ(windows.calls[windows.calls.size() - 2].method, QStringLiteral("open"));
    EXPECT_EQ(windows.views().size(), 2u);
    EXPECT_EQ(firstOpens, 1);
}

TEST_F(TrackerWindowHostTest, RefreshesWithinASecondFoldIntoOneSendBuiltWhenItIsDue)
{
    bind();
    openReady();
    ASSERT_EQ(windows.views().size(), 1u);
    const int buildsAfterReady = builds;
    for (int i = 0; i < 3; ++i) {
        minutes = 10 + i;
        test::waitForTask(host.refresh());
        clock.advanceMs(60);
    }
    EXPECT_EQ(windows.views().size(), 1u);
    EXPECT_EQ(builds, buildsAfterReady) << "nothing is built before the second is up";
    clock.advanceMs(819);
    settle();
    EXPECT_EQ(windows.views().size(), 1u);
    clock.advanceMs(1);
    settle();
    ASSERT_EQ(windows.views().size(), 2u);
    EXPECT_EQ(TrackerView::fromJson(*parseJson(windows.views().back().args.get<QString>()), clock.now()).todayMinutes, 12)
        << "the state at the moment it was due";
    // The same text again sends nothing unless forced.
    clock.advanceMs(2000);
    test::waitForTask(host.refresh());
    EXPECT_EQ(windows.views().size(), 2u);
    test::waitForTask(host.refresh(true));
    EXPECT_EQ(windows.views().size(), 3u);
}

TEST_F(TrackerWindowHostTest, AHiddenWindowGetsNothingUntilItIsShownAgain)
{
    bind();
    openReady();
    windows.fromWindow("shown", false);
    minutes = 5;
    clock.advanceMs(5000);
    test::waitForTask(host.refresh());
    EXPECT_EQ(windows.views().size(), 1u);
    windows.fromWindow("shown", true);
    ASSERT_EQ(windows.views().size(), 2u) << "shown again: the current view at once";
    EXPECT_NE(windows.views()[1].args, windows.views()[0].args);
}

TEST_F(TrackerWindowHostTest, AWindowThatNeverSaidReadyIsReplacedAfterThirtySeconds)
{
    bind();
    test::waitForTask(host.open());
    ASSERT_EQ(host.window(), 1);
    clock.advanceMs(29000);
    test::waitForTask(host.open());
    EXPECT_EQ(windows.created, 1);
    EXPECT_EQ(windows.calls.back().method, QStringLiteral("open"));
    clock.advanceMs(2000); // 31 s since the creation
    test::waitForTask(host.open());
    EXPECT_EQ(windows.hidden, 1);
    EXPECT_EQ(windows.created, 2);
    EXPECT_EQ(host.window(), 2);
    EXPECT_EQ(firstOpens, 1);
}

TEST_F(TrackerWindowHostTest, AnUnregisteredWindowIsForgottenOnlyWhenNoLongerListed)
{
    bind();
    openReady();
    windows.failCode = WindowChannel::kUnregistered;
    minutes = 3;
    clock.advanceMs(1500);
    test::waitForTask(host.refresh());
    EXPECT_EQ(host.window(), 1) << "still listed: kept, the view is sent again later";
    const std::optional<QString> kept = host.lastSent();
    windows.failCode.reset();
    clock.advanceMs(1500);
    test::waitForTask(host.refresh());
    EXPECT_NE(host.lastSent(), kept);

    windows.failCode = WindowChannel::kUnregistered;
    windows.listFails = true;
    minutes = 4;
    clock.advanceMs(1500);
    test::waitForTask(host.refresh());
    EXPECT_EQ(host.window(), 1) << "no list: the window counts as open";

    windows.listFails = false;
    windows.listed.clear();
    minutes = 5;
    clock.advanceMs(1500);
    test::waitForTask(host.refresh());
    EXPECT_FALSE(host.window()) << "closed for good";
    windows.failCode.reset();
    test::waitForTask(host.open());
    EXPECT_EQ(windows.created, 2);

    // Any other failure keeps the window.
    windows.fromWindow("ready");
    windows.failCode = QStringLiteral("ERROR");
    test::waitForTask(host.open());
    EXPECT_EQ(host.window(), 2);
}

class PausingTrackerActions final : public TrackerActionHandler
{
public:
    int pauses = 0;
    QCoro::Task<void> pause() override
    {
        ++pauses;
        co_return;
    }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> turnOn() override { co_return; }
    QCoro::Task<void> chooseNow(bool, std::optional<QString>) override { co_return; }
    QCoro::Task<void> answerAway(bool) override { co_return; }
    QCoro::Task<void> answerExisting(bool) override { co_return; }
    QCoro::Task<void> answerNeverOffer(bool) override { co_return; }
    QCoro::Task<void> grantAccessibility() override { co_return; }
    QCoro::Task<QString> resolveDraft(QString, bool, std::optional<QString>) override { co_return QString(); }
    QCoro::Task<QString> neverTrack(std::optional<QString>, std::optional<QString>, TrackerLevel, std::optional<QString>) override
    {
        co_return QString();
    }
    QCoro::Task<void> openInApp(QString) override { co_return; }
    QCoro::Task<void> askWendo(QString, QList<TrackerChip>) override { co_return; }
    QCoro::Task<Json> searchTasks(QString, std::vector<TrackerSuggestion>, std::optional<QString>) override { co_return Json::array(); }
    QCoro::Task<QString> createTask(QString) override { co_return QString(); }
    QCoro::Task<TrackerBlockChange> moveBlock(TrackerBlockTarget, bool, std::optional<QString>) override { co_return TrackerBlockChange{}; }
    QCoro::Task<TrackerBlockChange> deleteTime(TrackerBlockTarget) override { co_return TrackerBlockChange{}; }
    QCoro::Task<void> undo(QString) override { co_return; }
    QCoro::Task<void> setWindowRole(QString, QString, TrackerRole) override { co_return; }
    QCoro::Task<void> agentStillRunning(bool) override { co_return; }
    QCoro::Task<void> switchToManual(QString) override { co_return; }
    QCoro::Task<void> stopTimer(QString) override { co_return; }
    QCoro::Task<void> decideCard(QString, bool, QString) override { co_return; }
    QCoro::Task<QString> forgetDetails(QStringList, QStringList) override { co_return QString(); }
    QCoro::Task<void> markWendoRead(Instant) override { co_return; }
};

// Its window destroyed from outside, the next open (the shortcut, Settings' Open, the tray's row)
// finds it gone and makes the window again at once.
TEST_F(TrackerWindowHostTest, AnOpenThatFindsTheWindowGoneMakesItAgain)
{
    bind();
    openReady();
    ASSERT_EQ(windows.created, 1);
    windows.listed.clear();
    windows.failCode = WindowChannel::kUnregistered;
    test::waitForTask(host.open());
    EXPECT_EQ(windows.created, 2);
    ASSERT_TRUE(host.window());
    EXPECT_EQ(*host.window(), 2);
    windows.failCode.reset();
    windows.fromWindow("ready");
    EXPECT_FALSE(windows.views().empty()) << "the new window is given its view";
    EXPECT_EQ(firstOpens, 1);
}

TEST_F(TrackerWindowHostTest, AnActionAnswersFirstAndItsRefreshKeepsTheLimit)
{
    PausingTrackerActions actions;
    bind(&actions);
    openReady();
    minutes = 9;
    EXPECT_EQ(windows.fromWindow("action", Json{{"name", "pause"}}), (Json{{"ok", nullptr}}));
    EXPECT_EQ(actions.pauses, 1);
    settle();
    EXPECT_EQ(windows.views().size(), 1u) << "the refresh waits for the second to be up";
    clock.advanceMs(1000);
    settle();
    EXPECT_EQ(windows.views().size(), 2u);
    EXPECT_EQ(windows.fromWindow("whatever"), Json());
}

TEST(TrackerWindowHealth, StuckOnlyForAnUnregisteredChannelAfterThirtySeconds)
{
    const auto unregistered = std::make_exception_ptr(HostChannelError(WindowChannel::kUnregistered, QString()));
    const auto other = std::make_exception_ptr(HostChannelError(QStringLiteral("ERROR"), QString()));
    EXPECT_TRUE(TrackerWindowHost::subWindowStuck(unregistered, 0, 30'000'001));
    EXPECT_FALSE(TrackerWindowHost::subWindowStuck(unregistered, 0, 30'000'000));
    EXPECT_FALSE(TrackerWindowHost::subWindowStuck(unregistered, std::nullopt, 90'000'000));
    EXPECT_FALSE(TrackerWindowHost::subWindowStuck(other, 0, 90'000'000));
}

} // namespace
} // namespace tolvik

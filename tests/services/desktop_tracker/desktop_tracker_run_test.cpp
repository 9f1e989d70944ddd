// One user's running tracker against the stand-in: start, signals, ticks, shut-down per user.
#include "services/desktop_tracker/desktop_tracker_run.h"

#include "dev_backend.h"
#include "platform/host_channels.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "services/time_tracking/time_entries_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tracker_engine_script.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DesktopTrackerRunTest : public ::testing::Test
{
protected:
    DesktopTrackerRun::Deps depsFor(const QString& userId)
    {
        DesktopTrackerRun::Deps deps{*TrackerRunFiles::forUser(appData.path(), userId), process.clock(), process.clock()};
        deps.post = [this, userId](std::vector<Json> blocks, bool running) {
            posts.emplace_back(userId, running);
            return service.activity(std::move(blocks), QStringLiteral("d1"), QStringLiteral("Laptop"), running);
        };
        deps.calls = TrackerDrain::callsOf(service);
        deps.native = &native;
        deps.privacy = tracker_script::scriptPrivacy();
        return deps;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TimeEntriesService service{TimeEntriesService::clientWith(ada.session().credentials().currentToken),
                               [] { return QStringLiteral("Europe/Berlin"); }};
    HostChannels channels;
    TrackerNative native{channels};
    QTemporaryDir appData;
    std::vector<std::pair<QString, bool>> posts;
};

TEST_F(DesktopTrackerRunTest, AnotherUserStartsOnlyAfterTheFirstShutDownInItsOwnFolder)
{
    const QString channel = QString::fromLatin1(TrackerNative::kChannel);
    auto first = std::make_unique<DesktopTrackerRun>(depsFor(QStringLiteral("u1")));
    test::waitForTask(first->start());
    ASSERT_TRUE(first->running());
    ASSERT_TRUE(test::pumpUntil([&] { return !posts.empty(); }, 10000));
    EXPECT_EQ(posts.back(), (std::pair{QStringLiteral("u1"), true}));

    // Host signals reach this user's engine; ticks count the time.
    (void)test::waitForTask(channels.callApp(channel, QStringLiteral("signal"),
                                             Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}}));
    (void)test::waitForTask(channels.callApp(channel, QStringLiteral("signal"), Json{{"type", "title"}, {"title", "plan.txt"}}));
    ASSERT_TRUE(first->engine()->frontResource());
    EXPECT_EQ(first->engine()->frontResource()->title, QStringLiteral("plan.txt"));
    for (int i = 0; i < 12; ++i) {
        process.clock().advanceMs(DesktopTrackerRun::kTickMs);
        first->tick();
    }

    // Signing in as another user: the first run shuts down, its last post says tracking stopped.
    posts.clear();
    test::waitForTask(first->shutdown());
    EXPECT_FALSE(first->running());
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), (std::pair{QStringLiteral("u1"), false}));
    const TrackerRunFiles firstFiles = first->files();
    EXPECT_TRUE(firstFiles.read(TrackerRunFiles::kActivities));
    EXPECT_TRUE(firstFiles.read(TrackerRunFiles::kQueue));
    first.reset();

    posts.clear();
    DesktopTrackerRun second(depsFor(QStringLiteral("u2")));
    test::waitForTask(second.start());
    ASSERT_TRUE(test::pumpUntil([&] { return !posts.empty(); }, 10000));
    EXPECT_EQ(posts.front().first, QStringLiteral("u2"));
    EXPECT_NE(second.files().folder(), firstFiles.folder());
    EXPECT_FALSE(second.engine()->frontResource()) << "nothing of the first user's front";
    (void)test::waitForTask(channels.callApp(channel, QStringLiteral("signal"),
                                             Json{{"type", "app"}, {"id", "com.chat"}, {"name", "Chat"}}));
    EXPECT_EQ(second.engine()->frontResource()->appId, QStringLiteral("com.chat"));
    test::waitForTask(second.shutdown());
}

TEST_F(DesktopTrackerRunTest, QuittingKeepsTheClosedFinalBlock)
{
    DesktopTrackerRun run(depsFor(QStringLiteral("u1")));
    test::waitForTask(run.start());
    run.onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    run.onSignal(Json{{"type", "title"}, {"title", "plan.txt"}});
    for (int i = 0; i < 30; ++i) {
        process.clock().advanceMs(DesktopTrackerRun::kTickMs);
        run.tick();
    }
    EXPECT_TRUE(test::waitForTask(run.stopForQuit()));
    EXPECT_FALSE(run.running());
    EXPECT_TRUE(run.files().read(TrackerRunFiles::kActivities));
    // Whatever is still owed is closed: nothing is left open for the next start to guess at.
    TrackerQueue stored;
    stored.load(*run.files().read(TrackerRunFiles::kQueue));
    if (const std::optional<TrackerBatch> owed = stored.take(process.clock().now()))
        for (const TrackerBlock& block : owed->blocks)
            EXPECT_TRUE(block.endedAt) << block.clientId.toStdString();
    EXPECT_TRUE(posts.back().second == false) << "the last post says tracking stopped";
}

TEST_F(DesktopTrackerRunTest, HookCallsReachTheEngineAfterTheyWereAnswered)
{
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    DesktopTrackerRun run(depsFor(QStringLiteral("u1")));
    test::waitForTask(run.start());
    run.onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    const QByteArray body = R"({"session_id":"s1","cwd":"/nowhere/app","title":"Fix it","terminal":"","at":""})";
    EXPECT_FALSE(run.takeHook(QStringLiteral("ffffffffffffffffffffffffffffffff/start"), body, token));
    EXPECT_FALSE(run.takeHook(token + QStringLiteral("/pause"), body, token));
    ASSERT_TRUE(run.takeHook(token + QStringLiteral("/start"), body, token));
    // Nothing yet: the engine hears of it on the next turn.
    const auto agentSeen = [&] {
        const TrackerNow now = run.engine()->now(process.clock().now());
        return now.agentDeciding.has_value() || now.agentBlock.has_value();
    };
    EXPECT_FALSE(agentSeen());
    ASSERT_TRUE(test::pumpUntil(agentSeen, 10000));
    test::waitForTask(run.shutdown());
}

TEST_F(DesktopTrackerRunTest, AJudgedNeverFrontIsNoticedOnceADayAfterTenSeconds)
{
    TrackerJudgements judged;
    judged.apps.push_back({QStringLiteral("com.game"), TrackerLevel::never, QStringLiteral("Game"), QStringLiteral("macos")});
    TrackerRules rules = TrackerRules().withJudgements(judged);
    rules = rules.withApp(QStringLiteral("com.mine"), TrackerLevel::never, std::nullopt, QStringLiteral("macos"));
    DesktopTrackerRun::Deps deps = depsFor(QStringLiteral("u1"));
    deps.privacy = TrackerPrivacy(rules, {}, TrackerOwn());
    QStringList notices;
    deps.neverNotice = [&notices](const QString& key, const QString&) { notices.push_back(key); };
    DesktopTrackerRun run(std::move(deps));
    test::waitForTask(run.start());

    // The user's own never rule needs no notice.
    run.onSignal(Json{{"type", "app"}, {"id", "com.mine"}, {"name", "Mine"}});
    process.clock().advanceMs(DesktopTrackerRun::kTickMs * 2);
    run.tick();
    EXPECT_TRUE(notices.isEmpty());

    run.onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    process.clock().advanceMs(DesktopTrackerRun::kTickMs);
    run.tick();
    run.onSignal(Json{{"type", "app"}, {"id", "com.game"}, {"name", "Game"}});
    process.clock().advanceMs(5000);
    run.tick();
    EXPECT_TRUE(notices.isEmpty()) << "not yet ten seconds out of tracking";
    process.clock().advanceMs(6000);
    run.tick();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.front(), QStringLiteral("app:macos|com.game"));
    for (int i = 0; i < 5; ++i) {
        process.clock().advanceMs(DesktopTrackerRun::kTickMs);
        run.tick();
    }
    EXPECT_EQ(notices.size(), 1) << "once a key and day";
    test::waitForTask(run.shutdown());
    // The day's claims are kept, so a restart today stays quiet.
    EXPECT_TRUE(run.files().read(TrackerRunFiles::kNeverNotices));
}

TEST_F(DesktopTrackerRunTest, DetailsAreWrittenAtMostEveryTwoMinutesExceptAtShutDown)
{
    DesktopTrackerRun run(depsFor(QStringLiteral("u1")));
    test::waitForTask(run.start());
    const auto detailsText = [&] {
        const std::optional<QByteArray> text = run.files().read(TrackerRunFiles::kDetails);
        return text ? *text : QByteArray();
    };
    run.onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    run.onSignal(Json{{"type", "title"}, {"title", "first.txt"}});
    process.clock().advanceMs(DesktopTrackerRun::kTickMs);
    run.tick();
    test::waitForTask(run.written());
    ASSERT_TRUE(detailsText().contains("first.txt"));

    run.onSignal(Json{{"type", "title"}, {"title", "second.txt"}});
    process.clock().advanceMs(DesktopTrackerRun::kTickMs);
    run.tick();
    test::waitForTask(run.written());
    EXPECT_FALSE(detailsText().contains("second.txt")) << "written a tick ago";
    for (int i = 0; i < 12; ++i) {
        process.clock().advanceMs(DesktopTrackerRun::kTickMs);
        run.tick();
    }
    test::waitForTask(run.written());
    EXPECT_TRUE(detailsText().contains("second.txt"));

    run.onSignal(Json{{"type", "title"}, {"title", "third.txt"}});
    process.clock().advanceMs(DesktopTrackerRun::kTickMs);
    run.tick();
    test::waitForTask(run.shutdown());
    EXPECT_TRUE(detailsText().contains("third.txt")) << "shut-down writes everything";
}

} // namespace
} // namespace tolvik

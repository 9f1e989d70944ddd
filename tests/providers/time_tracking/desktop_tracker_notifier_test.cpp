// The run decision held per user: start, shut-down before another user's start, pause.
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "services/desktop_tracker/claude_code_hooks.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DesktopTrackerNotifierTest : public ::testing::Test
{
protected:
    DesktopTrackerNotifier::MakeRun maker()
    {
        return [this](const QString& userId, DesktopTrackerNotifier& notifier) {
            events.push_back(QStringLiteral("make ") + userId);
            DesktopTrackerRun::Deps deps{*TrackerRunFiles::forUser(appData.path(), userId), clock, clock};
            deps.post = [this, userId](std::vector<Json>, bool running) -> QCoro::Task<std::vector<TrackerBlockResult>> {
                events.push_back(QStringLiteral("post %1 %2").arg(userId, running ? QStringLiteral("running") : QStringLiteral("stopped")));
                co_return std::vector<TrackerBlockResult>{};
            };
            deps.uploaded = [&notifier](const TrackerUploader::Outcome& outcome) { notifier.noteUploaded(outcome); };
            return std::make_unique<DesktopTrackerRun>(std::move(deps));
        };
    }
    static DesktopTrackerNotifier::Inputs inputs(const char* user, const char* settings)
    {
        return {QString::fromLatin1(user), true, Json::parse(settings)};
    }

    QTemporaryDir appData;
    test::FakeClock clock;
    QStringList events;
    static constexpr const char* kOn = R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})";
};

TEST_F(DesktopTrackerNotifierTest, AnotherUserStartsAfterTheFirstShutDown)
{
    DesktopTrackerNotifier notifier(maker(), DesktopTrackerNotifier::Deps{.clock = &clock});
    test::waitForTask(notifier.evaluate(inputs("u1", kOn)));
    EXPECT_TRUE(notifier.state().running);
    EXPECT_EQ(notifier.userId(), QStringLiteral("u1"));
    test::waitForTask(notifier.evaluate(inputs("u2", kOn)));
    EXPECT_EQ(events, (QStringList{QStringLiteral("make u1"), QStringLiteral("post u1 running"), QStringLiteral("post u1 stopped"),
                                   QStringLiteral("make u2"), QStringLiteral("post u2 running")}));
    EXPECT_TRUE(QFile::exists(appData.path() + QStringLiteral("/time-tracker/u1/activities.json")));
    EXPECT_EQ(notifier.userId(), QStringLiteral("u2"));
    EXPECT_FALSE(notifier.state().offline);
}

TEST_F(DesktopTrackerNotifierTest, AStringTrackIsNotOnAndPausingStops)
{
    DesktopTrackerNotifier notifier(maker(), DesktopTrackerNotifier::Deps{.clock = &clock});
    test::waitForTask(notifier.evaluate(inputs("u1", R"({"track":"true","reviewedAt":"x"})")));
    EXPECT_FALSE(notifier.state().enabled);
    EXPECT_FALSE(notifier.run());
    EXPECT_TRUE(events.isEmpty());

    test::waitForTask(notifier.evaluate(inputs("u1", kOn)));
    ASSERT_TRUE(notifier.run());
    test::waitForTask(notifier.pause());
    EXPECT_FALSE(notifier.run());
    EXPECT_FALSE(notifier.state().running);
    EXPECT_TRUE(notifier.state().paused);
    EXPECT_EQ(events.last(), QStringLiteral("post u1 stopped"));
    test::waitForTask(notifier.resume());
    EXPECT_TRUE(notifier.state().running);
    EXPECT_TRUE(test::waitForTask(notifier.stopForQuit()));
    EXPECT_EQ(events.last(), QStringLiteral("post u1 stopped"));
    // Quitting ends the deciding: nothing starts again.
    test::waitForTask(notifier.evaluate(inputs("u2", kOn)));
    EXPECT_FALSE(events.contains(QStringLiteral("make u2")));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(DesktopTrackerNotifierTest, ConnectingClaudeCodeWritesItsHooksAndABrokenFileIsLeftAlone)
{
    QTemporaryDir home;
    Preferences device(appData.filePath(QStringLiteral("device.json")));
    Json settings = Json::parse(R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z","keep":1})");
    DesktopTrackerNotifier notifier(maker(), DesktopTrackerNotifier::Deps{.clock = &clock, .device = &device,
                                                                          .claudeCodeHome = home.path()});
    DesktopTrackerNotifier::Synced synced;
    synced.read = [&settings](const QString& key) { return key == u"time-tracker.settings" ? settings : Json(); };
    synced.write = [&settings](const QString& key, const Json& value) {
        if (key == u"time-tracker.settings")
            settings = value;
    };
    synced.synced = [] { return true; };
    notifier.bindSynced(synced);

    notifier.editClaudeCode(true);
    EXPECT_TRUE(notifier.state().claudeCodeConnected);
    EXPECT_FALSE(notifier.state().claudeCodeBusy);
    EXPECT_FALSE(notifier.state().claudeCodeError);
    EXPECT_EQ(settings["agentHooks"], true);
    EXPECT_EQ(settings["keep"], 1);
    EXPECT_TRUE(claudeCodeConnected(ClaudeCodeSettingsFile(home.path()).read()));
    notifier.editClaudeCode(false);
    EXPECT_FALSE(notifier.state().claudeCodeConnected);
    EXPECT_EQ(settings["agentHooks"], false);
    EXPECT_FALSE(claudeCodeConnected(ClaudeCodeSettingsFile(home.path()).read()));

    QFile broken(ClaudeCodeSettingsFile(home.path()).path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not json");
    broken.close();
    notifier.editClaudeCode(true);
    EXPECT_EQ(notifier.state().claudeCodeError,
              QStringLiteral("Claude Code's settings.json isn't valid JSON, so it was left alone. Fix it and try again."));
    EXPECT_FALSE(notifier.state().claudeCodeConnected);
    EXPECT_EQ(settings["agentHooks"], false);
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), QByteArray("{ not json"));
}

} // namespace
} // namespace tolvik

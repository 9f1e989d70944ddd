// The surfaces' queries and commands on the holder: taught targets, cutting, recorded windows.
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant trackerAt(int seconds)
{
    return Instant::fromSeconds(1'772'445'600 + seconds); // 2026-03-02 10:00:00 UTC
}

TimeEntry trackerEntry(int from, int to, std::optional<QString> task, bool notWork = false)
{
    TimeEntry entry;
    entry.startedAt = trackerAt(from);
    entry.endedAt = trackerAt(to);
    entry.notWork = notWork;
    if (task)
        entry.allocations.push_back(TimeAllocation{*task, 1, std::nullopt, std::nullopt});
    return entry;
}

TEST(TrackerTaughtTarget, NineTenthsOfTheSpansDecide)
{
    const std::vector<TrackerSpan> spans{{trackerAt(0), trackerAt(60)}, {trackerAt(100), trackerAt(140)}}; // 100 s
    struct Case
    {
        const char* what;
        std::vector<TimeEntry> entries;
        std::optional<TrackerTaughtTarget> target;
    };
    const std::vector<Case> cases{
        {"89 s of task A and 11 s not work: below nine tenths",
         {trackerEntry(0, 60, QStringLiteral("A")), trackerEntry(100, 129, QStringLiteral("A")), trackerEntry(129, 140, std::nullopt, true)},
         std::nullopt},
        {"90 s of task A", {trackerEntry(0, 60, QStringLiteral("A")), trackerEntry(100, 130, QStringLiteral("A"))},
         TrackerTaughtTarget{false, QStringLiteral("A")}},
        {"all not work", {trackerEntry(-10, 200, std::nullopt, true)}, TrackerTaughtTarget{true, std::nullopt}},
        {"an entry without a task counts for nothing", {trackerEntry(-10, 200, std::nullopt)}, std::nullopt},
        {"no overlap", {trackerEntry(300, 400, QStringLiteral("A"))}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackerTaughtTarget(spans, c.entries), c.target) << c.what;
    EXPECT_EQ(trackerTaughtTarget({}, {trackerEntry(0, 60, QStringLiteral("A"))}), std::nullopt) << "no time at all";
}

class DesktopTrackerCommandsTest : public ::testing::Test
{
protected:
    DesktopTrackerCommandsTest()
    {
        clock.setWallClock(trackerAt(0));
        DesktopTrackerNotifier::Deps deps;
        deps.clock = &clock;
        deps.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("d1"); };
        notifier = std::make_unique<DesktopTrackerNotifier>(
            [this](const QString& userId, DesktopTrackerNotifier& holder) {
                DesktopTrackerRun::Deps run{*TrackerRunFiles::forUser(appData.path(), userId), clock, clock};
                run.post = [this](std::vector<Json> blocks, bool) -> QCoro::Task<std::vector<TrackerBlockResult>> {
                    posted += int(blocks.size());
                    ++posts;
                    co_return std::vector<TrackerBlockResult>{};
                };
                holder.fillRunDeps(run);
                return std::make_unique<DesktopTrackerRun>(std::move(run));
            },
            std::move(deps));
        test::waitForTask(notifier->evaluate(
            {QStringLiteral("u1"), true, Json::parse(R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})")}));
    }

    QTemporaryDir appData;
    test::FakeClock clock;
    int posts = 0;
    int posted = 0;
    std::unique_ptr<DesktopTrackerNotifier> notifier;
};

TEST_F(DesktopTrackerCommandsTest, TheRunningBlocksWindowsEndAtTheCurrentMinuteAndOthersCutNothing)
{
    DesktopTrackerRun* run = notifier->run();
    ASSERT_TRUE(run);
    run->onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    run->onSignal(Json{{"type", "title"}, {"title", "plan.txt"}});
    clock.advanceMs(95'000);
    const std::optional<TrackerOpenSpan> open = run->engine()->openSpan();
    ASSERT_TRUE(open);

    TimeEntry running;
    running.source = QStringLiteral("activity");
    running.deviceId = QStringLiteral("d1");
    running.clientId = open->clientId;
    running.startedAt = trackerAt(0);
    TimeEntry elsewhere = running;
    elsewhere.deviceId = QStringLiteral("another");
    EXPECT_TRUE(notifier->windowsOf({elsewhere}).empty()) << "recorded on another device";

    const std::vector<TrackerLocalDetails::Window> windows = notifier->windowsOf({running});
    const auto front = std::find_if(windows.begin(), windows.end(),
                                    [&](const TrackerLocalDetails::Window& w) { return w.key == open->resource.key(); });
    ASSERT_NE(front, windows.end());
    ASSERT_FALSE(front->states.empty());
    const TrackerSpan last = front->states.back().spans.back();
    EXPECT_EQ(last.first, open->from);
    EXPECT_EQ(last.second, trackerAt(60)) << "the open span runs to the current minute";
    EXPECT_TRUE(notifier->rolesOf({}, windows).isEmpty());

    // A block that is not the running one is not cut, and nothing is posted for it.
    const int before = posts;
    EXPECT_EQ(test::waitForTask(notifier->cutOpenBlock(QStringLiteral("not-running"))), std::nullopt);
    EXPECT_EQ(posts, before);
    const std::optional<Instant> cut = test::waitForTask(notifier->cutOpenBlock(open->clientId));
    EXPECT_EQ(cut, trackerAt(95));
    EXPECT_GT(posts, before) << "a cut block is uploaded at once";
}

TEST_F(DesktopTrackerCommandsTest, AWindowMovedByTheUserTakesTheFrontAlongAndTheStateShowsIt)
{
    DesktopTrackerRun* run = notifier->run();
    ASSERT_TRUE(run);
    run->onSignal(Json{{"type", "app"}, {"id", "com.editor"}, {"name", "Editor"}});
    run->onSignal(Json{{"type", "title"}, {"title", "plan.txt"}});
    clock.advanceMs(30'000);
    const std::optional<TrackerOpenSpan> open = run->engine()->openSpan();
    ASSERT_TRUE(open);
    int published = 0;
    QObject::connect(notifier.get(), &StateNotifierBase::changed, notifier.get(), [&published] { ++published; });

    notifier->windowMoved(open->resource, clock.now(), false, QStringLiteral("A"), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_GT(published, 0) << "the holder publishes what the engine learnt";
    ASSERT_TRUE(notifier->state().now.block);
    EXPECT_EQ(notifier->state().now.block->taskId, QStringLiteral("A")) << "the window in front follows at once";
}

TEST_F(DesktopTrackerCommandsTest, CommandsDoNothingWhileTheTrackerIsOff)
{
    test::waitForTask(notifier->pause());
    ASSERT_FALSE(notifier->run());
    const DesktopTrackerState before = notifier->state();
    notifier->chooseNow(true, std::nullopt);
    notifier->answerAway(true);
    notifier->answerExisting(true);
    notifier->agentStillRunning(false);
    notifier->draftRejected(QStringLiteral("t1"), std::nullopt);
    notifier->windowMoved(TrackerResource::ofKey(QStringLiteral("window|com.editor|plan"), QStringLiteral("Editor"), QStringLiteral("plan")),
                          clock.now(), true, std::nullopt, std::nullopt);
    EXPECT_EQ(test::waitForTask(notifier->cutOpenBlock(QStringLiteral("b1"))), std::nullopt);
    EXPECT_TRUE(notifier->windowsOf({trackerEntry(0, 60, QStringLiteral("A"))}).empty());
    EXPECT_EQ(notifier->state(), before);
    EXPECT_EQ(posts, 2) << "only the start's and the pause's own posts";
}

} // namespace
} // namespace tolvik

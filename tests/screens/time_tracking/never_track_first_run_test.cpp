#include "screens/time_tracking/never_track_first_run.h"
#include "screens/time_tracking/never_track_rules.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// The tracker and the window as the check sees them, recording what it asks.
struct FirstRunRecorder
{
    Json settings = Json::object();
    Json storedRules = Json::object();
    std::vector<TrackerInstalledApp> installed;
    TrackerJudgements answer;
    // Set: the installed list waits for it.
    std::shared_ptr<Completer<std::vector<TrackerInstalledApp>>> slowList;
    int listAsked = 0;
    std::vector<std::vector<TrackerInstalledApp>> judged;
    std::vector<std::optional<NeverTrackReview>> turnedOn;

    NeverTrackFirstRunHooks hooks()
    {
        NeverTrackFirstRunHooks made;
        made.settings = [this] { return settings; };
        made.storedRules = [this] { return storedRules; };
        made.computer = [] { return NeverTrackComputer{QStringLiteral("macos"), {QStringLiteral("reddit.com")}}; };
        made.installedApps = [this]() -> QCoro::Task<std::vector<TrackerInstalledApp>> {
            ++listAsked;
            if (slowList)
                co_return co_await slowList->task();
            std::vector<TrackerInstalledApp> given = installed;
            co_return given;
        };
        made.judgeInstalled = [this](std::vector<TrackerInstalledApp> apps) -> QCoro::Task<TrackerJudgements> {
            judged.push_back(apps);
            TrackerJudgements given = answer; // a member is not moved from by co_return on every compiler
            co_return given;
        };
        made.turnOn = [this](std::optional<NeverTrackReview> review) -> QCoro::Task<void> {
            turnedOn.push_back(std::move(review));
            co_return;
        };
        return made;
    }
};

TrackerJudgements::App firstRunJudged(const char* id, TrackerLevel level)
{
    return {QString::fromUtf8(id), level, QString::fromUtf8(id), QStringLiteral("macos")};
}

class NeverTrackFirstRunTest : public ::testing::Test
{
protected:
    NeverTrackFirstRun* openCheck()
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&shown.window);
        if (routes.isEmpty())
            return nullptr;
        return routes.back()->findChild<NeverTrackFirstRun*>();
    }
    // Starts turning on and waits for the check to end its judging.
    NeverTrackFirstRun* startChecked()
    {
        spawn([](QWidget* window, NeverTrackFirstRunHooks hooks, bool* done) -> QCoro::Task<void> {
            co_await turnTrackerOn(window, std::move(hooks));
            *done = true;
        }(&shown.window, recorder.hooks(), &finished),
              "turn on");
        EXPECT_TRUE(test::pumpUntil([this] { return openCheck() && !openCheck()->isChecking(); }));
        return openCheck();
    }

    test::SnackWindow shown;
    FirstRunRecorder recorder;
    bool finished = false;
};

TEST_F(NeverTrackFirstRunTest, AStoredReviewTimeTurnsOnAtOnceWithTheStoredRules)
{
    recorder.settings = Json{{"reviewedAt", "2026-12-01T10:00:00Z"}};
    test::waitForTask(turnTrackerOn(&shown.window, recorder.hooks()));
    ASSERT_EQ(recorder.turnedOn.size(), 1u);
    EXPECT_FALSE(recorder.turnedOn[0]);
    EXPECT_TRUE(PanelRoute::openRoutes(&shown.window).isEmpty());
    EXPECT_EQ(recorder.listAsked, 0);
}

TEST_F(NeverTrackFirstRunTest, AReviewTimeThatIsNoTextShowsTheCheckAndCancelWritesNothing)
{
    recorder.settings = Json{{"reviewedAt", 5}, {"track", false}};
    NeverTrackFirstRun* check = startChecked();
    ASSERT_NE(check, nullptr);
    EXPECT_NE(check->editor(), nullptr);
    check->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return finished; }));
    EXPECT_TRUE(recorder.turnedOn.empty());
    EXPECT_TRUE(PanelRoute::openRoutes(&shown.window).isEmpty());
}

TEST_F(NeverTrackFirstRunTest, OnlyAppsWithoutARuleHereAreJudgedAndStartHandsOutTheReviewedRules)
{
    recorder.storedRules = TrackerRules({TrackerAppRule{QStringLiteral("Com.Steam"), QStringLiteral("macos"), std::nullopt, TrackerLevel::never, false},
                                         TrackerAppRule{QStringLiteral("com.mail"), QStringLiteral("macos"), std::nullopt, TrackerLevel::hide, true},
                                         TrackerAppRule{QStringLiteral("com.slack"), QStringLiteral("windows"), std::nullopt, TrackerLevel::never, false}},
                                        {})
                               .toJson();
    recorder.installed = {{QStringLiteral("com.steam"), QStringLiteral("Steam")},
                          {QStringLiteral("com.mail"), QStringLiteral("Mail")},
                          {QStringLiteral("com.slack"), QStringLiteral("Slack")},
                          {QStringLiteral("com.games"), QStringLiteral("Games")}};
    recorder.answer.apps = {firstRunJudged("com.slack", TrackerLevel::track), firstRunJudged("com.games", TrackerLevel::never)};
    NeverTrackFirstRun* check = startChecked();
    ASSERT_NE(check, nullptr);
    ASSERT_EQ(recorder.judged.size(), 1u);
    EXPECT_EQ(recorder.judged[0], (std::vector<TrackerInstalledApp>{{QStringLiteral("com.slack"), QStringLiteral("Slack")},
                                                                  {QStringLiteral("com.games"), QStringLiteral("Games")}}));
    // Track gets no rule; Never becomes an assistant's rule; the stored rules stay.
    EXPECT_FALSE(check->rules().appRule(QStringLiteral("macos"), QStringLiteral("com.slack")));
    ASSERT_TRUE(check->rules().appRule(QStringLiteral("macos"), QStringLiteral("com.games")));
    EXPECT_TRUE(check->rules().appRule(QStringLiteral("macos"), QStringLiteral("com.games"))->automatic);
    EXPECT_EQ(check->rules().appRule(QStringLiteral("macos"), QStringLiteral("com.steam"))->level, TrackerLevel::never);
    EXPECT_EQ(check->editor()->rules(), check->rules());

    // The user's edits stay in the check until Start tracking hands them out.
    check->editor()->addSite(QStringLiteral("youtube.com"));
    const TrackerRules reviewed = check->rules();
    EXPECT_EQ(reviewed.sites().size(), 1u);
    EXPECT_TRUE(recorder.turnedOn.empty());
    check->startButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return finished; }));
    ASSERT_EQ(recorder.turnedOn.size(), 1u);
    ASSERT_TRUE(recorder.turnedOn[0]);
    EXPECT_EQ(recorder.turnedOn[0]->rules, reviewed);
    EXPECT_EQ(recorder.turnedOn[0]->judgements, recorder.answer);
}

TEST_F(NeverTrackFirstRunTest, WhenEveryAppHasARuleNothingIsSentAndTheStoredRulesShow)
{
    const TrackerRules stored({TrackerAppRule{QStringLiteral("com.steam"), QStringLiteral("macos"), std::nullopt, TrackerLevel::hide, true}}, {});
    recorder.storedRules = stored.toJson();
    recorder.installed = {{QStringLiteral("COM.STEAM"), QStringLiteral("Steam")}};
    NeverTrackFirstRun* check = startChecked();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(recorder.judged.empty());
    EXPECT_EQ(check->rules(), stored);
    EXPECT_TRUE(check->judgements().isEmpty());
}

TEST_F(NeverTrackFirstRunTest, StartIsBusyWhileJudgingAndAListThatNeverComesEndsAfterTheWait)
{
    test::FakeClock clock;
    recorder.storedRules = TrackerRules({}, {TrackerSiteRule{QStringLiteral("a.com"), std::nullopt, TrackerLevel::never, false}}).toJson();
    recorder.slowList = std::make_shared<Completer<std::vector<TrackerInstalledApp>>>();
    NeverTrackFirstRun check(recorder.hooks());
    EXPECT_TRUE(check.isChecking());
    EXPECT_TRUE(check.startButton()->isLoading());
    EXPECT_FALSE(check.startButton()->interactionEnabled());
    int started = 0;
    QObject::connect(&check, &NeverTrackFirstRun::startRequested, &check, [&started] { ++started; });
    check.startButton()->activate();
    EXPECT_EQ(started, 0);
    clock.advanceMs(NeverTrackFirstRun::kWaitMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(check.isChecking());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&check] { return !check.isChecking(); }));
    EXPECT_TRUE(recorder.judged.empty());
    EXPECT_TRUE(check.judgements().isEmpty());
    EXPECT_EQ(check.rules().sites().size(), 1u);
    ASSERT_NE(check.editor(), nullptr);
    EXPECT_TRUE(check.startButton()->interactionEnabled());
    // The late answer is dropped.
    recorder.slowList->complete(std::vector<TrackerInstalledApp>{{QStringLiteral("x"), QStringLiteral("X")}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.judged.empty());
}

TEST_F(NeverTrackFirstRunTest, ACheckClosedWhileJudgingTouchesNothingLater)
{
    recorder.slowList = std::make_shared<Completer<std::vector<TrackerInstalledApp>>>();
    recorder.installed = {{QStringLiteral("x"), QStringLiteral("X")}};
    auto check = std::make_unique<NeverTrackFirstRun>(recorder.hooks());
    check.reset();
    recorder.slowList->complete(std::vector<TrackerInstalledApp>{{QStringLiteral("x"), QStringLiteral("X")}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.judged.empty());
}

} // namespace
} // namespace tolvik

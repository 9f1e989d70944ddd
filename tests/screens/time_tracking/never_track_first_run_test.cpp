#include "screens/time_tracking/never_track_first_run.h"

#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "services/desktop_tracker/tracker_run_files.h"
#include "utils/time/iso_time.h"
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

#include <QTemporaryDir>

#include <map>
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

// The check over the account's real tracker holder: what it sends the classifier and what
// "Start tracking" writes to the synced settings and rules.
class NeverTrackFirstRunTrackerTest : public NeverTrackFirstRunTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Judged on this computer before.
        ASSERT_TRUE(TrackerRunFiles::forUser(folder.path(), QStringLiteral("u1"))
                        ->write(TrackerRunFiles::kJudged, QByteArrayLiteral(R"(["app:macos|com.mail"])")));
        DesktopTrackerNotifier::Deps deps;
        deps.clock = &clock;
        deps.files = [this](const QString& userId) { return TrackerRunFiles::forUser(folder.path(), userId); };
        deps.classify = [this](std::vector<TrackerClassifiedApp> apps, QStringList) -> QCoro::Task<TrackerJudgements> {
            classified.push_back(apps);
            TrackerJudgements answer;
            for (const TrackerClassifiedApp& app : apps)
                answer.apps.push_back({app.id, app.id == QLatin1String("com.games") ? TrackerLevel::never : TrackerLevel::track,
                                       app.name, app.platform});
            co_return answer;
        };
        tracker = std::make_unique<DesktopTrackerNotifier>(
            [](const QString&, DesktopTrackerNotifier&) { return std::unique_ptr<DesktopTrackerRun>(); }, std::move(deps));
        tracker->bindSynced({[this](const QString& key) { return synced.count(key) ? synced[key] : Json(); },
                             [this](const QString& key, const Json& value) { synced[key] = value; }, [] { return true; }});
        test::waitForTask(tracker->evaluate({QStringLiteral("u1"), false, Json::object()}));
    }
    // The judged keys are written off the main thread: they land before the folder goes.
    void TearDown() override { test::waitForTask(tracker->judgedWritten()); }
    NeverTrackFirstRunHooks trackerHooks()
    {
        NeverTrackFirstRunHooks hooks = recorder.hooks();
        hooks.settings = [this] { return synced.count(QStringLiteral("time-tracker.settings")) ? synced[QStringLiteral("time-tracker.settings")] : Json::object(); };
        hooks.storedRules = [this] { return synced.count(QStringLiteral("time-tracker.rules")) ? synced[QStringLiteral("time-tracker.rules")] : Json::object(); };
        bindNeverTrackTracker(hooks, [this] { return tracker.get(); });
        return hooks;
    }
    NeverTrackFirstRun* startWithTracker()
    {
        spawn([](QWidget* window, NeverTrackFirstRunHooks hooks, bool* done) -> QCoro::Task<void> {
            co_await turnTrackerOn(window, std::move(hooks));
            *done = true;
        }(&shown.window, trackerHooks(), &finished),
              "turn on");
        EXPECT_TRUE(test::pumpUntil([this] { return openCheck() && !openCheck()->isChecking(); }));
        return openCheck();
    }

    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-12-31T23:30:00Z"))};
    QTemporaryDir folder;
    std::map<QString, Json> synced;
    std::vector<std::vector<TrackerClassifiedApp>> classified;
    std::unique_ptr<DesktopTrackerNotifier> tracker;
};

TEST_F(NeverTrackFirstRunTrackerTest, StartTrackingSavesTheReviewedRulesTheTimeAndTheJudgedApps)
{
    synced[QStringLiteral("time-tracker.rules")] =
        TrackerRules({TrackerAppRule{QStringLiteral("com.steam"), QStringLiteral("macos"), std::nullopt, TrackerLevel::never, false}}, {}).toJson();
    recorder.installed = {{QStringLiteral("com.steam"), QStringLiteral("Steam")},
                          {QStringLiteral("com.mail"), QStringLiteral("Mail")},
                          {QStringLiteral("com.slack"), QStringLiteral("Slack")},
                          {QStringLiteral("com.games"), QStringLiteral("Games")}};
    NeverTrackFirstRun* check = startWithTracker();
    ASSERT_NE(check, nullptr);
    // Neither the app with a rule here nor the one judged before goes to the classifier.
    ASSERT_EQ(classified.size(), 1u);
    ASSERT_EQ(classified[0].size(), 2u);
    EXPECT_EQ(classified[0][0].id, QStringLiteral("com.slack"));
    EXPECT_EQ(classified[0][1].id, QStringLiteral("com.games"));
    EXPECT_FALSE(check->rules().appRule(QStringLiteral("macos"), QStringLiteral("com.slack")));

    check->editor()->addSite(QStringLiteral("youtube.com"));
    const TrackerRules reviewed = check->rules();
    EXPECT_FALSE(synced.count(QStringLiteral("time-tracker.settings")));
    clock.advanceMs(90'000); // the press, a minute and a half into the new year
    check->startButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return finished; }));
    EXPECT_EQ(synced[QStringLiteral("time-tracker.rules")], reviewed.toJson());
    const Json& settings = synced[QStringLiteral("time-tracker.settings")];
    EXPECT_EQ(settings.value("track", false), true);
    EXPECT_EQ(settings.value("reviewedAt", std::string()), formatWireTime(clock.now()).toStdString());
    EXPECT_EQ(settings.value("reviewedAt", std::string()).substr(0, 20), "2026-12-31T23:31:30.");
    // The app judged Track has no rule but is not asked about again.
    EXPECT_TRUE(tracker->judged().contains(QStringLiteral("app:macos|com.slack")));
    EXPECT_TRUE(tracker->judged().contains(QStringLiteral("app:macos|com.games")));
    test::waitForTask(tracker->judgedWritten());
    const std::optional<QByteArray> kept = TrackerRunFiles::forUser(folder.path(), QStringLiteral("u1"))->read(TrackerRunFiles::kJudged);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->contains("app:macos|com.slack"));
}

TEST_F(NeverTrackFirstRunTrackerTest, CancelLeavesTheSyncedSettingsAndRulesAsTheyWere)
{
    synced[QStringLiteral("time-tracker.settings")] = Json{{"reviewedAt", 5}, {"track", false}};
    recorder.installed = {{QStringLiteral("com.games"), QStringLiteral("Games")}};
    const std::map<QString, Json> before = synced;
    NeverTrackFirstRun* check = startWithTracker();
    ASSERT_NE(check, nullptr);
    check->editor()->addSite(QStringLiteral("example.com"));
    check->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return finished; }));
    EXPECT_EQ(synced, before);
    EXPECT_FALSE(tracker->judged().contains(QStringLiteral("app:macos|com.games")));
}

TEST_F(NeverTrackFirstRunTrackerTest, ReviewedRulesAreCutOnlyPastTheLimit)
{
    std::vector<TrackerAppRule> many;
    for (int i = 0; i < 400; ++i)
        many.push_back({QStringLiteral("org.example.long-application-name-%1").arg(i), QStringLiteral("macos"),
                        QStringLiteral("A long application name %1").arg(i), TrackerLevel::hide, true});
    many.push_back({QStringLiteral("com.mine"), QStringLiteral("macos"), std::nullopt, TrackerLevel::hide, false});
    const TrackerRules large(many, {});
    ASSERT_GT(large.bytes(), TrackerRules::kMaxBytes);
    synced[QStringLiteral("time-tracker.rules")] = large.toJson();
    NeverTrackFirstRun* check = startWithTracker();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(classified.empty()); // nothing installed, nothing sent
    check->startButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return finished; }));
    const TrackerRules saved = TrackerRules::fromJson(synced[QStringLiteral("time-tracker.rules")]);
    EXPECT_LE(saved.bytes(), TrackerRules::kMaxBytes);
    EXPECT_LT(saved.apps().size(), large.apps().size());
    EXPECT_TRUE(saved.appRule(QStringLiteral("macos"), QStringLiteral("com.mine")));
}

TEST_F(NeverTrackFirstRunTrackerTest, AskWendoAnswersThroughTheTrackerOrSaysItIsOutOfReach)
{
    NeverTrackRulesOptions options;
    options.collapsible = true;
    NeverTrackRules editor(std::move(options));
    editor.setInstalledApps({{QStringLiteral("com.slack"), QStringLiteral("Slack")}, {QStringLiteral("com.games"), QStringLiteral("Games")}});
    bindNeverTrackAskWendo(editor, [this] { return tracker.get(); });
    editor.askWendo();
    ASSERT_TRUE(test::pumpUntil([&editor] { return !editor.isAsking(); }));
    EXPECT_EQ(editor.askResult(), QStringLiteral("Wendo checked 2 apps and sites and set 1 to Hide details or Never."));
    ASSERT_EQ(classified.size(), 1u);
    EXPECT_TRUE(TrackerRules::fromJson(synced[QStringLiteral("time-tracker.rules")])
                    .appRule(QStringLiteral("macos"), QStringLiteral("com.games")));

    NeverTrackRules signedOut([] {
        NeverTrackRulesOptions collapsible;
        collapsible.collapsible = true;
        return collapsible;
    }());
    bindNeverTrackAskWendo(signedOut, [] { return static_cast<DesktopTrackerNotifier*>(nullptr); });
    signedOut.askWendo();
    EXPECT_FALSE(signedOut.isAsking());
    EXPECT_EQ(signedOut.askResult(), QStringLiteral("Wendo couldn't be reached. Try again in a moment."));
}

} // namespace
} // namespace tolvik

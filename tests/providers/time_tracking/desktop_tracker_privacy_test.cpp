// The holder's privacy: judged keys, the assistant's judgements, never-track offers, turning on.
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "models/time_tracking/time_entry.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DesktopTrackerPrivacyTest : public ::testing::Test
{
protected:
    DesktopTrackerPrivacyTest()
    {
        DesktopTrackerNotifier::Deps deps;
        deps.clock = &clock;
        deps.files = [this](const QString& userId) { return TrackerRunFiles::forUser(appData.path(), userId); };
        deps.classify = [this](std::vector<TrackerClassifiedApp> apps, QStringList sites) -> QCoro::Task<TrackerJudgements> {
            ++classifyCalls;
            TrackerJudgements answer;
            for (const TrackerClassifiedApp& app : apps)
                answer.apps.push_back({app.id, levelFor(app.id), app.name, app.platform});
            for (const QString& site : sites)
                answer.sites.push_back({site, levelFor(site)});
            co_return answer;
        };
        deps.device = &device;
        notifier = std::make_unique<DesktopTrackerNotifier>(maker(), std::move(deps));
        DesktopTrackerNotifier::Synced synced;
        synced.read = [this](const QString& key) {
            const auto found = store.find(key.toStdString());
            return found != store.end() ? *found : Json();
        };
        synced.write = [this](const QString& key, const Json& value) {
            ++writes[key];
            store[key.toStdString()] = value;
        };
        synced.synced = [this] { return storeSynced; };
        notifier->bindSynced(std::move(synced));
    }

    static TrackerLevel levelFor(const QString& name)
    {
        if (name.contains(QStringLiteral("game")))
            return TrackerLevel::never;
        if (name.contains(QStringLiteral("bank")))
            return TrackerLevel::hide;
        return TrackerLevel::track;
    }

    DesktopTrackerNotifier::MakeRun maker()
    {
        return [this](const QString& userId, DesktopTrackerNotifier& holder) {
            DesktopTrackerRun::Deps deps{*TrackerRunFiles::forUser(appData.path(), userId), clock, clock};
            deps.post = [](std::vector<Json>, bool) -> QCoro::Task<std::vector<TrackerBlockResult>> {
                co_return std::vector<TrackerBlockResult>{};
            };
            holder.fillRunDeps(deps);
            return std::make_unique<DesktopTrackerRun>(std::move(deps));
        };
    }

    void signIn(const char* user = "u1")
    {
        test::waitForTask(notifier->evaluate({QString::fromLatin1(user), true, Json::object()}));
    }
    void startTracking()
    {
        test::waitForTask(notifier->evaluate(
            {QStringLiteral("u1"), true, Json::parse(R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})")}));
        ASSERT_TRUE(notifier->run());
    }
    QString fileOf(const char* name) const { return TrackerRunFiles::forUser(appData.path(), QStringLiteral("u1"))->pathOf(name); }
    Json readJudgedFile() const
    {
        QFile file(fileOf(TrackerRunFiles::kJudged));
        if (!file.open(QIODevice::ReadOnly))
            return Json();
        return Json::parse(file.readAll().toStdString());
    }
    TrackerRules rules() const { return TrackerRules::fromJson(store.value("time-tracker.rules", Json())); }

    QTemporaryDir appData;
    QTemporaryDir prefsDir;
    Preferences device{prefsDir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock;
    Json store = Json::object();
    bool storeSynced = true;
    std::map<QString, int> writes;
    int classifyCalls = 0;
    std::unique_ptr<DesktopTrackerNotifier> notifier;
};

TEST_F(DesktopTrackerPrivacyTest, JudgedKeysKeepTheNewestFiveThousandAndNeverLoadOwnSites)
{
    ASSERT_TRUE(TrackerRunFiles::forUser(appData.path(), QStringLiteral("u1"))
                    ->write(TrackerRunFiles::kJudged, R"(["site:tolvik.app","app:macos|com.kept",7,"site:news.example"])"));
    signIn();
    // Nothing to ask: the judged file is loaded for the user on the way.
    EXPECT_EQ(test::waitForTask(notifier->askWendo({})), (TrackerWendoAnswer{0, 0}));
    EXPECT_EQ(classifyCalls, 0);
    const TrackerOwn own = notifier->own();
    ASSERT_TRUE(own.ownsKey(QStringLiteral("site:tolvik.app"))) << "the fixture names an own site";
    EXPECT_FALSE(notifier->judged().contains(QStringLiteral("site:tolvik.app")));
    EXPECT_TRUE(notifier->judged().contains(QStringLiteral("app:macos|com.kept")));
    EXPECT_TRUE(notifier->judged().contains(QStringLiteral("site:news.example")));

    TrackerJudgements many;
    for (int i = 0; i < 5001; ++i)
        many.apps.push_back({QStringLiteral("com.app%1").arg(i), TrackerLevel::track, std::nullopt, QStringLiteral("macos")});
    notifier->turnOn(many);
    test::waitForTask(notifier->judgedWritten());
    const Json saved = readJudgedFile();
    ASSERT_TRUE(saved.is_array());
    EXPECT_EQ(saved.size(), 5000u);
    // The two loaded keys and the first new one were the oldest.
    EXPECT_EQ(saved.front(), "app:macos|com.app1");
    EXPECT_EQ(saved.back(), "app:macos|com.app5000");
    EXPECT_EQ(store["time-tracker.settings"]["track"], true);
    EXPECT_FALSE(store["time-tracker.settings"].contains("reviewedAt")) << "no reviewed rules were given";
}

TEST_F(DesktopTrackerPrivacyTest, AskingTheAssistantSkipsManualRulesAndWritesOnlyWhatChanges)
{
    store["time-tracker.rules"] = TrackerRules()
                                      .withApp(QStringLiteral("com.mine"), TrackerLevel::track, std::nullopt, QStringLiteral("macos"))
                                      .toJson();
    signIn();
    // Only an app the user ruled by hand and no recent sites: nothing goes to the server.
    EXPECT_EQ(test::waitForTask(notifier->askWendo({{QStringLiteral("com.mine"), QStringLiteral("Mine")}})),
              (TrackerWendoAnswer{0, 0}));
    EXPECT_EQ(classifyCalls, 0);

    // Judged "track" with no rule to change: the rules are not written.
    writes.clear();
    EXPECT_EQ(test::waitForTask(notifier->askWendo({{QStringLiteral("com.editor"), QStringLiteral("Editor")}})),
              (TrackerWendoAnswer{1, 0}));
    EXPECT_EQ(classifyCalls, 1);
    EXPECT_EQ(writes["time-tracker.rules"], 0);
    EXPECT_TRUE(notifier->judged().contains(QStringLiteral("app:macos|com.editor")));

    // A game is judged never: an automatic rule, and the manual rule stays as the user set it.
    const auto answer = test::waitForTask(notifier->askWendo(
        {{QStringLiteral("com.mine"), QStringLiteral("Mine")}, {QStringLiteral("com.game"), QStringLiteral("Game")}}));
    EXPECT_EQ(answer, (TrackerWendoAnswer{1, 1}));
    EXPECT_EQ(writes["time-tracker.rules"], 1);
    const std::optional<TrackerAppRule> game = rules().appRule(QStringLiteral("macos"), QStringLiteral("com.game"));
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->automatic);
    EXPECT_EQ(game->level, TrackerLevel::never);
    EXPECT_FALSE(rules().appRule(QStringLiteral("macos"), QStringLiteral("com.mine"))->automatic);
}

TEST_F(DesktopTrackerPrivacyTest, JudgementsWaitUntilTheStoreHoldsThisUsersRules)
{
    storeSynced = false;
    signIn();
    EXPECT_EQ(test::waitForTask(notifier->askWendo({{QStringLiteral("com.game"), QStringLiteral("Game")}})),
              (TrackerWendoAnswer{1, 1}));
    // The copy may still be an earlier account's: nothing of this user's judgements goes in.
    EXPECT_EQ(writes["time-tracker.rules"], 0);
    storeSynced = true;
    notifier->syncedChanged(true);
    EXPECT_EQ(writes["time-tracker.rules"], 1);
    EXPECT_TRUE(rules().appRule(QStringLiteral("macos"), QStringLiteral("com.game")));
}

TEST_F(DesktopTrackerPrivacyTest, JudgingInstalledAppsLeavesOutOwnAndJudgedAppsAndAppliesNothing)
{
    signIn();
    EXPECT_EQ(test::waitForTask(notifier->askWendo({{QStringLiteral("com.editor"), QStringLiteral("Editor")}})),
              (TrackerWendoAnswer{1, 0}));
    classifyCalls = 0;
    writes.clear();
    const QString ownApp = TrackerConfig::defaultOwnApps().front();
    const TrackerJudgements judged = test::waitForTask(notifier->judgeInstalled(
        {{ownApp, QStringLiteral("Tolvik")}, {QStringLiteral("com.editor"), QStringLiteral("Editor")},
         {QStringLiteral("com.game"), QStringLiteral("Game")}}));
    EXPECT_EQ(classifyCalls, 1);
    ASSERT_EQ(judged.apps.size(), 1u);
    EXPECT_EQ(judged.apps.front().id, QStringLiteral("com.game"));
    EXPECT_TRUE(writes.empty()) << "the first run hands them to turnOn";
    EXPECT_FALSE(notifier->judged().contains(QStringLiteral("app:macos|com.game")));
}

TEST_F(DesktopTrackerPrivacyTest, MarkingAnAppNotWorkTwiceOffersToNeverTrackIt)
{
    startTracking();
    TrackerBlock block;
    block.clientId = QStringLiteral("b1");
    block.apps.push_back({QStringLiteral("com.game"), QStringLiteral("Game"), {}});
    test::waitForTask(notifier->notedNotWork(block));
    EXPECT_FALSE(notifier->state().neverOffer) << "once is no pattern";
    test::waitForTask(notifier->notedNotWork(block));
    ASSERT_EQ(notifier->state().neverOffer, (TrackerNeverOffer{QStringLiteral("com.game"), QStringLiteral("Game")}));

    // The app's titles are only on this computer: yes forgets them there too.
    TrackerLocalDetails& details = notifier->run()->details();
    details.add(QStringLiteral("b1"), clock.now(), QStringLiteral("Level 3"), std::nullopt, QStringLiteral("com.game"));
    details.add(QStringLiteral("b1"), clock.now(), QStringLiteral("plan.txt"), std::nullopt, QStringLiteral("com.editor"));
    notifier->answerNeverOffer(true);
    EXPECT_FALSE(notifier->state().neverOffer);
    const std::optional<TrackerAppRule> rule = rules().appRule(QStringLiteral("macos"), QStringLiteral("com.game"));
    ASSERT_TRUE(rule);
    EXPECT_FALSE(rule->automatic);
    EXPECT_EQ(rule->level, TrackerLevel::never);
    EXPECT_EQ(Json::parse(device.getString(QString::fromLatin1(kTrackerNotWorkCounts))->toStdString())["com.game"],
              -100);
    test::waitForTask(notifier->run()->written());
    QFile file(fileOf(TrackerRunFiles::kDetails));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("Level 3"));
    EXPECT_TRUE(text.contains("plan.txt"));

    // With a rule of its own, marks make no offer.
    TrackerBlock other = block;
    other.apps.front() = {QStringLiteral("com.game"), QStringLiteral("Game"), {}};
    device.setString(QString::fromLatin1(kTrackerNotWorkCounts), QStringLiteral("{}"));
    test::waitForTask(notifier->notedNotWork(other));
    test::waitForTask(notifier->notedNotWork(other));
    EXPECT_FALSE(notifier->state().neverOffer);
}

TEST_F(DesktopTrackerPrivacyTest, ANeverRuleFromTheSettingsForgetsTheAppsEarlierTitlesOnDisk)
{
    startTracking();
    TrackerLocalDetails& details = notifier->run()->details();
    details.add(QStringLiteral("b1"), clock.now(), QStringLiteral("Level 3 secret"), std::nullopt, QStringLiteral("com.game"));
    details.add(QStringLiteral("b1"), clock.now(), QStringLiteral("plan.txt"), std::nullopt, QStringLiteral("com.editor"));
    details.add(QStringLiteral("b2"), clock.now(), QStringLiteral("Boss fight secret"), std::nullopt, QStringLiteral("COM.GAME"));
    ASSERT_TRUE(test::waitForTask(notifier->run()->persist(true)));
    const auto onDisk = [this] {
        QFile file(fileOf(TrackerRunFiles::kDetails));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(onDisk().contains("Level 3 secret"));

    // The settings write the synced rules directly; a hide rule keeps the titles.
    store["time-tracker.rules"] =
        TrackerRules().withApp(QStringLiteral("com.editor"), TrackerLevel::hide, QStringLiteral("Editor"), QStringLiteral("macos")).toJson();
    notifier->rulesChanged();
    test::waitForTask(notifier->run()->written());
    EXPECT_TRUE(onDisk().contains("plan.txt"));
    store["time-tracker.rules"] = rules().withApp(QStringLiteral("com.game"), TrackerLevel::never, QStringLiteral("Game"),
                                                  QStringLiteral("macos")).toJson();
    notifier->rulesChanged();
    test::waitForTask(notifier->run()->written());
    const QByteArray text = onDisk();
    EXPECT_FALSE(text.contains("Level 3 secret"));
    EXPECT_FALSE(text.contains("Boss fight secret")) << "every block, whatever the id's case";
    EXPECT_TRUE(text.contains("plan.txt")) << "other apps' details stay";
    EXPECT_FALSE(notifier->state().forgetProblem);
}

TEST_F(DesktopTrackerPrivacyTest, AForgettingThatCouldNotBeWrittenIsToldAndWrittenAgain)
{
    startTracking();
    TrackerLocalDetails& details = notifier->run()->details();
    details.add(QStringLiteral("b1"), clock.now(), QStringLiteral("Level 3 secret"), std::nullopt, QStringLiteral("com.game"));
    ASSERT_TRUE(test::waitForTask(notifier->run()->persist(true)));
    // A folder where the file's replacement must go makes every write of it fail.
    const QString path = fileOf(TrackerRunFiles::kDetails);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/held")));

    store["time-tracker.rules"] =
        TrackerRules().withApp(QStringLiteral("com.game"), TrackerLevel::never, QStringLiteral("Game"), QStringLiteral("macos")).toJson();
    notifier->rulesChanged();
    ASSERT_TRUE(test::pumpUntil([&] { return notifier->state().forgetProblem.has_value(); }, 5000));
    EXPECT_TRUE(notifier->state().forgetProblem->contains(QStringLiteral("this computer")));
    EXPECT_TRUE(details.changed()) << "the failed write is owed";

    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(test::waitForTask(notifier->run()->persist(true)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Level 3 secret"));
    EXPECT_FALSE(notifier->state().forgetProblem) << "the problem goes once the file is written";
}

TEST_F(DesktopTrackerPrivacyTest, AnsweringNoOnlyPutsTheOfferAway)
{
    signIn();
    TimeEntry entry;
    TrackerApp app;
    app.appId = QStringLiteral("com.chat");
    app.name = QStringLiteral("Chat");
    entry.apps.push_back(app);
    test::waitForTask(notifier->notedNotWork(entry));
    test::waitForTask(notifier->notedNotWork(entry));
    ASSERT_TRUE(notifier->state().neverOffer);
    notifier->answerNeverOffer(false);
    EXPECT_FALSE(notifier->state().neverOffer);
    EXPECT_EQ(writes["time-tracker.rules"], 0);
    test::waitForTask(notifier->notedNotWork(entry));
    EXPECT_FALSE(notifier->state().neverOffer) << "-100 + 1 is far from two";
}

TEST_F(DesktopTrackerPrivacyTest, RulesReachTheRunningEngineAndOwnAutoRulesGoOnceSynced)
{
    startTracking();
    const QString ownApp = TrackerConfig::defaultOwnApps().front();
    TrackerJudgements judged;
    judged.apps.push_back({ownApp, TrackerLevel::never, std::nullopt, QStringLiteral("macos")});
    judged.apps.push_back({QStringLiteral("com.game"), TrackerLevel::never, std::nullopt, QStringLiteral("macos")});
    store["time-tracker.rules"] = TrackerRules().withJudgements(judged).toJson();
    notifier->rulesChanged();
    // The own app's automatic rule is dropped on the next turn; the other one stays.
    ASSERT_TRUE(test::pumpUntil([&] { return !rules().appRule(QStringLiteral("macos"), ownApp); }, 5000));
    EXPECT_TRUE(rules().appRule(QStringLiteral("macos"), QStringLiteral("com.game")));
    notifier->rulesChanged();
    notifier->run()->onSignal(Json{{"type", "app"}, {"id", "com.game"}, {"name", "Game"}});
    const TrackerNow now = notifier->run()->engine()->now(clock.now());
    ASSERT_TRUE(now.neverCause);
    EXPECT_TRUE(now.neverCause->judged);
    EXPECT_EQ(notifier->state().now.neverCause, now.neverCause) << "the state republishes the engine's view";

    // Confirming the notice makes the rule the user's own.
    notifier->confirmNever(now.neverCause->key);
    EXPECT_FALSE(rules().appRule(QStringLiteral("macos"), QStringLiteral("com.game"))->automatic);
    writes.clear();
    notifier->confirmNever(now.neverCause->key);
    EXPECT_EQ(writes["time-tracker.rules"], 0) << "nothing automatic is left to confirm";
}

TEST_F(DesktopTrackerPrivacyTest, TurningOnWithReviewedRulesStampsTheReviewAndTurningOffKeepsIt)
{
    signIn();
    test::waitForTask(notifier->pause());
    store["time-tracker.settings"] = Json{{"pill", false}};
    const TrackerRules reviewed = TrackerRules().withApp(QStringLiteral("com.bank"), TrackerLevel::hide, std::nullopt,
                                                         QStringLiteral("macos"));
    notifier->turnOn({}, reviewed);
    EXPECT_FALSE(notifier->state().paused);
    EXPECT_EQ(store["time-tracker.settings"]["track"], true);
    EXPECT_EQ(store["time-tracker.settings"]["pill"], false) << "the other keys are copied";
    EXPECT_TRUE(store["time-tracker.settings"]["reviewedAt"].is_string());
    EXPECT_EQ(rules(), reviewed);
    notifier->turnOff();
    EXPECT_EQ(store["time-tracker.settings"]["track"], false);
    EXPECT_TRUE(store["time-tracker.settings"]["reviewedAt"].is_string());
}

} // namespace
} // namespace tolvik

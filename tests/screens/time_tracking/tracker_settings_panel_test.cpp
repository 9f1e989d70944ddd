// The Time Tracker settings panel over a signed-in window's synced settings.
#include "screens/time_tracking/tracker_settings_panel.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class TrackerSettingsPanelTest : public ::testing::Test
{
protected:
    std::unique_ptr<StateContainer> scopeAllowing(bool allowed)
    {
        auto scope = std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                    AccountSession* session = watch.watch(accountSessionProvider);
                    return session ? std::optional<QString>(session->userId()) : std::nullopt;
                }),
                featurePolicyDecisionProvider.overrideWith([allowed](StateContainer& c, const AppFeature&) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [allowed](Watch&) {
                        return allowed ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                    });
                })});
        return scope;
    }
    SyncedPreferencesNotifier& storeOf(StateContainer& scope, const Json& settings)
    {
        SyncedPreferencesNotifier& store = scope.read(syncedPreferencesProvider);
        store.load(ada.account().userId);
        EXPECT_TRUE(test::pumpUntil([&] { return store.state().userId == ada.account().userId; }, 5000));
        store.set(QStringLiteral("time-tracker.settings"), settings);
        return store;
    }

    void SetUp() override { window.signIn(ada); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(TrackerSettingsPanelTest, OnlyTrueTracksAndThePillSwitchKeepsEveryOtherKey)
{
    auto scope = scopeAllowing(true);
    const Json settings = Json::parse(
        R"({"track":"true","reviewedAt":"2026-03-02T10:00:00Z","agentHooks":true,"future":{"x":1}})");
    SyncedPreferencesNotifier& store = storeOf(*scope, settings);
    TrackerSettingsPanel panel(*scope);
    panel.rebuild();
    ASSERT_FALSE(panel.isEmpty());
    EXPECT_FALSE(panel.trackSwitch()->value()) << "the text \"true\" is not true";
    EXPECT_TRUE(panel.pillSwitch()->value()) << "no \"pill\": the pill is on";
    EXPECT_EQ(panel.computerLines(), QStringList{QStringLiteral("No computer is tracking right now.")});
    EXPECT_EQ(panel.claudeCodeButton()->label(), QStringLiteral("Connect Claude Code"));

    panel.pillSwitch()->toggle();
    Json expected = settings;
    expected["pill"] = false;
    EXPECT_EQ(store.state().values["time-tracker.settings"], expected);
    ASSERT_TRUE(test::pumpUntil([&] { return panel.pillSwitch() && !panel.pillSwitch()->value(); }, 5000));
    panel.pillSwitch()->toggle();
    expected["pill"] = true;
    EXPECT_EQ(store.state().values["time-tracker.settings"], expected) << "the switch never removes the key";
}

TEST_F(TrackerSettingsPanelTest, NotAllowedShowsNothing)
{
    auto scope = scopeAllowing(false);
    storeOf(*scope, Json{{"track", true}});
    TrackerSettingsPanel panel(*scope);
    EXPECT_TRUE(panel.isEmpty());
    EXPECT_FALSE(panel.pillSwitch());
    EXPECT_TRUE(panel.findChildren<SettingsSwitchRow*>().isEmpty());
}

TEST(TrackerSettingsLines, ComputersWithoutANameAndSettingsLaidOver)
{
    TrackerSession named;
    named.deviceName = QStringLiteral("Studio");
    named.startedAt = Instant::fromSeconds(1714557600);
    TrackerSession unnamed;
    unnamed.startedAt = Instant::fromSeconds(1714557600);
    unnamed.deviceName = QStringLiteral("  ");
    const QStringList lines = trackerSessionLines({named, unnamed});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Tracking on Studio since "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Tracking on a computer since "))) << lines[1].toStdString();

    EXPECT_EQ(trackerSettingsWith(Json{{"a", 1}, {"pill", true}}, Json{{"pill", false}}), (Json{{"a", 1}, {"pill", false}}));
    EXPECT_EQ(trackerSettingsWith(Json("junk"), Json{{"pill", false}}), (Json{{"pill", false}}));
    TrackerSettingsInputs inputs;
    inputs.settings = Json{{"pill", nullptr}, {"track", 1}};
    EXPECT_TRUE(inputs.pillOn());
    EXPECT_FALSE(inputs.trackOn());
}

} // namespace
} // namespace tolvik

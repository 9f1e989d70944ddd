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
#include "widgets/ui/text/app_input.h"
#include "core/features/preference_parsers.h"
#include "models/time_tracking/tracker_rules.h"
#include "screens/time_tracking/never_track_rules.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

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

// Everything the panel follows changes while the editor is open (tracking, the pill, a rule the
// editor wrote): the editor is the same one, still open, its search still typed.
TEST_F(TrackerSettingsPanelTest, TheNeverTrackEditorStaysOpenWhileWhatThePanelFollowsChanges)
{
    auto scope = scopeAllowing(true);
    SyncedPreferencesNotifier& store = storeOf(*scope, Json{{"track", true}, {"reviewedAt", "2026-03-02T10:00:00Z"}});
    const TrackerRules hidden({TrackerAppRule{QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("macos"), QStringLiteral("Slack"),
                                              TrackerLevel::hide, false}},
                              {});
    store.set(QStringLiteral("time-tracker.rules"), hidden.toJson());
    TrackerSettingsPanel panel(*scope);
    panel.resize(720, 900);
    panel.show();
    auto* header = panel.findChild<QWidget*>(QStringLiteral("never-track-header"));
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, header->height() / 2));
    QPointer<NeverTrackRules> editor = panel.findChild<NeverTrackRules*>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isOpen());
    editor->searchField()->setFocus();
    QTest::keyClicks(editor->searchField()->findChild<QLineEdit*>(), QStringLiteral("slack"));
    const QString typed = editor->searchField()->findChild<QLineEdit*>()->text();
    ASSERT_EQ(typed, QStringLiteral("slack"));

    // A level chosen in the editor is written and comes back; the pill switched; tracking's inputs move.
    ASSERT_FALSE(editor->rows(NeverTrackRules::Section::apps).empty());
    editor->chooseLevel(NeverTrackRules::Section::apps, editor->rows(NeverTrackRules::Section::apps)[0].key, TrackerLevel::never);
    panel.pillSwitch()->toggle();
    store.set(QStringLiteral("time-tracker.settings"), Json{{"track", true}, {"pill", false}, {"reviewedAt", "2026-03-02T10:00:00Z"}});
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.pillSwitch()->value(); }, 5000));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(editor) << "the editor was made again";
    EXPECT_EQ(panel.findChild<NeverTrackRules*>(), editor.data());
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(editor->searchField()->findChild<QLineEdit*>()->text(), typed);
    const TrackerRules written = TrackerRules::fromJson(store.read(synced_prefs::timeTrackerRules()));
    EXPECT_EQ(editor->rules(), written) << "the written rule is shown";
    ASSERT_EQ(written.apps().size(), 1u);
    EXPECT_EQ(written.apps()[0].level, TrackerLevel::never);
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

#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"

#include "core/config/app_constants.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {

namespace {

// Answers setBuildChannel with a fixed result and records the calls.
class ScriptedBuildChannelRemote final : public BuildChannelRemote
{
public:
    bool accept = true;
    QStringList calls;

    QCoro::Task<bool> setBuildChannel(QString teamId, QString channel) override
    {
        calls.append(teamId + QLatin1Char('=') + channel);
        co_return accept;
    }
};

WorkspaceTeam featuresTeam(const QString& id, std::optional<QString> channel, QStringList modules = {})
{
    return WorkspaceTeam{id, false, std::move(channel), std::move(modules)};
}

class FeaturesBuildChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::resetForTesting();
        installBuildChannelRemote(remote);
    }
    void TearDown() override
    {
        installBuildChannelRemote(nullptr);
        Preferences::resetForTesting();
    }

    WorkspaceSource& source() { return state->read(workspaceSourceProvider); }
    BuildChannelNotifier& channel() { return state->read(buildChannelProvider); }
    std::optional<QString> storedChannel() { return Preferences::instance().getString(QStringLiteral("build_channel")); }
    std::optional<QString> teamChannel(const QString& id)
    {
        for (const WorkspaceTeam& team : source().state().teams)
            if (team.id == id)
                return team.buildChannel;
        return std::nullopt;
    }
    // Signed in, workspace "w1" active, the teams list still loading.
    WorkspaceSnapshot signedInLoading()
    {
        WorkspaceSnapshot snapshot;
        snapshot.userId = QStringLiteral("u1");
        snapshot.activeWorkspaceId = QStringLiteral("w1");
        return snapshot;
    }

    test::FakeClock clock;
    std::shared_ptr<ScriptedBuildChannelRemote> remote = std::make_shared<ScriptedBuildChannelRemote>();
    std::unique_ptr<StateContainer> state = std::make_unique<StateContainer>();
};

TEST_F(FeaturesBuildChannelTest, StoredAlphaShowsAtOnceThenTheWorkspaceChannelWins)
{
    Preferences::instance().setString(QStringLiteral("build_channel"), QStringLiteral("alpha"));
    source().setSnapshot(signedInLoading());

    EXPECT_EQ(channel().state(), BuildChannel::alpha);
    EXPECT_TRUE(state->read(isFeatureVisibleProvider(QStringLiteral("community"))).state());

    WorkspaceSnapshot loaded = signedInLoading();
    loaded.teams = {featuresTeam(QStringLiteral("w1"), QStringLiteral("beta"))};
    source().setSnapshot(loaded);
    EXPECT_EQ(channel().state(), BuildChannel::beta);
    EXPECT_EQ(storedChannel(), QStringLiteral("beta"));
    EXPECT_FALSE(state->read(isFeatureVisibleProvider(QStringLiteral("community"))).state());
}

TEST_F(FeaturesBuildChannelTest, FirstWorkspaceValueIsStoredEvenWhenItMatches)
{
    WorkspaceSnapshot loaded = signedInLoading();
    loaded.teams = {featuresTeam(QStringLiteral("w1"), QStringLiteral("production"))};
    source().setSnapshot(loaded);
    EXPECT_EQ(channel().state(), BuildChannel::production);
    EXPECT_EQ(storedChannel(), QStringLiteral("production"));

    // A text that is no channel keeps the last one in effect.
    loaded.teams = {featuresTeam(QStringLiteral("w1"), QStringLiteral("nightly"))};
    source().setSnapshot(loaded);
    EXPECT_EQ(channel().state(), BuildChannel::production);
}

TEST_F(FeaturesBuildChannelTest, ListsOlderThanALocalChangeAreCorrectedNotApplied)
{
    WorkspaceSnapshot loaded = signedInLoading();
    loaded.teams = {featuresTeam(QStringLiteral("w1"), QStringLiteral("production"))};
    loaded.teamsSyncedAt = clock.now();
    source().setSnapshot(loaded);
    clock.advanceMs(1000);

    EXPECT_TRUE(test::waitForTask(channel().setChannel(BuildChannel::alpha)));
    EXPECT_EQ(remote->calls, QStringList{QStringLiteral("w1=alpha")});
    EXPECT_EQ(teamChannel(QStringLiteral("w1")), QStringLiteral("alpha"));

    // A list fetched before the change still says production.
    source().setSnapshot(loaded);
    EXPECT_EQ(channel().state(), BuildChannel::alpha);
    EXPECT_EQ(teamChannel(QStringLiteral("w1")), QStringLiteral("alpha"));
    EXPECT_EQ(storedChannel(), QStringLiteral("alpha"));

    // A list synced after the change is applied as it is.
    clock.advanceMs(1000);
    loaded.teamsSyncedAt = clock.now();
    source().setSnapshot(loaded);
    EXPECT_EQ(channel().state(), BuildChannel::production);
    EXPECT_EQ(storedChannel(), QStringLiteral("production"));
}

TEST_F(FeaturesBuildChannelTest, SetChannelWithoutAWorkspaceChangesNothing)
{
    WorkspaceSnapshot snapshot = signedInLoading();
    snapshot.activeWorkspaceId.reset();
    source().setSnapshot(snapshot);
    EXPECT_FALSE(test::waitForTask(channel().setChannel(BuildChannel::alpha)));
    EXPECT_EQ(channel().state(), BuildChannel::production);
    EXPECT_TRUE(remote->calls.isEmpty());
    EXPECT_EQ(storedChannel(), std::nullopt);
}

TEST_F(FeaturesBuildChannelTest, RefusedChangeThroughTheBackendRestoresEverything)
{
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({AppConstants::backendUrl()});
    const auto account = backend.createAccount(QStringLiteral("owner@tolvik.local"));
    const QString team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), account.userId);
    installBuildChannelRemote(
        std::make_shared<BackendBuildChannelRemote>([token = account.accessToken] { return std::optional<QString>(token); }));

    WorkspaceSnapshot loaded;
    loaded.userId = account.userId;
    loaded.activeWorkspaceId = team;
    loaded.teams = {featuresTeam(team, QStringLiteral("beta"))};
    loaded.teamsSyncedAt = clock.now();
    source().setSnapshot(loaded);
    ASSERT_EQ(channel().state(), BuildChannel::beta);

    // Accepted: the stand-in keeps it.
    EXPECT_TRUE(test::waitForTask(channel().setChannel(BuildChannel::alpha)));
    EXPECT_EQ(backend->store().meta(QStringLiteral("team_build_channel:") + team), QStringLiteral("alpha"));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/build-channel"), "PATCH");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Json::parse(sent[0].body.toStdString()), (Json{{"channel", "alpha"}}));

    // Refused with 500: state, preference and list go back to alpha.
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/build-channel"),
                           devbackend::ScriptedAnswer{500, {}, "{}"});
    QSignalSpy changes(&channel(), &StateNotifierBase::changed);
    EXPECT_FALSE(test::waitForTask(channel().setChannel(BuildChannel::production)));
    EXPECT_EQ(channel().state(), BuildChannel::alpha);
    EXPECT_EQ(storedChannel(), QStringLiteral("alpha"));
    EXPECT_EQ(teamChannel(team), QStringLiteral("alpha"));
    EXPECT_EQ(changes.count(), 2); // shown optimistically, then rolled back

    HttpTransport::setTrustedHosts({});
}

TEST_F(FeaturesBuildChannelTest, ModulesFeedDecisionsAndTheTimeTrackerLooksEverywhere)
{
    WorkspaceSnapshot loaded = signedInLoading();
    loaded.teams = {featuresTeam(QStringLiteral("w1"), QStringLiteral("production"), {QStringLiteral("goals")}),
                    featuresTeam(QStringLiteral("w2"), std::nullopt, {QStringLiteral("gamification")})};
    source().setSnapshot(loaded);
    EXPECT_TRUE(state->read(featurePolicyDecisionProvider(AppFeature::goals)).state().available);
    EXPECT_EQ(state->read(featurePolicyDecisionProvider(AppFeature::wallet)).state(), FeaturePolicyDecision::closedByModule());
    EXPECT_TRUE(state->read(featurePolicyDecisionProvider(AppFeature::timeTracker)).state().available);
    EXPECT_FALSE(state->read(isGamificationAvailableProvider).state());
    EXPECT_TRUE(state->read(isMeetingCaptureAvailableProvider).state());
    EXPECT_FALSE(state->read(isMeetingStartCardAvailableProvider).state());
    EXPECT_TRUE(state->read(isFeatureVisibleProvider(QStringLiteral("no_such_feature"))).state());
    EXPECT_FALSE(state->read(isAlphaFeatureProvider(QStringLiteral("no_such_feature"))).state());
    EXPECT_TRUE(state->read(isAlphaFeatureProvider(QStringLiteral("community"))).state());

    auto& wallet = state->read(featurePolicyDecisionProvider(AppFeature::wallet));
    QSignalSpy walletChanges(&wallet, &StateNotifierBase::changed);
    loaded.teams[0].modules.append(QStringLiteral("gamification"));
    source().setSnapshot(loaded);
    EXPECT_TRUE(wallet.state().available);
    EXPECT_EQ(walletChanges.count(), 1);
    // A change that does not touch the wallet's inputs says nothing.
    loaded.teams[1].modules.clear();
    source().setSnapshot(loaded);
    EXPECT_EQ(walletChanges.count(), 1);
}

class FeaturesGateSettledTest : public FeaturesBuildChannelTest
{
protected:
    bool settled() { return state->read(featureGateSettledProvider).state(); }
};

TEST_F(FeaturesGateSettledTest, SettlesWhenInputsArriveOrAfterTheDeadline)
{
    EXPECT_TRUE(settled()); // nobody signed in

    // Workspace channel known, synced preferences not yet synced: waits for them or 5 s.
    WorkspaceSnapshot snapshot = signedInLoading();
    snapshot.teams = {featuresTeam(QStringLiteral("w1"), QStringLiteral("beta"))};
    snapshot.teamsLoadedForUser = QStringLiteral("u1");
    source().setSnapshot(snapshot);
    EXPECT_FALSE(settled());
    snapshot.syncedPrefsUser = QStringLiteral("u1");
    snapshot.syncedPrefsSynced = true;
    source().setSnapshot(snapshot);
    EXPECT_TRUE(settled());

    snapshot.syncedPrefsSynced = false;
    source().setSnapshot(snapshot);
    EXPECT_FALSE(settled());
    clock.advanceMs(4999);
    EXPECT_FALSE(settled());
    clock.advanceMs(1);
    EXPECT_TRUE(settled());

    // Another account starts a new deadline.
    snapshot.userId = QStringLiteral("u2");
    source().setSnapshot(snapshot);
    EXPECT_FALSE(settled());
    clock.advanceMs(5000);
    EXPECT_TRUE(settled());
}

TEST_F(FeaturesGateSettledTest, NavigationShowsGatedSectionsOnceDecidedPerSignIn)
{
    auto shown = [this](const char* wire) { return state->read(isFeatureShownProvider(QString::fromLatin1(wire))).state(); };
    EXPECT_TRUE(state->read(featureGatesDecidedProvider).state()); // nobody signed in

    WorkspaceSnapshot snapshot = signedInLoading();
    snapshot.teams = {WorkspaceTeam{QStringLiteral("w1"), true, QStringLiteral("production"), {}}};
    source().setSnapshot(snapshot);
    EXPECT_FALSE(shown("wallet")); // visible by its inputs already, but not decided yet
    EXPECT_TRUE(shown("tasks"));
    EXPECT_TRUE(shown("no_such_feature"));

    snapshot.teamsLoadedForUser = QStringLiteral("u1");
    snapshot.syncedPrefsUser = QStringLiteral("u1");
    snapshot.syncedPrefsSynced = true;
    source().setSnapshot(snapshot);
    EXPECT_TRUE(shown("wallet"));
    EXPECT_FALSE(shown("community")); // decided: the policy's answer

    snapshot.syncedPrefsSynced = false; // stale again before the deadline
    source().setSnapshot(snapshot);
    ASSERT_FALSE(settled());
    EXPECT_TRUE(shown("wallet"));

    snapshot.userId = QStringLiteral("u2");
    source().setSnapshot(snapshot);
    EXPECT_FALSE(shown("wallet"));
}

TEST_F(FeaturesGateSettledTest, NoChannelAnywhereSettlesOnProductionAfterTheDeadline)
{
    source().setSnapshot(signedInLoading());
    EXPECT_FALSE(settled());
    clock.advanceMs(5000);
    // Nothing stored and the workspace silent: the lowest channel, not skeletons forever.
    EXPECT_TRUE(settled());
    EXPECT_EQ(channel().state(), BuildChannel::production);
    EXPECT_FALSE(state->read(isFeatureVisibleProvider(QStringLiteral("community"))).state());
}

TEST_F(FeaturesGateSettledTest, StoredChannelSettlesAfterTheDeadlineWithoutTheWorkspace)
{
    Preferences::instance().setString(QStringLiteral("build_channel"), QStringLiteral("alpha"));
    source().setSnapshot(signedInLoading());
    EXPECT_EQ(state->read(lastKnownBuildChannelProvider).state(), BuildChannel::alpha);
    EXPECT_FALSE(settled());
    clock.advanceMs(5000);
    EXPECT_TRUE(settled());
}

} // namespace

} // namespace tolvik

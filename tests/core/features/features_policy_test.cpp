#include "core/features/feature_policy.h"
#include "core/features/preference_parsers.h"
#include "core/features/route_gates.h"
#include "core/features/workspace_team.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

FeaturePolicyContext policyContext(BuildChannel channel, WorkspaceModuleSet enabled = {})
{
    FeaturePolicyContext context;
    context.channel = channel;
    context.enabledModules = std::move(enabled);
    return context;
}

const WorkspaceModuleSet kEveryModule = {WorkspaceModule::gamification, WorkspaceModule::goals,
                                         WorkspaceModule::dashboard, WorkspaceModule::calendar};

} // namespace

TEST(FeaturePolicy, TableHasEveryFeatureInOrderWithUniqueWireNames)
{
    const auto table = appFeatureTable();
    ASSERT_EQ(table.size(), 51u);
    QSet<QString> wires;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(table[i].feature), i);
        const QString wire = QString::fromLatin1(table[i].wire);
        EXPECT_FALSE(wires.contains(wire)) << table[i].wire;
        wires.insert(wire);
        EXPECT_EQ(tryParseAppFeature(wire), table[i].feature);
    }
    EXPECT_EQ(tryParseAppFeature(QStringLiteral("chat_moves")), AppFeature::chatMoves);
    EXPECT_EQ(tryParseAppFeature(QStringLiteral("chatMoves")), std::nullopt);
    EXPECT_EQ(tryParseAppFeature(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(appFeatureWire(AppFeature::meetingSchedulingV2), QStringLiteral("meeting_scheduling_v2"));
    EXPECT_EQ(appFeatureWire(AppFeature::phase3Work), QStringLiteral("phase3_work"));
}

TEST(FeaturePolicy, ChannelsAndModulesParseOnlyExactNames)
{
    EXPECT_EQ(tryParseBuildChannel(QStringLiteral("beta")), BuildChannel::beta);
    EXPECT_EQ(tryParseBuildChannel(QStringLiteral("Beta")), std::nullopt);
    EXPECT_EQ(tryParseBuildChannel(QStringLiteral("stable")), std::nullopt);
    EXPECT_EQ(buildChannelDisplayName(BuildChannel::production), QStringLiteral("Stable"));
    EXPECT_EQ(tryParseWorkspaceModule(QStringLiteral("calendar")), WorkspaceModule::calendar);
    EXPECT_EQ(tryParseWorkspaceModule(QStringLiteral("Calendar")), std::nullopt);
    EXPECT_EQ(workspaceModuleLabel(WorkspaceModule::gamification), QStringLiteral("Rewards and time"));
}

TEST(FeaturePolicy, DecisionsByChannelAndModule)
{
    struct Case
    {
        AppFeature feature;
        FeaturePolicyContext context;
        FeaturePolicyDecision expected;
    };
    const auto open = FeaturePolicyDecision::open();
    const auto release = FeaturePolicyDecision::closedByRelease();
    const auto module = FeaturePolicyDecision::closedByModule();
    const Case cases[] = {
        {AppFeature::community, policyContext(BuildChannel::beta), release},
        {AppFeature::community, policyContext(BuildChannel::alpha), open},
        {AppFeature::wallet, policyContext(BuildChannel::beta, {WorkspaceModule::gamification}), open},
        {AppFeature::wallet, policyContext(BuildChannel::production), module},
        {AppFeature::settings, policyContext(BuildChannel::production), open},
        // Off features stay closed even on alpha with everything on.
        {AppFeature::knowledgeGraphView, policyContext(BuildChannel::alpha, kEveryModule), release},
        {AppFeature::callCaptions, policyContext(BuildChannel::alpha, kEveryModule), release},
        // Release wins when both fail.
        {AppFeature::phase3Work, policyContext(BuildChannel::production), release},
        // The time tracker looks at any workspace's modules, not the active one's.
        {AppFeature::timeTracker, policyContext(BuildChannel::production, {WorkspaceModule::gamification}), module},
        {AppFeature::timeTracker,
         policyContext(BuildChannel::production).withAnyWorkspaceModules({WorkspaceModule::gamification}), open},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveFeaturePolicy(c.feature, c.context), c.expected) << appFeatureWire(c.feature).toStdString();

    // No feature starts on beta: beta sees exactly production's features.
    for (const AppFeatureInfo& info : appFeatureTable()) {
        EXPECT_EQ(resolveFeaturePolicy(info.feature, policyContext(BuildChannel::beta, kEveryModule)),
                  resolveFeaturePolicy(info.feature, policyContext(BuildChannel::production, kEveryModule)))
            << info.wire;
    }
    EXPECT_TRUE(isAlphaFeature(AppFeature::community));
    EXPECT_FALSE(isAlphaFeature(AppFeature::callCaptions));
    EXPECT_FALSE(isAlphaFeature(AppFeature::tasks));
    EXPECT_EQ(moduleScopeOf(AppFeature::timeTracker), ModuleScope::anyWorkspace);
    EXPECT_EQ(moduleScopeOf(AppFeature::wallet), ModuleScope::activeWorkspace);
    for (WorkspaceModule m : kAllWorkspaceModules)
        for (BuildChannel ch : kAllBuildChannels)
            EXPECT_TRUE(moduleReachesChannel(m, ch));
}

TEST(FeaturePolicy, RouteGatesRedirectAndNotices)
{
    const auto production = policyContext(BuildChannel::production);
    // Acceptance: the wallet gate is checked before the gamification gate.
    EXPECT_EQ(routeGatesOf(QStringLiteral("/wallet/time")),
              (std::vector<AppFeature>{AppFeature::wallet, AppFeature::gamification}));
    EXPECT_EQ(blockedRouteRedirect(QStringLiteral("/wallet/time"), production, true), QStringLiteral("/tasks"));
    EXPECT_EQ(blockedRouteNotice(QStringLiteral("/wallet/time"), production),
              QStringLiteral("Rewards and time is switched off for this workspace."));
    EXPECT_FALSE(isGatedRoute(QStringLiteral("/walletx")));
    EXPECT_TRUE(isRouteOpen(QStringLiteral("/walletx"), production));
    EXPECT_FALSE(isRouteOpen(QStringLiteral("/wallet"), production));
    EXPECT_TRUE(isRouteOpen(QStringLiteral("/wallet"), policyContext(BuildChannel::production, {WorkspaceModule::gamification})));
    EXPECT_EQ(blockedRouteRedirect(QStringLiteral("/walletx"), production, true), std::nullopt);

    EXPECT_EQ(blockedRouteRedirect(QStringLiteral("/tasks/boards"), production, true), QStringLiteral("/tasks"));
    EXPECT_EQ(blockedRouteNotice(QStringLiteral("/tasks/boards/42"), production),
              QStringLiteral("This feature isn't available on this Build Channel."));
    // Not settled: never redirect, whatever the gates say.
    EXPECT_EQ(blockedRouteRedirect(QStringLiteral("/tasks/boards"), production, false), std::nullopt);
    // "/tasks" itself is never gated, so the redirect cannot loop.
    EXPECT_FALSE(isGatedRoute(QStringLiteral("/tasks")));
    EXPECT_TRUE(isGatedRoute(QStringLiteral("/team/abc")));
    // Open gates: no redirect, no notice.
    const auto alphaAll = policyContext(BuildChannel::alpha, kEveryModule);
    EXPECT_EQ(blockedRouteRedirect(QStringLiteral("/wallet/time"), alphaAll, true), std::nullopt);
    EXPECT_EQ(blockedRouteNotice(QStringLiteral("/community"), alphaAll), std::nullopt);
    EXPECT_EQ(blockedRouteNotice(QStringLiteral("/community"), production),
              QStringLiteral("This feature isn't available on this Build Channel."));
}

TEST(FeaturePolicy, WorkspaceModulesOfActiveAndAnyWorkspace)
{
    const std::vector<WorkspaceTeam> teams = {
        {QStringLiteral("p"), true, std::nullopt, {}},
        {QStringLiteral("w1"), false, QStringLiteral("beta"), {QStringLiteral("goals"), QStringLiteral("unknown")}},
        {QStringLiteral("w2"), false, std::nullopt, {QStringLiteral("calendar")}},
    };
    const WorkspaceModuleState w1 = workspaceModuleStateFor(teams, QStringLiteral("w1"));
    EXPECT_EQ(w1.enabled, (WorkspaceModuleSet{WorkspaceModule::goals}));
    EXPECT_TRUE(w1.canConfigure(WorkspaceModule::gamification));

    const WorkspaceModuleState personal = workspaceModuleStateFor(teams, QStringLiteral("p"));
    EXPECT_TRUE(personal.enabled.contains(WorkspaceModule::gamification));
    EXPECT_FALSE(personal.canConfigure(WorkspaceModule::gamification));
    EXPECT_TRUE(personal.canConfigure(WorkspaceModule::calendar));

    EXPECT_EQ(workspaceModuleStateFor(teams, std::nullopt), WorkspaceModuleState{});
    EXPECT_EQ(workspaceModuleStateFor(teams, QStringLiteral("gone")), WorkspaceModuleState{});

    // The personal space's implied gamification does not count for "any workspace".
    EXPECT_EQ(anyWorkspaceModulesFor(teams, false), (WorkspaceModuleSet{WorkspaceModule::goals, WorkspaceModule::calendar}));
    EXPECT_TRUE(anyWorkspaceModulesFor(teams, true).contains(WorkspaceModule::gamification));
}

TEST(PreferenceParsers, ValuesOfTheWrongShapeFallBackToTheDefault)
{
    EXPECT_EQ(parseBool(Json(false)), false);
    EXPECT_EQ(parseBool(Json(1)), std::nullopt);
    EXPECT_EQ(parseJsonObject(Json::array()), std::nullopt);
    EXPECT_EQ(parseJsonObject(Json{{"a", 1}}), (Json{{"a", 1}}));
    EXPECT_EQ(parseNonEmptyString(Json("")), std::nullopt);

    const Json values = {{"library.lens", ""},
                         {"workspace.active", 42},
                         {"analytics.share", false},
                         {"meetings.never-record-apps", {{"bundleIds", {"a", 3, "b"}}}}};
    EXPECT_EQ(synced_prefs::libraryLens().read(values), QStringLiteral("wiki"));
    EXPECT_EQ(synced_prefs::workspaceActive().read(values), QStringLiteral("personal"));
    EXPECT_FALSE(synced_prefs::analyticsShare().read(values));
    EXPECT_TRUE(synced_prefs::analyticsShare().read(Json::object()));
    EXPECT_EQ(synced_prefs::timeTrackerSettings().read(values), Json::object());
    EXPECT_EQ(neverRecordBundleIds(synced_prefs::meetingsNeverRecordApps().read(values)),
              (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(neverRecordBundleIds(Json{{"bundleIds", "a"}}).isEmpty());
    EXPECT_EQ(synced_prefs::terminalsDefault(values), std::nullopt);

    const std::optional<QString> user = QStringLiteral("u1");
    EXPECT_FALSE(synced_prefs::sharesAnalytics(std::nullopt, true, Json::object()));
    EXPECT_FALSE(synced_prefs::sharesAnalytics(user, false, Json::object())); // not synced, nothing held
    EXPECT_TRUE(synced_prefs::sharesAnalytics(user, false, Json{{"analytics.share", true}}));
    EXPECT_TRUE(synced_prefs::sharesAnalytics(user, true, Json::object())); // synced, missing: default
    EXPECT_FALSE(synced_prefs::sharesAnalytics(user, true, values));
}

// Adding an app to the never-record list replaces only "bundleIds" (sorted,
// no repeats); the object's other keys stay as they were.
TEST(PreferenceParsers, NeverRecordingAnAppKeepsTheObjectsOtherKeys)
{
    const Json current{{"bundleIds", {"com.zoom", "com.meet"}}, {"note", "kept"}, {"version", 2}};
    EXPECT_EQ(withNeverRecordBundleId(current, QStringLiteral("com.chime")),
              (Json{{"bundleIds", {"com.chime", "com.meet", "com.zoom"}}, {"note", "kept"}, {"version", 2}}));
    EXPECT_EQ(withNeverRecordBundleId(current, QStringLiteral("com.zoom")),
              (Json{{"bundleIds", {"com.meet", "com.zoom"}}, {"note", "kept"}, {"version", 2}}));
    EXPECT_EQ(withNeverRecordBundleId(Json(), QStringLiteral("a")), (Json{{"bundleIds", {"a"}}}));
    EXPECT_EQ(withNeverRecordBundleId(Json{{"bundleIds", "broken"}}, QStringLiteral("a")), (Json{{"bundleIds", {"a"}}}));
}

} // namespace tolvik

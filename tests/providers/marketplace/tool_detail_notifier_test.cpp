#include "database/cache/app_databases_path.h"
#include "database/wallet/currency_cache_helper.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/auth/signed_in_user.h"
#include "providers/session/account_snapshot_cache.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_marketplace.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

Json httpMethods()
{
    return Json::array({Json{{"kind", "http"}, {"key", "api_key"}}, Json{{"kind", "oauth"}, {"key", "oauth"}}});
}

ToolConnection connectionOf(const char* id, const char* slug, const char* method)
{
    return ToolConnection::fromJson(Json{{"id", id}, {"display_name", id}, {"method", method}, {"tool_slug", slug}});
}

class ToolDetailNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        market.tools.insert(QStringLiteral("sentry"), test::marketplaceTool(QStringLiteral("sentry"), QStringLiteral("monitoring"),
                                                                            Json::array({Json{{"scope", "user"}, {"amount", 0}}}),
                                                                            httpMethods()));
    }
    void TearDown() override
    {
        holder.reset();
        test::waitForTask(cache.close());
        setAppDatabasesPathForTesting(QString());
    }

    ToolDetailNotifier& make(std::optional<QString> teamId = std::nullopt)
    {
        ToolDetailNotifier::Deps deps;
        deps.cache = &cache;
        deps.userId = QStringLiteral("u1");
        deps.teamId = std::move(teamId);
        deps.service = &market;
        holder = std::make_unique<ToolDetailNotifier>(QStringLiteral("sentry"), std::move(deps));
        return *holder;
    }

    bool settle()
    {
        return test::pumpUntil([this] { return holder && !holder->state().isLoading && holder->state().installsKnown; });
    }

    QTemporaryDir dir;
    CurrencyCacheHelper cache{QStringLiteral("u1")};
    test::ScriptedMarketplace market;
    std::unique_ptr<ToolDetailNotifier> holder;
};

TEST_F(ToolDetailNotifierTest, WithoutAWorkspaceOnlyPersonalThingsAreAskedAndTheKeyEndsInADash)
{
    market.userInstalls.insert(QStringLiteral("sentry"), QString());
    market.connections = {connectionOf("c1", "sentry", "http"), connectionOf("c2", "sentry", "oauth"),
                          connectionOf("c3", "datadog", "http"), connectionOf("c4", "sentry", "cli")};
    ToolDetailNotifier& tool = make();
    ASSERT_TRUE(settle());
    EXPECT_EQ(toolDetailCacheKey(QStringLiteral("sentry"), std::nullopt), QStringLiteral("marketplace:tool:sentry:-"));
    ASSERT_EQ(market.installReads.size(), 1);
    EXPECT_EQ(market.installReads[0].first, ToolScope::user);
    EXPECT_FALSE(tool.state().teamInstallationId);
    EXPECT_EQ(tool.state().userInstallationId, QString()) << "an empty installation id still counts";
    EXPECT_TRUE(tool.state().installedAt(ToolScope::user));
    ASSERT_TRUE(test::pumpUntil([&] { return tool.state().connections.size() == 2; }));
    EXPECT_EQ(market.connectionReads, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(tool.state().connections[0].id, QStringLiteral("c1"));
    EXPECT_EQ(tool.state().connections[1].id, QStringLiteral("c4"));

    ASSERT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(cache.read(QStringLiteral("marketplace:tool:sentry:-"))).has_value();
    }));
}

TEST_F(ToolDetailNotifierTest, WithAWorkspaceBothInstallationsAreRead)
{
    market.teamInstalls.insert(QStringLiteral("sentry"), QStringLiteral("inst-t"));
    ToolDetailNotifier& tool = make(QStringLiteral("t1"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(market.installReads.size(), 2);
    EXPECT_EQ(tool.state().teamInstallationId, QStringLiteral("inst-t"));
    EXPECT_FALSE(tool.state().userInstallationId);
    EXPECT_EQ(market.connectionReads.value(0), QStringLiteral("t1"));
}

TEST_F(ToolDetailNotifierTest, CategoryNameAndRelatedTools)
{
    market.catalog.append(test::marketplaceTool(QStringLiteral("sentry")));
    for (int i = 1; i <= 7; ++i)
        market.catalog.append(test::marketplaceTool(QStringLiteral("other%1").arg(i)));
    ToolDetailNotifier& tool = make();
    ASSERT_TRUE(test::pumpUntil([&] { return tool.state().categoryName.has_value(); }));
    EXPECT_EQ(tool.state().categoryName, QStringLiteral("Monitoring"));
    // The category answers seven: this tool and six others.
    ASSERT_EQ(tool.state().related.size(), 6);
    EXPECT_EQ(tool.state().related.first().slug, QStringLiteral("other1"));
    for (const StoreTool& other : tool.state().related)
        EXPECT_NE(other.slug, QStringLiteral("sentry"));

    holder.reset();
    market.categories.clear();
    ToolDetailNotifier& unnamed = make();
    ASSERT_TRUE(test::pumpUntil([&] { return unnamed.state().categoryName.has_value(); }));
    EXPECT_EQ(unnamed.state().categoryName, QStringLiteral("Other"));

    holder.reset();
    market.tools.insert(QStringLiteral("sentry"), test::marketplaceTool(QStringLiteral("sentry"), std::nullopt));
    ToolDetailNotifier& none = make(QStringLiteral("t-other")); // a key without the snapshot above
    ASSERT_TRUE(settle());
    test::drainEvents();
    EXPECT_FALSE(none.state().categoryName);
    EXPECT_TRUE(none.state().related.isEmpty());
}

TEST_F(ToolDetailNotifierTest, ASnapshotArrivingAfterTheServersToolIsIgnored)
{
    ToolDetailState cached;
    cached.tool = test::marketplaceTool(QStringLiteral("sentry"));
    cached.tool->name = QStringLiteral("Cached Sentry");
    test::waitForTask(cache.save(QStringLiteral("marketplace:tool:sentry:-"), cached.toJson()));

    // The server answers before the cache read ends.
    ToolDetailNotifier& tool = make();
    test::waitForTask(tool.refreshTool());
    ASSERT_FALSE(tool.state().isLoading);
    ASSERT_TRUE(test::pumpUntil([&] { return market.toolReads.size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(tool.state().tool->name, QStringLiteral("Sentry"));
}

TEST_F(ToolDetailNotifierTest, ACachedToolShowsAtOnceAndSurvivesAFailedRead)
{
    ToolDetailState cached;
    cached.tool = test::marketplaceTool(QStringLiteral("sentry"));
    cached.tool->name = QStringLiteral("Cached Sentry");
    cached.userInstallationId = QStringLiteral("inst-1");
    test::waitForTask(cache.save(QStringLiteral("marketplace:tool:sentry:-"), cached.toJson()));
    market.tools.clear(); // the server fails with 500
    ToolDetailNotifier& tool = make();
    ASSERT_TRUE(test::pumpUntil([&] { return market.toolReads.size() == 1; }));
    test::drainEvents();
    ASSERT_TRUE(tool.state().tool);
    EXPECT_EQ(tool.state().tool->name, QStringLiteral("Cached Sentry"));
    EXPECT_TRUE(tool.state().installsKnown);
    EXPECT_FALSE(tool.state().isLoading);
    EXPECT_FALSE(tool.state().notFound);

    holder.reset();
    market.toolMissing = true;
    ToolDetailNotifier& missing = make(QStringLiteral("t9"));
    ASSERT_TRUE(test::pumpUntil([&] { return !missing.state().isLoading; }));
    EXPECT_TRUE(missing.state().notFound);
}

TEST_F(ToolDetailNotifierTest, InstallingChargesRemovingDoesNotAndTheBusyScopeClears)
{
    ToolDetailNotifier& tool = make(QStringLiteral("t1"));
    ASSERT_TRUE(settle());
    market.charge = ToolCharge{5, QStringLiteral("credits")};
    const ToolCharge paid = test::waitForTask(tool.setInstalled(ToolScope::team, true));
    EXPECT_EQ(paid, (ToolCharge{5, QStringLiteral("credits")}));
    EXPECT_EQ(market.installs.last(), (std::pair<ToolScope, std::optional<QString>>{ToolScope::team, QStringLiteral("t1")}));
    EXPECT_TRUE(tool.state().installedAt(ToolScope::team));
    EXPECT_FALSE(tool.state().busyScope);

    const ToolCharge removal = test::waitForTask(tool.setInstalled(ToolScope::team, false));
    EXPECT_EQ(removal, (ToolCharge{0, std::nullopt}));
    EXPECT_FALSE(tool.state().installedAt(ToolScope::team));

    (void)test::waitForTask(tool.setInstalled(ToolScope::user, true));
    EXPECT_EQ(market.installs.last().second, std::nullopt) << "a personal install sends no team";

    market.refuse = BackendApiException(402, QStringLiteral("insufficient_funds"), QStringLiteral("Not enough credits"));
    EXPECT_THROW(test::waitForTask(tool.setInstalled(ToolScope::team, true)), BackendApiException);
    EXPECT_FALSE(tool.state().busyScope) << "cleared after a failure too";
}

TEST_F(ToolDetailNotifierTest, ConnectingAndDisconnectingKeepTheSnapshot)
{
    market.userInstalls.insert(QStringLiteral("sentry"), QStringLiteral("inst-1"));
    ToolDetailNotifier& tool = make();
    ASSERT_TRUE(settle());
    ConnectionMethod method;
    method.kind = QStringLiteral("http");
    method.key = QStringLiteral("api_key");
    EXPECT_TRUE(test::waitForTask(tool.connect(Json::object(), Json{{"api_key", "k"}}, QStringLiteral("Prod"),
                                               QStringLiteral("inst-1"), method, QStringLiteral("room-1"))));
    ASSERT_EQ(tool.state().connections.size(), 1);
    test::waitForTask(tool.disconnect(QStringLiteral("c-new")));
    EXPECT_TRUE(tool.state().connections.isEmpty());
    const std::optional<Json> snapshot
        = test::waitForTask(cache.read(QStringLiteral("marketplace:tool:sentry:-")));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["connections"], Json::array()) << "the last disconnect leaves an empty list";
    EXPECT_EQ((*snapshot)["user_installation"], "inst-1");
}

const Provider<ValueNotifier<std::optional<QString>>> toolDetailTestTeam{
    "toolDetailTestTeam", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

TEST_F(ToolDetailNotifierTest, AnotherWorkspaceGetsAHolderOfItsOwn)
{
    StateContainer root;
    StateContainer scope(root, {
        toolDetailTestTeam.inScope(),
        activeWorkspaceTeamIdProvider.overrideWith([](Watch& w) { return w.watch(toolDetailTestTeam); }),
        ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))),
        walletCacheProvider.overrideWithValue(&cache),
        toolDetailProvider.inScope(),
    });
    scope.read(toolDetailTestTeam).setState(QStringLiteral("t1"));
    QPointer<ToolDetailNotifier> first(&scope.read(toolDetailProvider(QStringLiteral("sentry"))));
    EXPECT_EQ(first->teamId(), QStringLiteral("t1"));
    EXPECT_EQ(first->userId(), QStringLiteral("u1"));

    scope.read(toolDetailTestTeam).setState(QStringLiteral("t2"));
    ASSERT_TRUE(test::pumpUntil([&] { return !first || first->isDisposed(); }));
    ToolDetailNotifier& second = scope.read(toolDetailProvider(QStringLiteral("sentry")));
    EXPECT_EQ(second.teamId(), QStringLiteral("t2"));
}

TEST(ToolDetailSnapshot, ReadingSkipsWhatIsNotAnObject)
{
    const Json snapshot{{"tool", "sentry"},
                        {"category_name", "Monitoring"},
                        {"related", {1, Json{{"slug", "grafana"}, {"name", "Grafana"}}}},
                        {"user_installation", nullptr},
                        {"team_installation", "inst-t"},
                        {"connections", {"x", Json{{"id", "c1"}, {"method", "cli"}}}}};
    const ToolDetailState state = ToolDetailState::fromJson(snapshot);
    EXPECT_FALSE(state.tool);
    EXPECT_TRUE(state.isLoading) << "no tool object: still loading";
    EXPECT_TRUE(state.installsKnown);
    EXPECT_EQ(state.related.size(), 1);
    EXPECT_EQ(state.connections.size(), 1);
    EXPECT_EQ(state.teamInstallationId, QStringLiteral("inst-t"));
    const Json written = state.toJson();
    EXPECT_EQ(written["connections"][0]["scope"], "user");
    EXPECT_EQ(written["connections"][0].size(), 8u);
}

} // namespace
} // namespace tolvik

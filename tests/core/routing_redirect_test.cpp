#include "core/routing/app_redirect.h"
#include "core/routing/route_resolution.h"
#include "core/routing/route_table.h"
#include "core/team/team_routes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

class RedirectTestGates final : public RouteGatePolicy
{
public:
    bool settled = true;
    QStringList closed;
    bool isGatedRoute(const QString& path) const override { return path.startsWith(u"/wallet"); }
    bool gatesSettled() const override { return settled; }
    bool isBlocked(const QString& path) const override { return closed.contains(path); }
    std::optional<QString> blockedNotice(const QString&) const override
    {
        return QStringLiteral("Wallet is switched off for this workspace.");
    }
};

struct RedirectTestWorld
{
    RedirectAuthSnapshot auth;
    RedirectTestGates gates;
    std::optional<QString> feature;
    bool featureThrows = false;
    QStringList notices;

    AppRedirectInputs inputs()
    {
        AppRedirectInputs in;
        in.auth = auth;
        in.gates = &gates;
        in.lastActiveFeature = [this]() -> std::optional<QString> {
            if (featureThrows)
                throw std::runtime_error("prefs unreadable");
            return feature;
        };
        in.showBlockedNotice = [this](const QString& text) { notices.append(text); };
        return in;
    }

    std::optional<QString> redirect(const QString& location)
    {
        const LocationParts parts = LocationParts::of(location);
        return resolveAppRedirect(inputs(), parts.path, parts.query);
    }

    RouteResolution resolve(const QString& location)
    {
        return resolveRoute(RouteTable::app(), appRedirectStep([this] { return inputs(); }), location);
    }
};

} // namespace

TEST(AppRedirect, SignInRules)
{
    RedirectTestWorld world;
    EXPECT_EQ(world.redirect(QStringLiteral("/")), QStringLiteral("/auth"));
    EXPECT_EQ(world.redirect(QStringLiteral("/onboarding")), std::nullopt);
    EXPECT_EQ(world.redirect(QStringLiteral("/auth")), std::nullopt);
    EXPECT_EQ(world.redirect(QStringLiteral("/chats/r1")), QStringLiteral("/auth"));
    for (const char* open : {"/meet/abc", "/call/c1?x=1", "/share/tok", "/invite/tok"})
        EXPECT_EQ(world.redirect(QString::fromLatin1(open)), std::nullopt) << open;

    world.auth.loading = true;
    EXPECT_EQ(world.redirect(QStringLiteral("/share-compose")), std::nullopt);
    world.auth.loading = false;
    EXPECT_EQ(world.redirect(QStringLiteral("/share-compose")), QStringLiteral("/auth"));

    world.auth.signedIn = true;
    EXPECT_EQ(world.redirect(QStringLiteral("/auth")), QStringLiteral("/post-login-sync"));
    EXPECT_EQ(world.redirect(QStringLiteral("/onboarding")), QStringLiteral("/post-login-sync"));
    EXPECT_EQ(world.redirect(QStringLiteral("/no/such/page")), std::nullopt);
}

TEST(AppRedirect, BareRootOpensTheLastActiveFeature)
{
    RedirectTestWorld world;
    world.auth.signedIn = true;
    EXPECT_EQ(world.redirect(QString()), QStringLiteral("/tasks"));
    const std::pair<const char*, const char*> cases[] = {
        {"chats", "/chats"}, {"goals", "/goals"}, {"marketplace", "/settings"}, {"community", "/team"},
        {"more_apps", "/more-apps"}, {"wallet", "/wallet"}, {"dashboard", "/tasks"},
    };
    for (const auto& [feature, location] : cases) {
        world.feature = QString::fromLatin1(feature);
        EXPECT_EQ(world.redirect(QStringLiteral("/")), QString::fromLatin1(location)) << feature;
    }
    world.featureThrows = true;
    EXPECT_EQ(world.redirect(QStringLiteral("/")), QStringLiteral("/tasks"));

    world.featureThrows = false;
    world.feature = QStringLiteral("community");
    const RouteResolution resolution = world.resolve(QStringLiteral("/"));
    EXPECT_EQ(resolution.location, QStringLiteral("/team/people"));
    ASSERT_TRUE(resolution.match);
    EXPECT_EQ(resolution.match->route->screen, QStringLiteral("PeopleScreen"));
}

TEST(AppRedirect, WebAndLegacyPathsConvertBeforeSignIn)
{
    RedirectTestWorld world;
    world.auth.signedIn = true;
    struct Case { const char* from; const char* to; };
    const Case cases[] = {
        {"/app/chat/r1?msg=m%201", "/chats/r1?msg=m+1"},
        {"/app/chat/r1?msg=m1", "/chats/r1?msg=m1"},
        {"/app/chat/r1?msg=", "/chats/r1"},
        {"/app/chat/r1?msg=%FF", "/chats/r1"},
        {"/app/tasks/goals/g7", "/goals/g7"},
        {"/app/tasks/boards/grp", "/tasks/boards/grp"},
        {"/app/task/t9", "/tasks/t9"},
        {"/app/docs/d%201", "/documents?id=d+1"},
        {"/app/goals/", "/goals"},
        {"/app/settings/workspace/danger/", "/settings/workspace/danger"},
        {"/app/settings/connected-accounts", "/settings/connectors"},
        {"/app/marketplace/computers?enroll=abc", "/marketplace/computers?enroll=abc"},
        {"/marketplace/", "/settings"},
        {"/tasks/goals/", "/goals"},
        {"/community/feed?post=p1", "/team/feed?post=p1"},
        {"/community/", "/team"},
        {"/community", "/team"},
        {"/community/groups/abc?x=1", "/team/groups/abc?x=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.redirect(QString::fromLatin1(c.from)), QString::fromLatin1(c.to)) << c.from;
    EXPECT_EQ(legacyTeamRedirect(QStringLiteral("/communityx")), std::nullopt);
    EXPECT_EQ(legacyTeamRedirect(QStringLiteral("/communityx/groups")), std::nullopt);

    // Signed out, a converted location is judged again and ends at sign-in.
    world.auth.signedIn = false;
    const RouteResolution signedOut = world.resolve(QStringLiteral("/app/chat/r1?msg=m%201"));
    EXPECT_EQ(signedOut.redirects, (QStringList{QStringLiteral("/chats/r1?msg=m+1"), QStringLiteral("/auth")}));
}

TEST(AppRedirect, RouteLevelRedirectsChain)
{
    RedirectTestWorld world;
    world.auth.signedIn = true;
    struct Case { const char* from; const char* to; const char* screen; };
    const Case cases[] = {
        {"/app/marketplace/computers?enroll=abc", "/settings/computers?enroll=abc", "SettingsScreen"},
        {"/community/feed?post=p1", "/home/pulse/p1", "PulseScreen"},
        {"/team/vandry", "/home/pulse", "PulseScreen"},
        {"/teams/", "/team/people", "PeopleScreen"},
        {"/teams/t1", "/teams/t1", "TeamLinkRedirect"},
        {"/team/settings", "/settings/workspace", "SettingsScreen"},
        {"/more-apps/notion", "/settings/connectors/notion_mcp", "ConnectorDetailScreen"},
    };
    for (const Case& c : cases) {
        const RouteResolution r = world.resolve(QString::fromLatin1(c.from));
        EXPECT_EQ(r.location, QString::fromLatin1(c.to)) << c.from;
        ASSERT_TRUE(r.match) << c.from;
        EXPECT_EQ(r.match->route->screen, QString::fromLatin1(c.screen)) << c.from;
    }
}

TEST(AppRedirect, ClosedGateSendsToTasksWithOneNotice)
{
    RedirectTestWorld world;
    world.auth.signedIn = true;
    world.gates.closed = {QStringLiteral("/wallet")};
    world.gates.settled = false;
    EXPECT_EQ(world.redirect(QStringLiteral("/wallet")), std::nullopt);
    EXPECT_TRUE(world.notices.isEmpty());

    world.gates.settled = true;
    const RouteResolution r = world.resolve(QStringLiteral("/wallet"));
    EXPECT_EQ(r.location, QStringLiteral("/tasks"));
    EXPECT_EQ(world.notices, QStringList{QStringLiteral("Wallet is switched off for this workspace.")});

    // Gates close routes for signed-out users too; "/tasks" then leads to sign-in.
    world.auth.signedIn = false;
    EXPECT_EQ(world.resolve(QStringLiteral("/wallet")).location, QStringLiteral("/auth"));
}

TEST(AppRedirect, RedirectLoopsFailAfterTheLimit)
{
    RouteTable table({RouteDef{QStringLiteral("/a"), QStringLiteral("A")}, RouteDef{QStringLiteral("/b"), QStringLiteral("B")}});
    auto pingPong = [](const QString& path, const QString&) -> std::optional<QString> {
        return path == u"/a" ? QStringLiteral("/b") : QStringLiteral("/a");
    };
    const RouteResolution r = resolveRoute(table, pingPong, QStringLiteral("/a"));
    EXPECT_FALSE(r.match);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.redirects.size(), kRedirectLimit);
}

TEST(RouteTable, FirstPatternWinsAndParamsDecode)
{
    const RouteTable& table = RouteTable::app();
    struct Case { const char* location; const char* screen; const char* detail; };
    const Case cases[] = {
        {"/home/pulse", "PulseScreen", ""},
        {"/home/x1", "NeedsYouScreen", ""},
        {"/tasks/trash", "TasksShell", "TasksTrashView"},
        {"/tasks/templates", "TasksShell", ""},
        {"/tasks", "TasksShell", ""},
        {"/tasks/t1", "TasksShell", "LinearTaskDetailWrapper"},
        {"/settings/workspace/server", "SettingsScreen", "workspaceServer"},
        {"/settings/connectors/github", "ConnectorDetailScreen", ""},
        {"/goals/proposals", "ProposalsScreen", ""},
    };
    for (const Case& c : cases) {
        const auto match = table.match(QString::fromLatin1(c.location));
        ASSERT_TRUE(match) << c.location;
        EXPECT_EQ(match->route->screen, QString::fromLatin1(c.screen)) << c.location;
        EXPECT_EQ(match->route->detail, QString::fromLatin1(c.detail)) << c.location;
    }
    const auto chat = table.match(QStringLiteral("/chats/r%201?msg=m+1"));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->param(QStringLiteral("roomId")), QStringLiteral("r 1"));
    EXPECT_EQ(chat->queryValue(QStringLiteral("msg")), QStringLiteral("m 1"));
    EXPECT_EQ(chat->queryValue(QStringLiteral("other")), std::nullopt);
    EXPECT_FALSE(table.match(QStringLiteral("/tasks/a/b")));
    EXPECT_FALSE(table.match(QStringLiteral("tasks")));
}

TEST(RouteTable, ParentLocations)
{
    const RouteTable& table = RouteTable::app();
    QStringList tested;
    auto exists = [&table, &tested](const QString& candidate) {
        tested.append(candidate);
        return table.exists(candidate);
    };
    EXPECT_EQ(parentLocation(QStringLiteral("/tasks/abc"), exists), QStringLiteral("/tasks"));
    EXPECT_EQ(parentLocation(QStringLiteral("/settings/workspace/server"), exists), QStringLiteral("/settings/workspace"));
    EXPECT_EQ(parentLocation(QStringLiteral("/chats/r1?msg=x"), exists), QStringLiteral("/chats"));
    tested.clear();
    EXPECT_EQ(parentLocation(QStringLiteral("/runs/e1/terminal"), exists), QStringLiteral("/home"));
    EXPECT_EQ(tested, (QStringList{QStringLiteral("/runs/e1"), QStringLiteral("/runs")}));
    EXPECT_EQ(parentLocation(QStringLiteral("/tasks"), exists), QStringLiteral("/home"));
    EXPECT_EQ(parentLocation(QStringLiteral("/"), exists), QStringLiteral("/home"));
    EXPECT_EQ(parentLocation(QStringLiteral("/home"), exists), std::nullopt);
    EXPECT_EQ(parentLocation(QStringLiteral("/auth"), exists), std::nullopt);
}

} // namespace tolvik

namespace tolvik {

TEST(AppRedirect, GroupPageIsOneEncodedSegment)
{
    EXPECT_EQ(teamGroupRoute(QStringLiteral("g1")), QStringLiteral("/team/groups/g1"));
    EXPECT_EQ(teamGroupRoute(QStringLiteral("a/b c")), QStringLiteral("/team/groups/a%2Fb%20c"));
    const std::optional<RouteMatch> match = RouteTable::app().match(teamGroupRoute(QStringLiteral("a/b")));
    ASSERT_TRUE(match && match->route);
    EXPECT_EQ(match->route->pattern, QStringLiteral("/team/groups/:groupId"));
    EXPECT_EQ(match->param(QStringLiteral("groupId")), QStringLiteral("a/b"));
}

} // namespace tolvik

#include "core/routing/route_table.h"

#include "core/connectors/connector_routes.h"
#include "core/dashboard/pulse_routes.h"
#include "core/links/uri_encoding.h"

namespace tolvik {
namespace {

RouteDef routeTablePlain(const char* pattern, const char* screen)
{
    return RouteDef{QString::fromLatin1(pattern), QString::fromLatin1(screen)};
}

RouteDef routeTableWith(const char* pattern, const char* screen, RoutePageKind kind, bool gated = false)
{
    RouteDef def = routeTablePlain(pattern, screen);
    def.kind = kind;
    def.gated = gated;
    return def;
}

RouteDef routeTableRedirect(const char* pattern)
{
    RouteDef def = routeTablePlain(pattern, "");
    def.redirectOnly = true;
    return def;
}

RouteDef routeTableTaskChild(const char* pattern, const char* child)
{
    RouteDef def = routeTablePlain(pattern, "TasksShell");
    def.taskShell = true;
    def.detail = QString::fromLatin1(child);
    return def;
}

RouteDef routeTableSettings(const char* pattern, const char* section)
{
    RouteDef def = routeTablePlain(pattern, "SettingsScreen");
    def.detail = QString::fromLatin1(section);
    return def;
}

QList<RouteDef> routeTableAppRoutes()
{
    using K = RoutePageKind;
    return {
        routeTablePlain("/onboarding", "OnboardingScreen"),
        routeTablePlain("/auth", "AuthScreen"),
        routeTablePlain("/share-compose", "SendToScreen"),
        routeTablePlain("/post-login-sync", "PostLoginSyncScreen"),
        routeTableWith("/home", "NeedsYouScreen", K::Own),
        routeTableWith("/home/pulse", "PulseScreen", K::Own),
        routeTableWith("/home/pulse/new", "PulseScreen", K::Own),
        routeTableWith("/home/pulse/:entryId", "PulseScreen", K::Own),
        routeTableWith("/home/:itemId", "NeedsYouScreen", K::Own),
        routeTablePlain("/explore", "ExploreScreen"),
        routeTablePlain("/runs/:executionId/terminal", "RunTerminalScreen"),
        routeTablePlain("/mission-control", "NeedsYouScreen"),
        routeTableTaskChild("/tasks", ""),
        routeTableTaskChild("/tasks/templates", ""),
        routeTableTaskChild("/tasks/trash", "TasksTrashView"),
        routeTableTaskChild("/tasks/cycles", "TasksCyclesView"),
        routeTableTaskChild("/tasks/cycles/:cycleId", "TasksCyclesView"),
        routeTableTaskChild("/tasks/boards/:group", "StageBoardView"),
        routeTableTaskChild("/tasks/:taskId", "LinearTaskDetailWrapper"),
        routeTablePlain("/goals", "GoalsListScreen"),
        routeTablePlain("/goals/proposals", "ProposalsScreen"),
        routeTablePlain("/goals/:goalId", "GoalPage"),
        routeTablePlain("/chats", "HomeScreen"),
        routeTablePlain("/chats/:roomId", "ChatLinkScreen"),
        routeTablePlain("/documents", "DocumentsMainScreen"),
        // Old task links ("/documents/task-<id>") reach the screen, which sends them on.
        routeTablePlain("/documents/:segment", "DocumentsMainScreen"),
        routeTableRedirect("/marketplace/computers"),
        routeTableWith("/wallet", "WalletScreen", K::Plain, true),
        routeTableWith("/wallet/:view", "WalletScreen", K::Plain, true),
        routeTableRedirect("/team"),
        routeTableRedirect("/team/feed"),
        routeTableRedirect("/team/vandry"),
        routeTableWith("/team/groups", "GroupsScreen", K::Own, true),
        routeTableWith("/team/groups/:groupId", "GroupsScreen", K::Own, true),
        routeTableWith("/team/people", "PeopleScreen", K::Plain, true),
        routeTableRedirect("/team/settings"),
        routeTablePlain("/more-apps", "MoreAppsScreen"),
        routeTableWith("/more-apps/gmail", "GmailSetupScreen", K::Push),
        routeTableWith("/more-apps/calendar", "CalendarSetupScreen", K::Push),
        routeTableRedirect("/more-apps/notion"),
        routeTableRedirect("/teams"),
        routeTablePlain("/teams/:teamId", "TeamLinkRedirect"),
        routeTableWith("/player/:userId", "PlayerProfileScreen", K::Push),
        routeTablePlain("/calendar", "CalendarScreen"),
        routeTablePlain("/profile", "ProfileScreen"),
        routeTableSettings("/settings", ""),
        routeTableSettings("/settings/connectors", "connectors"),
        routeTableSettings("/settings/agents", "agents"),
        routeTableSettings("/settings/embeds", "embeds"),
        routeTableSettings("/settings/server", "server"),
        routeTableSettings("/settings/workspace", "workspaceGeneral"),
        routeTableSettings("/settings/workspace/server", "workspaceServer"),
        routeTableSettings("/settings/workspace/danger", "workspaceDanger"),
        routeTablePlain("/settings/connectors/:connector", "ConnectorDetailScreen"),
        routeTableSettings("/settings/computers", "computers"),
        routeTableWith("/settings/chat-storage", "ChatStorageSettingsScreen", K::Push),
        routeTablePlain("/meet/:meetingCode", "MeetingJoinScreen"),
        routeTablePlain("/call/:sessionId", "CallDeepLinkScreen"),
        routeTablePlain("/share/:token", "ShareDeepLinkScreen"),
        routeTablePlain("/invite/:token", "InviteDeepLinkScreen"),
    };
}

QList<QStringView> routeTableSegments(QStringView path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

std::optional<QString> RouteMatch::queryValue(const QString& key) const
{
    const auto it = queryParams.constFind(key);
    if (it == queryParams.constEnd())
        return std::nullopt;
    return *it;
}

LocationParts LocationParts::of(const QString& location)
{
    LocationParts parts;
    QString rest = location;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        parts.fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        parts.query = rest.mid(q + 1);
        rest.truncate(q);
    }
    parts.path = rest;
    return parts;
}

const RouteTable& RouteTable::app()
{
    static const RouteTable table(routeTableAppRoutes());
    return table;
}

RouteTable::RouteTable(QList<RouteDef> routes) : _routes(std::move(routes)) {}

std::optional<RouteMatch> RouteTable::match(const QString& location) const
{
    const LocationParts parts = LocationParts::of(location);
    if (!parts.path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QList<QStringView> segments = routeTableSegments(parts.path);
    for (const RouteDef& route : _routes) {
        const QList<QStringView> pattern = routeTableSegments(route.pattern);
        if (pattern.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool fits = true;
        for (qsizetype i = 0; i < pattern.size() && fits; ++i) {
            if (pattern[i].startsWith(QLatin1Char(':'))) {
                params.insert(pattern[i].mid(1).toString(),
                              strictPercentDecode(segments[i]).value_or(segments[i].toString()));
            } else {
                fits = pattern[i] == segments[i];
            }
        }
        if (!fits)
            continue;
        RouteMatch match;
        match.route = &route;
        match.location = location;
        match.path = parts.path;
        match.query = parts.query;
        match.params = std::move(params);
        match.queryParams = parseQueryString(parts.query).value_or(QHash<QString, QString>());
        return match;
    }
    return std::nullopt;
}

std::optional<QString> routeLevelRedirect(const RouteMatch& match)
{
    if (!match.route || !match.route->redirectOnly)
        return std::nullopt;
    const QString& pattern = match.route->pattern;
    const QString withQuery = match.query.isEmpty() ? QString() : QString(QStringLiteral("?") + match.query);
    if (pattern == u"/marketplace/computers")
        return QString(QStringLiteral("/settings/computers") + withQuery);
    if (pattern == u"/team")
        return QStringLiteral("/team/people");
    if (pattern == u"/team/feed" || pattern == u"/team/vandry")
        return pulseRouteForFeedLink(match.path + withQuery);
    if (pattern == u"/team/settings")
        return QStringLiteral("/settings/workspace");
    if (pattern == u"/more-apps/notion")
        return connectorRoute(QStringLiteral("notion_mcp"));
    if (pattern == u"/teams")
        return teamsRouteRedirect(match.path).value_or(QStringLiteral("/team/people"));
    return std::nullopt;
}

std::optional<QString> legacySettingsRedirect(const QString& path)
{
    QString p = path;
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == u"/settings/connected-accounts")
        return QStringLiteral("/settings/connectors");
    if (p == u"/marketplace")
        return QStringLiteral("/settings");
    if (p == u"/marketplace/agents")
        return QStringLiteral("/settings/agents");
    return std::nullopt;
}

std::optional<QString> teamsRouteRedirect(const QString& path)
{
    if (path == u"/teams" || path == u"/teams/")
        return QStringLiteral("/team/people");
    return std::nullopt;
}

std::optional<QString> parentLocation(const QString& location, const std::function<bool(const QString&)>& exists)
{
    const QString path = LocationParts::of(location).path;
    if (path == u"/home" || path == u"/auth" || path == u"/onboarding")
        return std::nullopt;
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    while (segments.size() > 1) {
        segments.removeLast();
        const QString candidate = QLatin1Char('/') + segments.join(QLatin1Char('/'));
        if (exists && exists(candidate))
            return candidate;
    }
    return QStringLiteral("/home");
}

} // namespace tolvik

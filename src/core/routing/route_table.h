#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// How a route's page appears.
enum class RoutePageKind {
    Plain, // no transition
    Push,  // the platform's push transition
    Own,   // the feature's own page builder decides
};

// One row of the app's route table.
struct RouteDef
{
    QString pattern;  // "/chats/:roomId"
    QString screen;   // the screen it shows, e.g. "ChatLinkScreen"
    RoutePageKind kind = RoutePageKind::Plain;
    bool gated = false;      // waits for the feature gates to settle
    bool taskShell = false;  // a child of the task shell's nested navigator
    bool redirectOnly = false; // no page: the route-level redirect always answers
    QString detail;          // e.g. the settings section
};

// A location matched against the table.
struct RouteMatch
{
    const RouteDef* route = nullptr;
    QString location; // as given: path, optional "?query" and "#fragment"
    QString path;
    QString query;    // without "?"
    QHash<QString, QString> params; // decoded path parameters
    QHash<QString, QString> queryParams;

    QString param(const QString& name) const { return params.value(name); }
    std::optional<QString> queryValue(const QString& key) const;
};

// The main window's routes, matched in order: the first pattern that fits wins
// ("/tasks/trash" is the trash, never a task called "trash").
class RouteTable
{
public:
    static const RouteTable& app();

    explicit RouteTable(QList<RouteDef> routes);

    const QList<RouteDef>& routes() const { return _routes; }
    std::optional<RouteMatch> match(const QString& location) const;
    // Whether some pattern fits the location's path (redirects not applied).
    bool exists(const QString& location) const { return match(location).has_value(); }

private:
    QList<RouteDef> _routes;
};

// Splits "path?query#fragment".
struct LocationParts
{
    QString path;
    QString query;
    QString fragment;
    static LocationParts of(const QString& location);
};

// The pure redirects of rows that show no page of their own.
std::optional<QString> routeLevelRedirect(const RouteMatch& match);

// "/settings/connected-accounts", "/marketplace", "/marketplace/agents".
std::optional<QString> legacySettingsRedirect(const QString& path);
// "/teams" and "/teams/" to "/team/people".
std::optional<QString> teamsRouteRedirect(const QString& path);

// The parent of a location: drop trailing segments until a location exists;
// "/home" when none does; nothing for "/home", "/auth" and "/onboarding".
std::optional<QString> parentLocation(const QString& location, const std::function<bool(const QString&)>& exists);

} // namespace tolvik

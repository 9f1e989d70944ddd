#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the redirect needs to know of the sign-in state.
struct RedirectAuthSnapshot
{
    bool loading = false;
    bool signedIn = false;
};

// The feature gates as the redirect sees them. The feature-policy owners
// provide the real one; a route of no gated feature is never blocked.
class RouteGatePolicy
{
public:
    virtual ~RouteGatePolicy() = default;
    // Whether the path belongs to a feature behind a gate.
    virtual bool isGatedRoute(const QString& path) const = 0;
    // Whether the gates have settled after sign-in.
    virtual bool gatesSettled() const = 0;
    // Whether a gate of the path is closed (asked only once settled).
    virtual bool isBlocked(const QString& path) const = 0;
    // The words telling why, or nothing.
    virtual std::optional<QString> blockedNotice(const QString& path) const = 0;
};

// Everything the redirect reads, asked afresh at every run.
struct AppRedirectInputs
{
    RedirectAuthSnapshot auth;
    // No policy: nothing is gated.
    const RouteGatePolicy* gates = nullptr;
    // The stored "active_feature"; may throw, which counts as nothing.
    std::function<std::optional<QString>()> lastActiveFeature;
    // Shows the blocked-route notice.
    std::function<void(const QString&)> showBlockedNotice;
};

// Where a location must go instead, or nothing to stay. `path` is the path
// alone, `query` the query string without "?" (empty when none).
std::optional<QString> resolveAppRedirect(const AppRedirectInputs& inputs, const QString& path, const QString& query);

// Where a path of the product's web app ("/app/goals", "/app/doc/<id>", "/app/settings/agents") is
// in this app, or nothing for a path that is none of them. `query` is without "?".
std::optional<QString> appWebPathLocation(const QString& path, const QString& query);

// Routes anyone may follow, signed in or not: meetings, calls, shares and invitations.
bool isOpenRoute(const QString& path);

// The location of a stored "active_feature" ("/tasks" for anything unknown).
QString activeFeatureLocation(const std::optional<QString>& feature);

} // namespace tolvik

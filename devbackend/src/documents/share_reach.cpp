// Who a share grant reaches and what it lets them do, shared by the share routes and every route
// that opens an item through its grants.
#include "documents/share_reach.h"

#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

const QStringList kShareRoutePermissions{QStringLiteral("view"), QStringLiteral("comment"), QStringLiteral("edit"),
                                         QStringLiteral("manage")};

} // namespace

int shareRouteRank(const QString& permission)
{
    return kShareRoutePermissions.indexOf(permission == QLatin1String("admin") ? QStringLiteral("manage") : permission);
}

bool shareRouteScopeReaches(const QString& scope, const QString& role)
{
    if (scope == QLatin1String("owners"))
        return role == QLatin1String("owner");
    if (scope == QLatin1String("admins"))
        return role == QLatin1String("owner") || role == QLatin1String("admin");
    return true;
}

bool shareRouteActive(const Json& grant)
{
    const QString expires = jsonString(grant, "expires_at");
    if (expires.isEmpty())
        return true;
    const QDateTime at = QDateTime::fromString(expires, Qt::ISODateWithMs);
    return !at.isValid() || at.toMSecsSinceEpoch() * 1000 > nowMicros();
}

bool shareRouteReaches(Store& store, const Json& grant, const QString& userId)
{
    const QString type = jsonString(grant, "target_type");
    const QString target = jsonString(grant, "target_id");
    if (!shareRouteActive(grant))
        return false;
    if (type == QLatin1String("user"))
        return target == userId;
    if (type == QLatin1String("public"))
        return true;
    if (type == QLatin1String("room"))
        return store.isParticipant(target, userId);
    if (type == QLatin1String("team")) {
        const QString scope = jsonString(grant, "target_scope");
        for (const auto& [memberId, role] : store.teamMembers(target)) {
            if (memberId == userId)
                return shareRouteScopeReaches(scope, role);
        }
    }
    return false;
}

// Its user, the user of its address, the team's people within its scope, the room's people.
QStringList shareRouteGrantees(Store& store, const Json& grant)
{
    const QString type = jsonString(grant, "target_type");
    const QString target = jsonString(grant, "target_id");
    QStringList people;
    if (type == QLatin1String("user")) {
        people << target;
    } else if (type == QLatin1String("email")) {
        if (const auto user = store.userByEmail(target))
            people << user->id;
    } else if (type == QLatin1String("team")) {
        const QString scope = jsonString(grant, "target_scope");
        for (const auto& [memberId, role] : store.teamMembers(target)) {
            if (shareRouteScopeReaches(scope, role))
                people << memberId;
        }
    } else if (type == QLatin1String("room")) {
        people << store.participants(target);
    }
    return people;
}

QString shareRoutePermission(int rank)
{
    return rank >= 0 && rank < kShareRoutePermissions.size() ? kShareRoutePermissions[rank] : QString();
}

QString standInHeldGrant(Store& store, const QString& type, const QString& id, const QString& userId)
{
    int rank = -1;
    if (userId.isEmpty())
        return QString();
    for (const Json& grant : store.shareGrants(type, id)) {
        const QString target = jsonString(grant, "target_type");
        if (target == QLatin1String("link") || target == QLatin1String("public") || !shareRouteActive(grant))
            continue;
        if (shareRouteGrantees(store, grant).contains(userId))
            rank = std::max(rank, shareRouteRank(jsonString(grant, "permission")));
    }
    return rank >= 0 ? kShareRoutePermissions[rank] : QString();
}

QStringList standInGrantees(Store& store, const QString& type, const QString& id)
{
    QStringList people;
    for (const Json& grant : store.shareGrants(type, id)) {
        if (shareRouteActive(grant))
            people << shareRouteGrantees(store, grant);
    }
    people.removeAll(QString());
    people.removeDuplicates();
    return people;
}

} // namespace tolvik::devbackend

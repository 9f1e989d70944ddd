// Grants and share summaries under "/api/v1". Resources come from the
// stand-in's small share registry (seeded by tests and the demo seed).
//
//   GET    /shares?resource_type&resource_id        -> [grant]
//   POST   /shares {resource_type, resource_id, target_type, target_id, target_scope?, permission,
//                   cascade_planning?, tied_to?}    -> grant (409 when the target already holds one)
//   PATCH  /shares/{id} {permission}                 -> grant
//   DELETE /shares/{id}                              -> 204
//   POST   /shares/clear {resource_type, resource_id} -> {"removed": [grant]}
//   GET    /shares/summary?resource_type&resource_id -> summary
//   GET    /shares/shared-with-me[?resource_type]    -> [grant]
//   GET    /shares/above?resource_type&resource_id&team_ids*&user_ids*&team_scope? -> {"items": [...]}
//   POST   /shares/link {resource_type, resource_id, enabled, permission, requires_auth} -> link state
//   GET    /shares/link/{token}   (no bearer needed)  -> {resource_type, resource_id, permission, requires_auth, title?,
//                                                         share {resource_type, ...}, resource?}
//   POST   /shares/room {resource_type, resource_id, room_id, message_id} -> {message_id, share_id}
//   POST   /access/suggestions {resource_type, resource_id, room_id?} -> {status, asked}: asks the owner of
//                   an item the caller may not open; "asked" names only people the caller shares a team or room with
#include "agents/assistant_task_routes.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "documents/document_records.h"
#include "documents/share_reach.h"
#include "json_util.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace tolvik::devbackend {

namespace {

const QStringList kShareRouteTargets{QStringLiteral("user"), QStringLiteral("team"), QStringLiteral("room"),
                                     QStringLiteral("email"), QStringLiteral("link"), QStringLiteral("public"),
                                     QStringLiteral("embed")};
const QStringList kShareRouteScopes{QStringLiteral("everyone"), QStringLiteral("members"), QStringLiteral("admins"),
                                    QStringLiteral("owners")};

struct ShareRouteAccess
{
    std::optional<ShareResourceRecord> resource;
    int rank = -1; // the viewer's best permission
    bool owner = false;
    bool canShare() const { return owner || rank >= 2; }
    bool canManage() const { return owner || rank >= 3; }
};

class ShareRoutes
{
public:
    explicit ShareRoutes(ApiContext& context) : _context(context), _store(context.store) {}

    // Whether a grant reaches the user (link grants reach only through their link).
    bool reaches(const Json& grant, const QString& userId) { return shareRouteReaches(_store, grant, userId); }

    ShareRouteAccess access(const QString& type, const QString& id, const QString& userId)
    {
        ShareRouteAccess access;
        access.resource = _store.shareResource(type, id);
        if (!access.resource)
            return access;
        access.owner = access.resource->ownerId == userId;
        if (access.owner)
            access.rank = 3;
        // A page's own people edit it without a grant (the document routes' rule): their sheet opens.
        else if (access.resource->type == QLatin1String("document") && shareRouteTeamEdits(*access.resource, userId))
            access.rank = shareRouteRank(QStringLiteral("edit"));
        // A task its workspace may see (kept for the team) opens to a member to view who has it,
        // as its page does; a private one stays with its people.
        else if (access.resource->type == QLatin1String("task") && standInCanSeeTask(_store, id, userId))
            access.rank = shareRouteRank(QStringLiteral("view"));
        for (const Json& grant : _store.shareGrants(type, id)) {
            if (reaches(grant, userId))
                access.rank = std::max(access.rank, shareRouteRank(jsonString(grant, "permission")));
        }
        return access;
    }

    bool shareRouteTeamEdits(const ShareResourceRecord& resource, const QString& userId)
    {
        const std::optional<Json> row = documentRoutesRead(_store, resource.id);
        return row ? documentRoutesCanWrite(_store, *row, userId) : _store.isTeamMember(resource.workspaceId, userId);
    }

    // 404 for an unknown resource, 403 when the viewer may not open it.
    std::optional<HttpResponse> refuseUnopenable(const ShareRouteAccess& access)
    {
        if (!access.resource)
            return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
        if (access.rank < 0)
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot open this."));
        return std::nullopt;
    }

    // The request's object and the viewer's access to the resource it names; a refusal instead when either fails.
    std::optional<HttpResponse> bodyAndAccess(const HttpRequest& request, const AuthContext& user,
                                              std::optional<Json>& body, ShareRouteAccess& found)
    {
        HttpResponse refusal;
        body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        found = access(jsonString(*body, "resource_type"), jsonString(*body, "resource_id"), user.userId);
        return refuseUnopenable(found);
    }

    Json decorated(Json grant)
    {
        const QString type = jsonString(grant, "target_type");
        const QString target = jsonString(grant, "target_id");
        if (type == QLatin1String("user") && !target.isEmpty()) {
            const auto user = _store.userById(target);
            grant["target_info"] = Json{{"id", toStd(target)},
                                        {"display_name", toStd(_context.chat.displayName(target))},
                                        {"email", user ? Json(toStd(user->email)) : Json(nullptr)}};
        } else if (type == QLatin1String("team") && !target.isEmpty()) {
            const auto team = _store.team(target);
            grant["target_info"] = Json{{"id", toStd(target)}, {"name", team ? Json(toStd(team->name)) : Json(nullptr)},
                                        {"kind", "team"}};
        } else if (type == QLatin1String("room") && !target.isEmpty()) {
            const auto room = _store.room(target);
            grant["target_info"] = Json{{"id", toStd(target)}, {"name", room ? Json(toStd(room->name)) : Json(nullptr)},
                                        {"kind", "room"}};
        }
        const QString sharer = jsonString(grant, "shared_by");
        if (!sharer.isEmpty())
            grant["sharer_info"] = Json{{"id", toStd(sharer)}, {"display_name", toStd(_context.chat.displayName(sharer))}};
        return grant;
    }

    Json grantList(const QList<Json>& grants)
    {
        Json list = Json::array();
        for (const Json& grant : grants)
            list.push_back(decorated(grant));
        return list;
    }

    Json newGrant(const ShareResourceRecord& resource, const QString& targetType, const QString& targetId,
                  const QString& scope, const QString& permission, const QString& sharedBy, const QString& via)
    {
        return Json{{"id", toStd(newUuid())},
                    {"resource_type", toStd(resource.type)},
                    {"target_type", toStd(targetType)},
                    {"resource_id", toStd(resource.id)},
                    {"target_id", targetId.isEmpty() ? Json(nullptr) : Json(toStd(targetId))},
                    {"target_scope", toStd(scope)},
                    {"permission", toStd(permission)},
                    {"link_token", nullptr},
                    {"link_requires_auth", true},
                    {"shared_by", toStd(sharedBy)},
                    {"granted_via", toStd(via)},
                    {"message", nullptr},
                    {"expires_at", nullptr},
                    {"created_at", toStd(isoFromMicros(nowMicros()))}};
    }

    // The grant already held by the same target, if any.
    std::optional<Json> sameTarget(const ShareResourceRecord& resource, const QString& type, const QString& target,
                                   const QString& scope)
    {
        for (const Json& grant : _store.shareGrants(resource.type, resource.id)) {
            if (jsonString(grant, "target_type") == type && jsonString(grant, "target_id") == target
                && (type != QLatin1String("team") || jsonString(grant, "target_scope") == scope))
                return grant;
        }
        return std::nullopt;
    }

    qint64 teamPeople(const QString& teamId, const QString& scope)
    {
        const auto members = _store.teamMembers(teamId);
        return std::count_if(members.begin(), members.end(),
                             [&](const auto& member) { return shareRouteScopeReaches(scope, member.second); });
    }

    // A team's or room's name and how many people its grant reaches.
    std::pair<QString, qint64> audienceOf(const QString& type, const QString& target, const QString& scope)
    {
        if (type == QLatin1String("team")) {
            const auto team = _store.team(target);
            return {team ? team->name : QString(), teamPeople(target, scope)};
        }
        const auto room = _store.room(target);
        return {room ? room->name : QString(), qint64(_store.participants(target).size())};
    }

    // One team or room `grant` opens the item to, as the summary lists it.
    Json audienceRow(const Json& grant, const QString& type, const QString& target, const QString& scope,
                     const QString& workspaceId, bool inherited)
    {
        const auto [name, count] = audienceOf(type, target, scope);
        return Json{{"share_id", grant["id"]},
                    {"target_type", toStd(type)},
                    {"id", toStd(target)},
                    {"name", toStd(name)},
                    {"scope", toStd(scope)},
                    {"permission", grant["permission"]},
                    {"people", count},
                    {"is_workspace", type == QLatin1String("team") && target == workspaceId},
                    {"granted_via", grant["granted_via"]},
                    {"inherited", inherited}};
    }

    Json summary(const ShareRouteAccess& access, const QString& viewerId)
    {
        const ShareResourceRecord& resource = *access.resource;
        QString state = QStringLiteral("only_owner");
        Json audiences = Json::array();
        QStringList people;
        bool link = false;
        bool isPublic = false;
        bool opensWorkspace = false;
        for (const Json& grant : _store.shareGrants(resource.type, resource.id)) {
            if (!shareRouteActive(grant))
                continue;
            const QString type = jsonString(grant, "target_type");
            const QString target = jsonString(grant, "target_id");
            if (type == QLatin1String("link")) {
                link = true;
            } else if (type == QLatin1String("public")) {
                isPublic = true;
            } else if (type == QLatin1String("user") || type == QLatin1String("email")) {
                if (target != resource.ownerId && !people.contains(target))
                    people.append(target);
            } else if (type == QLatin1String("team") || type == QLatin1String("room")) {
                const QString scope = jsonString(grant, "target_scope");
                const bool isWorkspace = type == QLatin1String("team") && target == resource.workspaceId;
                opensWorkspace |= isWorkspace && (scope == QLatin1String("everyone") || scope == QLatin1String("members"));
                audiences.push_back(audienceRow(grant, type, target, scope, resource.workspaceId, false));
            }
        }
        // A task kept for its team ("visibility": "team") opens to its whole workspace without a grant.
        if (resource.type == QLatin1String("task") && !resource.workspaceId.isEmpty()) {
            const std::optional<TaskRecord> task = _store.task(resource.id);
            opensWorkspace |= task && jsonString(task->row, "visibility") == QLatin1String("team");
        }
        if (isPublic)
            state = QStringLiteral("public");
        else if (opensWorkspace)
            state = QStringLiteral("workspace");
        else if (!audiences.empty() || !people.isEmpty())
            state = QStringLiteral("shared");
        // The teams and rooms the item above opens to reach this one through it: listed as
        // inherited, so a page that follows its folder shows who can open it.
        if (!resource.parentId.isEmpty()) {
            for (const Json& grant : _store.shareGrants(resource.parentType, resource.parentId)) {
                const QString type = jsonString(grant, "target_type");
                if (!shareRouteActive(grant) || (type != QLatin1String("team") && type != QLatin1String("room")))
                    continue;
                const QString target = jsonString(grant, "target_id");
                const QString scope = jsonString(grant, "target_scope");
                const bool listed = std::any_of(audiences.begin(), audiences.end(), [&](const Json& audience) {
                    return jsonString(audience, "id") == target && jsonString(audience, "target_type") == type
                           && jsonString(audience, "scope") == scope;
                });
                if (listed)
                    continue;
                audiences.push_back(audienceRow(grant, type, target, scope, resource.workspaceId, true));
            }
        }

        Json json{{"resource_type", toStd(resource.type)},
                  {"resource_id", toStd(resource.id)},
                  {"state", toStd(state)},
                  {"locked", resource.locked.isEmpty() ? Json(nullptr) : Json(toStd(resource.locked))}};
        if (!resource.parentId.isEmpty()) {
            const auto parent = _store.shareResource(resource.parentType, resource.parentId);
            json["follows"] = Json{{"kind", toStd(resource.parentType)},
                                   {"id", toStd(resource.parentId)},
                                   {"role", toStd(resource.parentRole.isEmpty() ? QStringLiteral("page") : resource.parentRole)},
                                   {"title", parent ? Json(toStd(parent->title)) : Json(nullptr)}};
        } else {
            json["follows"] = nullptr;
        }
        json["owner"] = Json{{"id", toStd(resource.ownerId)},
                             {"name", toStd(_context.chat.displayName(resource.ownerId))},
                             {"you", resource.ownerId == viewerId}};
        if (!resource.workspaceId.isEmpty()) {
            const auto team = _store.team(resource.workspaceId);
            json["workspace"] = Json{{"id", toStd(resource.workspaceId)}, {"name", team ? Json(toStd(team->name)) : Json(nullptr)}};
        }
        json["audiences"] = std::move(audiences);
        json["people"] = people.size();
        json["link"] = link;
        json["held"] = access.rank >= 0 ? Json(toStd(shareRoutePermission(access.rank))) : Json(nullptr);
        json["can_share"] = access.canShare();
        json["can_manage"] = access.canManage();
        json["is_memory"] = resource.isMemory;
        return json;
    }

    // The items above a resource, nearest first, that none of the given audience can open yet.
    Json itemsAbove(const ShareResourceRecord& resource, const QStringList& userIds, const QStringList& teamIds,
                    const QString& scope)
    {
        Json items = Json::array();
        std::optional<ShareResourceRecord> current = resource;
        QStringList visited;
        while (current && !current->parentId.isEmpty() && !visited.contains(current->parentId)) {
            visited.append(current->parentId);
            const QString role = current->parentRole.isEmpty() ? current->parentType : current->parentRole;
            current = _store.shareResource(current->parentType, current->parentId);
            if (!current)
                break;
            bool allReach = true;
            for (const QString& userId : userIds)
                allReach &= access(current->type, current->id, userId).rank >= 0;
            for (const QString& teamId : teamIds) {
                const QList<Json> grants = _store.shareGrants(current->type, current->id);
                const bool held = std::any_of(grants.cbegin(), grants.cend(), [&](const Json& g) {
                    return jsonString(g, "target_type") == QLatin1String("team") && jsonString(g, "target_id") == teamId
                        && (scope.isEmpty() || jsonString(g, "target_scope") == scope);
                });
                allReach &= held;
            }
            if (allReach)
                continue;
            items.push_back(Json{{"resource_type", toStd(current->type)},
                                 {"resource_id", toStd(current->id)},
                                 {"title", toStd(current->title)},
                                 {"role", toStd(role)},
                                 {"has_discussion", false}});
        }
        return items;
    }

    QStringList grantees(const Json& grant) { return shareRouteGrantees(_store, grant); }

    // Who may open the item changed: its owner, the one who changed it and the people the grants
    // name (given before a revoke removes them) read it again, through the change event the app
    // follows for the item's kind. Nobody else learns of the share.
    void tellAccessChanged(const ShareResourceRecord& resource, const QList<Json>& grants, const QString& actorId)
    {
        QStringList people{resource.ownerId, actorId};
        for (const Json& grant : grants)
            people << grantees(grant);
        people.removeAll(QString());
        people.removeDuplicates();
        const QString action = QStringLiteral("access_changed");
        if (resource.type == QLatin1String("task")) {
            // One whose share was the only way in leaves the task's discussion with it, and its threads.
            const std::optional<QString> roomId = _store.task(resource.id) ? standInTaskRoomId(_store, resource.id) : std::nullopt;
            if (roomId) {
                for (const QString& person : people) {
                    if (_store.isParticipant(*roomId, person) && !standInCanSeeTask(_store, resource.id, person))
                        standInRemoveRoomMember(_context, *roomId, person);
                }
            }
            if (const std::optional<TaskRecord> task = _store.task(resource.id))
                standInPublishTaskChangeTo(_context, task->row, action, actorId, people);
            else
                standInPublishTaskChangeTo(_context, Json{{"id", toStd(resource.id)}, {"team_id", toStd(resource.workspaceId)}},
                                           action, actorId, people);
        } else if (resource.type == QLatin1String("document")) {
            const std::optional<Json> row = documentRoutesRead(_store, resource.id);
            documentRoutesPublishChangedTo(_context, row ? *row : Json{{"id", toStd(resource.id)},
                                                                        {"team_id", toStd(resource.workspaceId)}},
                                           action, actorId, people);
        }
    }

    // A grant changed or removed: its item's people as above.
    void tellGrantChanged(const Json& grant, const QString& actorId)
    {
        if (const auto resource = _store.shareResource(jsonString(grant, "resource_type"), jsonString(grant, "resource_id")))
            tellAccessChanged(*resource, {grant}, actorId);
    }

    void registerAll(Router& target, const std::shared_ptr<ShareRoutes>& self);

private:
    ApiContext& _context;
    Store& _store;
};

QString shareRouteLinkToken()
{
    quint32 words[5]; // 18 random bytes, drawn as whole words so that none is left unset
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 18)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The shared item itself: a document in its full server form where the documents
// API keeps one, else what the share registry knows.
Json shareRouteLinkResource(Store& store, const ShareResourceRecord& resource)
{
    if (resource.type == QLatin1String("document")) {
        const std::optional<QString> text = store.meta(QStringLiteral("document:") + resource.id);
        std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
        if (document && document->is_object())
            return *document;
    }
    Json item{{"id", toStd(resource.id)}, {"title", toStd(resource.title)}};
    if (resource.type == QLatin1String("document"))
        item["content"] = "";
    return item;
}

HttpResponse shareRouteBadField(const QString& field)
{
    return HttpResponse::fieldIssue(422, field, QStringLiteral("Invalid value"), QStringLiteral("value_error"));
}

// Every handler keeps the routes object alive.
struct ShareRouteKeeper
{
    Router& router;
    std::shared_ptr<ShareRoutes> self;
    void add(const QByteArray& method, const QString& pattern, Router::Handler handler)
    {
        router.add(method, pattern, [keep = self, handler = std::move(handler)](const HttpRequest& request) {
            return handler(request);
        });
    }
};

void ShareRoutes::registerAll(Router& target, const std::shared_ptr<ShareRoutes>& self)
{
    ShareRouteKeeper router{target, self};
    Store& store = _store;
    router.add("GET", QStringLiteral("/api/v1/shares"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        const ShareRouteAccess found = access(request.queryValue(QStringLiteral("resource_type")),
                                              request.queryValue(QStringLiteral("resource_id")), user.userId);
        if (auto refusal = refuseUnopenable(found))
            return *refusal;
        return HttpResponse::json(200, grantList(_store.shareGrants(found.resource->type, found.resource->id)));
    }));

    router.add("POST", QStringLiteral("/api/v1/shares"),
               withBearer(_context, [this, &store](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> body;
        ShareRouteAccess found;
        if (auto refused = bodyAndAccess(request, user, body, found))
            return *refused;
        if (!found.canShare())
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot share this."));
        const QString targetType = jsonString(*body, "target_type");
        const QString targetId = jsonString(*body, "target_id");
        const QString scope = body->contains("target_scope") ? jsonString(*body, "target_scope") : QStringLiteral("members");
        const QString permission = jsonString(*body, "permission");
        if (!kShareRouteTargets.contains(targetType))
            return shareRouteBadField(QStringLiteral("target_type"));
        if (!kShareRouteScopes.contains(scope))
            return shareRouteBadField(QStringLiteral("target_scope"));
        if (shareRouteRank(permission) < 0)
            return shareRouteBadField(QStringLiteral("permission"));
        if (targetId.isEmpty() && targetType != QLatin1String("public"))
            return shareRouteBadField(QStringLiteral("target_id"));
        if (targetType == QLatin1String("team") && !store.team(targetId))
            return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Team not found"));
        if (targetType == QLatin1String("user") && !store.userById(targetId))
            return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("User not found"));
        if (targetType == QLatin1String("room") && !store.isParticipant(targetId, user.userId))
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You are not in this room."));
        if (sameTarget(*found.resource, targetType, targetId, scope))
            return HttpResponse::detailForm(409, QStringLiteral("already_shared"), QStringLiteral("Already shared"));
        const Json grant = newGrant(*found.resource, targetType, targetId, scope, permission, user.userId,
                                    QStringLiteral("manual"));
        store.putShareGrant(grant);
        tellAccessChanged(*found.resource, {grant}, user.userId);
        return HttpResponse::json(200, decorated(grant));
    }));

    // The sharer of a grant or a manager of its resource may change or remove it.
    auto grantForChange = [this](const HttpRequest& request, const AuthContext& user,
                                 HttpResponse* refusal) -> std::optional<Json> {
        const auto grant = _store.shareGrant(request.params.value(QStringLiteral("id")));
        if (!grant) {
            *refusal = HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
            return std::nullopt;
        }
        const ShareRouteAccess found =
            access(jsonString(*grant, "resource_type"), jsonString(*grant, "resource_id"), user.userId);
        if (!found.canManage() && jsonString(*grant, "shared_by") != user.userId) {
            *refusal = HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot change this share."));
            return std::nullopt;
        }
        return grant;
    };

    router.add("PATCH", QStringLiteral("/api/v1/shares/{id}"),
               withBearer(_context, [this, grantForChange](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> grant = grantForChange(request, user, &refusal);
        if (!grant)
            return refusal;
        const QString permission = jsonString(*body, "permission");
        if (shareRouteRank(permission) < 0)
            return shareRouteBadField(QStringLiteral("permission"));
        (*grant)["permission"] = toStd(permission);
        _store.putShareGrant(*grant);
        tellGrantChanged(*grant, user.userId);
        return HttpResponse::json(200, decorated(*grant));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/shares/{id}"),
               withBearer(_context, [this, grantForChange](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> grant = grantForChange(request, user, &refusal);
        if (!grant)
            return refusal;
        _store.removeShareGrant(jsonString(*grant, "id"));
        tellGrantChanged(*grant, user.userId);
        return HttpResponse::noContent();
    }));

    router.add("POST", QStringLiteral("/api/v1/shares/clear"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> body;
        ShareRouteAccess found;
        if (auto refused = bodyAndAccess(request, user, body, found))
            return *refused;
        if (!found.canManage())
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot manage this."));
        Json removed = Json::array();
        _store.transaction([&] {
            for (const Json& grant : _store.shareGrants(found.resource->type, found.resource->id)) {
                _store.removeShareGrant(jsonString(grant, "id"));
                removed.push_back(grant);
            }
        });
        QList<Json> cleared;
        for (const Json& grant : removed)
            cleared.append(grant);
        if (!cleared.isEmpty())
            tellAccessChanged(*found.resource, cleared, user.userId);
        else
            noteWriteUnchanged(request); // nothing was shared
        return HttpResponse::json(200, Json{{"removed", std::move(removed)}});
    }));

    router.add("GET", QStringLiteral("/api/v1/shares/summary"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        const ShareRouteAccess found = access(request.queryValue(QStringLiteral("resource_type")),
                                              request.queryValue(QStringLiteral("resource_id")), user.userId);
        if (auto refusal = refuseUnopenable(found))
            return *refusal;
        return HttpResponse::json(200, summary(found, user.userId));
    }));

    router.add("GET", QStringLiteral("/api/v1/shares/shared-with-me"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        const bool typed = request.hasQueryValue(QStringLiteral("resource_type"));
        const QString type = request.queryValue(QStringLiteral("resource_type"));
        QList<Json> grants;
        for (const Json& grant : _store.allShareGrants()) {
            if (typed && jsonString(grant, "resource_type") != type)
                continue;
            const auto resource = _store.shareResource(jsonString(grant, "resource_type"), jsonString(grant, "resource_id"));
            if (!resource || resource->ownerId == user.userId || !reaches(grant, user.userId))
                continue;
            grants.append(grant);
        }
        return HttpResponse::json(200, grantList(grants));
    }));

    router.add("GET", QStringLiteral("/api/v1/shares/above"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        const QUrlQuery query(request.query);
        const ShareRouteAccess found = access(query.queryItemValue(QStringLiteral("resource_type"), QUrl::FullyDecoded),
                                              query.queryItemValue(QStringLiteral("resource_id"), QUrl::FullyDecoded),
                                              user.userId);
        if (auto refusal = refuseUnopenable(found))
            return *refusal;
        const QStringList userIds = query.allQueryItemValues(QStringLiteral("user_ids"), QUrl::FullyDecoded);
        const QStringList teamIds = query.allQueryItemValues(QStringLiteral("team_ids"), QUrl::FullyDecoded);
        const QString scope = query.queryItemValue(QStringLiteral("team_scope"), QUrl::FullyDecoded);
        return HttpResponse::json(200, Json{{"items", itemsAbove(*found.resource, userIds, teamIds, scope)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/shares/link"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> body;
        ShareRouteAccess found;
        if (auto refused = bodyAndAccess(request, user, body, found))
            return *refused;
        if (!found.canShare())
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot share this."));
        const bool enabled = body->value("enabled", false);
        const QString permission = body->contains("permission") ? jsonString(*body, "permission") : QStringLiteral("view");
        if (shareRouteRank(permission) < 0)
            return shareRouteBadField(QStringLiteral("permission"));
        const bool requiresAuth = body->value("requires_auth", true);
        std::optional<Json> existing = sameTarget(*found.resource, QStringLiteral("link"), QString(), QString());
        if (!enabled) {
            if (existing) {
                _store.removeShareGrant(jsonString(*existing, "id"));
                tellAccessChanged(*found.resource, {}, user.userId);
            } else {
                noteWriteUnchanged(request); // no link to turn off
            }
            return HttpResponse::json(200, Json{{"enabled", false}});
        }
        Json grant = existing ? *existing
                              : newGrant(*found.resource, QStringLiteral("link"), QString(), QStringLiteral("members"),
                                         permission, user.userId, QStringLiteral("link"));
        if (jsonString(grant, "link_token").isEmpty())
            grant["link_token"] = toStd(shareRouteLinkToken());
        grant["permission"] = toStd(permission);
        grant["link_requires_auth"] = requiresAuth;
        _store.putShareGrant(grant);
        tellAccessChanged(*found.resource, {}, user.userId);
        return HttpResponse::json(200, Json{{"enabled", true}, {"link_token", grant["link_token"]},
                                            {"permission", toStd(permission)}, {"requires_auth", requiresAuth}});
    }));

    // Open without a bearer token; the title only where the link does not need an account or one is signed in.
    router.add("GET", QStringLiteral("/api/v1/shares/link/{token}"), [this](const HttpRequest& request) {
        const auto grant = _store.shareGrantByLinkToken(request.params.value(QStringLiteral("token")));
        if (!grant || !shareRouteActive(*grant))
            return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
        const bool requiresAuth = grant->value("link_requires_auth", true);
        const QByteArray token = request.bearerToken();
        const bool signedIn = !token.isEmpty() && _context.auth.verifyAccessToken(token).has_value();
        Json answer{{"resource_type", (*grant)["resource_type"]},
                    {"resource_id", (*grant)["resource_id"]},
                    {"permission", (*grant)["permission"]},
                    {"requires_auth", requiresAuth}};
        answer["share"] = Json{{"resource_type", (*grant)["resource_type"]},
                               {"resource_id", (*grant)["resource_id"]},
                               {"permission", (*grant)["permission"]},
                               {"requires_auth", requiresAuth}};
        if (!requiresAuth || signedIn) {
            const auto resource = _store.shareResource(jsonString(*grant, "resource_type"), jsonString(*grant, "resource_id"));
            answer["title"] = resource ? Json(toStd(resource->title)) : Json(nullptr);
            if (resource)
                answer["resource"] = shareRouteLinkResource(_store, *resource);
        }
        return HttpResponse::json(200, answer);
    });

    // Posts the item into the room (through the chat service, so every member gets it) and grants the room.
    router.add("POST", QStringLiteral("/api/v1/shares/room"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> body;
        ShareRouteAccess found;
        if (auto refused = bodyAndAccess(request, user, body, found))
            return *refused;
        if (!found.canShare())
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You cannot share this."));
        const QString roomId = jsonString(*body, "room_id");
        QString messageId = jsonString(*body, "message_id");
        if (messageId.isEmpty())
            messageId = newUuid();
        const ShareResourceRecord& resource = *found.resource;
        const Json data{{"id", toStd(messageId)},
                        {"room_id", toStd(roomId)},
                        {"content", ""},
                        {"message_type", "text"},
                        {"metadata", Json{{"shared_item", Json{{"type", toStd(resource.type)}, {"id", toStd(resource.id)}}}}}};
        const SendOutcome outcome = _context.chat.send(user.userId, data, messageId);
        if (outcome.refusal)
            return HttpResponse::detailForm(outcome.refusal->status, outcome.refusal->code, outcome.refusal->message);
        std::optional<Json> grant = sameTarget(resource, QStringLiteral("room"), roomId, QStringLiteral("members"));
        if (!grant) {
            grant = newGrant(resource, QStringLiteral("room"), roomId, QStringLiteral("members"), QStringLiteral("view"),
                             user.userId, QStringLiteral("chat"));
            _store.putShareGrant(*grant);
            tellAccessChanged(resource, {*grant}, user.userId);
        }
        return HttpResponse::json(200, Json{{"message_id", outcome.message.value("id", toStd(messageId))},
                                            {"share_id", (*grant)["id"]}});
    }));

    // Asks those who may share the item for it: its owner and, from a room the caller sits in, the
    // room's people who may share it. The answer names only people the caller knows (the room's
    // people sit with them), so a room they are not in names none of its people.
    router.add("POST", QStringLiteral("/api/v1/access/suggestions"),
               withBearer(_context, [this](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "resource_type") || !hasString(*body, "resource_id"))
            return HttpResponse::detailForm(422, QStringLiteral("invalid"),
                                            QStringLiteral("resource_type and resource_id must be text"));
        const auto room = body->find("room_id");
        const bool fromRoom = room != body->end() && !room->is_null();
        if (fromRoom && !room->is_string())
            return HttpResponse::detailForm(422, QStringLiteral("invalid"), QStringLiteral("room_id must be text"));
        // Only a room the caller sits in adds its people; another (one they only look into) adds none.
        const QString roomId = fromRoom ? jsonString(*body, "room_id") : QString();
        const bool seated = fromRoom && _store.isParticipant(roomId, user.userId);
        const ShareRouteAccess found =
            access(jsonString(*body, "resource_type"), jsonString(*body, "resource_id"), user.userId);
        if (!found.resource)
            return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
        if (found.rank >= 0) {
            noteWriteUnchanged(request);
            return HttpResponse::json(200, Json{{"status", "already_open"}, {"asked", Json::array()}});
        }
        const bool first = _store.addAccessRequest(found.resource->type, found.resource->id, user.userId, nowMicros());
        if (!first)
            noteWriteUnchanged(request);
        QStringList named;
        if (standInSharesContext(_store, user.userId, found.resource->ownerId))
            named.append(found.resource->ownerId);
        if (seated) {
            for (const QString& member : _store.participants(roomId)) {
                if (member == user.userId || named.contains(member) || !_store.userById(member))
                    continue;
                if (access(found.resource->type, found.resource->id, member).canShare())
                    named.append(member);
            }
        }
        Json asked = Json::array();
        for (const QString& person : named)
            asked.push_back(toStd(_context.chat.displayName(person)));
        return HttpResponse::json(200, Json{{"status", first ? "asked" : "already_asked"}, {"asked", asked}});
    }));
}

} // namespace

void registerShareRoutes(Router& router, ApiContext& context)
{
    const auto routes = std::make_shared<ShareRoutes>(context);
    routes->registerAll(router, routes);
}

} // namespace tolvik::devbackend

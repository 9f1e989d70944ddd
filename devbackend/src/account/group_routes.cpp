// The stand-in's groups API. Groups are teams below the workspace (teams.parent_id); a person
// is in a group directly (team_members) or through any group beneath it. Kind and purpose are
// team settings ("group_kind", "description"); a deleted group is marked "deleted".
//
//   GET    /api/v1/teams/{w}/groups?limit=&cursor=   {"groups": [summary], "next_cursor"}
//   GET    /api/v1/teams/{w}/groups/guests           {"guests": {group id: [workspace guests in it]}}
//   GET    /api/v1/teams/{w}/groups/{g}              one summary, with its assistant (group_wendo_routes.cpp)
//   PUT    /api/v1/teams/{w}/groups/{g}/members      {"add", "remove", "share_history", "move_to_group_id"}
//                                                    answers {"effects": [...]} over the whole tree
//   POST   /api/v1/teams/{w}/groups                  201 the new group's team ("name", "parent_group_id")
//   PATCH  /api/v1/teams/{w}/groups/{g}              "name", "purpose", "kind"
//   DELETE /api/v1/teams/{w}/groups/{g}              409 while groups are inside it
// Reads need workspace membership; writes a workspace owner or admin, or a lead of the group.
// Membership writes publish "team.member" for each person written, to everyone in the workspace;
// creating, changing and deleting a group publish it for the workspace.
#include "group_routes.h"

#include "account/teams_routes.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QUrlQuery>

#include <functional>

namespace tolvik::devbackend {

namespace {

// The workspace's groups, parents before children.
struct GroupRoutesTree
{
    QList<TeamRecord> groups;
    QHash<QString, qsizetype> index;

    const TeamRecord* find(const QString& id) const
    {
        const auto at = index.constFind(id);
        return at == index.cend() ? nullptr : &groups[*at];
    }
    QList<const TeamRecord*> children(const QString& id) const
    {
        QList<const TeamRecord*> out;
        for (const TeamRecord& group : groups)
            if (group.parentId == id)
                out.append(&group);
        return out;
    }
};

GroupRoutesTree groupRoutesTree(Store& store, const QString& workspaceId)
{
    GroupRoutesTree tree;
    QList<QString> pending{workspaceId};
    QSet<QString> seen{workspaceId};
    while (!pending.isEmpty()) {
        const QString parent = pending.takeFirst();
        for (const TeamRecord& child : store.childTeams(parent)) {
            if (seen.contains(child.id) || standInTeamDeleted(store, child.id))
                continue;
            seen.insert(child.id);
            tree.index.insert(child.id, tree.groups.size());
            tree.groups.append(child);
            pending.append(child.id);
        }
    }
    return tree;
}

// Everyone in a group, directly or through groups beneath.
QSet<QString> groupRoutesPeople(Store& store, const GroupRoutesTree& tree, const QString& groupId)
{
    QSet<QString> out;
    for (const auto& [user, role] : store.teamMembers(groupId))
        out.insert(user);
    for (const TeamRecord* child : tree.children(groupId))
        out.unite(groupRoutesPeople(store, tree, child->id));
    return out;
}

QHash<QString, QSet<QString>> groupRoutesAllPeople(Store& store, const GroupRoutesTree& tree)
{
    QHash<QString, QSet<QString>> out;
    for (const TeamRecord& group : tree.groups)
        out.insert(group.id, groupRoutesPeople(store, tree, group.id));
    return out;
}

Json groupRoutesRef(const TeamRecord& group)
{
    return Json{{"id", toStd(group.id)}, {"name", toStd(group.name)}};
}

Json groupRoutesSummary(ApiContext& context, const GroupRoutesTree& tree, const TeamRecord& group)
{
    Store& store = context.store;
    Json ancestors = Json::array();
    for (const TeamRecord* up = tree.find(group.parentId); up; up = tree.find(up->parentId))
        ancestors.insert(ancestors.begin(), groupRoutesRef(*up));
    Json members = Json::array();
    QSet<QString> listed;
    for (const auto& [user, role] : store.teamMembers(group.id)) {
        listed.insert(user);
        members.push_back(Json{{"user_id", toStd(user)},
                               {"name", toStd(context.chat.displayName(user))},
                               {"role", toStd(role)},
                               {"held", "direct"},
                               {"beneath", Json::array()}});
    }
    // People held only through groups beneath, with the child groups that hold them.
    QHash<QString, Json> beneath;
    QStringList order;
    for (const TeamRecord* child : tree.children(group.id)) {
        for (const QString& user : groupRoutesPeople(store, tree, child->id)) {
            if (listed.contains(user))
                continue;
            if (!beneath.contains(user)) {
                beneath.insert(user, Json::array());
                order.append(user);
            }
            const std::optional<QString> role = store.teamRole(child->id, user);
            Json ref = groupRoutesRef(*child);
            ref["lead"] = role == QLatin1String("admin") || role == QLatin1String("owner");
            beneath[user].push_back(ref);
        }
    }
    std::sort(order.begin(), order.end());
    for (const QString& user : order)
        members.push_back(Json{{"user_id", toStd(user)},
                               {"name", toStd(context.chat.displayName(user))},
                               {"role", "member"},
                               {"held", "beneath"},
                               {"beneath", beneath.value(user)}});
    return Json{{"id", toStd(group.id)},
                {"name", toStd(group.name)},
                {"parent_group_id", tree.find(group.parentId) ? Json(toStd(group.parentId)) : Json()},
                {"ancestors", ancestors},
                {"members", members}};
}

QStringList groupRoutesWorkspacePeople(Store& store, const QString& workspaceId)
{
    QStringList people;
    for (const auto& [member, role] : store.teamMembers(workspaceId))
        people.append(member);
    return people;
}

HttpResponse groupRoutesNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Group not found"));
}

bool groupRoutesMayRead(Store& store, const QString& workspaceId, const QString& userId)
{
    return !standInTeamDeleted(store, workspaceId) && store.teamRole(workspaceId, userId).has_value();
}

bool groupRoutesMayWrite(Store& store, const QString& workspaceId, const QString& groupId, const QString& userId)
{
    const auto manager = [](const std::optional<QString>& role) {
        return role == QLatin1String("owner") || role == QLatin1String("admin");
    };
    return manager(store.teamRole(workspaceId, userId)) || (!groupId.isEmpty() && manager(store.teamRole(groupId, userId)));
}

// The effects of a membership write for the people written: where each joined or left, and
// where someone taken out of `groupId` keeps a place only through other groups beneath.
Json groupRoutesEffects(Store& store, const GroupRoutesTree& tree, const QString& groupId,
                        const QHash<QString, QSet<QString>>& before, const QHash<QString, QSet<QString>>& after,
                        const QStringList& people, const QSet<QString>& removed)
{
    QSet<QString> upFromGroup;
    for (const TeamRecord* at = tree.find(groupId); at; at = tree.find(at->parentId))
        upFromGroup.insert(at->id);
    Json effects = Json::array();
    for (const QString& user : people) {
        for (const TeamRecord& group : tree.groups) {
            const bool was = before.value(group.id).contains(user);
            const bool is = after.value(group.id).contains(user);
            Json effect{{"user_id", toStd(user)}, {"group_id", toStd(group.id)}, {"group_name", toStd(group.name)}};
            if (was != is) {
                effect["change"] = is ? "joined" : "left";
                effects.push_back(effect);
                continue;
            }
            if (!was || !removed.contains(user) || !upFromGroup.contains(group.id) || store.isTeamMember(group.id, user))
                continue;
            Json through = Json::array();
            for (const TeamRecord* child : tree.children(group.id))
                if (after.value(child->id).contains(user))
                    through.push_back(groupRoutesRef(*child));
            effect["change"] = "kept";
            effect["through"] = through;
            effects.push_back(effect);
        }
    }
    return effects;
}

} // namespace

void registerGroupRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/groups"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        if (!groupRoutesMayRead(store, workspace, user.userId))
            return groupRoutesNotFound();
        const QUrlQuery query(request.query);
        const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 100);
        const int offset = std::max(0, query.queryItemValue(QStringLiteral("cursor")).toInt());
        const GroupRoutesTree tree = groupRoutesTree(store, workspace);
        Json groups = Json::array();
        for (qsizetype i = offset; i < tree.groups.size() && i < offset + limit; ++i)
            groups.push_back(groupRoutesSummary(context, tree, tree.groups[i]));
        Json body{{"groups", groups}};
        body["next_cursor"] = offset + limit < tree.groups.size() ? Json(std::to_string(offset + limit)) : Json();
        return HttpResponse::json(200, body);
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/groups/guests"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        if (!groupRoutesMayRead(store, workspace, user.userId))
            return groupRoutesNotFound();
        Json guests = Json::object();
        for (const TeamRecord& group : groupRoutesTree(store, workspace).groups) {
            Json ids = Json::array();
            for (const auto& [member, role] : store.teamMembers(group.id))
                if (store.teamRole(workspace, member) == QLatin1String("guest"))
                    ids.push_back(toStd(member));
            if (!ids.empty())
                guests[toStd(group.id)] = ids;
        }
        return HttpResponse::json(200, Json{{"guests", guests}});
    }));

    router.add("GET", QStringLiteral("/api/v1/teams/{id}/groups/{group}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        const GroupRoutesTree tree = groupRoutesTree(store, workspace);
        const TeamRecord* group = tree.find(request.params.value(QStringLiteral("group")));
        if (!groupRoutesMayRead(store, workspace, user.userId) || !group)
            return groupRoutesNotFound();
        Json body = groupRoutesSummary(context, tree, *group);
        body["parent_team_id"] = toStd(group->parentId);
        body["member_count"] = store.teamMembers(group->id).size();
        const Json wendo = standInGroupWendo(context, group->id, user.userId);
        for (auto it = wendo.begin(); it != wendo.end(); ++it)
            body[it.key()] = it.value();
        return HttpResponse::json(200, body);
    }));

    router.add("PUT", QStringLiteral("/api/v1/teams/{id}/groups/{group}/members"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        const QString groupId = request.params.value(QStringLiteral("group"));
        const GroupRoutesTree tree = groupRoutesTree(store, workspace);
        if (!groupRoutesMayRead(store, workspace, user.userId) || !tree.find(groupId))
            return groupRoutesNotFound();
        if (!groupRoutesMayWrite(store, workspace, groupId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only a lead or a workspace admin can change this group"));
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString moveTo = jsonString(*body, "move_to_group_id");
        // Whether the people added read the group's history from before they came.
        const auto shareFound = body->find("share_history");
        std::optional<bool> shareHistory;
        if (shareFound != body->end() && shareFound->is_boolean())
            shareHistory = shareFound->get<bool>();
        else if (shareFound != body->end() && !shareFound->is_null())
            return HttpResponse::detailText(422, QStringLiteral("share_history must be true, false or null"));
        if (!moveTo.isEmpty() && (!tree.find(moveTo) || moveTo == groupId))
            return HttpResponse::detailText(422, QStringLiteral("Unknown group to move to"));
        QList<QPair<QString, QString>> additions;
        QStringList removals;
        QStringList people;
        for (const Json& add : body->value("add", Json::array())) {
            const QString person = jsonString(add, "user_id");
            QString role = jsonString(add, "role");
            if (role != QLatin1String("admin"))
                role = QStringLiteral("member");
            if (!store.teamRole(workspace, person))
                return HttpResponse::detailText(422, QStringLiteral("Not a member of the workspace"));
            additions.append({person, role});
            people.append(person);
        }
        for (const Json& removed : body->value("remove", Json::array())) {
            if (!removed.is_string())
                return HttpResponse::detailText(422, QStringLiteral("remove holds user ids"));
            removals.append(fromStd(removed.get<std::string>()));
            if (!people.contains(removals.last()))
                people.append(removals.last());
        }
        const QHash<QString, QSet<QString>> before = groupRoutesAllPeople(store, tree);
        store.transaction([&] {
            const qint64 now = nowMicros();
            for (const auto& [person, role] : additions) {
                const bool wasIn = store.teamRole(groupId, person).has_value();
                store.setTeamMember(groupId, person, role, now);
                if (!wasIn)
                    standInStartMemberHistory(store, groupId, person, shareHistory, now);
            }
            for (const QString& person : removals) {
                store.removeTeamMember(groupId, person);
                if (!moveTo.isEmpty()) {
                    const bool wasIn = store.teamRole(moveTo, person).has_value();
                    store.setTeamMember(moveTo, person, QStringLiteral("member"), now);
                    if (!wasIn)
                        standInStartMemberHistory(store, moveTo, person, shareHistory, now);
                }
            }
        });
        const QHash<QString, QSet<QString>> after = groupRoutesAllPeople(store, tree);
        const Json effects = groupRoutesEffects(store, tree, groupId, before, after, people,
                                                QSet<QString>(removals.cbegin(), removals.cend()));
        // Everyone in the workspace sees every group's people, so everyone hears of the change.
        QStringList told = groupRoutesWorkspacePeople(store, workspace);
        for (const QString& person : people) {
            QStringList alsoTell = told;
            if (!alsoTell.contains(person))
                alsoTell.append(person);
            standInPublishTeamMember(context, groupId, person, alsoTell);
            if (!moveTo.isEmpty())
                standInPublishTeamMember(context, moveTo, person, alsoTell);
        }
        return HttpResponse::json(200, Json{{"effects", effects}});
    }));

    router.add("POST", QStringLiteral("/api/v1/teams/{id}/groups"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        if (!groupRoutesMayRead(store, workspace, user.userId))
            return groupRoutesNotFound();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString parent = jsonString(*body, "parent_group_id");
        const GroupRoutesTree tree = groupRoutesTree(store, workspace);
        if (!parent.isEmpty() && !tree.find(parent))
            return HttpResponse::detailText(422, QStringLiteral("Unknown parent group"));
        if (!groupRoutesMayWrite(store, workspace, parent, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only a lead or a workspace admin can add groups here"));
        QString name = jsonString(*body, "name").trimmed();
        if (name.isEmpty())
            name = QStringLiteral("New group");
        const TeamRecord group{newUuid(), name, QStringLiteral("group"), parent.isEmpty() ? workspace : parent,
                               user.userId, nowMicros()};
        store.transaction([&] {
            store.insertTeam(group);
            store.setTeamMember(group.id, user.userId, QStringLiteral("admin"), group.createdAt);
        });
        standInPublishTeamMember(context, workspace, user.userId);
        return HttpResponse::json(201, standInTeamJson(context, group));
    }));

    router.add("PATCH", QStringLiteral("/api/v1/teams/{id}/groups/{group}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        const QString groupId = request.params.value(QStringLiteral("group"));
        const GroupRoutesTree tree = groupRoutesTree(store, workspace);
        if (!groupRoutesMayRead(store, workspace, user.userId) || !tree.find(groupId))
            return groupRoutesNotFound();
        if (!groupRoutesMayWrite(store, workspace, groupId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only a lead or a workspace admin can change this group"));
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (body->contains("name")) {
            const QString name = jsonString(*body, "name").trimmed();
            if (name.isEmpty())
                return HttpResponse::detailText(422, QStringLiteral("A name is required"));
            store.renameTeam(groupId, name);
        }
        if (body->contains("purpose")) {
            const QString purpose = jsonString(*body, "purpose");
            standInSetTeamSetting(store, groupId, "description", purpose.isEmpty() ? Json() : Json(toStd(purpose)));
        }
        if (body->contains("kind"))
            standInSetTeamSetting(store, groupId, "group_kind", (*body)["kind"]);
        standInPublishTeamMember(context, workspace, user.userId);
        return HttpResponse::json(200, standInTeamJson(context, *store.team(groupId)));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/teams/{id}/groups/{group}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString workspace = request.params.value(QStringLiteral("id"));
        const QString groupId = request.params.value(QStringLiteral("group"));
        const GroupRoutesTree tree = groupRoutesTree(store, workspace);
        if (!groupRoutesMayRead(store, workspace, user.userId) || !tree.find(groupId))
            return groupRoutesNotFound();
        if (!groupRoutesMayWrite(store, workspace, groupId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only a lead or a workspace admin can delete this group"));
        if (!tree.children(groupId).isEmpty())
            return HttpResponse::detailText(409, QStringLiteral("The group has groups inside it"));
        standInSetTeamSetting(store, groupId, "deleted", true);
        standInPublishTeamMember(context, workspace, user.userId);
        return HttpResponse::json(200, Json{{"deleted", true}});
    }));
}

} // namespace tolvik::devbackend

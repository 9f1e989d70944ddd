#include "task_routes.h"

#include "entity_draft_routes.h"

#include "blocker_routes.h"

#include <QUuid>

#include "stage_routes.h"

#include "api_context.h"
#include "dashboard/attention_routes.h"
#include "documents/share_reach.h"
#include "agents/assistant_task_routes.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace tolvik::devbackend {

namespace {

constexpr auto kTaskRoutesRefusalKey = "tasks.mirror_refusal";
constexpr int kTaskRoutesMaxBatch = 200;
constexpr int kTaskRoutesMaxLinkBatch = 100;

QString taskRoutesEffectsKey(const QString& taskId)
{
    return QStringLiteral("tasks.write_effects:") + taskId;
}

QString taskRoutesEtag(const TaskRecord& task)
{
    // Opaque and header-safe whatever the id holds.
    const QByteArray seed = jsonString(task.row, "id").toUtf8() + '\n' + QByteArray::number(task.version);
    return QStringLiteral("\"%1\"").arg(
        QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex().left(20)));
}

HttpResponse taskRoutesWithEtag(HttpResponse response, const TaskRecord& task)
{
    response.addHeader("ETag", taskRoutesEtag(task).toLatin1());
    return response;
}

bool taskRoutesFlag(const HttpRequest& request, const QString& key, bool fallback = false)
{
    if (!request.hasQueryValue(key))
        return fallback;
    const QString value = request.queryValue(key).toLower();
    return value == QLatin1String("true") || value == QLatin1String("1");
}

QStringList taskRoutesTextList(const Json& row, const char* key)
{
    QStringList out;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_array())
        return out;
    for (const Json& item : *it) {
        if (item.is_string())
            out.append(fromStd(item.get<std::string>()));
    }
    return out;
}

bool taskRoutesIsTrashed(const Json& row)
{
    const auto it = row.find("deleted_at");
    return it != row.end() && it->is_string();
}

bool taskRoutesIsTemplate(const Json& row)
{
    return row.value("is_template", false) == true;
}

bool taskRoutesAssigned(const Json& row, const QString& userId)
{
    const auto it = row.find("task_assignments");
    if (it == row.end() || !it->is_array())
        return false;
    return std::any_of(it->begin(), it->end(),
                       [&userId](const Json& a) { return a.is_object() && jsonString(a, "actor_id") == userId; });
}

// A private task (a draft) is its own people's only: it never opens to the workspace.
bool taskRoutesIsPrivate(const Json& row)
{
    return jsonString(row, "visibility") == QLatin1String("private");
}

// The people a task is always open to: its creator, owner and assignees.
bool taskRoutesOwnPeople(const Json& row, const QString& userId)
{
    return !userId.isEmpty()
           && (jsonString(row, "created_by") == userId || jsonString(row, "user_id") == userId
               || jsonString(row, "owner_user_id") == userId || taskRoutesAssigned(row, userId));
}

bool taskRoutesCanSee(Store& store, const Json& row, const QString& userId)
{
    if (taskRoutesOwnPeople(row, userId))
        return true;
    const QString teamId = jsonString(row, "team_id");
    return !taskRoutesIsPrivate(row) && !teamId.isEmpty() && store.isTeamMember(teamId, userId);
}

// The permission a live grant on the task gives the user ("view" ... "manage"), empty when none.
QString taskRoutesGrant(Store& store, const Json& row, const QString& userId)
{
    return standInHeldGrant(store, QStringLiteral("task"), jsonString(row, "id"), userId);
}

bool taskRoutesGrantEdits(const QString& permission)
{
    return permission == QLatin1String("edit") || permission == QLatin1String("manage");
}

// Reads also let through a person the task is shared with, a draft included.
bool taskRoutesCanRead(Store& store, const Json& row, const QString& userId)
{
    return taskRoutesCanSee(store, row, userId) || !taskRoutesGrant(store, row, userId).isEmpty();
}

// Writes need the task's own people or workspace, or a grant to edit it.
bool taskRoutesCanWrite(Store& store, const Json& row, const QString& userId)
{
    return taskRoutesCanSee(store, row, userId) || taskRoutesGrantEdits(taskRoutesGrant(store, row, userId));
}

QString taskRoutesFollowKey(const QString& taskId, const QString& userId)
{
    return QStringLiteral("task_follow:") + taskId + QLatin1Char(':') + userId;
}

// Why the user cannot stop following the task: "owner" (the owner, else the creator, is the
// user), "assignee", else empty.
QString taskRoutesFollowLock(const Json& row, const QString& userId)
{
    const QString owner = jsonString(row, "owner_user_id");
    if ((owner.isEmpty() ? jsonString(row, "created_by") : owner) == userId)
        return QStringLiteral("owner");
    if (taskRoutesAssigned(row, userId))
        return QStringLiteral("assignee");
    return QString();
}

// The viewer's follow state on a row: locked ones always follow, others as they last chose.
Json taskRoutesWithFollow(Store& store, Json row, const QString& viewerId)
{
    const QString lock = taskRoutesFollowLock(row, viewerId);
    const bool following = !lock.isEmpty()
                           || store.meta(taskRoutesFollowKey(jsonString(row, "id"), viewerId)) == QStringLiteral("1");
    row["following"] = following;
    row["follow_locked_by"] = lock.isEmpty() ? Json() : Json(toStd(lock));
    // One who reads it only through a grant gets the server's verdict, so a view grant shows read-only.
    if (!viewerId.isEmpty() && !taskRoutesCanSee(store, row, viewerId)) {
        const QString grant = taskRoutesGrant(store, row, viewerId);
        if (!grant.isEmpty())
            row["can_edit"] = taskRoutesGrantEdits(grant);
    }
    return row;
}

// The row as an answer carries it: its parents as "parent_link_ids" and the viewer's follow state.
Json taskRoutesWire(Store& store, const Json& row, const QString& viewerId)
{
    Json out = taskRoutesWithFollow(store, row, viewerId);
    out["parent_link_ids"] = row.contains("parent_ids") ? row["parent_ids"] : Json::array();
    standInWithBlockers(store, out, viewerId);
    return out;
}

HttpResponse taskRoutesNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Task not found"));
}

HttpResponse taskRoutesForbidden()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("You can't see this task"),
                                   Json::object());
}

enum class TaskRoutesNeed { read, write };

// The task the user may read (or write); the refusal otherwise (404, 403, or 410 once trashed when asked).
std::optional<TaskRecord> taskRoutesVisible(Store& store, const QString& id, const QString& userId,
                                            bool trashedIsGone, HttpResponse* refusal,
                                            TaskRoutesNeed need = TaskRoutesNeed::read)
{
    std::optional<TaskRecord> task = store.task(id);
    if (!task) {
        *refusal = taskRoutesNotFound();
        return std::nullopt;
    }
    if (!taskRoutesCanRead(store, task->row, userId)) {
        // Someone outside a private task's people learns nothing of it, not even that it exists.
        *refusal = taskRoutesIsPrivate(task->row) ? taskRoutesNotFound() : taskRoutesForbidden();
        return std::nullopt;
    }
    if (need == TaskRoutesNeed::write && !taskRoutesCanWrite(store, task->row, userId)) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("You can't edit this task"),
                                           Json::object());
        return std::nullopt;
    }
    if (trashedIsGone && taskRoutesIsTrashed(task->row)) {
        *refusal = HttpResponse::errorForm(410, QStringLiteral("task_deleted"), QStringLiteral("This task is in the trash"),
                                           Json::object());
        return std::nullopt;
    }
    return task;
}

// The refusal a write to a mirrored task meets while the test switch says so.
std::optional<HttpResponse> taskRoutesMirrorRefusal(Store& store, const Json& row)
{
    const auto source = row.find("source");
    if (source == row.end() || source->is_null())
        return std::nullopt;
    const QString mode = store.meta(QString::fromLatin1(kTaskRoutesRefusalKey)).value_or(QString());
    if (mode == QLatin1String("forbidden"))
        return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                       QStringLiteral("This task is kept in its tracker; edit it there"), Json::object());
    if (mode == QLatin1String("mirrored"))
        return HttpResponse::errorForm(409, QStringLiteral("task_mirrored"),
                                       QStringLiteral("This task is mirrored from its tracker"), Json::object());
    if (mode == QLatin1String("unavailable"))
        return HttpResponse::errorForm(503, QStringLiteral("task_mirror_unavailable"),
                                       QStringLiteral("The task's tracker can't be reached"), Json::object());
    return std::nullopt;
}

// A keyed write answers its first result again; a key reused for another request is refused.
HttpResponse taskRoutesKeyed(Store& store, const HttpRequest& request, const AuthContext& user,
                             const std::function<HttpResponse()>& work)
{
    const QString key = QString::fromUtf8(request.header("Idempotency-Key")).trimmed();
    if (key.isEmpty())
        return work();
    const QString route = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (const std::optional<Json> first = store.taskWriteAnswer(user.userId, key)) {
        if (jsonString(*first, "route") != route)
            return HttpResponse::errorForm(422, QStringLiteral("idempotency_key_reused"),
                                           QStringLiteral("This key was used for another request"), Json::object());
        HttpResponse again;
        again.status = first->value("status", 200);
        again.body = jsonString(*first, "body").toUtf8();
        again.addHeader("Content-Type", "application/json");
        const QString etag = jsonString(*first, "etag");
        if (!etag.isEmpty())
            again.addHeader("ETag", etag.toLatin1());
        return again;
    }
    HttpResponse response = work();
    // Server failures may pass; their repeat tries again.
    if (response.status < 500) {
        QString etag;
        for (const auto& [name, value] : response.headers) {
            if (name.compare("ETag", Qt::CaseInsensitive) == 0)
                etag = QString::fromLatin1(value);
        }
        store.putTaskWriteAnswer(user.userId, key,
                                 Json{{"route", toStd(route)}, {"status", response.status},
                                      {"body", response.body.toStdString()}, {"etag", toStd(etag)}});
    }
    return response;
}

void taskRoutesAddEffects(Store& store, const QString& taskId, Json& answer)
{
    const Json effects = store.metaJson(taskRoutesEffectsKey(taskId), Json());
    if (!effects.is_object())
        return;
    for (const char* key : {"group_shares", "stage_moves"}) {
        if (effects.contains(key) && !effects[key].is_null())
            answer[key] = effects[key];
    }
}

// Every ancestor of the task, nearest first, each once.
QStringList taskRoutesAncestors(const QHash<QString, Json>& rows, const QString& id)
{
    QStringList out;
    QStringList pending = taskRoutesTextList(rows.value(id), "parent_ids");
    while (!pending.isEmpty()) {
        const QString parent = pending.takeFirst();
        if (parent == id || out.contains(parent) || !rows.contains(parent))
            continue;
        out.append(parent);
        pending.append(taskRoutesTextList(rows.value(parent), "parent_ids"));
    }
    return out;
}

QSet<QString> taskRoutesDescendants(const QList<TaskRecord>& all, const QString& id)
{
    QSet<QString> out;
    QStringList pending{id};
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        for (const TaskRecord& task : all) {
            const QString child = jsonString(task.row, "id");
            if (!out.contains(child) && taskRoutesTextList(task.row, "parent_ids").contains(current)) {
                out.insert(child);
                pending.append(child);
            }
        }
    }
    return out;
}

std::optional<qint64> taskRoutesTime(const Json& row, const char* key)
{
    const QString text = jsonString(row, key);
    return text.isEmpty() ? std::nullopt : microsFromIso(text);
}

HttpResponse taskRoutesList(Store& store, const HttpRequest& request, const AuthContext& user)
{
    const QString scope = request.queryValue(QStringLiteral("scope"));
    const QString teamId = request.queryValue(QStringLiteral("team_id"));
    if (scope == QLatin1String("workspace") && teamId.isEmpty())
        return HttpResponse::detailText(422, QStringLiteral("team_id is required for the workspace scope"));
    if (!teamId.isEmpty() && !store.isTeamMember(teamId, user.userId))
        return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace"),
                                       Json::object());
    const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 1000);
    const QString cursor = request.queryValue(QStringLiteral("cursor"));
    qint64 offset = 0;
    if (!cursor.isEmpty()) {
        bool ok = false;
        offset = cursor.startsWith(QLatin1Char('o')) ? cursor.mid(1).toLongLong(&ok) : 0;
        if (!ok || offset < 0)
            return HttpResponse::detailText(422, QStringLiteral("Unknown cursor"));
    }
    std::optional<qint64> since;
    if (request.hasQueryValue(QStringLiteral("updated_since"))) {
        since = microsFromIso(request.queryValue(QStringLiteral("updated_since")));
        if (!since)
            return HttpResponse::detailText(422, QStringLiteral("updated_since is not a time"));
    }

    const bool trashed = taskRoutesFlag(request, QStringLiteral("trashed"));
    const bool mine = taskRoutesFlag(request, QStringLiteral("mine"));
    const bool includeAssigned = taskRoutesFlag(request, QStringLiteral("include_assigned"));
    const bool includeTemplates = taskRoutesFlag(request, QStringLiteral("include_templates"));
    const bool excludeSamples = taskRoutesFlag(request, QStringLiteral("exclude_samples"));
    const QString parentId = request.queryValue(QStringLiteral("parent_id"));
    const QString roomId = request.queryValue(QStringLiteral("chat_room_id"));
    const QString search = request.queryValue(QStringLiteral("search"));
    const QString planningRole = request.queryValue(QStringLiteral("planning_role"));
    const QString lineageOf = request.queryValue(QStringLiteral("exclude_lineage_of"));

    const QList<TaskRecord> all = store.tasks();
    QHash<QString, Json> byId;
    for (const TaskRecord& task : all)
        byId.insert(jsonString(task.row, "id"), task.row);
    QSet<QString> lineage;
    if (!lineageOf.isEmpty()) {
        lineage = taskRoutesDescendants(all, lineageOf);
        lineage.insert(lineageOf);
        for (const QString& id : taskRoutesAncestors(byId, lineageOf))
            lineage.insert(id);
    }
    QSet<QString> linkedToRoom;
    if (!roomId.isEmpty()) {
        for (const Json& link : store.taskChatLinksOfRoom(roomId))
            linkedToRoom.insert(jsonString(link, "task_id"));
    }

    QList<Json> matched;
    for (const TaskRecord& task : all) {
        const Json& row = task.row;
        const QString id = jsonString(row, "id");
        if (!taskRoutesCanRead(store, row, user.userId))
            continue;
        if (taskRoutesIsTrashed(row) != trashed)
            continue;
        if (mine && jsonString(row, "created_by") != user.userId)
            continue;
        if (taskRoutesIsTemplate(row) && !includeTemplates)
            continue;
        if (excludeSamples && row.value("is_sample", false) == true)
            continue;
        if (scope == QLatin1String("personal")) {
            const bool own = jsonString(row, "created_by") == user.userId || jsonString(row, "user_id") == user.userId;
            if (!jsonString(row, "team_id").isEmpty() || !(own || (includeAssigned && taskRoutesAssigned(row, user.userId))))
                continue;
        } else if (!teamId.isEmpty() && jsonString(row, "team_id") != teamId) {
            continue;
        }
        if (!parentId.isEmpty() && !taskRoutesTextList(row, "parent_ids").contains(parentId))
            continue;
        if (!roomId.isEmpty() && jsonString(row, "chat_room_id") != roomId && !linkedToRoom.contains(id))
            continue;
        if (!search.isEmpty() && !jsonString(row, "title").contains(search, Qt::CaseInsensitive))
            continue;
        if (!planningRole.isEmpty() && jsonString(row, "planning_role") != planningRole)
            continue;
        if (lineage.contains(id))
            continue;
        if (since) {
            const std::optional<qint64> updated = taskRoutesTime(row, "updated_at");
            if (!updated || *updated < *since)
                continue;
        }
        matched.append(row);
    }
    if (request.queryValue(QStringLiteral("order")) == QLatin1String("deleted_at")) {
        std::stable_sort(matched.begin(), matched.end(), [](const Json& a, const Json& b) {
            return taskRoutesTime(a, "deleted_at").value_or(0) > taskRoutesTime(b, "deleted_at").value_or(0);
        });
    } else {
        std::stable_sort(matched.begin(), matched.end(), [](const Json& a, const Json& b) {
            return taskRoutesTime(a, "created_at").value_or(0) < taskRoutesTime(b, "created_at").value_or(0);
        });
    }

    const QList<Json> page = matched.mid(offset, limit);
    const bool idsOnly = taskRoutesFlag(request, QStringLiteral("ids_only"));
    const bool counts = taskRoutesFlag(request, QStringLiteral("include_subtask_counts"));
    const bool parentLinks = taskRoutesFlag(request, QStringLiteral("include_parent_links"));
    QHash<QString, QPair<int, int>> subtasks;
    if (counts) {
        for (const TaskRecord& task : all) {
            if (taskRoutesIsTrashed(task.row))
                continue;
            const bool done = jsonString(task.row, "status") == QLatin1String("done");
            for (const QString& parent : taskRoutesTextList(task.row, "parent_ids")) {
                auto& [total, finished] = subtasks[parent];
                ++total;
                finished += done ? 1 : 0;
            }
        }
    }

    Json answer = Json::object();
    Json data = Json::array();
    Json ids = Json::array();
    Json subtaskCounts = Json::object();
    QSet<QString> onPage;
    for (const Json& row : page) {
        const QString id = jsonString(row, "id");
        onPage.insert(id);
        ids.push_back(toStd(id));
        if (counts) {
            const QPair<int, int> count = subtasks.value(id);
            subtaskCounts[toStd(id)] = Json::array({count.first, count.second});
        }
        if (idsOnly)
            continue;
        Json wire = parentLinks ? taskRoutesWire(store, row, user.userId) : taskRoutesWithFollow(store, row, user.userId);
        if (counts) {
            wire["subtask_count"] = subtasks.value(id).first;
            wire["subtask_done_count"] = subtasks.value(id).second;
        }
        data.push_back(std::move(wire));
    }
    answer["data"] = std::move(data);
    const qint64 next = offset + page.size();
    answer["next_cursor"] = next < matched.size() ? Json(toStd(QStringLiteral("o%1").arg(next))) : Json();
    answer["as_of"] = toStd(isoFromMicros(nowMicros()));
    if (idsOnly)
        answer["ids"] = std::move(ids);
    if (counts)
        answer["subtask_counts"] = std::move(subtaskCounts);
    if (taskRoutesFlag(request, QStringLiteral("include_ancestors"))) {
        QStringList ancestorIds;
        for (const Json& row : page) {
            for (const QString& id : taskRoutesAncestors(byId, jsonString(row, "id"))) {
                if (!onPage.contains(id) && !ancestorIds.contains(id)
                    && taskRoutesCanRead(store, byId.value(id), user.userId))
                    ancestorIds.append(id);
            }
        }
        if (idsOnly) {
            Json list = Json::array();
            for (const QString& id : ancestorIds)
                list.push_back(toStd(id));
            answer["ancestor_ids"] = std::move(list);
        } else {
            Json list = Json::array();
            for (const QString& id : ancestorIds)
                list.push_back(parentLinks ? taskRoutesWire(store, byId.value(id), user.userId)
                                            : taskRoutesWithFollow(store, byId.value(id), user.userId));
            answer["ancestors"] = std::move(list);
        }
    }
    return HttpResponse::json(200, answer);
}

QStringList taskRoutesQueryList(const HttpRequest& request, const QString& key)
{
    QStringList out;
    for (const QString& value : QUrlQuery(request.query).allQueryItemValues(key, QUrl::FullyDecoded)) {
        for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!out.contains(part))
                out.append(part);
        }
    }
    return out;
}

// Keys a patch or a creation never sets: the server keeps them.
bool taskRoutesServerKey(const std::string& key)
{
    static const char* const kKeys[] = {"id", "created_by", "created_at", "user_id", "task_assignments", "deleted_at",
                                        "parent_link_ids", "subtask_count", "subtask_done_count"};
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&key](const char* k) { return key == k; });
}

Json taskRoutesNewRow(const RequestBody& body, const QString& id, const QString& creator, qint64 now)
{
    Json row = Json::object();
    row["id"] = toStd(id);
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!taskRoutesServerKey(it.key()))
            row[it.key()] = it.value();
    }
    if (!row.contains("title") || !row["title"].is_string())
        row["title"] = "";
    if (body.contains("parent_ids") && body["parent_ids"].is_array())
        row["parent_ids"] = body["parent_ids"];
    else
        row["parent_ids"] = Json::array();
    row["created_by"] = toStd(hasString(body, "created_by") ? jsonString(body, "created_by") : creator);
    row["user_id"] = toStd(creator);
    const std::string stamp = toStd(isoFromMicros(now));
    row["created_at"] = stamp;
    row["updated_at"] = stamp;
    row["last_activity"] = stamp;
    row["task_assignments"] = Json::array();
    return row;
}

HttpResponse taskRoutesRowAnswer(Store& store, const QString& viewerId, int status, const TaskRecord& task,
                                 Json extra = Json::object())
{
    Json answer = Json{{"data", taskRoutesWire(store, task.row, viewerId)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer[it.key()] = it.value();
    return taskRoutesWithEtag(HttpResponse::json(status, answer), task);
}

// Writes a changed row as the next version.
TaskRecord taskRoutesSave(Store& store, TaskRecord task, qint64 now)
{
    task.row["updated_at"] = toStd(isoFromMicros(now));
    ++task.version;
    store.putTask(task);
    return task;
}

// Everyone the row lets see the task, each once.
QStringList taskRoutesViewers(Store& store, const Json& row)
{
    QStringList out;
    const auto add = [&out](const QString& id) {
        if (!id.isEmpty() && !out.contains(id))
            out.append(id);
    };
    add(jsonString(row, "created_by"));
    add(jsonString(row, "user_id"));
    add(jsonString(row, "owner_user_id"));
    const auto assignments = row.find("task_assignments");
    if (assignments != row.end() && assignments->is_array()) {
        for (const Json& a : *assignments) {
            if (a.is_object())
                add(jsonString(a, "actor_id"));
        }
    }
    const QString teamId = jsonString(row, "team_id");
    if (!teamId.isEmpty() && !taskRoutesIsPrivate(row)) {
        for (const auto& [member, role] : store.teamMembers(teamId))
            add(member);
    }
    // The people it is shared with follow its changes too.
    for (const QString& id : standInGrantees(store, QStringLiteral("task"), jsonString(row, "id")))
        add(id);
    return out;
}

// Tells "tasks.changed" about the task's row to the people named.
void taskRoutesPublishChangeTo(ApiContext& context, const Json& after, const QString& action, const QString& actorId,
                               const QStringList& people)
{
    const auto field = [&after](const char* key) {
        const auto it = after.find(key);
        return it != after.end() && it->is_string() ? *it : Json();
    };
    const Json data = {{"task_id", toStd(jsonString(after, "id"))},
                       {"action", toStd(action)},
                       {"updated_at", field("updated_at")},
                       {"parent_link_ids", after.contains("parent_ids") && after["parent_ids"].is_array()
                                               ? after["parent_ids"] : Json::array()},
                       {"team_id", field("team_id")},
                       {"actor_id", toStd(actorId)}};
    for (const QString& person : people)
        context.hub.publishInbox(person, QStringLiteral("tasks.changed"), QStringLiteral("tasks"), data);
}

// Tells "tasks.changed" to everyone who sees the task now or saw it before the change (someone
// who just lost sight of it learns so too).
void taskRoutesPublishChange(ApiContext& context, const std::optional<Json>& before, const Json& after,
                             const QString& action, const QString& actorId)
{
    QStringList viewers = taskRoutesViewers(context.store, after);
    // Whoever may no longer read the task leaves its discussion too (and the threads that follow
    // it): what is said about a task made private stays with its people.
    if (const std::optional<QString> roomId = before ? standInTaskRoomId(context.store, jsonString(after, "id")) : std::nullopt) {
        for (const QString& member : context.store.participants(*roomId)) {
            if (taskRoutesCanRead(context.store, *before, member) && !taskRoutesCanRead(context.store, after, member))
                standInRemoveRoomMember(context, *roomId, member);
        }
    }
    if (before) {
        for (const QString& id : taskRoutesViewers(context.store, *before)) {
            if (!viewers.contains(id))
                viewers.append(id);
        }
    }
    taskRoutesPublishChangeTo(context, after, action, actorId, viewers);
}

} // namespace

namespace {

// A task's reward is paid once: completing it again after a reopen pays nothing more.
QString taskRoutesRewardKey(const QString& taskId)
{
    return QStringLiteral("task_reward_paid:") + taskId;
}

// The whole amounts its own absolute effects pay, by currency; multipliers and effects aimed at
// the parent pay nothing by themselves.
Json taskRoutesRewardAmounts(const Json& row)
{
    Json amounts = Json::object();
    const auto effects = row.find("reward_effects");
    if (effects == row.end() || !effects->is_array())
        return amounts;
    for (const Json& effect : *effects) {
        if (!effect.is_object() || jsonString(effect, "effect") != QLatin1String("absolute")
            || jsonString(effect, "target") == QLatin1String("parent"))
            continue;
        const QString currency = jsonString(effect, "currency");
        const auto value = effect.find("value");
        if (currency.isEmpty() || value == effect.end() || !value->is_number())
            continue;
        const double amount = value->get<double>();
        if (!std::isfinite(amount) || amount < 1)
            continue;
        const std::string key = toStd(currency);
        amounts[key] = amounts.value(key, qint64(0)) + qint64(amount);
    }
    return amounts;
}

// A write that made the task done tells its doer the reward its effects pay ("reward.granted").
void taskRoutesGrantReward(ApiContext& context, const std::optional<Json>& before, const Json& after,
                           const QString& doerId)
{
    const QString done = QStringLiteral("done");
    if (jsonString(after, "status") != done || (before && jsonString(*before, "status") == done) || doerId.isEmpty())
        return;
    const QString taskId = jsonString(after, "id");
    const Json amounts = taskRoutesRewardAmounts(after);
    if (taskId.isEmpty() || amounts.empty() || context.store.meta(taskRoutesRewardKey(taskId)))
        return;
    context.store.setMeta(taskRoutesRewardKey(taskId), doerId);
    Json data{{"kind", "task"}, {"source_id", toStd(taskId)}, {"amounts", amounts}};
    if (const QString title = jsonString(after, "title"); !title.trimmed().isEmpty())
        data["title"] = toStd(title);
    data["detail"] = "For finishing the task";
    standInPushReward(context.hub, doerId, data);
}

QString taskRoutesDecisionsKey(const QString& taskId)
{
    return QStringLiteral("task_decisions:") + taskId;
}

Json taskRoutesDecisions(Store& store, const QString& taskId)
{
    const std::optional<QString> stored = store.meta(taskRoutesDecisionsKey(taskId));
    Json list = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json::array();
    return list.is_array() ? list : Json::array();
}

} // namespace

void standInPutTaskDecisions(Store& store, const QString& taskId, const Json& decisions)
{
    store.setMeta(taskRoutesDecisionsKey(taskId), QString::fromStdString(decisions.dump()));
}

Json standInCreateTask(ApiContext& context, const RequestBody& body, const QString& creatorId)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TaskRecord task{taskRoutesNewRow(body, id, creatorId, nowMicros()), 1};
    context.store.putTask(task);
    taskRoutesPublishChange(context, std::nullopt, task.row, QStringLiteral("created"), creatorId);
    return task.row;
}

Json standInPutTask(Store& store, Json row)
{
    const QString id = jsonString(row, "id");
    const qint64 now = nowMicros();
    if (!row.contains("created_at"))
        row["created_at"] = toStd(isoFromMicros(now));
    if (!row.contains("updated_at"))
        row["updated_at"] = row["created_at"];
    if (!row.contains("parent_ids"))
        row["parent_ids"] = Json::array();
    const std::optional<TaskRecord> old = store.task(id);
    store.putTask(TaskRecord{row, old ? old->version + 1 : 1});
    return row;
}

Json standInSaveTaskChange(ApiContext& context, const Json& before, Json after, const QString& actorId)
{
    std::optional<TaskRecord> task = context.store.task(jsonString(after, "id"));
    if (!task)
        return after;
    task->row = std::move(after);
    const TaskRecord saved = taskRoutesSave(context.store, *task, nowMicros());
    taskRoutesPublishChange(context, before, saved.row, QStringLiteral("updated"), actorId);
    taskRoutesGrantReward(context, before, saved.row, actorId);
    return saved.row;
}

std::pair<int, int> standInSubtaskCounts(Store& store, const QString& taskId, const QString& viewerId)
{
    std::pair<int, int> counts{0, 0};
    for (const TaskRecord& task : store.tasks()) {
        if (taskRoutesIsTrashed(task.row) || !taskRoutesTextList(task.row, "parent_ids").contains(taskId)
            || !taskRoutesCanRead(store, task.row, viewerId))
            continue;
        ++counts.first;
        counts.second += jsonString(task.row, "status") == QLatin1String("done") ? 1 : 0;
    }
    return counts;
}

std::optional<Json> standInTaskRow(Store& store, const QString& taskId)
{
    const std::optional<TaskRecord> task = store.task(taskId);
    return task ? std::optional<Json>(task->row) : std::nullopt;
}

Json standInTaskWire(Store& store, const Json& row, const QString& viewerId)
{
    return taskRoutesWire(store, row, viewerId);
}

bool standInCanSeeTask(Store& store, const QString& taskId, const QString& userId)
{
    const std::optional<TaskRecord> task = store.task(taskId);
    return task && taskRoutesCanRead(store, task->row, userId);
}

bool standInCanWriteTask(Store& store, const QString& taskId, const QString& userId)
{
    const std::optional<TaskRecord> task = store.task(taskId);
    return task && taskRoutesCanWrite(store, task->row, userId);
}

bool standInTaskIsPrivate(const Json& row)
{
    return taskRoutesIsPrivate(row);
}

void standInPublishTaskChange(ApiContext& context, const std::optional<Json>& before, const Json& after,
                              const QString& action, const QString& actorId)
{
    taskRoutesPublishChange(context, before, after, action, actorId);
}

void standInPublishTaskChangeTo(ApiContext& context, const Json& row, const QString& action, const QString& actorId,
                                const QStringList& people)
{
    taskRoutesPublishChangeTo(context, row, action, actorId, people);
}

QString standInTaskEtag(Store& store, const QString& taskId)
{
    const std::optional<TaskRecord> task = store.task(taskId);
    return task ? taskRoutesEtag(*task) : QString();
}

void standInRefuseMirroredTaskWrites(Store& store, StandInMirrorRefusal refusal)
{
    QString mode;
    switch (refusal) {
    case StandInMirrorRefusal::none: break;
    case StandInMirrorRefusal::forbidden: mode = QStringLiteral("forbidden"); break;
    case StandInMirrorRefusal::mirrored: mode = QStringLiteral("mirrored"); break;
    case StandInMirrorRefusal::unavailable: mode = QStringLiteral("unavailable"); break;
    }
    store.setMeta(QString::fromLatin1(kTaskRoutesRefusalKey), mode);
}

void standInScriptTaskWriteEffects(Store& store, const QString& taskId, const Json& groupShares, const Json& stageMoves)
{
    store.setMetaJson(taskRoutesEffectsKey(taskId), Json{{"group_shares", groupShares}, {"stage_moves", stageMoves}});
}

namespace {

// The id a create asks for, or a new one; none, with the refusal, for an id that is no path segment.
std::optional<QString> taskRoutesCreateId(const RequestBody& body, HttpResponse* refusal)
{
    const QString id = hasString(body, "id") ? jsonString(body, "id") : newUuid();
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("id"), QStringLiteral("Not a task id"),
                                            QStringLiteral("value_error"));
        return std::nullopt;
    }
    return id;
}

} // namespace

void registerTaskRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    const QString base = QStringLiteral("/api/v1/tasks");

    router.add("GET", base + QStringLiteral("/"), withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        return taskRoutesList(store, request, user);
    }));

    router.add("POST", base + QStringLiteral("/"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        return taskRoutesKeyed(store, request, user, [&]() -> HttpResponse {
            HttpResponse refusal;
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const std::optional<QString> wanted = taskRoutesCreateId(*body, &refusal);
            if (!wanted)
                return refusal;
            const QString id = *wanted;
            if (body->contains("title") && !(*body)["title"].is_string())
                return HttpResponse::fieldIssue(422, QStringLiteral("title"), QStringLiteral("Title must be text"),
                                                QStringLiteral("string_type"));
            const QString teamId = jsonString(*body, "team_id");
            if (!teamId.isEmpty() && !store.isTeamMember(teamId, user.userId))
                return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                               QStringLiteral("Not a member of this workspace"), Json::object());
            if (store.task(id))
                return HttpResponse::errorForm(409, QStringLiteral("task_exists"), QStringLiteral("A task with this id exists"),
                                               Json::object());
            TaskRecord task{taskRoutesNewRow(*body, id, user.userId, nowMicros()), 1};
            store.putTask(task);
            taskRoutesPublishChange(context, std::nullopt, task.row, QStringLiteral("created"), user.userId);
            Json extra = Json::object();
            taskRoutesAddEffects(store, id, extra);
            extra.erase("stage_moves");
            return taskRoutesRowAnswer(store, user.userId, 200, task, extra);
        });
    }));

    router.add("GET", base + QStringLiteral("/batch"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QStringList ids = taskRoutesQueryList(request, QStringLiteral("task_ids"));
        if (ids.size() > kTaskRoutesMaxBatch)
            return HttpResponse::detailText(422, QStringLiteral("At most 200 task ids"));
        Json items = Json::array();
        for (const QString& id : ids) {
            const std::optional<TaskRecord> task = store.task(id);
            if (task && taskRoutesCanRead(store, task->row, user.userId) && !taskRoutesIsTrashed(task->row))
                items.push_back(taskRoutesWire(store, task->row, user.userId));
        }
        return HttpResponse::json(200, Json{{"items", std::move(items)}});
    }));

    router.add("GET", base + QStringLiteral("/search/{text}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString text = request.params.value(QStringLiteral("text"));
        const int limit = queryInt(request, QStringLiteral("limit"), 20, 1, 200);
        Json data = Json::array();
        for (const TaskRecord& task : store.tasks()) {
            if (int(data.size()) >= limit)
                break;
            if (taskRoutesCanRead(store, task.row, user.userId) && !taskRoutesIsTrashed(task.row)
                && !taskRoutesIsTemplate(task.row) && jsonString(task.row, "title").contains(text, Qt::CaseInsensitive))
                data.push_back(taskRoutesWire(store, task.row, user.userId));
        }
        return HttpResponse::json(200, Json{{"data", std::move(data)}});
    }));

    router.add("GET", base + QStringLiteral("/templates"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 1000);
        Json data = Json::array();
        for (const TaskRecord& task : store.tasks()) {
            if (int(data.size()) >= limit)
                break;
            if (taskRoutesIsTemplate(task.row) && !taskRoutesIsTrashed(task.row)
                && taskRoutesCanRead(store, task.row, user.userId)
                && (teamId.isEmpty() || jsonString(task.row, "team_id") == teamId))
                data.push_back(taskRoutesWire(store, task.row, user.userId));
        }
        return HttpResponse::json(200, Json{{"data", std::move(data)}});
    }));

    router.add("POST", base + QStringLiteral("/templates"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        return taskRoutesKeyed(store, request, user, [&]() -> HttpResponse {
            HttpResponse refusal;
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const std::optional<QString> wanted = taskRoutesCreateId(*body, &refusal);
            if (!wanted)
                return refusal;
            const QString id = *wanted;
            const QString teamId = jsonString(*body, "team_id");
            if (!teamId.isEmpty() && !store.isTeamMember(teamId, user.userId))
                return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                               QStringLiteral("Not a member of this workspace"), Json::object());
            if (store.task(id))
                return HttpResponse::errorForm(409, QStringLiteral("task_exists"), QStringLiteral("A task with this id exists"),
                                               Json::object());
            Json fields = Json{{"title", toStd(jsonString(*body, "title"))}, {"is_template", true}};
            if (!teamId.isEmpty())
                fields["team_id"] = toStd(teamId);
            TaskRecord task{taskRoutesNewRow(fields, id, user.userId, nowMicros()), 1};
            store.putTask(task);
            return taskRoutesRowAnswer(store, user.userId, 200, task);
        });
    }));

    // A quest made from a template: a copy of the template and its direct steps, no longer templates.
    router.add("POST", base + QStringLiteral("/templates/{id}/apply"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        return taskRoutesKeyed(store, request, user, [&]() -> HttpResponse {
            HttpResponse refusal;
            const QString templateId = request.params.value(QStringLiteral("id"));
            const std::optional<TaskRecord> source = taskRoutesVisible(store, templateId, user.userId, false, &refusal);
            if (!source)
                return refusal;
            if (!taskRoutesIsTemplate(source->row))
                return HttpResponse::errorForm(422, QStringLiteral("not_a_template"),
                                               QStringLiteral("This task is not a template"), Json::object());
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const qint64 now = nowMicros();
            auto copyOf = [&](const Json& row, Json parents) {
                Json fields = row;
                fields["is_template"] = false;
                fields["parent_ids"] = std::move(parents);
                fields.erase("deleted_at");
                TaskRecord copy{taskRoutesNewRow(fields, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                 user.userId, now),
                                1};
                store.putTask(copy);
                taskRoutesPublishChange(context, std::nullopt, copy.row, QStringLiteral("created"), user.userId);
                return copy;
            };
            Json rootRow = source->row;
            if (hasString(*body, "title") && !jsonString(*body, "title").isEmpty())
                rootRow["title"] = toStd(jsonString(*body, "title"));
            const TaskRecord root = copyOf(rootRow, Json::array());
            Json steps = Json::array();
            for (const TaskRecord& task : store.tasks()) {
                if (taskRoutesTextList(task.row, "parent_ids").contains(templateId) && !taskRoutesIsTrashed(task.row))
                    steps.push_back(taskRoutesWire(store, copyOf(task.row, Json::array({toStd(jsonString(root.row, "id"))})).row,
                                                   user.userId));
            }
            return HttpResponse::json(200, Json{{"data", Json{{"root", taskRoutesWire(store, root.row, user.userId)},
                                                             {"steps", std::move(steps)}}}});
        });
    }));

    router.add("GET", base + QStringLiteral("/chat-links"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QStringList ids = taskRoutesQueryList(request, QStringLiteral("task_ids"));
        if (ids.size() > kTaskRoutesMaxLinkBatch)
            return HttpResponse::detailText(422, QStringLiteral("At most 100 task ids"));
        Json data = Json::array();
        for (const QString& id : ids) {
            const std::optional<TaskRecord> task = store.task(id);
            if (!task || !taskRoutesCanRead(store, task->row, user.userId))
                continue;
            for (const Json& link : store.taskChatLinks(id))
                data.push_back(link);
        }
        return HttpResponse::json(200, Json{{"data", std::move(data)}});
    }));

    router.add("GET", base + QStringLiteral("/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<TaskRecord> task =
            taskRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, true, &refusal);
        return task ? taskRoutesRowAnswer(store, user.userId, 200, *task) : refusal;
    }));

    router.add("PUT", base + QStringLiteral("/{id}"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        return taskRoutesKeyed(store, request, user, [&]() -> HttpResponse {
            HttpResponse refusal;
            const QString id = request.params.value(QStringLiteral("id"));
            std::optional<TaskRecord> task = taskRoutesVisible(store, id, user.userId, true, &refusal,
                                    TaskRoutesNeed::write);
            if (!task)
                return refusal;
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            if (const std::optional<HttpResponse> mirror = taskRoutesMirrorRefusal(store, task->row))
                return *mirror;
            const QString current = taskRoutesEtag(*task);
            const QString ifMatch = QString::fromLatin1(request.header("If-Match")).trimmed();
            if (!ifMatch.isEmpty() && ifMatch != QLatin1String("*") && ifMatch != current)
                return taskRoutesWithEtag(
                    HttpResponse::errorForm(412, QStringLiteral("precondition_failed"),
                                            QStringLiteral("This task changed since it was read"),
                                            Json{{"etag", toStd(current)}}),
                    *task);
            const Json before = task->row;
            for (auto it = body->begin(); it != body->end(); ++it) {
                if (!taskRoutesServerKey(it.key()) && it.key() != "updated_at")
                    task->row[it.key()] = it.value();
            }
            const TaskRecord saved = taskRoutesSave(store, *task, nowMicros());
            standInRecordTaskSave(store, before, saved.row, user.userId);
            taskRoutesPublishChange(context, before, saved.row, QStringLiteral("updated"), user.userId);
            taskRoutesGrantReward(context, before, saved.row, user.userId);
            Json extra = Json::object();
            // The stages the write moved the task through, unless a test scripted the answer.
            if (Json moves = standInStageMovesAfterTaskWrite(store, before, saved.row); !moves.empty())
                extra["stage_moves"] = std::move(moves);
            taskRoutesAddEffects(store, id, extra);
            return taskRoutesRowAnswer(store, user.userId, 200, saved, extra);
        });
    }));

    const auto lifecycle = [&store, &context](const HttpRequest& request, const AuthContext& user, bool trash) {
        return taskRoutesKeyed(store, request, user, [&]() -> HttpResponse {
            HttpResponse refusal;
            std::optional<TaskRecord> task =
                taskRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, false, &refusal,
                                    TaskRoutesNeed::write);
            if (!task)
                return refusal;
            if (const std::optional<HttpResponse> mirror = taskRoutesMirrorRefusal(store, task->row))
                return *mirror;
            if (taskRoutesIsTrashed(task->row) == trash)
                return taskRoutesRowAnswer(store, user.userId, 200, *task);
            const qint64 now = nowMicros();
            if (trash)
                task->row["deleted_at"] = toStd(isoFromMicros(now));
            else
                task->row.erase("deleted_at");
            const TaskRecord saved = taskRoutesSave(store, *task, now);
            taskRoutesPublishChange(context, std::nullopt, saved.row,
                                    trash ? QStringLiteral("deleted") : QStringLiteral("restored"), user.userId);
            return taskRoutesRowAnswer(store, user.userId, 200, saved);
        });
    };
    router.add("DELETE", base + QStringLiteral("/{id}"), withBearer(context, [lifecycle](const HttpRequest& r, const AuthContext& u) {
        return lifecycle(r, u, true);
    }));
    router.add("POST", base + QStringLiteral("/{id}/restore"),
               withBearer(context, [lifecycle](const HttpRequest& r, const AuthContext& u) { return lifecycle(r, u, false); }));

    router.add("POST", base + QStringLiteral("/{id}/follow"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!taskRoutesVisible(store, id, user.userId, true, &refusal))
            return refusal;
        const QString roomId = standInSeatedTaskRoom(context, id, user.userId);
        store.setMeta(taskRoutesFollowKey(id, user.userId), QStringLiteral("1"));
        return HttpResponse::json(200, Json{{"room_id", toStd(roomId)}, {"following", true}});
    }));
    router.add("POST", base + QStringLiteral("/{id}/unfollow"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<TaskRecord> task = taskRoutesVisible(store, id, user.userId, true, &refusal);
        if (!task)
            return refusal;
        const QString lock = taskRoutesFollowLock(task->row, user.userId);
        if (lock == QLatin1String("owner"))
            return HttpResponse::errorForm(409, QStringLiteral("conflict"),
                                           QStringLiteral("You own this task, so you follow it."), Json::object());
        if (lock == QLatin1String("assignee"))
            return HttpResponse::errorForm(409, QStringLiteral("conflict"),
                                           QStringLiteral("You're assigned to this task, so you follow it."),
                                           Json::object());
        store.setMeta(taskRoutesFollowKey(id, user.userId), QStringLiteral("0"));
        return HttpResponse::json(200, Json{{"following", false}});
    }));

    router.add("GET", base + QStringLiteral("/{id}/assignments"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<TaskRecord> task =
            taskRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, true, &refusal);
        if (!task)
            return refusal;
        return HttpResponse::json(200, Json{{"data", task->row.value("task_assignments", Json::array())}});
    }));

    router.add("POST", base + QStringLiteral("/{id}/assignments"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<TaskRecord> task = taskRoutesVisible(store, id, user.userId, true, &refusal,
                                    TaskRoutesNeed::write);
        if (!task)
            return refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString actor = jsonString(*body, "actor_id");
        if (actor.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("actor_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        Json assignment = Json{{"id", toStd(hasString(*body, "id") ? jsonString(*body, "id") : newUuid())},
                               {"task_id", toStd(id)},
                               {"actor_id", toStd(actor)},
                               {"is_admin", body->value("is_admin", false) == true},
                               {"role", body->contains("role") ? Json((*body)["role"]) : Json()},
                               {"assigned_at", toStd(isoFromMicros(nowMicros()))},
                               {"assigned_by", toStd(jsonString(*body, "assigned_by"))},
                               {"actor_kind", "user"},
                               {"user_name", toStd(jsonString(*body, "user_name"))},
                               {"user_avatar", toStd(jsonString(*body, "user_avatar"))}};
        Json list = Json::array();
        for (const Json& existing : task->row.value("task_assignments", Json::array())) {
            if (!existing.is_object() || jsonString(existing, "actor_id") != actor)
                list.push_back(existing);
        }
        list.push_back(assignment);
        const Json before = task->row;
        task->row["task_assignments"] = std::move(list);
        const TaskRecord saved = taskRoutesSave(store, *task, nowMicros());
        taskRoutesPublishChange(context, before, saved.row, QStringLiteral("updated"), user.userId);
        return taskRoutesWithEtag(HttpResponse::json(200, Json{{"data", assignment}}), saved);
    }));

    router.add("DELETE", base + QStringLiteral("/{id}/assignments/{userId}"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        std::optional<TaskRecord> task =
            taskRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, true, &refusal,
                                    TaskRoutesNeed::write);
        if (!task)
            return refusal;
        const QString actor = request.params.value(QStringLiteral("userId"));
        Json list = Json::array();
        bool removed = false;
        for (const Json& existing : task->row.value("task_assignments", Json::array())) {
            if (existing.is_object() && jsonString(existing, "actor_id") == actor)
                removed = true;
            else
                list.push_back(existing);
        }
        if (!removed)
            return HttpResponse::detailText(404, QStringLiteral("Not assigned"));
        const Json before = task->row;
        task->row["task_assignments"] = std::move(list);
        const TaskRecord saved = taskRoutesSave(store, *task, nowMicros());
        taskRoutesPublishChange(context, before, saved.row, QStringLiteral("updated"), user.userId);
        return taskRoutesWithEtag(HttpResponse::json(200, Json{{"success", true}}), saved);
    }));

    router.add("GET", base + QStringLiteral("/{id}/decisions"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!taskRoutesVisible(store, id, user.userId, false, &refusal))
            return refusal;
        return HttpResponse::json(200, Json{{"data", taskRoutesDecisions(store, id)}});
    }));

    router.add("DELETE", base + QStringLiteral("/{id}/decisions/{decisionId}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!taskRoutesVisible(store, id, user.userId, true, &refusal, TaskRoutesNeed::write))
            return refusal;
        const std::string decisionId = toStd(request.params.value(QStringLiteral("decisionId")));
        Json kept = Json::array();
        bool removed = false;
        for (const Json& decision : taskRoutesDecisions(store, id)) {
            if (decision.is_object() && decision.value("id", std::string()) == decisionId)
                removed = true;
            else
                kept.push_back(decision);
        }
        if (!removed)
            return HttpResponse::detailText(404, QStringLiteral("Decision not found"));
        standInPutTaskDecisions(store, id, kept);
        return HttpResponse::json(200, Json{{"success", true}});
    }));

    router.add("POST", base + QStringLiteral("/{id}/confirm"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<TaskRecord> task = taskRoutesVisible(store, id, user.userId, true, &refusal,
                                    TaskRoutesNeed::write);
        if (!task)
            return refusal;
        const QString state = jsonString(task->row, "confirmation_state");
        if (state.isEmpty() || state == QLatin1String("confirmed"))
            return HttpResponse::detailText(409, QStringLiteral("This task is not awaiting confirmation"));
        const qint64 now = nowMicros();
        task->row["confirmation_state"] = "confirmed";
        task->row["confirmed_by_user_id"] = toStd(user.userId);
        task->row["confirmed_at"] = toStd(isoFromMicros(now));
        const TaskRecord saved = taskRoutesSave(store, *task, now);
        taskRoutesPublishChange(context, std::nullopt, saved.row, QStringLiteral("updated"), user.userId);
        standInSettleAttention(context, user.userId, "task_id", id);
        return taskRoutesWithEtag(
            HttpResponse::json(200, Json{{"task_id", toStd(id)}, {"confirmation_state", "confirmed"},
                                         {"confirmed_by_user_id", toStd(user.userId)},
                                         {"confirmed_at", saved.row["confirmed_at"]}}),
            saved);
    }));

    router.add("PATCH", base + QStringLiteral("/{id}/hierarchy"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        return taskRoutesKeyed(store, request, user, [&]() -> HttpResponse {
            HttpResponse refusal;
            const QString id = request.params.value(QStringLiteral("id"));
            std::optional<TaskRecord> task = taskRoutesVisible(store, id, user.userId, true, &refusal,
                                    TaskRoutesNeed::write);
            if (!task)
                return refusal;
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const QString mode = jsonString(*body, "mode");
            const QString source = jsonString(*body, "source_parent_id");
            const QString target = jsonString(*body, "target_parent_id");
            if (mode != QLatin1String("move") && mode != QLatin1String("add") && mode != QLatin1String("remove"))
                return HttpResponse::fieldIssue(422, QStringLiteral("mode"), QStringLiteral("Unknown mode"),
                                                QStringLiteral("enum"));
            if (mode != QLatin1String("remove") && !target.isEmpty()) {
                HttpResponse parentRefusal;
                if (!taskRoutesVisible(store, target, user.userId, true, &parentRefusal))
                    return parentRefusal;
                QHash<QString, Json> byId;
                for (const TaskRecord& each : store.tasks())
                    byId.insert(jsonString(each.row, "id"), each.row);
                if (target == id || taskRoutesAncestors(byId, target).contains(id))
                    return HttpResponse::errorForm(422, QStringLiteral("hierarchy_cycle"),
                                                   QStringLiteral("A task can't be placed under itself"), Json::object());
            }
            QStringList parents = taskRoutesTextList(task->row, "parent_ids");
            // A move that names neither parent takes the task to the top level.
            if (mode == QLatin1String("move") && source.isEmpty() && target.isEmpty())
                parents.clear();
            if (mode != QLatin1String("add") && !source.isEmpty())
                parents.removeAll(source);
            if (mode != QLatin1String("remove") && !target.isEmpty() && !parents.contains(target)) {
                const qsizetype before = parents.indexOf(jsonString(*body, "before_task_id"));
                parents.insert(before >= 0 ? before : parents.size(), target);
            }
            Json list = Json::array();
            for (const QString& parent : parents)
                list.push_back(toStd(parent));
            task->row["parent_ids"] = std::move(list);
            const TaskRecord saved = taskRoutesSave(store, *task, nowMicros());
            taskRoutesPublishChange(context, std::nullopt, saved.row, QStringLiteral("moved"), user.userId);
            return taskRoutesRowAnswer(store, user.userId, 200, saved);
        });
    }));

    router.add("POST", base + QStringLiteral("/{id}/chat-links"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!taskRoutesVisible(store, id, user.userId, true, &refusal, TaskRoutesNeed::write))
            return refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString roomId = jsonString(*body, "chat_room_id");
        if (roomId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("chat_room_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        if (const std::optional<HttpResponse> roomRefusal = productRoomAccess(context, roomId, user.userId))
            return *roomRefusal;
        // A move unlinks the room from the task it leaves: only from a task the mover sees.
        const QString fromTask = jsonString(*body, "from_task_id");
        if (!fromTask.isEmpty()
            && !taskRoutesVisible(store, fromTask, user.userId, false, &refusal, TaskRoutesNeed::write))
            return refusal;
        if (!fromTask.isEmpty())
            store.removeTaskChatLink(fromTask, roomId);
        const Json link = Json{{"task_id", toStd(id)},
                               {"chat_room_id", toStd(roomId)},
                               {"role", "related"},
                               {"created_by", toStd(user.userId)},
                               {"created_at", toStd(isoFromMicros(nowMicros()))},
                               {"source", fromTask.isEmpty() ? "link" : "move"},
                               {"kind", Json()}};
        store.putTaskChatLink(link);
        return HttpResponse::json(200, link);
    }));

    router.add("DELETE", base + QStringLiteral("/{id}/chat-links/{roomId}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!taskRoutesVisible(store, id, user.userId, false, &refusal, TaskRoutesNeed::write))
            return refusal;
        if (!store.removeTaskChatLink(id, request.params.value(QStringLiteral("roomId"))))
            return HttpResponse::detailText(404, QStringLiteral("No such link"));
        return HttpResponse::noContent();
    }));
}

} // namespace tolvik::devbackend

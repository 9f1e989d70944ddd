#include "process_routes.h"

#include "api_context.h"
#include "documents/document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace tolvik::devbackend {

namespace {

constexpr const char* kProcessIndexKey = "processes:index";

QString processDocKey(const QString& id)
{
    return QStringLiteral("document:") + id;
}

QString processLinksKey(const QString& id)
{
    return QStringLiteral("process_links:") + id;
}

QString processTaskKey(const QString& id)
{
    return QStringLiteral("process_task:") + id;
}

std::optional<Json> processMetaJson(Store& store, const QString& key)
{
    const std::optional<QString> text = store.meta(key);
    return text ? parseJson(text->toUtf8()) : std::nullopt;
}

std::optional<Json> processRecord(Store& store, const QString& id)
{
    std::optional<Json> record = processMetaJson(store, processDocKey(id));
    if (!record || !record->is_object() || jsonString(*record, "kind") != QLatin1String("process"))
        return std::nullopt;
    return record;
}

Json processLinks(Store& store, const QString& id)
{
    std::optional<Json> links = processMetaJson(store, processLinksKey(id));
    return links && links->is_array() ? *links : Json::array();
}

QStringList processIndex(Store& store)
{
    QStringList ids;
    const std::optional<Json> list = processMetaJson(store, QString::fromLatin1(kProcessIndexKey));
    if (list && list->is_array()) {
        for (const Json& id : *list) {
            if (id.is_string())
                ids << fromStd(id.get<std::string>());
        }
    }
    return ids;
}

bool processVisibleTo(Store& store, const Json& record, const QString& userId)
{
    if (jsonString(record, "owner_id") == userId)
        return true;
    const QString teamId = jsonString(record, "team_id");
    return !teamId.isEmpty() && documentRoutesMember(store, teamId, userId);
}

Json processAnswer(Store& store, const Json& record)
{
    const QString id = jsonString(record, "id");
    Json description = nullptr;
    if (const auto meta = record.find("metadata"); meta != record.end() && meta->is_object())
        description = meta->value("description", Json(""));
    return Json{{"id", record.value("id", Json(""))},
                {"title", record.value("title", Json(""))},
                {"description", description.is_string() ? description : Json("")},
                {"visibility", record.value("visibility", Json("private"))},
                {"status", record.value("status", Json(nullptr))},
                {"owner_id", record.value("owner_id", Json(""))},
                {"team_id", record.value("team_id", Json(""))},
                {"updated_at", record.value("updated_at", Json(nullptr))},
                {"followed_by", processLinks(store, id)}};
}

void processSave(Store& store, const Json& record)
{
    store.setMeta(processDocKey(jsonString(record, "id")), QString::fromUtf8(dumpJson(record)));
}

// Everyone who may see the process: its owner and its workspace's members.
QStringList processPeople(Store& store, const Json& record)
{
    QStringList people;
    if (const QString owner = jsonString(record, "owner_id"); !owner.isEmpty())
        people << owner;
    if (const QString teamId = jsonString(record, "team_id"); !teamId.isEmpty()) {
        for (const auto& [member, role] : store.teamMembers(teamId)) {
            if (!people.contains(member))
                people << member;
        }
    }
    return people;
}

void processPublishLinkChange(ApiContext& context, const Json& record, const QString& subject, const QString& subjectId)
{
    const QString id = jsonString(record, "id");
    const QStringList people = processPeople(context.store, record);
    for (const QString& person : people) {
        context.hub.publishInbox(person, QStringLiteral("documents.changed"), QStringLiteral("documents"),
                                 Json{{"document_id", toStd(id)}, {"action", "follows_changed"}});
        if (subject == QLatin1String("task"))
            context.hub.publishInbox(person, QStringLiteral("tasks.changed"), QStringLiteral("tasks"),
                                     Json{{"task_id", toStd(subjectId)}, {"action", "follows_changed"}});
        else if (subject == QLatin1String("team"))
            context.hub.publishInbox(person, QStringLiteral("team.follows"), QStringLiteral("teams"),
                                     Json{{"team_id", toStd(subjectId)}, {"action", "follows_changed"}});
    }
    // Only the room's members can show what the room follows.
    if (subject == QLatin1String("room")) {
        for (const QString& person : context.store.participants(subjectId))
            context.hub.publishInbox(person, QStringLiteral("chat.follows"), QStringLiteral("chat"),
                                     Json{{"room_id", toStd(subjectId)}, {"action", "follows_changed"}});
    }
}

// The one subject key of a link request: ("task", id), ("room", id) or ("team", id).
std::optional<QPair<QString, QString>> processSubjectOf(const std::function<QString(const QString&)>& value)
{
    std::optional<QPair<QString, QString>> found;
    for (const char* subject : {"task", "room", "team"}) {
        const QString id = value(QString::fromLatin1(subject) + QStringLiteral("_id"));
        if (id.isEmpty())
            continue;
        if (found)
            return std::nullopt;
        found = QPair<QString, QString>(QString::fromLatin1(subject), id);
    }
    return found;
}

QString processSubjectTitle(Store& store, const QString& subject, const QString& id)
{
    if (subject == QLatin1String("room")) {
        const std::optional<RoomRecord> room = store.room(id);
        return room ? room->name : QString();
    }
    if (subject == QLatin1String("team")) {
        const std::optional<TeamRecord> team = store.team(id);
        return team ? team->name : QString();
    }
    const std::optional<Json> task = processMetaJson(store, processTaskKey(id));
    return task && task->is_object() ? jsonString(*task, "title") : QString();
}

struct ProcessCarrier
{
    QString subject; // what carries the link: "task", "room" or "team"
    QString id;
};

// What a piece of work follows through, nearest first.
QList<ProcessCarrier> processCarriersOf(Store& store, const QString& taskId, const QString& roomId, QString* teamId)
{
    QList<ProcessCarrier> carriers;
    if (!taskId.isEmpty()) {
        carriers.append({QStringLiteral("task"), taskId});
        const std::optional<Json> task = processMetaJson(store, processTaskKey(taskId));
        if (task && task->is_object()) {
            if (const auto parents = task->find("parent_ids"); parents != task->end() && parents->is_array()) {
                for (const Json& parent : *parents) {
                    if (parent.is_string())
                        carriers.append({QStringLiteral("task"), fromStd(parent.get<std::string>())});
                }
            }
            *teamId = jsonString(*task, "team_id");
        }
        if (const std::optional<QString> room = store.meta(QStringLiteral("task_room:") + taskId); room && !room->isEmpty())
            carriers.append({QStringLiteral("room"), *room});
    } else {
        carriers.append({QStringLiteral("room"), roomId});
        const std::optional<RoomRecord> room = store.room(roomId);
        *teamId = room ? room->teamId : QString();
    }
    if (!teamId->isEmpty())
        carriers.append({QStringLiteral("team"), *teamId});
    return carriers;
}

} // namespace

void standInPutProcess(Store& store, const Json& process)
{
    Json record = process;
    record["kind"] = "process";
    if (!record.contains("type"))
        record["type"] = "markdown";
    const QString id = jsonString(record, "id");
    store.transaction([&] {
        const bool known = processRecord(store, id).has_value();
        processSave(store, record);
        if (!known) {
            QStringList ids = processIndex(store);
            ids.prepend(id);
            Json list = Json::array();
            for (const QString& each : ids)
                list.push_back(toStd(each));
            store.setMeta(QString::fromLatin1(kProcessIndexKey), QString::fromUtf8(dumpJson(list)));
            if (const QString teamId = jsonString(record, "team_id"); !teamId.isEmpty())
                documentRoutesIndex(store, teamId, id);
        }
        if (const auto followers = process.find("followed_by"); followers != process.end() && followers->is_array())
            store.setMeta(processLinksKey(id), QString::fromUtf8(dumpJson(*followers)));
    });
}

void standInPutProcessTask(Store& store, const QString& taskId, const QStringList& parentIds, const QString& teamId,
                           const QString& title)
{
    Json parents = Json::array();
    for (const QString& parent : parentIds)
        parents.push_back(toStd(parent));
    store.setMeta(processTaskKey(taskId),
                  QString::fromUtf8(dumpJson(Json{{"parent_ids", parents}, {"team_id", toStd(teamId)}, {"title", toStd(title)}})));
}

void standInSeedDemoProcesses(Store& store, const QString& workspaceId, const QString& ownerId, const QString& roomId)
{
    const std::optional<RoomRecord> room = store.room(roomId);
    const std::optional<TeamRecord> team = store.team(workspaceId);
    const QString now = isoFromMicros(nowMicros());
    const auto put = [&](const char* id, const char* title, const char* visibility, const char* description, Json followers) {
        standInPutProcess(store, Json{{"id", id},
                                      {"title", title},
                                      {"visibility", visibility},
                                      {"status", "published"},
                                      {"owner_id", toStd(ownerId)},
                                      {"created_by", toStd(ownerId)},
                                      {"team_id", toStd(workspaceId)},
                                      {"updated_at", toStd(now)},
                                      {"metadata", Json{{"description", description}}},
                                      {"followed_by", std::move(followers)}});
    };
    put("demo-process-incidents", "Incident response", "private", "", Json::array());
    put("demo-process-review", "Design review", "team", "Before a design leaves the team",
        Json::array({Json{{"subject", "team"}, {"subject_id", toStd(workspaceId)},
                          {"title", team ? toStd(team->name) : std::string()}}}));
    put("demo-process-release", "Release checklist", "team", "Before every public release",
        Json::array({Json{{"subject", "room"}, {"subject_id", toStd(roomId)},
                          {"title", room ? toStd(room->name) : std::string()}}}));
}

void registerProcessRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/processes/for-work"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("task_id"));
        const QString roomId = request.queryValue(QStringLiteral("room_id"));
        if (taskId.isEmpty() == roomId.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("Give one of task_id and room_id"));
        if (!roomId.isEmpty()) {
            if (!store.room(roomId))
                return HttpResponse::detailText(404, QStringLiteral("Room not found"));
            if (!store.isParticipant(roomId, user.userId))
                return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
        }
        QString teamId;
        const QList<ProcessCarrier> carriers = processCarriersOf(store, taskId, roomId, &teamId);
        Json follows = Json::array();
        Json team = Json::array();
        for (const QString& id : processIndex(store)) {
            const std::optional<Json> record = processRecord(store, id);
            if (!record || !processVisibleTo(store, *record, user.userId))
                continue;
            const Json links = processLinks(store, id);
            std::optional<ProcessCarrier> through;
            for (const ProcessCarrier& carrier : carriers) {
                for (const Json& link : links) {
                    if (jsonString(link, "subject") == carrier.subject && jsonString(link, "subject_id") == carrier.id) {
                        through = carrier;
                        break;
                    }
                }
                if (through)
                    break;
            }
            Json answer = processAnswer(store, *record);
            if (through) {
                answer["via"] = toStd(through->subject);
                answer["linked_subject_id"] = toStd(through->id);
                follows.push_back(std::move(answer));
            } else if (!teamId.isEmpty() && jsonString(*record, "team_id") == teamId) {
                team.push_back(std::move(answer));
            }
        }
        return HttpResponse::json(200, Json{{"follows", follows}, {"team", team}});
    }));

    router.add("GET", QStringLiteral("/api/v1/processes"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const QString query = request.queryValue(QStringLiteral("q")).trimmed().toLower();
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 100);
        bool cursorOk = true;
        const QString cursorText = request.queryValue(QStringLiteral("cursor"));
        const int offset = cursorText.isEmpty() ? 0 : cursorText.toInt(&cursorOk);
        if (!cursorOk || offset < 0)
            return HttpResponse::detailText(422, QStringLiteral("Unknown cursor"));
        QList<Json> matching;
        for (const QString& id : processIndex(store)) {
            const std::optional<Json> record = processRecord(store, id);
            if (!record || !processVisibleTo(store, *record, user.userId))
                continue;
            if (!teamId.isEmpty() && jsonString(*record, "team_id") != teamId)
                continue;
            if (!query.isEmpty() && !jsonString(*record, "title").toLower().contains(query))
                continue;
            matching.append(processAnswer(store, *record));
        }
        Json items = Json::array();
        for (int i = offset; i < matching.size() && i < offset + limit; ++i)
            items.push_back(matching[i]);
        const bool more = offset + limit < matching.size();
        return HttpResponse::json(200, Json{{"items", items},
                                            {"next_cursor", more ? Json(toStd(QString::number(offset + limit))) : Json(nullptr)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/processes"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (!teamId.isEmpty() && !documentRoutesMember(store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const QString title = jsonString(*body, "title").trimmed();
        Json record{{"id", toStd(newUuid())},
                    {"title", toStd(title.isEmpty() ? QStringLiteral("Untitled process") : title)},
                    {"content", ""},
                    {"visibility", "private"},
                    {"status", "draft"},
                    {"owner_id", toStd(user.userId)},
                    {"created_by", toStd(user.userId)},
                    {"team_id", toStd(teamId)},
                    {"updated_at", toStd(isoFromMicros(nowMicros()))},
                    {"metadata", Json{{"description", ""}}}};
        standInPutProcess(store, record);
        return HttpResponse::json(201, Json{{"process", processAnswer(store, *processRecord(store, jsonString(record, "id")))}});
    }));

    router.add("GET", QStringLiteral("/api/v1/processes/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::optional<Json> record = processRecord(store, request.params.value(QStringLiteral("id")));
        if (!record || !processVisibleTo(store, *record, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Process not found"));
        return HttpResponse::json(200, processAnswer(store, *record));
    }));

    const auto linkChange = [&context](bool add) {
        return withBearer(context, [&context, add](const HttpRequest& request, const AuthContext& user) {
            Store& store = context.store;
            const std::optional<Json> record = processRecord(store, request.params.value(QStringLiteral("id")));
            if (!record || !processVisibleTo(store, *record, user.userId))
                return HttpResponse::detailText(404, QStringLiteral("Process not found"));
            std::optional<Json> body;
            if (add) {
                HttpResponse refusal;
                body = requestObject(request, &refusal);
                if (!body)
                    return refusal;
            }
            const auto valueOf = [&](const QString& key) {
                return add ? jsonString(*body, key.toUtf8().constData()) : request.queryValue(key);
            };
            const std::optional<QPair<QString, QString>> subject = processSubjectOf(valueOf);
            if (!subject)
                return HttpResponse::detailText(422, QStringLiteral("Give exactly one of task_id, room_id and team_id"));
            if (subject->first == QLatin1String("room") && add && !store.isParticipant(subject->second, user.userId))
                return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
            if (subject->first == QLatin1String("team") && add && !documentRoutesMember(store, subject->second, user.userId))
                return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
            const QString id = jsonString(*record, "id");
            Json links = processLinks(store, id);
            Json kept = Json::array();
            bool present = false;
            for (const Json& link : links) {
                const bool same = jsonString(link, "subject") == subject->first
                                  && jsonString(link, "subject_id") == subject->second;
                present = present || same;
                if (!same)
                    kept.push_back(link);
            }
            if (add) {
                if (present)
                    return HttpResponse::json(200, Json{{"linked", true}});
                const QString title = processSubjectTitle(store, subject->first, subject->second);
                links.push_back(Json{{"subject", toStd(subject->first)},
                                     {"subject_id", toStd(subject->second)},
                                     {"title", title.isEmpty() ? Json(nullptr) : Json(toStd(title))}});
                store.setMeta(processLinksKey(id), QString::fromUtf8(dumpJson(links)));
            } else {
                if (!present)
                    return HttpResponse::json(200, Json{{"unlinked", false}});
                store.setMeta(processLinksKey(id), QString::fromUtf8(dumpJson(kept)));
            }
            processPublishLinkChange(context, *record, subject->first, subject->second);
            return HttpResponse::json(200, Json{{add ? "linked" : "unlinked", true}});
        });
    };
    router.add("POST", QStringLiteral("/api/v1/processes/{id}/links"), linkChange(true));
    router.add("DELETE", QStringLiteral("/api/v1/processes/{id}/links"), linkChange(false));

    router.add("PUT", QStringLiteral("/api/v1/processes/{id}/description"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Store& store = context.store;
        std::optional<Json> record = processRecord(store, request.params.value(QStringLiteral("id")));
        if (!record || !processVisibleTo(store, *record, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Process not found"));
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto description = body->find("description");
        if (description == body->end() || !description->is_string())
            return HttpResponse::detailText(422, QStringLiteral("description must be text"));
        if (fromStd(description->get<std::string>()).size() > 300)
            return HttpResponse::detailText(422, QStringLiteral("A description is one line of at most 300 characters"));
        Json metadata = record->value("metadata", Json::object());
        if (!metadata.is_object())
            metadata = Json::object();
        metadata["description"] = *description;
        (*record)["metadata"] = metadata;
        (*record)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        processSave(store, *record);
        const QString id = jsonString(*record, "id");
        for (const QString& person : processPeople(store, *record))
            context.hub.publishInbox(person, QStringLiteral("documents.changed"), QStringLiteral("documents"),
                                     Json{{"document_id", toStd(id)}, {"action", "updated"}});
        return HttpResponse::json(200, Json{{"process", processAnswer(store, *record)}});
    }));
}

} // namespace tolvik::devbackend

// The assistant's wake rules and the rooms and threads of tasks. Wake rules
// and task rooms live in the store's meta table, so a restart keeps them.
#include "assistant_task_routes.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

constexpr qsizetype kAssistantWakeMaxLength = 500;

QString assistantWakeKey(const QString& actorId)
{
    return QStringLiteral("agent_wake:") + actorId;
}

QString assistantTaskRoomKey(const QString& taskId)
{
    return QStringLiteral("task_room:") + taskId;
}

void assistantTaskTellRoom(ApiContext& context, const QString& roomId, const QStringList& people);

// The task's room, made with the caller when the task has none (`made` says so). Its discussion is
// for everyone who may read the task: one who may is seated on asking; one who may not learns as
// much of it as of the task (404 for a private one). A room of a task this store does not hold,
// made for someone else, answers 403 to a caller who is not in it.
std::optional<QString> assistantTaskRoom(ApiContext& context, const QString& taskId, const QString& userId,
                                         HttpResponse* refusal, bool* made = nullptr)
{
    const std::optional<TaskRecord> task = context.store.task(taskId);
    if (task && !standInCanSeeTask(context.store, taskId, userId)) {
        *refusal = standInTaskIsPrivate(task->row)
                       ? HttpResponse::detailText(404, QStringLiteral("Task not found"))
                       : HttpResponse::detailText(403, QStringLiteral("You can't see this task"));
        return std::nullopt;
    }
    if (const std::optional<QString> known = context.store.meta(assistantTaskRoomKey(taskId));
        known && context.store.room(*known)) {
        if (!context.store.isParticipant(*known, userId)) {
            if (!task) {
                *refusal = HttpResponse::detailText(403, QStringLiteral("You are not a member of this task's room."));
                return std::nullopt;
            }
            context.store.addParticipant(*known, userId, QStringLiteral("member"), nowMicros());
            assistantTaskTellRoom(context, *known, {userId});
        }
        return known;
    }
    // A seeded task room names its task in its extras.
    for (const RoomRecord& room : context.store.roomsOfUser(userId)) {
        if (jsonString(context.store.roomExtras(room.id), "task_id") == taskId) {
            context.store.setMeta(assistantTaskRoomKey(taskId), room.id);
            return room.id;
        }
    }
    // The room lives in the task's team, as the task does: opening it keeps the caller's workspace.
    const QString teamId = task ? jsonString(task->row, "team_id") : QString();
    const RoomRecord room = context.chat.createRoom(QStringLiteral("task"), QString(), teamId, userId, {userId});
    Json extras = context.store.roomExtras(room.id);
    if (!extras.is_object())
        extras = Json::object();
    extras["task_id"] = toStd(taskId);
    context.store.setRoomExtras(room.id, extras);
    context.store.setMeta(assistantTaskRoomKey(taskId), room.id);
    if (made)
        *made = true;
    return room.id;
}

// A room made or opened to people: each of them lists it on every client.
void assistantTaskTellRoom(ApiContext& context, const QString& roomId, const QStringList& people)
{
    for (const QString& person : people)
        context.hub.publishInbox(person, QStringLiteral("chat.room"), QStringLiteral("chat:") + roomId,
                                 Json{{"chat_id", toStd(roomId)}});
}

// The room as the room list answers it: the row, its participant ids and extras.
Json assistantTaskRoomJson(ApiContext& context, const RoomRecord& room, const QString& viewerId)
{
    Json row = context.chat.roomJson(room, viewerId);
    row["participant_ids"] = row["participants"];
    row.erase("last_message");
    const Json extras = context.store.roomExtras(room.id);
    if (extras.is_object()) {
        for (auto it = extras.begin(); it != extras.end(); ++it)
            row[it.key()] = it.value();
    }
    return row;
}

std::optional<QStringList> assistantTaskSeats(const RequestBody& body)
{
    const auto it = body.find("seat_actor_ids");
    if (it == body.end() || it->is_null())
        return QStringList();
    if (!it->is_array())
        return std::nullopt;
    QStringList seats;
    for (const Json& item : *it) {
        if (!item.is_string() || item.get<std::string>().empty())
            return std::nullopt;
        seats.append(fromStd(item.get<std::string>()));
    }
    return seats;
}

HttpResponse assistantWakeAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    const QString actorId = request.params.value(QStringLiteral("id"));
    const std::optional<UserRecord> actor = context.store.userById(actorId);
    if (!actor || jsonString(actor->metadata, "actor_kind") != QLatin1String("agent"))
        return HttpResponse::detailText(404, QStringLiteral("Actor not found"));
    if (jsonString(actor->metadata, "owner_user_id") != user.userId)
        return HttpResponse::detailText(403, QStringLiteral("Only the owner can change this assistant's wake rules."));
    HttpResponse refusal;
    const auto body = requestObject(request, &refusal);
    if (!body)
        return refusal;
    Json wake = Json::object();
    for (const char* key : {"when", "not_when"}) {
        const auto it = body->find(key);
        if (it == body->end() || !it->is_string())
            return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Input should be a valid string"),
                                            QStringLiteral("string_type"));
        const QString text = fromStd(it->get<std::string>()).trimmed();
        if (text.size() > kAssistantWakeMaxLength)
            return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("At most 500 characters."),
                                            QStringLiteral("string_too_long"));
        wake[key] = toStd(text);
    }
    context.store.setMeta(assistantWakeKey(actorId), fromStd(wake.dump()));
    context.hub.publishInbox(user.userId, QStringLiteral("assistant_home.changed"), QStringLiteral("user:") + user.userId,
                             Json{{"actor_id", toStd(actorId)}, {"agent_wake", wake}});
    return HttpResponse::json(200, Json{{"actor_id", toStd(actorId)}, {"wake", wake}});
}

HttpResponse assistantTaskRoomAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    HttpResponse refusal;
    const auto body = requestObject(request, &refusal);
    if (!body)
        return refusal;
    const QString taskId = jsonString(*body, "task_id");
    if (taskId.isEmpty())
        return HttpResponse::fieldIssue(422, QStringLiteral("task_id"), QStringLiteral("Field required"), QStringLiteral("missing"));
    bool made = false;
    const std::optional<QString> roomId = assistantTaskRoom(context, taskId, user.userId, &refusal, &made);
    if (!roomId)
        return refusal;
    if (made)
        assistantTaskTellRoom(context, *roomId, {user.userId});
    else
        noteWriteUnchanged(request); // the task's room is there already
    return HttpResponse::json(200, Json{{"room_id", toStd(*roomId)}});
}

HttpResponse assistantTaskThreadAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    HttpResponse refusal;
    const auto body = requestObject(request, &refusal);
    if (!body)
        return refusal;
    const QString taskId = jsonString(*body, "task_id");
    if (taskId.isEmpty())
        return HttpResponse::fieldIssue(422, QStringLiteral("task_id"), QStringLiteral("Field required"), QStringLiteral("missing"));
    const std::optional<QStringList> seats = assistantTaskSeats(*body);
    if (!seats)
        return HttpResponse::fieldIssue(422, QStringLiteral("seat_actor_ids"), QStringLiteral("Input should be a list of ids"),
                                        QStringLiteral("list_type"));
    for (const QString& seat : *seats) {
        if (!context.store.userById(seat))
            return HttpResponse::detailText(422, QStringLiteral("Unknown actor: ") + seat);
    }
    const auto isPrivate = body->find("private");
    const bool privateThread = isPrivate != body->end() && isPrivate->is_boolean() && isPrivate->get<bool>();
    bool parentMade = false;
    const std::optional<QString> parentId = assistantTaskRoom(context, taskId, user.userId, &refusal, &parentMade);
    if (!parentId)
        return refusal;
    if (parentMade)
        assistantTaskTellRoom(context, *parentId, {user.userId});

    QStringList members{user.userId};
    if (!privateThread)
        members.append(context.store.participants(*parentId));
    members.append(*seats);
    members.removeDuplicates();
    const QString name = jsonString(*body, "name").trimmed();
    // A thread lives in its parent's team.
    const std::optional<RoomRecord> parent = context.store.room(*parentId);
    const RoomRecord thread =
        context.chat.createRoom(QStringLiteral("group"), name, parent ? parent->teamId : QString(), user.userId, members);
    Json extras = Json::object();
    extras["parent_room_id"] = toStd(*parentId);
    extras["root_room_id"] = toStd(*parentId);
    extras["thread_depth"] = 1;
    extras["task_id"] = toStd(taskId);
    extras["private"] = privateThread;
    extras["inherits_membership"] = !privateThread;
    extras["created_by"] = toStd(user.userId);
    context.store.setRoomExtras(thread.id, extras);
    // The thread's own people only: a private one stays with the caller and its seats.
    assistantTaskTellRoom(context, thread.id, context.store.participants(thread.id));
    return HttpResponse::json(200, Json{{"thread", assistantTaskRoomJson(context, *context.store.room(thread.id), user.userId)}});
}

} // namespace

Json standInAgentWake(Store& store, const QString& actorId)
{
    const std::optional<QString> stored = store.meta(assistantWakeKey(actorId));
    Json wake = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json();
    if (!wake.is_object())
        wake = Json{{"when", ""}, {"not_when", ""}};
    return wake;
}

std::optional<QString> standInTaskRoomId(Store& store, const QString& taskId)
{
    const std::optional<QString> known = store.meta(assistantTaskRoomKey(taskId));
    return known && store.room(*known) ? known : std::nullopt;
}

QString standInSeatedTaskRoom(ApiContext& context, const QString& taskId, const QString& userId)
{
    if (const std::optional<QString> known = context.store.meta(assistantTaskRoomKey(taskId));
        known && context.store.room(*known) && !context.store.isParticipant(*known, userId))
        context.store.addParticipant(*known, userId, QStringLiteral("member"), nowMicros());
    HttpResponse unused;
    return assistantTaskRoom(context, taskId, userId, &unused).value_or(QString());
}

void registerAssistantTaskRoutes(Router& router, ApiContext& context)
{
    router.add("PATCH", QStringLiteral("/api/v1/chat/actors/{id}/wake"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return assistantWakeAnswer(context, request, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/task-room"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return assistantTaskRoomAnswer(context, request, user);
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/task-thread"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return assistantTaskThreadAnswer(context, request, user);
    }));
}

} // namespace tolvik::devbackend

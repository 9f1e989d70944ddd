// Threads, approvals, agent runs, the assistant's home room, time zones,
// call analysis and transcription under "/api/v1". What a call stores is kept
// in the store, so later calls return it also after a restart.
//
//   POST   /chat/threads                      {"source_message_id","id","content",...} -> {"thread","message"}
//   POST   /chat/threads/standalone           {"task_id"|"parent_room_id",...}         -> {"thread"}
//          (with only "source_message_id" the thread hangs under that message's room)
//   (each thread is a room of the store, so sends and reads reach it; the first reply is stored)
//   GET    /chat/threads/{id}/placements       -> {"placements"}: the thread's own ("origin") first, then its shares
//   POST   /chat/threads/{id}/share-preview   {"target_actor_ids"}|{"target_room_id"}
//          -> the access preview ("actors_gaining_access", ...; "actors_to_add" the same ids)
//   POST   /chat/threads/{id}/shares          same body -> {"placement","actors_added","actors_granted"}
//   DELETE /chat/threads/{id}/placements/{p}  -> {"actors_removed"}: those left with no other way in
//   (a thread is one made here or any stored room with a "parent_room_id"; who has access is worked out
//   from the stored memberships: the thread's, its parent's while it follows the parent, and the shares)
//   POST   /approvals/{id}/approve|reject                                               -> the decision
//   GET|PUT /approvals/settings/tools, POST /approvals/settings/tools/reset            -> {"overrides"}
#include "api_context.h"
#include "agents/assistant_task_routes.h"
#include "agents/approval_routes.h"
#include "account/auth_service.h"
#include "event_hub.h"
#include "chat_service.h"
#include "agents/demo_agent_script.h"
#include "json_util.h"
#include "store.h"
#include "tool_overrides.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <memory>

namespace tolvik::devbackend {

namespace {

// What these routes remember, kept in the store's meta table (and thread rooms'
// extras) so a restarted stand-in still knows every thread and assistant home.
class ChatExtraState
{
public:
    explicit ChatExtraState(Store& store) : _store(store) {}

    QString threadOfSource(const QString& sourceMessageId) { return text(QStringLiteral("thread_of_source:") + sourceMessageId); }
    void setThreadOfSource(const QString& sourceMessageId, const QString& threadId)
    {
        _store.setMeta(QStringLiteral("thread_of_source:") + sourceMessageId, threadId);
    }

    // The answer of a creation, under the creator and its idempotency key.
    std::optional<Json> threadAnswer(const QString& userKey)
    {
        const Json answer = _store.metaJson(QStringLiteral("thread_answer:") + userKey, Json());
        return answer.is_object() ? std::optional<Json>(answer) : std::nullopt;
    }
    void setThreadAnswer(const QString& userKey, const Json& answer)
    {
        _store.setMetaJson(QStringLiteral("thread_answer:") + userKey, answer);
    }

    QList<Json> placements(const QString& threadId)
    {
        QList<Json> list;
        for (const Json& placement : _store.metaJson(QStringLiteral("thread_placements:") + threadId, Json::array())) {
            if (placement.is_object())
                list.append(placement);
        }
        return list;
    }
    void setPlacements(const QString& threadId, const QList<Json>& list)
    {
        Json stored = Json::array();
        for (const Json& placement : list)
            stored.push_back(placement);
        _store.setMetaJson(QStringLiteral("thread_placements:") + threadId, stored);
    }

    // A thread made by these routes, also one without a parent room.
    bool isThreadRoom(const QString& roomId) { return !text(QStringLiteral("thread_room:") + roomId).isEmpty(); }
    void markThreadRoom(const QString& roomId) { _store.setMeta(QStringLiteral("thread_room:") + roomId, QStringLiteral("1")); }

    QString timeZone(const QString& userId) { return text(QStringLiteral("timezone:") + userId); }
    void setTimeZone(const QString& userId, const QString& zone) { _store.setMeta(QStringLiteral("timezone:") + userId, zone); }

    // The user's assistant home room in a team ("" = the personal space).
    QString assistantHome(const QString& userId, const QString& teamId)
    {
        return text(QStringLiteral("assistant_home:") + userId + QLatin1Char('|') + teamId);
    }
    void setAssistantHome(const QString& userId, const QString& teamId, const QString& roomId)
    {
        _store.setMeta(QStringLiteral("assistant_home:") + userId + QLatin1Char('|') + teamId, roomId);
    }

    QString assistantName(const QString& userId) { return text(QStringLiteral("assistant_name:") + userId); }
    void setAssistantName(const QString& userId, const QString& name)
    {
        _store.setMeta(QStringLiteral("assistant_name:") + userId, name);
    }

    int videoRetries(const QString& messageId) { return text(QStringLiteral("video_retries:") + messageId).toInt(); }
    void setVideoRetries(const QString& messageId, int retries)
    {
        _store.setMeta(QStringLiteral("video_retries:") + messageId, QString::number(retries));
    }

private:
    QString text(const QString& key) { return _store.meta(key).value_or(QString()); }

    Store& _store;
};

constexpr int kChatExtraVideoRetryLimit = 3;

HttpResponse chatExtraNotFound(const QString& what)
{
    return HttpResponse::detailText(404, what + QStringLiteral(" not found"));
}

// A list of non-empty texts under `key`, or nothing when it is not one.
std::optional<QStringList> chatExtraTextList(const RequestBody& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array())
        return std::nullopt;
    QStringList items;
    for (const Json& item : *it) {
        if (!item.is_string() || item.get<std::string>().empty())
            return std::nullopt;
        items.append(fromStd(item.get<std::string>()));
    }
    return items;
}

Json chatExtraJsonList(const QStringList& items)
{
    Json list = Json::array();
    for (const QString& item : items)
        list.push_back(toStd(item));
    return list;
}

std::optional<HttpResponse> chatExtraMissingText(const RequestBody& body, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (!hasString(body, key) || jsonString(body, key).isEmpty())
            return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
    }
    return std::nullopt;
}

// Who a share reaches: the named actors, or the members of the named room.
std::optional<QStringList> chatExtraShareActors(ApiContext& context, const RequestBody& body, const QString& userId,
                                                HttpResponse* refusal)
{
    if (auto actors = chatExtraTextList(body, "target_actor_ids"); actors && !actors->isEmpty())
        return actors;
    const QString roomId = jsonString(body, "target_room_id");
    if (roomId.isEmpty()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("target_room_id"),
                                            QStringLiteral("Give target_actor_ids or target_room_id"), QStringLiteral("missing"));
        return std::nullopt;
    }
    if (!context.store.room(roomId)) {
        *refusal = chatExtraNotFound(QStringLiteral("Room"));
        return std::nullopt;
    }
    if (!context.store.isParticipant(roomId, userId)) {
        *refusal = HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
        return std::nullopt;
    }
    return context.store.participants(roomId);
}

// What the routes know of a thread: none for a room that is no thread.
struct ChatExtraThreadFacts
{
    QString parentId;
    bool inherits = true;
    QString createdBy;
};

std::optional<ChatExtraThreadFacts> chatExtraThread(ApiContext& context, ChatExtraState& state,
                                                    const QString& threadId)
{
    const auto room = context.store.room(threadId);
    if (!room)
        return std::nullopt;
    const Json extras = context.store.roomExtras(threadId);
    const QString parentId = jsonString(extras, "parent_room_id");
    if (parentId.isEmpty() && !state.isThreadRoom(threadId))
        return std::nullopt;
    ChatExtraThreadFacts facts;
    facts.parentId = parentId;
    // A private thread opened to its parent since follows it.
    facts.inherits = !extras.contains("inherits_membership") || !extras["inherits_membership"].is_boolean()
                     || extras["inherits_membership"].get<bool>();
    facts.createdBy = room->createdBy;
    return facts;
}

// Everyone who can read the thread, less the actors of the placement `except`.
QStringList chatExtraActorsWithAccess(ApiContext& context, ChatExtraState& state, const QString& threadId,
                                      const ChatExtraThreadFacts& facts, const QString& except = QString())
{
    QStringList actors;
    if (!facts.createdBy.isEmpty())
        actors.append(facts.createdBy);
    if (facts.inherits && !facts.parentId.isEmpty())
        actors.append(context.store.participants(facts.parentId));
    QSet<QString> granted;
    for (const Json& placement : state.placements(threadId)) {
        const bool skipped = !except.isEmpty() && jsonString(placement, "id") == except;
        for (const Json& actor : placement["actor_ids"]) {
            const QString id = fromStd(actor.get<std::string>());
            if (skipped)
                granted.insert(id);
            else
                actors.append(id);
        }
    }
    // Members seated by the skipped share count only through it.
    for (const QString& member : context.store.participants(threadId)) {
        if (!granted.contains(member))
            actors.append(member);
    }
    actors.removeDuplicates();
    return actors;
}

Json chatExtraOriginPlacement(const QString& threadId, const ChatExtraThreadFacts& facts)
{
    return Json{{"id", toStd(QStringLiteral("origin-") + threadId)},
                {"thread_id", toStd(threadId)},
                {"placement_kind", "origin"},
                {"container_room_id", toStd(facts.parentId.isEmpty() ? threadId : facts.parentId)}};
}

// The part named `name` of a multipart/form-data body: (file name, content).
std::optional<QPair<QString, QByteArray>> chatExtraFormPart(const HttpRequest& request, const QByteArray& name)
{
    const auto parts = request.formParts();
    if (!parts)
        return std::nullopt;
    for (const FormPart& part : *parts) {
        if (part.name == name)
            return qMakePair(part.fileName, part.data);
    }
    return std::nullopt;
}

// A thread that is not private seats its parent's members, so none grows under a private message:
// one outside its audience knows of no such message, and its own people are told so.
std::optional<HttpResponse> chatExtraPrivateSourceRefusal(const std::optional<Json>& sourceRow, const QString& userId,
                                                          bool privateThread)
{
    if (!sourceRow || jsonString(*sourceRow, "audience") != QLatin1String("private"))
        return std::nullopt;
    if (!storedMessageReaches(*sourceRow, userId))
        return HttpResponse::detailText(404, QStringLiteral("Message not found"));
    if (privateThread)
        return std::nullopt;
    return HttpResponse::errorForm(422, QStringLiteral("private_source"),
                                   QStringLiteral("A private message can't start a thread."), Json::object());
}

// A thread is a room of its own: the creator, the parent's members unless it is
// private, and the seats. What makes it a thread (its parent one level below the
// parent's root, its source message, whether it follows the parent, the request's
// fields) is stored with the room, so the room list shows it under its parent.
Json chatExtraThreadRoom(ApiContext& context, ChatExtraState& state, const QString& userId, const QString& parentRoomId,
                         const QStringList& seats, const Json& fields)
{
    const bool isPrivate = fields.value("private", false);
    QStringList members{userId};
    const auto parent = parentRoomId.isEmpty() ? std::nullopt : context.store.room(parentRoomId);
    if (parent && !isPrivate)
        members.append(context.store.participants(parentRoomId));
    members.append(seats);
    members.removeDuplicates();
    Json extras = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!it.value().is_null() && it.key() != "created_by" && it.key() != "name")
            extras[it.key()] = it.value();
    }
    extras["inherits_membership"] = !isPrivate;
    if (parent) {
        const Json above = context.store.roomExtras(parentRoomId);
        const QString root = jsonString(above, "root_room_id");
        const Json depth = above.value("thread_depth", Json(0));
        extras["parent_room_id"] = toStd(parentRoomId);
        extras["root_room_id"] = toStd(root.isEmpty() ? parentRoomId : root);
        extras["thread_depth"] = (depth.is_number_integer() ? depth.get<qint64>() : 0) + 1;
    }
    RoomRecord room;
    context.store.transaction([&] {
        room = context.chat.createRoom(QStringLiteral("group"), jsonString(fields, "name"),
                                       parent ? parent->teamId : QString(), userId, members);
        context.store.setRoomExtras(room.id, extras);
        state.markThreadRoom(room.id);
    });
    Json row = context.chat.roomJson(room, userId);
    for (auto it = extras.begin(); it != extras.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

void registerThreadRoutes(Router& router, ApiContext& context, const std::shared_ptr<ChatExtraState>& state)
{
    router.add("POST", QStringLiteral("/api/v1/chat/threads"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (auto missing = chatExtraMissingText(*body, {"source_message_id", "id", "content"}))
            return *missing;
        const QString key = QString::fromUtf8(request.header("Idempotency-Key"));
        if (!key.isEmpty()) {
            if (const std::optional<Json> answered = state->threadAnswer(user.userId + QLatin1Char('|') + key))
                return HttpResponse::json(200, *answered);
        }
        const QString source = jsonString(*body, "source_message_id");
        if (!state->threadOfSource(source).isEmpty())
            return HttpResponse::detailText(409, QStringLiteral("A thread already exists for this message."));
        Json message = *body;
        message.erase("source_message_id");
        message.erase("private");
        message["sender_id"] = toStd(user.userId);
        const auto sourceRow = context.store.messageById(source);
        const QString parentRoom = sourceRow ? jsonString(*sourceRow, "room_id") : QString();
        if (!parentRoom.isEmpty() && !context.store.isParticipant(parentRoom, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
        if (auto refused = chatExtraPrivateSourceRefusal(sourceRow, user.userId, body->value("private", false) == true))
            return *refused;
        Json thread = chatExtraThreadRoom(context, *state, user.userId, parentRoom, {},
                                          Json{{"source_message_id", toStd(source)},
                                               {"private", body->value("private", false)},
                                               {"audience", body->contains("audience") ? Json((*body)["audience"]) : Json()}});
        const QString threadId = fromStd(thread["id"].get<std::string>());
        state->setThreadOfSource(source, threadId);
        message["thread_id"] = thread["id"];
        // The first reply is stored in the same call.
        Json reply = message;
        reply.erase("thread_id");
        reply["room_id"] = toStd(threadId);
        const SendOutcome stored = context.chat.send(user.userId, reply, key);
        if (!stored.refusal)
            message = stored.message;
        const Json answer = Json{{"thread", thread}, {"message", message}};
        if (!key.isEmpty())
            state->setThreadAnswer(user.userId + QLatin1Char('|') + key, answer);
        return HttpResponse::json(200, answer);
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/threads/standalone"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        // A thread started from a message (with files, say) hangs under the message's room.
        const QString source = jsonString(*body, "source_message_id");
        QString parentRoom = jsonString(*body, "parent_room_id");
        const auto sourceRow = source.isEmpty() || body->contains("task_id") ? std::nullopt : context.store.messageById(source);
        if (parentRoom.isEmpty() && sourceRow)
            parentRoom = jsonString(*sourceRow, "room_id");
        if (!parentRoom.isEmpty() && !context.store.isParticipant(parentRoom, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
        if (auto refused = chatExtraPrivateSourceRefusal(sourceRow, user.userId, body->value("private", false) == true))
            return *refused;
        const auto seats = body->contains("seat_actor_ids") ? chatExtraTextList(*body, "seat_actor_ids") : QStringList();
        if (!seats)
            return HttpResponse::fieldIssue(422, QStringLiteral("seat_actor_ids"), QStringLiteral("Input should be a list of ids"),
                                            QStringLiteral("list_type"));
        Json fields = *body;
        fields["private"] = body->value("private", false);
        fields["seat_actor_ids"] = chatExtraJsonList(*seats);
        if (!parentRoom.isEmpty())
            fields["parent_room_id"] = toStd(parentRoom);
        const Json thread = chatExtraThreadRoom(context, *state, user.userId, parentRoom, *seats, fields);
        if (!source.isEmpty() && state->threadOfSource(source).isEmpty())
            state->setThreadOfSource(source, fromStd(thread["id"].get<std::string>()));
        return HttpResponse::json(200, Json{{"thread", thread}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/threads/{id}/placements"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString threadId = request.params.value(QStringLiteral("id"));
        const std::optional<ChatExtraThreadFacts> facts = chatExtraThread(context, *state, threadId);
        if (!facts)
            return chatExtraNotFound(QStringLiteral("Thread"));
        if (!chatExtraActorsWithAccess(context, *state, threadId, *facts).contains(user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You can't see this thread."));
        Json list = Json::array();
        list.push_back(chatExtraOriginPlacement(threadId, *facts));
        for (const Json& placement : state->placements(threadId))
            list.push_back(placement);
        return HttpResponse::json(200, Json{{"placements", list}});
    }));

    const auto shareHandler = [&context, state](bool commit) {
        return withBearer(context, [&context, state, commit](const HttpRequest& request, const AuthContext& user) {
            const QString threadId = request.params.value(QStringLiteral("id"));
            const std::optional<ChatExtraThreadFacts> facts = chatExtraThread(context, *state, threadId);
            if (!facts)
                return chatExtraNotFound(QStringLiteral("Thread"));
            HttpResponse refusal;
            const auto body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const QStringList having = chatExtraActorsWithAccess(context, *state, threadId, *facts);
            if (!having.contains(user.userId))
                return HttpResponse::detailText(403, QStringLiteral("You can't share this thread."));
            const auto actors = chatExtraShareActors(context, *body, user.userId, &refusal);
            if (!actors)
                return refusal;
            QStringList toAdd;
            for (const QString& actor : *actors) {
                if (!having.contains(actor) && !toAdd.contains(actor))
                    toAdd.append(actor);
            }
            if (!commit) {
                const qsizetype visible = context.store.roomMessages(threadId, 0, 0, 100000, false).size();
                return HttpResponse::json(200, Json{{"thread_id", toStd(threadId)},
                                                    {"actors_gaining_access", chatExtraJsonList(toAdd)},
                                                    {"actors_losing_access", Json::array()},
                                                    {"messages_becoming_visible", toAdd.isEmpty() ? 0 : visible},
                                                    {"unpinned_message_ids", Json::array()},
                                                    {"requires_confirmation", !toAdd.isEmpty()},
                                                    {"actors_to_add", chatExtraJsonList(toAdd)}});
            }
            const bool toPeople = body->contains("target_actor_ids") && !(*body)["target_actor_ids"].empty();
            Json placement = Json{{"id", toStd(newUuid())},
                                  {"thread_id", toStd(threadId)},
                                  {"placement_kind", toPeople ? "people" : "chat"},
                                  {"container_room_id", toPeople ? Json() : Json((*body)["target_room_id"])},
                                  {"target_room_id", toPeople ? Json() : Json((*body)["target_room_id"])},
                                  {"actor_ids", chatExtraJsonList(toAdd)},
                                  {"shared_by", toStd(user.userId)}};
            QList<Json> placements = state->placements(threadId);
            placements.append(placement);
            state->setPlacements(threadId, placements);
            // The people reached read the thread as members until the share is taken back.
            const qint64 now = nowMicros();
            for (const QString& actor : toAdd) {
                if (context.store.userById(actor) && !context.store.isParticipant(threadId, actor))
                    context.store.addParticipant(threadId, actor, QStringLiteral("member"), now);
            }
            return HttpResponse::json(200, Json{{"placement", placement},
                                                {"actors_added", chatExtraJsonList(toAdd)},
                                                {"actors_granted", toAdd.size()}});
        });
    };
    router.add("POST", QStringLiteral("/api/v1/chat/threads/{id}/share-preview"), shareHandler(false));
    router.add("POST", QStringLiteral("/api/v1/chat/threads/{id}/shares"), shareHandler(true));

    router.add("DELETE", QStringLiteral("/api/v1/chat/threads/{id}/placements/{placement}"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString threadId = request.params.value(QStringLiteral("id"));
        const QString placementId = request.params.value(QStringLiteral("placement"));
        const std::optional<ChatExtraThreadFacts> facts = chatExtraThread(context, *state, threadId);
        if (!facts)
            return chatExtraNotFound(QStringLiteral("Thread"));
        if (!chatExtraActorsWithAccess(context, *state, threadId, *facts).contains(user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You can't see this thread."));
        if (placementId == QStringLiteral("origin-") + threadId)
            return HttpResponse::detailText(409, QStringLiteral("A thread stays where it was started."));
        QList<Json> list = state->placements(threadId);
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (jsonString(list[i], "id") != placementId)
                continue;
            const QStringList still = chatExtraActorsWithAccess(context, *state, threadId, *facts, placementId);
            const Json removed = list.takeAt(i);
            state->setPlacements(threadId, list);
            QStringList lost;
            for (const Json& actor : removed["actor_ids"]) {
                const QString id = fromStd(actor.get<std::string>());
                if (still.contains(id))
                    continue;
                lost.append(id);
                context.store.removeParticipant(threadId, id);
            }
            return HttpResponse::json(200, Json{{"actors_removed", chatExtraJsonList(lost)}});
        }
        return chatExtraNotFound(QStringLiteral("Placement"));
    }));
}

void registerApprovalRoutes(Router& router, ApiContext& context)
{
    registerApprovalAnswerRoutes(router, context);

    router.add("GET", QStringLiteral("/api/v1/approvals/settings/tools"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, Json{{"overrides", toolOverridesOf(context.store, user.userId)}});
    }));
    router.add("PUT", QStringLiteral("/api/v1/approvals/settings/tools"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto names = chatExtraTextList(*body, "tool_names");
        if (!names)
            return HttpResponse::fieldIssue(422, QStringLiteral("tool_names"), QStringLiteral("Input should be a list of names"),
                                            QStringLiteral("list_type"));
        const QString risk = jsonString(*body, "risk_override");
        if (risk != QLatin1String("auto") && risk != QLatin1String("approval_required"))
            return HttpResponse::fieldIssue(422, QStringLiteral("risk_override"),
                                            QStringLiteral("Input should be 'auto' or 'approval_required'"), QStringLiteral("enum"));
        Json overrides = toolOverridesOf(context.store, user.userId);
        for (const QString& name : *names)
            overrides[toStd(name)] = toStd(risk);
        context.store.setMetaJson(toolOverridesKey(user.userId), overrides);
        return HttpResponse::json(200, Json{{"overrides", overrides}});
    }));
    router.add("POST", QStringLiteral("/api/v1/approvals/settings/tools/reset"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto names = chatExtraTextList(*body, "tool_names");
        if (!names)
            return HttpResponse::fieldIssue(422, QStringLiteral("tool_names"), QStringLiteral("Input should be a list of names"),
                                            QStringLiteral("list_type"));
        Json overrides = toolOverridesOf(context.store, user.userId);
        for (const QString& name : *names)
            overrides.erase(toStd(name));
        context.store.setMetaJson(toolOverridesKey(user.userId), overrides);
        return HttpResponse::json(200, Json{{"overrides", overrides}});
    }));
}

// The user's own assistant: an agent actor made on first use, found again by its address.
QString chatExtraAssistantOf(ApiContext& context, const QString& userId)
{
    const QString email = standInAssistantEmail(userId);
    if (const std::optional<UserRecord> existing = context.store.userByEmail(email))
        return existing->id;
    const QString owner = context.chat.displayName(userId);
    const UserRecord agent = context.auth.createUser(email, QUuid::createUuid().toString(),
        Json{{"display_name", toStd(owner + QStringLiteral("'s Wendo"))},
             {"actor_kind", "agent"},
             {"agent_type", "wendo"},
             {"owner_user_id", toStd(userId)}});
    return agent.id;
}

// The user whose own assistant `actorId` is; empty for any other actor.
QString chatExtraAssistantOwner(ApiContext& context, const QString& actorId)
{
    const std::optional<UserRecord> agent = context.store.userById(actorId);
    if (!agent)
        return {};
    const QString owner = jsonString(agent->metadata, "owner_user_id");
    return !owner.isEmpty() && agent->email == standInAssistantEmail(owner) ? owner : QString();
}

// The user's assistant room in the team: the one remembered, else one made before it was
// remembered (an older store), else none.
std::optional<RoomRecord> chatExtraKnownAssistantHome(ApiContext& context, ChatExtraState& state, const QString& userId,
                                                      const QString& teamId, const QString& actorId)
{
    const QString known = state.assistantHome(userId, teamId);
    if (!known.isEmpty()) {
        const std::optional<RoomRecord> room = context.store.room(known);
        if (room && context.store.isParticipant(known, userId))
            return room;
    }
    std::optional<RoomRecord> oldest;
    for (const RoomRecord& room : context.store.roomsOfUser(userId)) {
        if (room.type != QLatin1String("assistant") || room.teamId != teamId || !context.store.isParticipant(room.id, actorId))
            continue;
        if (!oldest || room.createdAt < oldest->createdAt)
            oldest = room;
    }
    return oldest;
}

// The home room as the backend's room object, naming the assistant and its chosen name.
Json chatExtraAssistantHome(ApiContext& context, ChatExtraState& state, const RoomRecord& room,
                            const QString& userId, const QString& teamId, const QString& actorId)
{
    Json home = context.chat.roomJson(room, userId);
    const Json plain = home;
    Json metadata = home.contains("metadata") && home["metadata"].is_object() ? home["metadata"] : Json::object();
    metadata["assistant_home"] = Json{{"primary_agent_actor_id", toStd(actorId)}};
    home["metadata"] = metadata;
    const QString chosen = state.assistantName(userId);
    home["agent_custom_name"] = chosen.isEmpty() ? Json() : Json(toStd(chosen));
    home["agent_wake"] = standInAgentWake(context.store, actorId);
    home["room_id"] = toStd(room.id);
    home["team_id"] = teamId.isEmpty() ? Json() : Json(toStd(teamId));
    home["room"] = plain;
    return home;
}

void registerAgentAndMediaRoutes(Router& router, ApiContext& context, const std::shared_ptr<ChatExtraState>& state)
{
    router.add("GET", QStringLiteral("/api/v1/chat/assistant-home"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const QString actorId = chatExtraAssistantOf(context, user.userId);
        std::optional<RoomRecord> room = chatExtraKnownAssistantHome(context, *state, user.userId, teamId, actorId);
        context.store.transaction([&] {
            if (!room)
                room = context.chat.createRoom(QStringLiteral("assistant"), QStringLiteral("Assistant"), teamId,
                                               user.userId, {user.userId, actorId});
            state->setAssistantHome(user.userId, teamId, room->id);
        });
        return HttpResponse::json(200, chatExtraAssistantHome(context, *state, *room, user.userId, teamId, actorId));
    }));

    router.add("GET", QStringLiteral("/api/v1/users/me/timezone"),
               withBearer(context, [state](const HttpRequest&, const AuthContext& user) {
        const QString zone = state->timeZone(user.userId);
        return HttpResponse::json(200, Json{{"timezone", zone.isEmpty() ? Json() : Json(toStd(zone))}});
    }));
    router.add("PUT", QStringLiteral("/api/v1/users/me/timezone"),
               withBearer(context, [state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (auto missing = chatExtraMissingText(*body, {"timezone"}))
            return *missing;
        state->setTimeZone(user.userId, jsonString(*body, "timezone"));
        return HttpResponse::json(200, Json{{"timezone", (*body)["timezone"]}});
    }));

    router.add("POST", QStringLiteral("/api/v1/call_history/analyze-session"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (auto missing = chatExtraMissingText(*body, {"session_id"}))
            return *missing;
        // The request is kept as the backend's queue would keep it; no analysis runs here.
        const QString sessionId = standInCallId(jsonString(*body, "session_id"));
        context.store.setMetaJson(QStringLiteral("call_analysis:") + sessionId,
                                  Json{{"session_id", toStd(sessionId)}, {"status", "queued"},
                                       {"requested_by", toStd(user.userId)},
                                       {"requested_at", toStd(isoFromMicros(nowMicros()))}});
        return HttpResponse::json(200, Json{{"session_id", (*body)["session_id"]}, {"status", "queued"}});
    }));

    router.add("POST", QStringLiteral("/api/v1/transcription/transcribe"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const auto file = chatExtraFormPart(request, "file");
        if (!file || file->second.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("file"), QStringLiteral("Field required"), QStringLiteral("missing"));
        const auto field = [&request](const QByteArray& name) {
            const auto part = chatExtraFormPart(request, name);
            return part ? Json(part->second.toStdString()) : Json();
        };
        // No speech engine here: the transcript is the scripted one ("dictation.transcript", with
        // its speaker prefixes), else empty; the rest echoes the upload.
        const Json scripted = context.store.metaJson(QStringLiteral("dictation.transcript"), Json(""));
        const Json transcript = scripted.is_string() ? scripted : Json("");
        return HttpResponse::json(200, Json{{"text", transcript},
                                            {"transcript_content", transcript},
                                            {"file_name", toStd(file->first)},
                                            {"size", file->second.size()},
                                            {"service", field("service")},
                                            {"language", field("language")},
                                            {"expected_languages", field("expected_languages")}});
    }));

    // No corrector runs here: a dictated run whose trimmed text is scripted in "dictation.fixes"
    // (text to corrected text) is answered with it, under the run's id; otherwise the names of the
    // people of the room and the workspace it is dictated for get their own spelling ("ask ada" in
    // a room with Ada is "ask Ada"). Every other run stays.
    router.add("POST", QStringLiteral("/api/v1/dictation/correct"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto runs = body->find("runs");
        if (runs == body->end() || !runs->is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("runs"), QStringLiteral("Field required"), QStringLiteral("missing"));
        // Only rooms and workspaces of the caller lend their names.
        QStringList people;
        const QString roomId = jsonString(*body, "room_id");
        const QString workspaceId = jsonString(*body, "workspace_id");
        if (!roomId.isEmpty() && context.store.room(roomId)) {
            if (!context.store.isParticipant(roomId, user.userId))
                return HttpResponse::detailText(404, QStringLiteral("Room not found"));
            people << context.store.participants(roomId);
        }
        if (standInForeignTeam(context.store, workspaceId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        if (!workspaceId.isEmpty())
            for (const auto& [member, role] : context.store.teamMembers(workspaceId))
                people << member;
        QHash<QString, QString> names;
        for (const QString& person : people)
            for (const QString& word : context.chat.displayName(person).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (word.size() >= 3)
                    names.insert(word.toLower(), word);
        const Json fixes = context.store.metaJson(QStringLiteral("dictation.fixes"), Json::object());
        static const QRegularExpression wordPattern(QStringLiteral("\\p{L}+"));
        Json replacements = Json::array();
        for (const Json& run : *runs) {
            if (!run.is_object() || jsonString(run, "source") != QLatin1String("dictated"))
                continue;
            const QString id = jsonString(run, "id");
            const QString text = jsonString(run, "text");
            if (id.isEmpty() || text.trimmed().isEmpty())
                continue;
            const auto fix = fixes.is_object() ? fixes.find(toStd(text.trimmed())) : fixes.end();
            if (fixes.is_object() && fix != fixes.end() && fix->is_string()) {
                // The run's own spacing stays around the corrected words.
                const qsizetype lead = text.size() - QString(text).remove(QRegularExpression(QStringLiteral("^\\s+"))).size();
                const qsizetype trail = text.size() - QString(text).remove(QRegularExpression(QStringLiteral("\\s+$"))).size();
                const QString corrected = text.left(lead) + QString::fromStdString(fix->get<std::string>()) + text.right(trail);
                replacements.push_back(Json{{"run_id", toStd(id)}, {"text", toStd(corrected)}});
                continue;
            }
            QString corrected = text;
            for (auto found = wordPattern.globalMatch(text); found.hasNext();) {
                const QRegularExpressionMatch word = found.next();
                const auto name = names.constFind(word.captured().toLower());
                if (name != names.cend())
                    corrected.replace(word.capturedStart(), word.capturedLength(), *name);
            }
            if (corrected != text)
                replacements.push_back(Json{{"run_id", toStd(id)}, {"text", toStd(corrected)}});
        }
        return HttpResponse::json(200, Json{{"replacements", replacements}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/video-analysis/retry"),
               withBearer(context, [state, &context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> row = context.store.messageById(id);
        if (row && (!context.store.isParticipant(jsonString(*row, "room_id"), user.userId)
                    || !storedMessageReaches(*row, user.userId)))
            return HttpResponse::detailText(404, QStringLiteral("Message not found"));
        const int done = state->videoRetries(id);
        if (done >= kChatExtraVideoRetryLimit)
            return HttpResponse::detailText(409, QStringLiteral("No analysis retries left for this video."));
        state->setVideoRetries(id, done + 1);
        if (!row) {
            return HttpResponse::json(200, Json{{"message", {{"id", toStd(id)},
                                                             {"video_analysis_status", "pending"},
                                                             {"video_analysis_retries", done + 1}}}});
        }
        // A stored video is queued again; no analyser runs here, so it stays queued.
        Json& aiContext = (*row)["ai_context"];
        if (!aiContext.is_object())
            aiContext = Json::object();
        Json& video = aiContext["input_video"];
        if (!video.is_object())
            video = Json::object();
        video["analysis_status"] = "queued";
        (*row)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        context.store.replaceMessage(*row);
        Json answer = *row;
        answer["video_analysis_status"] = "pending";
        answer["video_analysis_retries"] = done + 1;
        return HttpResponse::json(200, Json{{"message", answer}});
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/transcribe"),
               withBearer(context, [](const HttpRequest& request, const AuthContext&) {
        return HttpResponse::json(200, Json{{"message", {{"id", toStd(request.params.value(QStringLiteral("id")))},
                                                         {"transcription_status", "pending"}}}});
    }));

    // Only the demo workspace's scripted agent runs here; other runs are never live.
    router.add("POST", QStringLiteral("/api/v1/chat/runs/{id}/stop"),
               withBearer(context, [](const HttpRequest&, const AuthContext&) {
        return HttpResponse::json(200, Json{{"stopped", false}});
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/rooms/{id}/runs/stop"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (!context.store.room(roomId))
            return chatExtraNotFound(QStringLiteral("Room"));
        if (!context.store.isParticipant(roomId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
        const int stopped = stopDemoAgentRuns(context, roomId, user.userId);
        return HttpResponse::json(200, Json{{"stopped", stopped > 0}, {"runs_stopped", stopped}});
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/runs/{id}/retry"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (!retryDemoAgentRun(context, request.params.value(QStringLiteral("id")), user.userId))
            return chatExtraNotFound(QStringLiteral("Run"));
        return HttpResponse::json(200, Json{{"retried", true}});
    }));
}

// Renaming the user's own assistant: only its owner may, and the owner's
// inbox hears "assistant_home.changed".
void registerAssistantActorRoutes(Router& router, ApiContext& context, const std::shared_ptr<ChatExtraState>& state)
{
    router.add("PATCH", QStringLiteral("/api/v1/chat/actors/{id}"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString actorId = request.params.value(QStringLiteral("id"));
        const QString owner = chatExtraAssistantOwner(context, actorId);
        if (owner.isEmpty())
            return chatExtraNotFound(QStringLiteral("Actor"));
        if (owner != user.userId)
            return HttpResponse::detailText(403, QStringLiteral("Only the owner can rename this assistant."));
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto name = body->find("display_name");
        if (name == body->end() || !name->is_string())
            return HttpResponse::fieldIssue(422, QStringLiteral("display_name"), QStringLiteral("Input should be a valid string"),
                                            QStringLiteral("string_type"));
        const QString chosen = fromStd(name->get<std::string>()).trimmed();
        if (chosen.isEmpty() || chosen.size() > 60)
            return HttpResponse::detailText(422, chosen.isEmpty() ? QStringLiteral("Give it a name")
                                                                  : QStringLiteral("Keep it to 60 characters"));
        state->setAssistantName(owner, chosen);
        if (std::optional<UserRecord> agent = context.store.userById(actorId)) {
            agent->metadata["display_name"] = toStd(chosen);
            context.store.updateUser(*agent);
        }
        context.hub.publishInbox(owner, QStringLiteral("assistant_home.changed"), QStringLiteral("user:") + owner,
                                 Json{{"actor_id", toStd(actorId)}, {"agent_custom_name", toStd(chosen)}});
        return HttpResponse::json(200, Json{{"id", toStd(actorId)}, {"display_name", toStd(chosen)}});
    }));
}

} // namespace

void registerChatExtraRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<ChatExtraState>(context.store);
    registerThreadRoutes(router, context, state);
    registerApprovalRoutes(router, context);
    registerAgentAndMediaRoutes(router, context, state);
    registerAssistantActorRoutes(router, context, state);
}

} // namespace tolvik::devbackend

#include "dashboard/attention_routes.h"

#include "agents/approval_routes.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

// Each entry: {"row": the row as served, "status": "open" | "dismissed" | "done"}.
QString attentionStoreKey(const QString& userId)
{
    return QStringLiteral("attention_items:") + userId;
}

QString attentionScriptKey(const QString& itemId)
{
    return QStringLiteral("attention_answer_script:") + itemId;
}

QString attentionAnswerKey(const QString& answerId)
{
    return QStringLiteral("attention_answer:") + answerId;
}

const char* const attentionKnownAnswers[] = {"not_mine", "redirect", "add",  "done",  "not_important", "wrong",
                                             "handle",   "more",     "waiting_on", "task", "later", "ask"};

// Where the seeded items were raised: the user's "Design" room (else their first group room), each
// item under one of its messages, newest first (a message carries one thread, so no two items
// share one); items past the room's messages are raised in the room itself. Empty for a user
// without rooms.
QList<Json> attentionSeedHomes(Store& store, const QString& userId, int count)
{
    std::optional<RoomRecord> chosen;
    for (const RoomRecord& room : store.roomsOfUser(userId)) {
        if (room.type != QLatin1String("group"))
            continue;
        if (room.name == QLatin1String("Design")) {
            chosen = room;
            break;
        }
        if (!chosen)
            chosen = room;
    }
    if (!chosen)
        return {};
    const Json room{{"room_id", toStd(chosen->id)},
                    {"room_name", toStd(chosen->name)},
                    {"reader_count", store.participants(chosen->id).size()},
                    {"is_direct", false},
                    {"in_thread", false}};
    const QList<Json> newest = store.roomMessages(chosen->id, 0, 0, count, true, userId);
    QList<Json> homes;
    for (auto it = newest.crbegin(); it != newest.crend(); ++it) {
        if (!it->contains("id") || !(*it)["id"].is_string())
            continue;
        Json home = room;
        home["message_id"] = (*it)["id"];
        homes.append(home);
    }
    while (homes.size() < count)
        homes.append(room);
    return homes;
}

// The tasks the seeded items are about: the user's own world's, those they may see and not in the
// trash, the demo's release and its checklist first. Empty for a user who sees no task.
QList<Json> attentionSeedTasks(Store& store, const QString& userId)
{
    QList<Json> tasks;
    const auto take = [&](const Json& row) {
        const QString id = jsonString(row, "id");
        if (id.isEmpty() || hasString(row, "deleted_at") || !standInCanSeeTask(store, id, userId))
            return;
        for (const Json& taken : tasks)
            if (jsonString(taken, "id") == id)
                return;
        tasks.append(row);
    };
    for (const char* preferred : {"demo-task-release", "demo-task-checklist"})
        if (const std::optional<Json> row = standInTaskRow(store, QString::fromLatin1(preferred)))
            take(*row);
    for (const TaskRecord& task : store.tasks())
        take(task.row);
    return tasks;
}

// An item's context naming the nth seeded task (the last when there are fewer); none without tasks.
Json attentionSeedTaskContext(const QList<Json>& tasks, qsizetype nth)
{
    if (tasks.isEmpty())
        return Json::object();
    return Json{{"task_id", tasks[std::min(nth, tasks.size() - 1)]["id"]}};
}

Json attentionSeedRows(Store& store, const QString& userId)
{
    const QList<Json> tasks = attentionSeedTasks(store, userId);
    const QString givenTitle = tasks.size() > 2 ? jsonString(tasks[2], "title")
                                                : tasks.isEmpty() ? QString() : jsonString(tasks.last(), "title");
    const std::string given = givenTitle.isEmpty() ? std::string("You were given a task")
                                                   : "You were given \"" + toStd(givenTitle) + "\"";
    const std::string me = toStd(userId);
    const QList<Json> homes = attentionSeedHomes(store, userId, 9);
    int raised = 0;
    // Raised over the last hours, newest first.
    const qint64 seededAt = nowMicros();
    int made = 0;
    // Who handed the user work: someone in the room the items were raised in, when there is one.
    Json raiser;
    if (!homes.isEmpty()) {
        for (const QString& person : store.participants(fromStd(homes.first()["room_id"].get<std::string>()))) {
            const std::optional<UserRecord> record = person == userId ? std::nullopt : store.userById(person);
            if (!record)
                continue;
            const QString name = jsonString(record->metadata, "display_name");
            raiser = Json{{"id", toStd(person)}, {"name", toStd(name.isEmpty() ? record->email : name)}};
            break;
        }
    }
    const Json answers = Json::array({"not_mine", "redirect", "later", "handle", "ask"});
    auto row = [&](const char* id, const char* source, const char* kind, const char* title, Json extra) {
        Json r{{"id", id},
               {"source", source},
               {"kind", kind},
               {"title", title},
               {"summary", {{"happened", title}, {"stands", "Waiting on you"}, {"needs", title}, {"by", "wendo"}}},
               {"created_at", toStd(isoFromMicros(seededAt - qint64(++made) * 40 * 60 * 1000000))},
               {"urgency", "normal"},
               {"state", "open"},
               {"answers", answers},
               {"picks", Json::array({"later", "handle"})}};
        if (raised < homes.size())
            r["home"] = homes[raised++];
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r[it.key()] = it.value();
        return r;
    };
    return Json::array({
        row("att-approval", "approval", "decide", "Approve sending the launch e-mail",
            {{"actions", Json::array({{{"id", "approve"}, {"label", "Approve"}, {"command", "approval.approve"},
                                       {"args", {{"approval_id", "apr-1"}}}, {"primary", true}},
                                      {{"id", "reject"}, {"label", "Reject"}, {"command", "approval.reject"},
                                       {"args", {{"approval_id", "apr-1"}}}}})}}),
        row("att-ask", "ask_user", "answer", "Which logo goes on the invoice?",
            {{"suggestions", Json::array({"The round one", "The wordmark"})}}),
        row("att-goal", "goal_review", "review", "Review the goal \"Ship 2.0\"",
            {{"context", {{"goal", {{"id", "demo-goal-ship"}, {"title", "Ship 2.0"}, {"health", "risk"}}}}},
             {"actions", Json::array({{{"id", "approve"}, {"label", "Approve"}, {"command", "goal.review"},
                                       {"args", {{"goal_id", "demo-goal-ship"}, {"decision", "approve"}}}}})}}),
        row("att-blocker", "blocker", "unblock", "The release waits on legal",
            {{"blocking", true}, {"context", attentionSeedTaskContext(tasks, 0)}}),
        row("att-confirm", "task_confirm", "review", "Confirm the task Wendo made",
            {{"context", attentionSeedTaskContext(tasks, 1)}}),
        row("att-wendo", "wendo_item", "look", "Wendo found a duplicate invoice", {}),
        row("att-assign", "assignment", "start", given.c_str(),
            raiser.is_null() ? Json{{"context", attentionSeedTaskContext(tasks, 2)}}
                             : Json{{"raised_by", raiser}, {"context", attentionSeedTaskContext(tasks, 2)}}),
        row("att-invite", "invite", "decide", "Join the team Northwind",
            {{"actions", Json::array({{{"id", "accept"}, {"label", "Accept"}, {"command", "team.invite.accept"},
                                       {"args", {{"invite_id", "inv-1"}}}, {"primary", true}}})}}),
        row("att-skill", "skill_review", "review", "Review the skill pack \"Invoices\"",
            {{"actions", Json::array({{{"id", "reviewed"}, {"label", "Mark reviewed"}, {"command", "skill.set_reviewed"},
                                       {"args", {{"pack_id", "invoices"}}}}})},
             {"waits_on", Json::array({{{"id", me}, {"name", "You"}}})}}),
    });
}

// The approval an item's actions answer, or empty.
QString attentionApprovalOf(const Json& row)
{
    const auto actions = row.find("actions");
    if (actions == row.end() || !actions->is_array())
        return {};
    for (const Json& action : *actions) {
        if (action.is_object() && action.contains("args") && action["args"].is_object()
            && hasString(action["args"], "approval_id"))
            return jsonString(action["args"], "approval_id");
    }
    return {};
}

Json attentionEntries(Store& store, const QString& userId)
{
    const QString key = attentionStoreKey(userId);
    if (!store.meta(key)) {
        Json entries = Json::array();
        for (const Json& row : attentionSeedRows(store, userId)) {
            // An approval answered before this list was first read is not waiting on anyone.
            const QString approval = attentionApprovalOf(row);
            const bool answered = !approval.isEmpty() && standInApprovalDecision(store, approval);
            entries.push_back(Json{{"row", row}, {"status", answered ? "done" : "open"}});
        }
        store.setMetaJson(key, entries);
        return entries;
    }
    const Json entries = store.metaJson(key, Json::array());
    return entries.is_array() ? entries : Json::array();
}

Json* attentionEntryOf(Json& entries, const QString& itemId)
{
    for (Json& entry : entries) {
        if (entry["row"].value("id", std::string()) == toStd(itemId))
            return &entry;
    }
    return nullptr;
}

// What an answer does to the item when no script says otherwise: the answers that take it off the
// user's list end it for them; the others leave it listed.
const char* attentionDefaultEnds(const std::string& answer)
{
    for (const char* leaves : {"not_mine", "redirect", "done", "not_important", "handle", "task"}) {
        if (answer == leaves)
            return "me";
    }
    return "no";
}

HttpResponse attentionNotFound()
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"), Json::object());
}

void attentionChanged(ApiContext& context, const QString& userId)
{
    context.hub.publishInbox(userId, QStringLiteral("attention.changed"), QStringLiteral("dashboard"), Json::object());
}

// Runs `change` on the user's entries and keeps them; publishes when it answers a 2xx.
HttpResponse attentionWrite(ApiContext& context, const QString& userId,
                            const std::function<HttpResponse(Json& entries)>& change)
{
    Json entries = attentionEntries(context.store, userId);
    const HttpResponse response = change(entries);
    if (response.status / 100 == 2) {
        context.store.setMetaJson(attentionStoreKey(userId), entries);
        attentionChanged(context, userId);
    }
    return response;
}

// A put-off item whose time has come is open again.
Json attentionServedRow(const Json& row, qint64 now)
{
    if (row.value("state", std::string()) != "later" || !row.contains("not_before") || !row["not_before"].is_string())
        return row;
    const std::optional<qint64> until = microsFromIso(fromStd(row["not_before"].get<std::string>()));
    if (!until || *until > now)
        return row;
    Json open = row;
    open["state"] = "open";
    open.erase("not_before");
    return open;
}

Json attentionPageOf(const Json& entries, qsizetype offset, qsizetype limit)
{
    const qint64 now = nowMicros();
    Json open = Json::array();
    for (const Json& entry : entries) {
        if (entry.value("status", std::string()) == "open")
            open.push_back(attentionServedRow(entry["row"], now));
    }
    // The counts are of what waits on the user now: put-off and waiting items are listed but not counted.
    Json byKind = Json::object();
    qsizetype openCount = 0;
    for (const Json& row : open) {
        if (row.value("state", std::string("open")) != "open")
            continue;
        const std::string kind = row.value("kind", std::string());
        byKind[kind] = byKind.value(kind, 0) + 1;
        ++openCount;
    }
    Json items = Json::array();
    for (qsizetype i = offset; i < qsizetype(open.size()) && i < offset + limit; ++i)
        items.push_back(open[std::size_t(i)]);
    const bool more = offset + limit < qsizetype(open.size());
    return Json{{"items", items},
                {"counts", {{"open", openCount}, {"by_kind", byKind}}},
                {"next_cursor", more ? Json(std::to_string(offset + limit)) : Json()}};
}

// What an answer carries beyond its name, checked: the person picked, the workspace, the text and
// the return time.
struct AttentionAnswerInput
{
    QString actorId;
    QString actorName;
    QString teamId;
    QString text;
    std::optional<qint64> until;
};

QString attentionName(ApiContext& context, const QString& userId)
{
    return context.chat.displayName(userId);
}

Json attentionPerson(const AttentionAnswerInput& input)
{
    return Json{{"id", toStd(input.actorId)}, {"name", toStd(input.actorName)}};
}

std::optional<HttpResponse> attentionAnswerInput(ApiContext& context, const RequestBody& body, const std::string& answer,
                                                 const QString& userId, AttentionAnswerInput& input)
{
    const auto text = [&body](const char* key) -> std::optional<QString> {
        const Json value = body.value(key, Json());
        if (value.is_null())
            return QString();
        if (!value.is_string())
            return std::nullopt;
        return fromStd(value.get<std::string>()).trimmed();
    };
    const auto issue = [](const char* key, const char* message) {
        return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QString::fromUtf8(message), QStringLiteral("value_error"));
    };
    const std::optional<QString> actor = text("actor_id");
    const std::optional<QString> team = text("team_id");
    const std::optional<QString> said = text("text");
    const std::optional<QString> until = text("until");
    if (!actor)
        return issue("actor_id", "Input should be a string");
    if (!team)
        return issue("team_id", "Input should be a string");
    if (!said)
        return issue("text", "Input should be a string");
    if (!until)
        return issue("until", "Input should be a valid datetime");
    input.actorId = *actor;
    input.teamId = *team;
    input.text = *said;
    if (!until->isEmpty()) {
        input.until = microsFromIso(*until);
        if (!input.until)
            return issue("until", "Input should be a valid datetime");
    }
    if (standInForeignTeam(context.store, input.teamId, userId))
        return HttpResponse::errorForm(403, QStringLiteral("not_in_workspace"), QStringLiteral("Not a member of this workspace"),
                                       Json::object());
    const bool needsPerson = answer == "redirect" || answer == "add" || answer == "waiting_on";
    if (needsPerson && input.actorId.isEmpty())
        return issue("actor_id", "Pick a person");
    // Only the answers that pass the item to someone look the person up.
    if (needsPerson) {
        if (!context.store.userById(input.actorId))
            return issue("actor_id", "Unknown person");
        // The person picked is one of the workspace the item is answered in.
        if (context.store.team(input.teamId) && !context.store.isTeamMember(input.teamId, input.actorId))
            return issue("actor_id", "Not a member of this workspace");
        input.actorName = attentionName(context, input.actorId);
    }
    if (answer == "wrong" && input.text.isEmpty())
        return issue("text", "Say what is wrong");
    return std::nullopt;
}

// The sentence on what the answer did.
QString attentionEffect(const std::string& answer, const AttentionAnswerInput& input)
{
    if (answer == "redirect")
        return QStringLiteral("Handed to ") + input.actorName;
    if (answer == "add")
        return QStringLiteral("Brought in ") + input.actorName;
    if (answer == "waiting_on")
        return QStringLiteral("Waiting on ") + input.actorName;
    if (answer == "wrong")
        return QStringLiteral("Correction sent");
    return QString();
}

} // namespace

void registerAttentionRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/attention"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        bool limitOk = false;
        const qsizetype asked = request.queryValue(QStringLiteral("limit")).toLongLong(&limitOk);
        const qsizetype limit = limitOk ? std::clamp<qsizetype>(asked, 1, 100) : 100;
        bool cursorOk = false;
        const QString cursorText = request.queryValue(QStringLiteral("cursor"));
        const qsizetype offset = cursorText.isEmpty() ? 0 : cursorText.toLongLong(&cursorOk);
        if (!cursorText.isEmpty() && (!cursorOk || offset < 0))
            return HttpResponse::errorForm(422, QStringLiteral("invalid_input"), QStringLiteral("Unknown cursor"),
                                           Json::object());
        return HttpResponse::json(200, attentionPageOf(attentionEntries(context.store, user.userId), offset, limit));
    }));

    for (const char* action : {"dismiss", "restore"}) {
        const bool dismiss = QLatin1String(action) == QLatin1String("dismiss");
        router.add("POST", QStringLiteral("/api/v1/attention/{id}/") + QLatin1String(action),
                   withBearer(context, [&context, dismiss](const HttpRequest& request, const AuthContext& user) {
            const QString id = request.params.value(QStringLiteral("id"));
            return attentionWrite(context, user.userId, [&](Json& entries) {
                Json* entry = attentionEntryOf(entries, id);
                if (!entry)
                    return attentionNotFound();
                (*entry)["status"] = dismiss ? "dismissed" : "open";
                return HttpResponse::json(200, Json::object());
            });
        }));
    }

    router.add("POST", QStringLiteral("/api/v1/attention/{id}/answer"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const RequestBody body(parseJson(request.body).value_or(Json::object()), request.bodyReads);
        if (!body.is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("answer"), QStringLiteral("Unknown answer"),
                                            QStringLiteral("value_error"));
        const std::string answer = body.value("answer", std::string());
        if (std::none_of(std::begin(attentionKnownAnswers), std::end(attentionKnownAnswers),
                         [&](const char* known) { return answer == known; }))
            return HttpResponse::fieldIssue(422, QStringLiteral("answer"), QStringLiteral("Unknown answer"),
                                            QStringLiteral("value_error"));
        AttentionAnswerInput input;
        if (std::optional<HttpResponse> refused = attentionAnswerInput(context, body, answer, user.userId, input))
            return *refused;
        return attentionWrite(context, user.userId, [&](Json& entries) {
            Json* entry = attentionEntryOf(entries, id);
            if (!entry || (*entry)["status"] != "open")
                return attentionNotFound();
            Json reply = context.store.metaJson(attentionScriptKey(id), Json::object());
            if (!reply.is_object())
                reply = Json::object();
            if (!reply.contains("ends"))
                reply["ends"] = attentionDefaultEnds(answer);
            if (!reply.contains("answer_id"))
                reply["answer_id"] = toStd(QStringLiteral("ans-") + newUuid());
            if (!reply.contains("effect"))
                reply["effect"] = toStd(attentionEffect(answer, input));
            if (!reply.contains("can_undo"))
                reply["can_undo"] = reply["ends"] != "no" || answer == "add" || answer == "waiting_on";
            const Json before = *entry;
            const std::string ends = reply.value("ends", std::string());
            Json& row = (*entry)["row"];
            if (ends == "me" || ends == "everyone") {
                (*entry)["status"] = "done";
            } else if (answer == "later" && input.until) {
                row["state"] = "later";
                row["not_before"] = toStd(isoFromMicros(*input.until));
            } else if (answer == "waiting_on") {
                row["state"] = "waiting";
                row["waits_on"] = Json::array({attentionPerson(input)});
                row["waiting_note"] = input.text.isEmpty() ? Json() : Json(toStd(input.text));
            } else if (answer == "add") {
                Json& brought = row["brought_in"];
                if (!brought.is_array())
                    brought = Json::array();
                brought.push_back(attentionPerson(input));
            } else if (answer == "wrong") {
                // The summary is told what is wrong with it; the correction is kept on the item.
                row["correction"] = toStd(input.text);
                row["summary"]["stands"] = "Corrected: " + toStd(input.text);
            }
            Json record{{"user_id", toStd(user.userId)},
                        {"entry", before},
                        {"answer", answer},
                        {"actor_id", input.actorId.isEmpty() ? Json() : Json(toStd(input.actorId))},
                        {"team_id", input.teamId.isEmpty() ? Json() : Json(toStd(input.teamId))},
                        {"text", input.text.isEmpty() ? Json() : Json(toStd(input.text))},
                        {"until", input.until ? Json(toStd(isoFromMicros(*input.until))) : Json()}};
            // Handing over or bringing in puts the item on the picked person's list too.
            if ((answer == "redirect" || answer == "add") && input.actorId != user.userId) {
                const QString handedId = QStringLiteral("att-from-") + fromStd(reply["answer_id"].is_string()
                                                                                   ? reply["answer_id"].get<std::string>()
                                                                                   : toStd(newUuid()));
                Json handed = before["row"];
                handed["id"] = toStd(handedId);
                handed["state"] = "open";
                handed.erase("not_before");
                handed["raised_by"] = Json{{"id", toStd(user.userId)}, {"name", toStd(attentionName(context, user.userId))}};
                handed["summary"]["stands"] = answer == "redirect" ? "Handed to you by " + toStd(attentionName(context, user.userId))
                                                                   : "Brought in by " + toStd(attentionName(context, user.userId));
                Json theirs = attentionEntries(context.store, input.actorId);
                theirs.insert(theirs.begin(), Json{{"row", handed}, {"status", "open"}});
                context.store.setMetaJson(attentionStoreKey(input.actorId), theirs);
                attentionChanged(context, input.actorId);
                record["handed"] = Json{{"user_id", toStd(input.actorId)}, {"item_id", toStd(handedId)}};
            }
            if (reply["answer_id"].is_string())
                context.store.setMetaJson(attentionAnswerKey(fromStd(reply["answer_id"].get<std::string>())), record);
            return HttpResponse::json(200, reply);
        });
    }));

    router.add("POST", QStringLiteral("/api/v1/attention/answers/{id}/undo"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString answerId = request.params.value(QStringLiteral("id"));
        const Json record = context.store.metaJson(attentionAnswerKey(answerId), Json());
        if (!record.is_object() || record.value("user_id", std::string()) != toStd(user.userId))
            return attentionNotFound();
        return attentionWrite(context, user.userId, [&](Json& entries) {
            const Json& before = record["entry"];
            if (Json* entry = attentionEntryOf(entries, fromStd(before["row"].value("id", std::string()))))
                *entry = before;
            else
                entries.insert(entries.begin(), before);
            // What was handed on is taken back off the other person's list.
            if (record.contains("handed") && record["handed"].is_object()) {
                const QString other = jsonString(record["handed"], "user_id");
                Json theirs = attentionEntries(context.store, other);
                if (Json* handed = attentionEntryOf(theirs, jsonString(record["handed"], "item_id"))) {
                    (*handed)["status"] = "dismissed";
                    context.store.setMetaJson(attentionStoreKey(other), theirs);
                    attentionChanged(context, other);
                }
            }
            context.store.setMeta(attentionAnswerKey(answerId), QStringLiteral("null"));
            return HttpResponse::json(200, Json::object());
        });
    }));

    router.add("POST", QStringLiteral("/api/v1/skills/{pack}/reviewed"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string pack = toStd(request.params.value(QStringLiteral("pack")));
        const RequestBody body(parseJson(request.body).value_or(Json::object()), request.bodyReads);
        const Json reviewed = body.is_object() && body.contains("reviewed") ? Json(body["reviewed"]) : Json(true);
        if (!reviewed.is_boolean())
            return HttpResponse::fieldIssue(422, QStringLiteral("reviewed"), QStringLiteral("Not a boolean"),
                                            QStringLiteral("type_error"));
        return attentionWrite(context, user.userId, [&](Json& entries) {
            for (Json& entry : entries) {
                const Json& row = entry["row"];
                if (row.value("source", std::string()) != "skill_review" || !row.contains("actions"))
                    continue;
                for (const Json& action : row["actions"]) {
                    if (action.is_object() && action.contains("args") && action["args"].is_object() &&
                        action["args"].value("pack_id", std::string()) == pack && reviewed.get<bool>())
                        entry["status"] = "done";
                }
            }
            return HttpResponse::json(200, Json{{"pack", pack}, {"reviewed", reviewed}});
        });
    }));

    router.add("POST", QStringLiteral("/api/v1/wendo-items/{id}/resolve"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        return attentionWrite(context, user.userId, [&](Json& entries) {
            Json* entry = attentionEntryOf(entries, id);
            if (!entry || entry->at("row").value("source", std::string()) != "wendo_item")
                return attentionNotFound();
            (*entry)["status"] = "done";
            return HttpResponse::json(200, Json{{"id", toStd(id)}, {"resolved", true}});
        });
    }));
}

namespace {

// An open entry one of whose actions names `value` under `argKey` (an approval's id, say).
bool attentionOpenEntryActsOn(const Json& entry, const char* argKey, const QString& value)
{
    if (entry.value("status", std::string()) != "open")
        return false;
    const Json row = entry.value("row", Json::object());
    const Json actions = row.is_object() ? row.value("actions", Json()) : Json();
    if (!actions.is_array())
        return false;
    for (const Json& action : actions) {
        const Json args = action.is_object() ? action.value("args", Json()) : Json();
        if (args.is_object() && args.contains(argKey) && args[argKey] == Json(toStd(value)))
            return true;
    }
    return false;
}

} // namespace

void standInSettleAttention(ApiContext& context, const QString& userId, const char* argKey, const QString& value)
{
    Json entries = attentionEntries(context.store, userId);
    bool settled = false;
    for (Json& entry : entries) {
        if (attentionOpenEntryActsOn(entry, argKey, value)) {
            entry["status"] = "done";
            settled = true;
        }
    }
    if (!settled)
        return;
    context.store.setMetaJson(attentionStoreKey(userId), entries);
    attentionChanged(context, userId);
}

void standInSettleAttentionEverywhere(ApiContext& context, const char* argKey, const QString& value, const Json& settled)
{
    for (const UserRecord& user : context.store.users()) {
        const QString key = attentionStoreKey(user.id);
        if (!context.store.meta(key))
            continue;
        Json entries = attentionEntries(context.store, user.id);
        Json told = Json::array();
        for (Json& entry : entries) {
            if (!attentionOpenEntryActsOn(entry, argKey, value))
                continue;
            entry["status"] = "done";
            for (auto it = settled.begin(); it != settled.end(); ++it)
                entry["row"][it.key()] = it.value();
            Json note = settled;
            note["item_id"] = entry["row"].value("id", std::string());
            told.push_back(std::move(note));
        }
        if (told.empty())
            continue;
        context.store.setMetaJson(key, entries);
        context.hub.publishInbox(user.id, QStringLiteral("attention.changed"), QStringLiteral("dashboard"),
                                 Json{{"settled", told}});
    }
}

void standInSetAttentionItems(Store& store, const QString& userId, const Json& rows)
{
    Json entries = Json::array();
    for (const Json& row : rows)
        entries.push_back(Json{{"row", row}, {"status", "open"}});
    store.setMetaJson(attentionStoreKey(userId), entries);
}

Json standInAttentionItems(Store& store, const QString& userId)
{
    Json rows = Json::array();
    for (const Json& entry : attentionEntries(store, userId)) {
        if (entry.value("status", std::string()) == "open")
            rows.push_back(entry["row"]);
    }
    return rows;
}

void standInScriptAttentionAnswer(Store& store, const QString& itemId, const Json& reply)
{
    store.setMetaJson(attentionScriptKey(itemId), reply);
}

} // namespace tolvik::devbackend

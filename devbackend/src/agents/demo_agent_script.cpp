#include "demo_agent_script.h"

#include "agent_budget_events.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

constexpr const char* kDemoRunPrefix = "demo-agent-run-";
constexpr qint64 kDemoAgentStepMs = 1500;

struct DemoAgentParts
{
    Store& store;
    EventHub& hub;
    QPointer<QObject> owner;
    ChatService* chat = nullptr; // names the admins of a budget notice
};

void demoAgentPublish(DemoAgentParts& parts, const QString& roomId, const QString& type, const Json& row)
{
    for (const QString& member : parts.store.participants(roomId)) {
        if (storedMessageReaches(row, member))
            parts.hub.publishInbox(member, type, roomScope(roomId), row);
    }
}

void demoAgentTurn(DemoAgentParts& parts, const QString& userId, const QString& roomId, const Json& data)
{
    parts.hub.publishInbox(userId, QStringLiteral("chat.agent.turn"), roomScope(roomId), data);
}

Json demoAgentTurnData(const QString& trigger, const QString& agentId, const QString& name, const char* state)
{
    return Json{{"trigger_message_id", toStd(trigger)}, {"actor_id", toStd(agentId)}, {"agent_name", toStd(name)},
                {"state", state}};
}

// The reply's presentation at each step of the script.
Json demoAgentRecord(const QString& runId, const QString& requester, const QString& trigger, int step)
{
    Json record{{"v", 1}, {"run_id", toStd(runId)}, {"requester_user_id", toStd(requester)},
                {"trigger_message_id", toStd(trigger)}};
    if (step >= 1) {
        record["steps"] = Json::array({Json{{"kind", "tool"}, {"label", "Read the room"}, {"status", "done"}},
                                       Json{{"kind", "tool"}, {"label", "Draft the answer"},
                                            {"status", step >= 2 ? "done" : "running"}}});
        record["todos"] = Json::array({Json{{"content", "Read the question"}, {"status", "completed"}},
                                       Json{{"content", "Write the answer"},
                                            {"status", step >= 2 ? "completed" : "in_progress"},
                                            {"active_form", "Writing the answer"}}});
        record["progress"] = Json{{"done", step >= 2 ? 2 : 1}, {"failed", 0}, {"total", 2}};
    }
    return Json{{"agent", record}};
}

// The user whose own assistant `actorId` is; empty for any other actor.
QString demoAgentAssistantOwner(Store& store, const QString& actorId)
{
    const std::optional<UserRecord> agent = store.userById(actorId);
    if (!agent)
        return {};
    const QString owner = jsonString(agent->metadata, "owner_user_id");
    return !owner.isEmpty() && agent->email == standInAssistantEmail(owner) ? owner : QString();
}

bool demoAgentTaskOpen(const Json& task)
{
    const QString status = jsonString(task, "status");
    const bool deleted = task.contains("deleted_at") && !task["deleted_at"].is_null();
    return !deleted && status != QLatin1String("done") && status != QLatin1String("cancelled")
           && status != QLatin1String("canceled");
}

// The people who read the reply: the room's members it reaches, its agents aside.
QStringList demoAgentReaders(Store& store, const Json& reply)
{
    QStringList readers;
    for (const QString& member : store.participants(jsonString(reply, "room_id"))) {
        const std::optional<UserRecord> user = store.userById(member);
        const bool agent = user && jsonString(user->metadata, "actor_kind") == QLatin1String("agent");
        if (!agent && storedMessageReaches(reply, member))
            readers.append(member);
    }
    return readers;
}

// The assistant's answer from the room's workspace tasks, in the pieces it streams: where the
// release stands, then what is still open under it. It names only the tasks every reader of the
// reply may read, so nobody's private work reaches the others through it.
QStringList demoAssistantAnswer(Store& store, const Json& reply)
{
    const QString roomId = jsonString(reply, "room_id");
    const std::optional<RoomRecord> room = store.room(roomId);
    const QString teamId = room ? room->teamId : QString();
    const QStringList readers = demoAgentReaders(store, reply);
    QList<Json> tasks;
    for (const TaskRecord& task : store.tasks()) {
        const QString id = jsonString(task.row, "id");
        const bool readable = std::all_of(readers.cbegin(), readers.cend(),
                                          [&](const QString& reader) { return standInCanSeeTask(store, id, reader); });
        if (readable && (teamId.isEmpty() || jsonString(task.row, "team_id") == teamId))
            tasks.append(task.row);
    }
    const Json* release = nullptr;
    for (const Json& task : tasks) {
        if (demoAgentTaskOpen(task) && jsonString(task, "title").contains(QLatin1String("release"), Qt::CaseInsensitive)
            && (!task.contains("parent_ids") || !task["parent_ids"].is_array() || task["parent_ids"].empty())) {
            release = &task;
            break;
        }
    }
    if (!release) {
        const auto open = std::count_if(tasks.cbegin(), tasks.cend(), [](const Json& t) { return demoAgentTaskOpen(t); });
        return {QStringLiteral("There are %1 open tasks in this workspace.").arg(open)};
    }
    const QString releaseId = jsonString(*release, "id");
    QStringList under;
    for (const Json& task : tasks) {
        const auto parents = task.find("parent_ids");
        if (!demoAgentTaskOpen(task) || parents == task.end() || !parents->is_array())
            continue;
        for (const Json& parent : *parents) {
            if (parent.is_string() && fromStd(parent.get<std::string>()) == releaseId)
                under.append(jsonString(task, "title"));
        }
    }
    QString status = jsonString(*release, "status");
    status.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QString first = QStringLiteral("%1 is %2.").arg(jsonString(*release, "title"), status);
    const QString second = under.isEmpty() ? QStringLiteral("Nothing under it is open.")
        : QStringLiteral("%1 open %2 under it: %3.")
              .arg(under.size())
              .arg(under.size() == 1 ? QStringLiteral("task") : QStringLiteral("tasks"), under.join(QStringLiteral(", ")));
    return {first, QLatin1Char(' ') + second};
}

// The reply's text at a step: Scout's fixed lines, or the assistant's answer growing piece by piece.
QString demoAgentContent(Store& store, const Json& reply, int step)
{
    const bool last = step >= 2;
    if (demoAgentAssistantOwner(store, jsonString(reply, "sender_id")).isEmpty())
        return last ? QStringLiteral("Here is what I found: the room is up to date.") : QStringLiteral("Looking into it…");
    const QStringList pieces = demoAssistantAnswer(store, reply);
    return last ? pieces.join(QString()) : pieces.first();
}

// Moves the reply one step on, unless it was stopped (or changed) meanwhile.
void demoAgentAdvance(std::shared_ptr<DemoAgentParts> parts, QString messageId, QString trigger, QString userId,
                      int step)
{
    Scheduler::instance().singleShot(kDemoAgentStepMs, [parts, messageId, trigger, userId, step] {
        if (!parts->owner)
            return;
        std::optional<Json> row = parts->store.messageById(messageId);
        if (!row)
            return;
        const QString status = jsonString(*row, "generation_status");
        if (status != QLatin1String("queued") && status != QLatin1String("streaming"))
            return;
        const QString roomId = jsonString(*row, "room_id");
        const QString agentId = jsonString(*row, "sender_id");
        const QString runId = QLatin1String(kDemoRunPrefix) + messageId;
        const bool last = step >= 2;
        (*row)["generation_status"] = last ? "complete" : "streaming";
        (*row)["content"] = toStd(demoAgentContent(parts->store, *row, step));
        (*row)["ai_context"] = demoAgentRecord(runId, userId, trigger, step);
        (*row)["updated_at"] = toStd(isoFromMicros(Clock::instance().now().micros()));
        parts->store.replaceMessage(*row);
        demoAgentPublish(*parts, roomId, QStringLiteral("chat.message.updated"), *row);
        if (last) {
            demoAgentTurn(*parts, userId, roomId,
                          demoAgentTurnData(trigger, agentId, jsonString(*row, "sender_name"), "finished"));
            return;
        }
        demoAgentAdvance(parts, messageId, trigger, userId, step + 1);
    });
}

// "Find a time", "schedule a meeting": the assistant proposes times rather than writing.
bool demoAgentAsksForATime(const Json& message)
{
    const QString text = jsonString(message, "content").simplified();
    for (const char* ask : {"find a time", "schedule a meeting", "set up a meeting", "book a meeting"}) {
        if (text.contains(QLatin1String(ask), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString demoAgentMeetingTitle(Store& store, const QString& roomId)
{
    const std::optional<RoomRecord> room = store.room(roomId);
    const QString name = room ? room->name.trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Meeting") : name + QStringLiteral(" sync");
}

void demoAgentAnswer(std::shared_ptr<DemoAgentParts> parts, const QString& agentId, const Json& message)
{
    const QString roomId = jsonString(message, "room_id");
    const QString trigger = jsonString(message, "id");
    const QString userId = jsonString(message, "sender_id");
    const std::optional<UserRecord> agent = parts->store.userById(agentId);
    QString name = agent ? jsonString(agent->metadata, "display_name") : QString();
    if (name.isEmpty())
        name = QStringLiteral("Wendo");
    if (jsonString(message, "content").contains(QLatin1String("decline"), Qt::CaseInsensitive)) {
        Json data = demoAgentTurnData(trigger, agentId, name, "declined");
        data["reason"] = "unavailable";
        demoAgentTurn(*parts, userId, roomId, data);
        return;
    }
    if (standInAgentBudgetBlocks(parts->store, parts->chat, parts->hub, userId, roomId))
        return;
    if (!demoAgentAssistantOwner(parts->store, agentId).isEmpty() && demoAgentAsksForATime(message)) {
        demoAgentTurn(*parts, userId, roomId, demoAgentTurnData(trigger, agentId, name, "accepted"));
        // The card is the answer; a room that already has one open keeps it.
        standInProposeMeeting(parts->store, parts->hub, roomId, agentId, name, demoAgentMeetingTitle(parts->store, roomId));
        demoAgentTurn(*parts, userId, roomId, demoAgentTurnData(trigger, agentId, name, "finished"));
        return;
    }
    demoAgentTurn(*parts, userId, roomId, demoAgentTurnData(trigger, agentId, name, "accepted"));
    const qint64 now = Clock::instance().now().micros();
    const QString id = newUuid();
    const QString at = isoFromMicros(now);
    Json row{{"id", toStd(id)}, {"room_id", toStd(roomId)}, {"sender_id", toStd(agentId)},
             {"user_id", toStd(agentId)}, {"sender_name", toStd(name)}, {"message_type", "aiResponse"},
             {"actor_kind", "agent"}, {"content", ""}, {"generation_status", "queued"},
             {"ai_context", demoAgentRecord(QLatin1String(kDemoRunPrefix) + id, userId, trigger, 0)},
             {"created_at", toStd(at)}, {"server_received_at", toStd(at)}, {"updated_at", toStd(at)},
             {"sender", Json{{"actor_id", toStd(agentId)}, {"kind", "agent"}, {"display_name", toStd(name)}}},
             {"is_deleted", false}, {"is_edited", false}, {"audience", "internal"}};
    // An answer to a private question stays with the people the question was for.
    if (jsonString(message, "audience") == QLatin1String("private")) {
        row["audience"] = "private";
        row["private_to"] = message.value("private_to", Json::array());
    }
    const Json stored = parts->store.insertMessage(roomId, row, agentId, id, now);
    demoAgentPublish(*parts, roomId, QStringLiteral("chat.message"), stored);
    demoAgentAdvance(parts, id, trigger, userId, 1);
}

bool demoAgentMentioned(const Json& message, const QString& agentId)
{
    const auto mentions = message.find("mentions");
    if (mentions == message.end() || !mentions->is_array())
        return false;
    for (const Json& mention : *mentions) {
        if (mention.is_object() && jsonString(mention, "user_id") == agentId)
            return true;
    }
    return false;
}

// The sender's own assistant asked by the message: mentioned anywhere, or spoken to in its home room.
QString demoAgentAskedAssistant(Store& store, const Json& message)
{
    const QString sender = jsonString(message, "sender_id");
    const std::optional<UserRecord> assistant = store.userByEmail(standInAssistantEmail(sender));
    if (sender.isEmpty() || !assistant || assistant->id == sender)
        return {};
    if (demoAgentMentioned(message, assistant->id))
        return assistant->id;
    const QString roomId = jsonString(message, "room_id");
    const std::optional<RoomRecord> room = store.room(roomId);
    if (room && room->type == QLatin1String("assistant") && store.isParticipant(roomId, assistant->id))
        return assistant->id;
    return {};
}

} // namespace

QString standInAssistantEmail(const QString& userId)
{
    return QStringLiteral("assistant-") + userId + QStringLiteral("@tolvik.local");
}

void scriptOwnAssistants(Store& store, ChatService& chat, EventHub& hub, QObject* owner)
{
    auto parts = std::make_shared<DemoAgentParts>(DemoAgentParts{store, hub, QPointer<QObject>(owner), &chat});
    chat.addSentListener([parts](const Json& message) {
        if (jsonString(message, "content").trimmed().isEmpty())
            return;
        const QString assistant = demoAgentAskedAssistant(parts->store, message);
        if (!assistant.isEmpty())
            demoAgentAnswer(parts, assistant, message);
    });
}

void scriptDemoAgent(Store& store, ChatService& chat, EventHub& hub, QObject* owner, const QString& agentId)
{
    auto parts = std::make_shared<DemoAgentParts>(DemoAgentParts{store, hub, QPointer<QObject>(owner), &chat});
    chat.addSentListener([parts, agentId](const Json& message) {
        if (jsonString(message, "sender_id") != agentId && demoAgentMentioned(message, agentId))
            demoAgentAnswer(parts, agentId, message);
    });
}

QString demoAgentEmail()
{
    return QStringLiteral("scout-agent@tolvik.local");
}

int endInterruptedDemoAgentRuns(Store& store, EventHub& hub)
{
    int ended = 0;
    for (Json row : store.unfinishedAgentReplies()) {
        const auto ai = row.find("ai_context");
        if (ai == row.end() || !ai->is_object() || !ai->contains("agent") || !(*ai)["agent"].is_object())
            continue;
        Json& record = (*ai)["agent"];
        // Only the script's own runs: the seed's pictures of a working or stalled reply have no driver to lose.
        if (!jsonString(record, "run_id").startsWith(QLatin1String(kDemoRunPrefix)))
            continue;
        const QString roomId = jsonString(row, "room_id");
        const QString agentId = jsonString(row, "sender_id");
        QString name = jsonString(row, "sender_name");
        if (name.isEmpty())
            name = QStringLiteral("Wendo");
        record["error"] = Json{{"code", "interrupted"},
                               {"message", toStd(name + QStringLiteral(" stopped when the service restarted. "
                                                                       "Ask again to get an answer."))}};
        row["generation_status"] = "failed";
        row["updated_at"] = toStd(isoFromMicros(Clock::instance().now().micros()));
        store.replaceMessage(row);
        for (const QString& member : store.participants(roomId)) {
            if (storedMessageReaches(row, member))
                hub.publishInbox(member, QStringLiteral("chat.message.updated"), roomScope(roomId), row);
        }
        const QString requester = jsonString(record, "requester_user_id");
        const QString trigger = jsonString(record, "trigger_message_id");
        if (!requester.isEmpty() && !trigger.isEmpty())
            hub.publishInbox(requester, QStringLiteral("chat.agent.turn"), roomScope(roomId),
                             demoAgentTurnData(trigger, agentId, name, "finished"));
        ++ended;
    }
    return ended;
}

int stopDemoAgentRuns(ApiContext& context, const QString& roomId, const QString& userId)
{
    int stopped = 0;
    for (Json row : context.store.roomMessages(roomId, 0, 0, INT_MAX, false)) {
        const QString status = jsonString(row, "generation_status");
        if (jsonString(row, "actor_kind") != QLatin1String("agent")
            || (status != QLatin1String("queued") && status != QLatin1String("streaming")))
            continue;
        const auto ai = row.find("ai_context");
        const bool mine = ai != row.end() && ai->is_object() && ai->contains("agent")
            && (*ai)["agent"].is_object() && jsonString((*ai)["agent"], "requester_user_id") == userId;
        if (!mine)
            continue;
        row["generation_status"] = "cancelled";
        row["updated_at"] = toStd(isoFromMicros(Clock::instance().now().micros()));
        context.store.replaceMessage(row);
        for (const QString& member : context.store.participants(roomId)) {
            if (storedMessageReaches(row, member))
                context.hub.publishInbox(member, QStringLiteral("chat.message.updated"), roomScope(roomId), row);
        }
        ++stopped;
    }
    return stopped;
}

void resumeAgentReplyAfterAnswer(ApiContext& context, Json reply, const Json& decision, const QString& choice)
{
    if (jsonString(reply, "generation_status") != QLatin1String("needs_input"))
        return;
    // Still waiting on another of its approvals.
    if (const auto actions = reply.find("actions"); actions != reply.end() && actions->is_array()) {
        for (const Json& action : *actions) {
            if (action.is_object() && hasString(action, "approval_id") && jsonString(action, "verb") != QLatin1String("open"))
                return;
        }
    }
    const QString roomId = jsonString(reply, "room_id");
    const QString agentId = jsonString(reply, "sender_id");
    const QString replyId = jsonString(reply, "id");
    auto parts = std::make_shared<DemoAgentParts>(DemoAgentParts{context.store, context.hub, context.owner, &context.chat});
    const qint64 now = Clock::instance().now().micros();
    const QString at = isoFromMicros(now);
    reply["generation_status"] = "streaming";
    reply["updated_at"] = toStd(at);
    context.store.replaceMessage(reply);
    demoAgentPublish(*parts, roomId, QStringLiteral("chat.message.updated"), reply);

    const bool approved = decision.value("status", std::string()) == "approved";
    const QString who = jsonString(decision, "decided_by_name");
    QString said = (who.isEmpty() ? QStringLiteral("Someone") : who)
        + (approved ? QStringLiteral(" approved") : QStringLiteral(" declined"));
    if (!choice.isEmpty())
        said += QStringLiteral(": ") + choice;
    said += QLatin1Char('.');
    QString name = jsonString(reply, "sender_name");
    if (name.isEmpty())
        name = QStringLiteral("Wendo");
    Json outcome = decision;
    outcome["approval_id"] = decision.value("id", std::string());
    outcome["label"] = toStd(choice);
    outcome["message_id"] = toStd(replyId);
    const QString id = newUuid();
    Json row{{"id", toStd(id)}, {"room_id", toStd(roomId)}, {"sender_id", toStd(agentId)},
             {"user_id", toStd(agentId)}, {"sender_name", toStd(name)}, {"message_type", "aiResponse"},
             {"actor_kind", "agent"}, {"content", toStd(said)}, {"generation_status", "complete"},
             {"ai_context", Json{{"approval_outcome", outcome}}},
             {"created_at", toStd(at)}, {"server_received_at", toStd(at)}, {"updated_at", toStd(at)},
             {"sender", Json{{"actor_id", toStd(agentId)}, {"kind", "agent"}, {"display_name", toStd(name)}}},
             {"is_deleted", false}, {"is_edited", false}, {"audience", "internal"}};
    // Who answered a private reply is told to the people the reply is for.
    if (jsonString(reply, "audience") == QLatin1String("private")) {
        row["audience"] = "private";
        row["private_to"] = reply.value("private_to", Json::array());
    }
    demoAgentPublish(*parts, roomId, QStringLiteral("chat.message"), context.store.insertMessage(roomId, row, agentId, id, now));

    Scheduler::instance().singleShot(kDemoAgentStepMs, [parts, replyId, agentId, name] {
        if (!parts->owner)
            return;
        std::optional<Json> later = parts->store.messageById(replyId);
        if (!later || jsonString(*later, "generation_status") != QLatin1String("streaming"))
            return;
        const QString room = jsonString(*later, "room_id");
        (*later)["generation_status"] = "complete";
        (*later)["updated_at"] = toStd(isoFromMicros(Clock::instance().now().micros()));
        parts->store.replaceMessage(*later);
        demoAgentPublish(*parts, room, QStringLiteral("chat.message.updated"), *later);
        const auto ai = later->find("ai_context");
        if (ai == later->end() || !ai->is_object() || !ai->contains("agent") || !(*ai)["agent"].is_object())
            return;
        const QString requester = jsonString((*ai)["agent"], "requester_user_id");
        const QString trigger = jsonString((*ai)["agent"], "trigger_message_id");
        if (!requester.isEmpty() && !trigger.isEmpty())
            demoAgentTurn(*parts, requester, room, demoAgentTurnData(trigger, agentId, name, "finished"));
    });
}

bool retryDemoAgentRun(ApiContext& context, const QString& runId, const QString& userId)
{
    if (!runId.startsWith(QLatin1String(kDemoRunPrefix)))
        return false;
    const QString messageId = runId.mid(int(qstrlen(kDemoRunPrefix)));
    std::optional<Json> row = context.store.messageById(messageId);
    if (!row || jsonString(*row, "generation_status") != QLatin1String("failed"))
        return false;
    const QString roomId = jsonString(*row, "room_id");
    if (!context.store.isParticipant(roomId, userId))
        return false;
    QString trigger;
    if (const auto ai = row->find("ai_context"); ai != row->end() && ai->is_object() && ai->contains("agent"))
        trigger = jsonString((*ai)["agent"], "trigger_message_id");
    (*row)["generation_status"] = "queued";
    (*row)["ai_context"] = demoAgentRecord(runId, userId, trigger, 0);
    (*row)["updated_at"] = toStd(isoFromMicros(Clock::instance().now().micros()));
    context.store.replaceMessage(*row);
    auto parts = std::make_shared<DemoAgentParts>(DemoAgentParts{context.store, context.hub, context.owner, &context.chat});
    demoAgentPublish(*parts, roomId, QStringLiteral("chat.message.updated"), *row);
    demoAgentAdvance(parts, messageId, trigger, userId, 1);
    return true;
}

} // namespace tolvik::devbackend

// Answers to agent approvals. An approval is answered once: a second answer
// is refused with 409 "Approval already answered", the error's "details"
// carrying the "decision" (who answered, how). The agent message that carries the
// approval's buttons (found among the caller's rooms) loses them and the room
// hears "chat.message.updated"; a reply that waited on it goes on. Every
// "Needs you" list holding the approval is settled. Approving runs the "tool"
// of the message's stored preview: the answer carries a "tool_result".
// Decisions are kept in the store's meta table ("approval-decision:<id>").
//
//   POST /approvals/{id}/approve {"execute", "edited_arguments"?, "remember"?} -> decision + "tool_result"
//   POST /approvals/{id}/reject                                                -> decision
#include "approval_routes.h"

#include "api_context.h"
#include "dashboard/attention_routes.h"
#include "account/auth_service.h"
#include "agents/demo_agent_script.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString approvalDecisionKey(const QString& approvalId)
{
    return QStringLiteral("approval-decision:") + approvalId;
}

// The label of the carrier's button that gives this answer, or empty.
QString approvalChoiceLabel(const std::optional<Json>& carrier, const QString& approvalId, bool approve)
{
    if (!carrier || !carrier->contains("actions") || !(*carrier)["actions"].is_array())
        return {};
    const std::string id = toStd(approvalId);
    for (const Json& action : (*carrier)["actions"]) {
        if (action.is_object() && action.value("approval_id", std::string()) == id
            && action.value("verb", std::string()) == (approve ? "approve" : "reject"))
            return jsonString(action, "label");
    }
    return {};
}

bool approvalRowCarries(const Json& row, const std::string& approvalId)
{
    const auto actions = row.find("actions");
    if (actions == row.end() || !actions->is_array())
        return false;
    for (const Json& action : *actions) {
        if (action.is_object() && action.value("approval_id", std::string()) == approvalId)
            return true;
    }
    return false;
}

// The newest message of the caller's rooms whose buttons answer the approval.
std::optional<Json> approvalCarrier(ApiContext& context, const QString& userId, const QString& approvalId)
{
    const std::string id = toStd(approvalId);
    for (const RoomRecord& room : context.store.roomsOfUser(userId)) {
        const QList<Json> rows = context.store.roomMessages(room.id, 0, 0, 500, true);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            if (approvalRowCarries(*it, id))
                return *it;
        }
    }
    return std::nullopt;
}

// The preview the message kept for the approval, or an empty map.
Json approvalPreviewOf(const std::optional<Json>& carrier, const QString& approvalId)
{
    if (!carrier)
        return Json::object();
    const auto context = carrier->find("ai_context");
    if (context == carrier->end() || !context->is_object())
        return Json::object();
    const auto previews = context->find("approval_previews");
    if (previews == context->end() || !previews->is_object())
        return Json::object();
    const auto preview = previews->find(toStd(approvalId));
    return preview != previews->end() && preview->is_object() ? *preview : Json::object();
}

// What the released tool reports: tasks get an address under "/app", undo
// offers say so, everything else the tool's own success line.
Json approvalToolResult(const Json& preview, const QString& approvalId)
{
    const std::string type = preview.value("type", std::string("generic"));
    Json data = Json::object();
    if (preview.contains("title") && preview["title"].is_string())
        data["title"] = preview["title"];
    if (type == "task")
        data["route"] = "/app/tasks/" + toStd(approvalId);
    return Json{{"success", true}, {"message", type + ".execute succeeded."}, {"data", std::move(data)}};
}

// The carrier as stored without the approval's buttons; none when it could not be replaced.
std::optional<Json> approvalClearButtons(ApiContext& context, Json row, const QString& approvalId)
{
    const std::string id = toStd(approvalId);
    Json kept = Json::array();
    for (const Json& action : row["actions"]) {
        if (!action.is_object() || action.value("approval_id", std::string()) != id)
            kept.push_back(action);
    }
    row["actions"] = std::move(kept);
    if (!context.store.replaceMessage(row))
        return std::nullopt;
    const QString roomId = jsonString(row, "room_id");
    // A private carrier's change is told to its audience only.
    for (const QString& member : context.store.participants(roomId)) {
        if (storedMessageReaches(row, member))
            context.hub.publishInbox(member, QStringLiteral("chat.message.updated"), QStringLiteral("chat:") + roomId, row);
    }
    return row;
}

} // namespace

std::optional<Json> standInApprovalDecision(Store& store, const QString& approvalId)
{
    const Json kept = store.metaJson(approvalDecisionKey(approvalId), Json());
    return kept.is_object() ? std::optional<Json>(kept) : std::nullopt;
}

void registerApprovalAnswerRoutes(Router& router, ApiContext& context)
{
    const auto decide = [&context](bool approve) {
        return withBearer(context, [&context, approve](const HttpRequest& request, const AuthContext& user) {
            const QString id = request.params.value(QStringLiteral("id"));
            const std::optional<Json> carrier = approvalCarrier(context, user.userId, id);
            // One outside a private carrier's audience knows of no such approval, nor who answered it.
            if (carrier && !storedMessageReaches(*carrier, user.userId))
                return HttpResponse::detailText(404, QStringLiteral("Approval not found"));
            if (const std::optional<Json> earlier = standInApprovalDecision(context.store, id))
                return HttpResponse::errorForm(409, QStringLiteral("approval_answered"),
                                               QStringLiteral("Approval already answered"), Json{{"decision", *earlier}});
            Json decision{{"id", toStd(id)}, {"status", approve ? "approved" : "rejected"}, {"decided_by", toStd(user.userId)},
                          {"decided_by_name", toStd(context.chat.displayName(user.userId))}};
            if (approve) {
                HttpResponse refusal;
                const auto body = requestObject(request, &refusal);
                if (!body)
                    return refusal;
                decision["executed"] = body->value("execute", false);
                if (body->contains("edited_arguments"))
                    decision["edited_arguments"] = (*body)["edited_arguments"];
                decision["remember"] = body->value("remember", false);
                if (decision["executed"] == true)
                    decision["tool_result"] = approvalToolResult(approvalPreviewOf(carrier, id), id);
            }
            Json kept = decision;
            kept.erase("tool_result");
            context.store.setMetaJson(approvalDecisionKey(id), kept);
            if (carrier) {
                const QString choice = approvalChoiceLabel(carrier, id, approve);
                if (const std::optional<Json> cleared = approvalClearButtons(context, *carrier, id))
                    resumeAgentReplyAfterAnswer(context, *cleared, kept, choice);
            }
            standInSettleAttentionEverywhere(
                context, "approval_id", id,
                Json{{"answered_by", {{"id", toStd(user.userId)}, {"name", kept["decided_by_name"]}}},
                     {"decision", kept["status"]}});
            return HttpResponse::json(200, decision);
        });
    };
    router.add("POST", QStringLiteral("/api/v1/approvals/{id}/approve"), decide(true));
    router.add("POST", QStringLiteral("/api/v1/approvals/{id}/reject"), decide(false));
}

} // namespace tolvik::devbackend

#include "demo_approvals_seed.h"

#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "store.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

Json demoApprovalSend(DevBackend& backend, const QString& roomId, const QString& senderId, const QString& text,
                      double minutesAgo)
{
    const qint64 at = Clock::instance().now().micros() - qint64(minutesAgo * 60 * 1000000);
    return backend.chat()
        .send(senderId,
              Json{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", toStd(text)},
                   {"message_type", "text"}, {"created_at", toStd(isoFromMicros(at))}},
              QString())
        .message;
}

// The agent's message as the backend leaves it while it waits: its buttons and
// the previews they answer.
void demoApprovalWaits(DevBackend& backend, Json row, Json actions, Json previews, Json extra = Json::object())
{
    row["message_type"] = "aiResponse";
    row["actor_kind"] = "agent";
    row["sender"]["kind"] = "agent";
    row["generation_status"] = "needs_input";
    row["actions"] = std::move(actions);
    Json context = std::move(extra);
    context["approval_previews"] = std::move(previews);
    row["ai_context"] = std::move(context);
    backend.store().replaceMessage(row);
}

Json demoApprovalButton(const char* id, const char* label, const char* verb, const char* style = nullptr)
{
    Json action{{"approval_id", id}, {"label", label}, {"verb", verb}};
    if (style)
        action["style"] = style;
    return action;
}

} // namespace

void seedDemoApprovals(DevBackend& backend, const QString& roomId, const QString& agentId, const QString& userId)
{
    // A share proposal after a call.
    demoApprovalSend(backend, roomId, userId, QStringLiteral("Thanks everyone, that was a good call."), 30);
    demoApprovalWaits(
        backend, demoApprovalSend(backend, roomId, agentId, QStringLiteral("The call is over."), 29),
        Json::array({demoApprovalButton("demo-share-notes", "Share", "approve", "primary"),
                     demoApprovalButton("demo-share-notes", "Not now", "reject")}),
        Json{{"demo-share-notes",
              {{"type", "share_proposal"}, {"moment", "after_call"},
               {"text", "Share the call notes with the people who were on the call?"},
               {"items", Json::array({Json{{"key", "notes"}, {"resource_type", "document"}, {"resource_id", "demo-doc-notes"},
                                           {"title", "Call notes"}}})},
               {"audiences", Json::array({Json{{"key", "call"}, {"label", "The call's guests"}, {"primary", true}},
                                          Json{{"key", "workspace"}, {"label", "Everyone in the workspace"}, {"generic", true}}})},
               {"never", {{"label", "Don't ask after calls"}}}}}});

    // An undo offer for what the agent already did.
    demoApprovalSend(backend, roomId, userId, QStringLiteral("The vendor answered, the blocker on the launch task can go."), 20);
    demoApprovalWaits(
        backend, demoApprovalSend(backend, roomId, agentId, QStringLiteral("I cleared the blocker on \"Ship the release\"."), 19),
        Json::array({demoApprovalButton("demo-undo-blocker", "Undo", "approve")}),
        Json{{"demo-undo-blocker", {{"type", "blocker_clear_undo"}, {"task_title", "Ship the release"},
                                     {"reason", "Waiting on the vendor"}, {"note", "The vendor confirmed"}}}});

    // Two questions in one card.
    demoApprovalSend(backend, roomId, userId, QStringLiteral("Book a room for the launch review."), 12);
    demoApprovalWaits(
        backend, demoApprovalSend(backend, roomId, agentId, QStringLiteral("Two things before I book it."), 11),
        Json::array({demoApprovalButton("demo-question-room", "Answer", "answer")}),
        Json{{"demo-question-room",
              {{"type", "question"},
               {"questions", Json::array({Json{{"header", "Day"}, {"question", "Which day suits the team?"}, {"kind", "choice"},
                                               {"options", Json::array({Json{{"label", "Thursday"}}, Json{{"label", "Friday"}}})}},
                                          Json{{"header", "People"}, {"question", "How many people come?"}, {"kind", "number"},
                                               {"unit", "people"}}})}}}});

    // An e-mail to send in the demo user's name.
    demoApprovalSend(backend, roomId, userId, QStringLiteral("Tell the supplier the launch moves to Friday."), 4);
    demoApprovalWaits(
        backend,
        demoApprovalSend(backend, roomId, agentId, QStringLiteral("Here is the e-mail. Shall I send it?"), 3),
        Json::array({demoApprovalButton("demo-mail-supplier", "Send email", "approve", "primary"),
                     demoApprovalButton("demo-mail-supplier", "Don't send", "reject")}),
        Json{{"demo-mail-supplier",
              {{"type", "email"}, {"tool_name", "mail_send_external"}, {"from_address", "partners@tolvik.local"},
               {"recipients", Json::array({"orders@supplier.example"})}, {"subject", "Launch moves to Friday"},
               {"body", "Hello,\n\nOur launch moves to Friday, so the delivery can come on Thursday.\n\nBest regards"}}}});
}

} // namespace tolvik::devbackend

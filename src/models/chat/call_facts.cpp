#include "models/chat/call_facts.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

// The call context: metadata, with ai_context winning on shared keys.
Json callFactsContext(const ChatMessage& message)
{
    Json context = message.metadata && message.metadata->is_object() ? *message.metadata : Json::object();
    if (message.aiContext && message.aiContext->is_object()) {
        for (const auto& [key, value] : message.aiContext->items())
            context[key] = value;
    }
    return context;
}

std::optional<QString> callFactsText(const Json& context, const char* key)
{
    std::optional<QString> text = JsonRead::text(context, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

bool callFactsFlag(const Json& context, const char* key)
{
    const auto found = context.find(key);
    return found != context.end() && found->is_boolean() && found->get<bool>();
}

Instant callFactsPlacement(const ChatMessage& message)
{
    if (message.placedAt)
        return *message.placedAt;
    return message.movedAt.value_or(message.createdAt);
}

} // namespace

bool CallFacts::recordingLive() const
{
    return source == QLatin1String("device") && !settled && meeting
        && meeting->meetingStatus == QLatin1String("started");
}

CallFacts callFactsOf(const ChatMessage& message)
{
    const Json context = callFactsContext(message);
    CallFacts facts;
    facts.sessionId = callFactsText(context, "call_session_id");
    facts.status = message.callStatus ? std::optional<QString>(callStatusName(*message.callStatus))
                                      : callFactsText(context, "call_status");
    if (callFactsText(context, "kind") == QStringLiteral("meeting")) {
        MeetingFacts meeting;
        meeting.scheduledCallId = callFactsText(context, "scheduled_call_id").value_or(QString());
        meeting.meetingStatus = callFactsText(context, "meeting_status").value_or(QStringLiteral("scheduled"));
        facts.meeting = meeting;
    }
    facts.settled = callFactsFlag(context, "call_settled")
        || (!facts.meeting && facts.status && *facts.status != QLatin1String("started"));
    if (callFactsText(context, "call_source") == QStringLiteral("device"))
        facts.source = QStringLiteral("device");
    facts.notesDocumentId = callFactsText(context, "notes_document_id");
    facts.enhancedDocumentId = callFactsText(context, "enhanced_document_id");
    facts.roomIsHome = callFactsFlag(context, "room_is_home");
    return facts;
}

std::optional<ChatMessage> liveRecordingHomedIn(const QList<ChatMessage>& rows,
                                                const std::function<bool(const QString& messageId)>& hasThread)
{
    const ChatMessage* best = nullptr;
    for (const ChatMessage& row : rows) {
        if (row.messageType != MessageType::call || row.isDeleted)
            continue;
        const CallFacts facts = callFactsOf(row);
        if (!facts.recordingLive())
            continue;
        if (!facts.roomIsHome && hasThread && hasThread(row.id))
            continue;
        if (!best || callFactsPlacement(row) > callFactsPlacement(*best))
            best = &row;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace tolvik

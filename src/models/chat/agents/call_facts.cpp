#include "models/chat/agents/call_facts.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <algorithm>
#include <chrono>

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

// A number above 0, truncated; anything else is 0.
int callFactsCount(const Json& context, const char* key)
{
    const auto found = context.find(key);
    if (found == context.end() || !found->is_number())
        return 0;
    const double value = found->get<double>();
    return value >= 1 ? int(std::min(value, 1e9)) : 0;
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
    facts.callerId = callFactsText(context, "caller_id").value_or(message.senderId);
    if (message.callDuration)
        facts.durationSeconds = std::chrono::duration_cast<std::chrono::seconds>(*message.callDuration).count();
    facts.status = message.callStatus ? std::optional<QString>(callStatusName(*message.callStatus))
                                      : callFactsText(context, "call_status");
    if (callFactsText(context, "kind") == QStringLiteral("meeting")) {
        MeetingFacts meeting;
        meeting.scheduledCallId = callFactsText(context, "scheduled_call_id").value_or(QString());
        meeting.meetingStatus = callFactsText(context, "meeting_status").value_or(QStringLiteral("scheduled"));
        meeting.title = callFactsText(context, "title").value_or(message.content.section(QStringLiteral(" - "), 0, 0).trimmed());
        if (meeting.title.isEmpty())
            meeting.title = QStringLiteral("Meeting");
        facts.meeting = meeting;
    }
    facts.settled = callFactsFlag(context, "call_settled")
        || (!facts.meeting && facts.status && *facts.status != QLatin1String("started"));
    if (callFactsText(context, "call_source") == QStringLiteral("device"))
        facts.source = QStringLiteral("device");
    facts.notesDocumentId = callFactsText(context, "notes_document_id");
    facts.enhancedDocumentId = callFactsText(context, "enhanced_document_id");
    facts.roomIsHome = callFactsFlag(context, "room_is_home");
    facts.sessionPk = callFactsText(context, "session_pk");
    facts.transcriptDocId = callFactsText(context, "transcript_doc_id");
    facts.unnamedSpeakers = callFactsCount(context, "unnamed_speakers");
    return facts;
}

QString callLineTitle(const CallFacts& facts, bool missed, const CallPeople& people)
{
    if (facts.meeting)
        return facts.meeting->title;
    const QString caller = people.viewerId && *people.viewerId == facts.callerId
        ? QStringLiteral("you")
        : people.callerName.value_or(QStringLiteral("Someone"));
    if (missed)
        return QStringLiteral("Call from ") + caller;
    if (people.direct && people.otherName)
        return QStringLiteral("Call with ") + *people.otherName;
    return QStringLiteral("Call started by ") + caller;
}

QString formatCallLength(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours == 0 && minutes == 0)
        return QStringLiteral("%1 sec").arg(seconds);
    if (hours == 0)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes == 0)
        return QStringLiteral("%1 h").arg(hours);
    return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes);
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

std::optional<ChatMessage> callRowToName(const QList<ChatMessage>& rows)
{
    const ChatMessage* best = nullptr;
    for (const ChatMessage& row : rows) {
        if (row.messageType != MessageType::call || row.isDeleted)
            continue;
        const CallFacts facts = callFactsOf(row);
        if (!facts.transcriptDocId || !facts.sessionPk || facts.unnamedSpeakers == 0)
            continue;
        if (!best || callFactsPlacement(row) > callFactsPlacement(*best))
            best = &row;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace tolvik

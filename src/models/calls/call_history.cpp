#include "models/calls/call_history.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <stdexcept>

namespace tolvik {

namespace {

// A row the entry cannot be made from.
struct CallHistoryRowRefused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

const Json* callHistoryField(const Json& row, const char* key)
{
    return JsonRead::field(row, key);
}

// Absent when missing; refused when present and not text.
std::optional<QString> callHistoryText(const Json& row, const char* key)
{
    const Json* value = callHistoryField(row, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw CallHistoryRowRefused(std::string(key) + " is not text");
    return QString::fromStdString(value->get<std::string>());
}

// Absent when missing, not text or not a time.
std::optional<Instant> callHistoryTime(const Json& row, const char* key)
{
    const std::optional<QString> text = JsonRead::text(row, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

bool callHistoryFlag(const Json& row, const char* key)
{
    const Json* value = callHistoryField(row, key);
    return value && value->is_boolean() && value->get<bool>();
}

CallHistory callHistoryRead(const Json& row)
{
    if (!row.is_object())
        throw CallHistoryRowRefused("the row is not an object");
    CallHistory entry;
    entry.id = callHistoryText(row, "id").value_or(QString());
    entry.callerId = callHistoryText(row, "caller_id").value_or(QString());
    entry.callerName = callHistoryText(row, "caller_name").value_or(QStringLiteral("Unknown"));
    entry.callType = callHistoryText(row, "call_type").value_or(QStringLiteral("voice"));
    entry.status = callHistoryText(row, "status").value_or(QStringLiteral("ended"));
    const std::optional<QString> created = callHistoryText(row, "created_at");
    const std::optional<Instant> createdAt = created ? parseIsoLenient(*created) : std::nullopt;
    if (!createdAt)
        throw CallHistoryRowRefused("created_at is missing or not a time");
    entry.createdAt = *createdAt;
    entry.startedAt = callHistoryTime(row, "started_at");
    entry.endedAt = callHistoryTime(row, "ended_at");
    if (const Json* duration = callHistoryField(row, "duration_seconds")) {
        const std::optional<qint64> seconds = JsonRead::truncatedInteger(*duration);
        if (!seconds)
            throw CallHistoryRowRefused("duration_seconds is not a number");
        entry.durationSeconds = seconds;
    }
    entry.title = callHistoryText(row, "title");
    entry.chatRoomId = callHistoryText(row, "chat_room_id");
    if (const Json* participants = callHistoryField(row, "participant_ids")) {
        if (!participants->is_array())
            throw CallHistoryRowRefused("participant_ids is not a list");
        entry.participantIds = JsonRead::stringList(*participants);
    }
    entry.sessionId = callHistoryText(row, "session_id");
    entry.chatRoomName = callHistoryText(row, "chat_room_name");
    entry.chatRoomType = callHistoryText(row, "chat_room_type");
    entry.analysisStatus = callHistoryText(row, "analysis_status");
    entry.transcriptDocId = callHistoryText(row, "transcript_doc_id");
    entry.analysisStarted = callHistoryFlag(row, "analysis_started");
    entry.analysisDocId = callHistoryText(row, "analysis_doc_id");
    // Checked for their kind only; the entry does not keep them.
    for (const char* key : {"description", "meeting_link", "meeting_code"})
        (void)callHistoryText(row, key);
    const std::optional<QString> kind = callHistoryText(row, "kind");
    const std::optional<QString> scheduledCallId = callHistoryText(row, "scheduled_call_id");
    if (kind == QLatin1String("meeting") && scheduledCallId) {
        MeetingFacts meeting;
        meeting.scheduledCallId = *scheduledCallId;
        meeting.title = entry.title && !entry.title->isEmpty() ? *entry.title : QStringLiteral("Meeting");
        meeting.scheduledStart = callHistoryTime(row, "scheduled_start_at");
        meeting.scheduledEndAt = callHistoryTime(row, "scheduled_end_at");
        meeting.meetingStatus = callHistoryText(row, "meeting_status").value_or(QStringLiteral("scheduled"));
        meeting.organizerId = callHistoryText(row, "organizer_id").value_or(QString());
        entry.meeting = std::move(meeting);
    }
    entry.isActive = callHistoryFlag(row, "is_active");
    entry.canDeleteForEveryone = callHistoryFlag(row, "can_delete_for_everyone");
    return entry;
}

} // namespace

std::optional<CallHistory> CallHistory::fromSessionRow(const Json& row, QString* why)
{
    try {
        return callHistoryRead(row);
    } catch (const CallHistoryRowRefused& refused) {
        if (why)
            *why = QString::fromUtf8(refused.what());
        return std::nullopt;
    }
}

CallFacts CallHistory::facts() const
{
    CallFacts facts;
    facts.sessionId = sessionId;
    facts.sessionPk = id;
    facts.callType = callType == QLatin1String("video") ? CallType::video : CallType::voice;
    facts.callerId = callerId;
    for (const QString& participant : participantIds) {
        if (participant != callerId)
            facts.inviteeIds.append(participant);
    }
    if (durationSeconds)
        facts.joinedIds = participantIds;
    facts.status = status;
    facts.settled = !isActive;
    facts.durationSeconds = durationSeconds;
    facts.analysisStatus = analysisStatus;
    facts.transcriptDocId = transcriptDocId;
    facts.meeting = meeting;
    return facts;
}

std::vector<CallHistory> callHistoryEntries(const std::vector<Json>& rows,
                                            const std::function<void(const Json& row, const QString& why)>& dropped)
{
    std::vector<CallHistory> entries;
    entries.reserve(rows.size());
    for (const Json& row : rows) {
        QString why;
        if (std::optional<CallHistory> entry = CallHistory::fromSessionRow(row, &why))
            entries.push_back(std::move(*entry));
        else if (dropped)
            dropped(row, why);
    }
    return entries;
}

bool callInvolves(const CallHistory& entry, const QString& userId)
{
    return entry.callerId == userId || entry.participantIds.contains(userId);
}

} // namespace tolvik

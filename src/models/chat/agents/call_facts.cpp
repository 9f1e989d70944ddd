#include "models/chat/agents/call_facts.h"

#include "core/chat/room_title_text.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <chrono>

namespace tolvik {

namespace {

// The call context: metadata, with ai_context winning on shared keys. Read in place: a card
// list reads thousands of these, and copying the maps cost more than reading them.
class CallFactsContext
{
public:
    explicit CallFactsContext(const ChatMessage& message)
        : _metadata(message.metadata && message.metadata->is_object() ? &*message.metadata : nullptr),
          _aiContext(message.aiContext && message.aiContext->is_object() ? &*message.aiContext : nullptr)
    {
    }

    // The value of the key, ai_context first; nullptr when neither has it.
    const Json* find(const char* key) const
    {
        for (const Json* map : {_aiContext, _metadata}) {
            if (!map)
                continue;
            const auto found = map->find(key);
            if (found != map->end())
                return &*found;
        }
        return nullptr;
    }

private:
    const Json* _metadata;
    const Json* _aiContext;
};

std::optional<QString> callFactsText(const CallFactsContext& context, const char* key)
{
    const Json* value = context.find(key);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// Whether the text is exactly `expected`, without making a QString.
bool callFactsTextIs(const CallFactsContext& context, const char* key, std::string_view expected)
{
    const Json* value = context.find(key);
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

bool callFactsFlag(const CallFactsContext& context, const char* key)
{
    const Json* value = context.find(key);
    return value && value->is_boolean() && value->get<bool>();
}

// A number above 0, truncated; anything else is 0.
int callFactsCount(const CallFactsContext& context, const char* key)
{
    const Json* value = context.find(key);
    if (!value || !value->is_number())
        return 0;
    const double number = value->get<double>();
    return number >= 1 ? int(std::min(number, 1e9)) : 0;
}

std::optional<Instant> callFactsTime(const CallFactsContext& context, const char* key)
{
    const std::optional<QString> text = callFactsText(context, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

// Members that are non-empty strings, in order; anything but a list is empty.
QStringList callFactsIds(const CallFactsContext& context, const char* key)
{
    QStringList ids;
    const Json* value = context.find(key);
    if (!value || !value->is_array())
        return ids;
    ids.reserve(qsizetype(value->size()));
    for (const Json& member : *value)
        if (member.is_string() && !member.get_ref<const std::string&>().empty())
            ids.append(QString::fromStdString(member.get_ref<const std::string&>()));
    return ids;
}

// Label to name, both trimmed and non-empty; a later label replaces an earlier one.
QMap<QString, QString> callFactsGuesses(const CallFactsContext& context)
{
    QMap<QString, QString> guesses;
    const Json* found = context.find("speaker_guesses");
    if (!found || !found->is_object())
        return guesses;
    for (const auto& [key, value] : found->items()) {
        if (!value.is_string())
            continue;
        const QString label = QString::fromStdString(key).trimmed();
        const QString name = QString::fromStdString(value.get<std::string>()).trimmed();
        if (!label.isEmpty() && !name.isEmpty())
            guesses.insert(label, name);
    }
    return guesses;
}

Instant callFactsPlacement(const ChatMessage& message)
{
    if (message.placedAt)
        return *message.placedAt;
    return message.movedAt.value_or(message.createdAt);
}

} // namespace

QStringList CallFacts::sessionIds() const
{
    QStringList ids;
    if (sessionId)
        ids.append(*sessionId);
    if (sessionPk)
        ids.append(*sessionPk);
    return ids;
}

bool CallFacts::recordingLive() const
{
    return source == QLatin1String("device") && !settled && meeting
        && meeting->meetingStatus == QLatin1String("started");
}

CallFacts callFactsOf(const ChatMessage& message)
{
    const CallFactsContext context(message);
    CallFacts facts;
    facts.sessionId = callFactsText(context, "call_session_id");
    facts.sessionPk = callFactsText(context, "session_pk");
    facts.callerId = callFactsText(context, "caller_id").value_or(message.senderId);
    facts.inviteeIds = callFactsIds(context, "invitee_ids");
    facts.joinedIds = callFactsIds(context, "joined_ids");
    if (message.callDuration)
        facts.durationSeconds = std::chrono::duration_cast<std::chrono::seconds>(*message.callDuration).count();
    facts.status = message.callStatus ? std::optional<QString>(callStatusName(*message.callStatus))
                                      : callFactsText(context, "call_status");
    if (callFactsTextIs(context, "kind", "meeting")) {
        MeetingFacts meeting;
        meeting.scheduledCallId = callFactsText(context, "scheduled_call_id").value_or(QString());
        meeting.meetingStatus = callFactsText(context, "meeting_status").value_or(QStringLiteral("scheduled"));
        meeting.title = callFactsText(context, "title").value_or(message.content.section(QStringLiteral(" - "), 0, 0).trimmed());
        if (meeting.title.isEmpty())
            meeting.title = QStringLiteral("Meeting");
        meeting.scheduledStart = callFactsTime(context, "scheduled_start_at");
        meeting.scheduledEndAt = callFactsTime(context, "scheduled_end_at");
        meeting.organizerId = message.senderId;
        meeting.externalLink = callFactsText(context, "external_link");
        meeting.service = callFactsText(context, "service");
        facts.meeting = meeting;
    }
    if (callFactsTextIs(context, "call_type", "video"))
        facts.callType = CallType::video;
    else if (callFactsTextIs(context, "call_type", "voice"))
        facts.callType = CallType::voice;
    else
        facts.callType = facts.meeting ? CallType::video : CallType::voice;
    facts.settled = callFactsFlag(context, "call_settled")
        || (!facts.meeting && facts.status && *facts.status != QLatin1String("started"));
    facts.analysisStatus = callFactsText(context, "analysis_status");
    facts.transcriptDocId = callFactsText(context, "transcript_doc_id");
    facts.unnamedSpeakers = callFactsCount(context, "unnamed_speakers");
    facts.speakerGuesses = callFactsGuesses(context);
    facts.speakersDraftUntil = callFactsTime(context, "speakers_draft_until");
    if (callFactsTextIs(context, "call_source", "device"))
        facts.source = QStringLiteral("device");
    facts.captureApp = callFactsText(context, "capture_app");
    facts.notesDocumentId = callFactsText(context, "notes_document_id");
    facts.enhancedDocumentId = callFactsText(context, "enhanced_document_id");
    facts.roomIsHome = callFactsFlag(context, "room_is_home");
    return facts;
}

namespace {

CallRowState callFactsRingState(const CallFacts& facts, const QString& viewerId)
{
    if (facts.callerId == viewerId)
        return CallRowState::calling;
    if (facts.inviteeIds.contains(viewerId))
        return CallRowState::ringing;
    return CallRowState::callingOthers;
}

QString callFactsCallerOf(const CallFacts& facts, const CallPeople& people)
{
    if (people.viewerId && *people.viewerId == facts.callerId)
        return QStringLiteral("you");
    return people.callerName.value_or(QStringLiteral("Someone"));
}

} // namespace

CallRowState callRowState(const CallFacts& facts, bool inThisCall, const std::optional<CallLiveView>& live,
                          bool stateKnown, Instant now, const QString& viewerId)
{
    const std::optional<QString> meetingStatus =
        facts.meeting ? std::optional<QString>(facts.meeting->meetingStatus) : std::nullopt;
    if (meetingStatus == QStringLiteral("cancelled"))
        return CallRowState::meetingCancelled;
    if (meetingStatus == QStringLiteral("missed"))
        return CallRowState::notStarted;
    if (inThisCall)
        return CallRowState::joined;
    if (live) {
        if (live->status == QLatin1String("ringing"))
            return callFactsRingState(facts, viewerId);
        return live->peopleIds.contains(viewerId) ? CallRowState::joined : CallRowState::live;
    }
    if (meetingStatus == QStringLiteral("scheduled")) {
        const std::optional<Instant>& start = facts.meeting->scheduledStart;
        return start && *start > now ? CallRowState::upcoming : CallRowState::starting;
    }
    if (facts.settled) {
        QStringList people = facts.inviteeIds;
        if (facts.meeting)
            people.append(facts.meeting->organizerId);
        const bool viewerIsCaller = facts.callerId == viewerId;
        const bool tookPart = viewerIsCaller || people.contains(viewerId);
        const QString status = facts.status.value_or(QString());
        if (status == QLatin1String("declined"))
            return tookPart ? CallRowState::declined : CallRowState::ended;
        if (status == QLatin1String("cancelled"))
            return tookPart ? CallRowState::cancelled : CallRowState::ended;
        if (!viewerIsCaller && people.contains(viewerId) && !facts.joinedIds.contains(viewerId))
            return CallRowState::missed;
        if (facts.analysisStatus == QStringLiteral("running"))
            return CallRowState::writingNotes;
        if (facts.analysisStatus == QStringLiteral("done"))
            return CallRowState::notesReady;
        return CallRowState::ended;
    }
    if (meetingStatus == QStringLiteral("started"))
        return CallRowState::live;
    if (stateKnown)
        return CallRowState::ended;
    return callFactsRingState(facts, viewerId);
}

int draftSpeakers(const CallFacts& facts, Instant now)
{
    if (facts.unnamedSpeakers > 0 && facts.speakersDraftUntil && *facts.speakersDraftUntil > now)
        return facts.unnamedSpeakers;
    return 0;
}

bool isNotStartedMeetingRow(const ChatMessage& message)
{
    if (message.messageType != MessageType::call)
        return false;
    const CallFactsContext context(message);
    return callFactsFlag(context, "is_scheduled_meeting")
        && callFactsTextIs(context, "meeting_status", "not_started");
}

QString callLineTitle(const CallFacts& facts, CallRowState state, const CallPeople& people)
{
    if (facts.meeting)
        return facts.meeting->title;
    if (state == CallRowState::missed)
        return QStringLiteral("Call from ") + callFactsCallerOf(facts, people);
    if (people.direct && people.otherName)
        return QStringLiteral("Call with ") + *people.otherName;
    return QStringLiteral("Call started by ") + callFactsCallerOf(facts, people);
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

QString formatCallDuration(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

CallHistoryLine callHistoryLine(const QString& callerId, const QString& callerName,
                                const std::optional<QString>& roomName, const std::optional<QString>& displayName,
                                const std::optional<QString>& roomType, const QString& status,
                                const QString& viewerId)
{
    CallHistoryLine line;
    const bool group = roomType == QStringLiteral("group");
    line.name = callerName;
    if (!group && callerId == viewerId)
        line.name = displayName.value_or(roomName.value_or(callerName));
    if (group)
        line.subtitle = roomName;
    else if (roomType == QStringLiteral("direct"))
        line.subtitle = QStringLiteral("Direct call");
    line.missed = status == QLatin1String("missed") || status == QLatin1String("noAnswer");
    return line;
}

namespace {

struct CallFactsService
{
    const char* key;
    const char* name;
    const char* join;
};

constexpr CallFactsService kCallFactsServices[] = {
    {"google_meet", "Google Meet", "Join Meet"}, {"teams", "Teams", "Join Teams"}, {"zoom", "Zoom", "Join Zoom"},
    {"webex", "Webex", "Join Webex"},            {"slack", "Slack", "Join Slack"},
};

const CallFactsService* callFactsServiceOf(const std::optional<QString>& service)
{
    if (!service)
        return nullptr;
    for (const CallFactsService& known : kCallFactsServices)
        if (*service == QLatin1String(known.key))
            return &known;
    return nullptr;
}

} // namespace

std::optional<QString> meetingServiceName(const std::optional<QString>& service)
{
    const CallFactsService* known = callFactsServiceOf(service);
    return known ? std::optional<QString>(QString::fromLatin1(known->name)) : std::nullopt;
}

QString meetingJoinLabel(const std::optional<QString>& service)
{
    const CallFactsService* known = callFactsServiceOf(service);
    return known ? QString::fromLatin1(known->join) : QStringLiteral("Join");
}

QString speakersDraftLine(int count)
{
    return QStringLiteral("Draft · %1 %2 not named yet")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("speaker") : QStringLiteral("speakers"));
}

bool callLineTitled(const ChatRoom& thread)
{
    return roomTitleText(thread.name, QStringLiteral("Call")) == QLatin1String("Call");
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

#include "services/meetings/scheduled_call_service.h"

#include "core/config/app_constants.h"
#include "services/calls/call_backend_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcScheduledCalls, "tolvik.meetings.scheduled_calls")

// Built outside the coroutines: GCC 12 miscompiles brace lists inside coroutines.
Json scheduledCallsRoomQuery(const QString& roomId)
{
    return Json{{"chat_room_id", roomId.toStdString()}, {"upcoming_only", "true"}};
}

Json scheduledCallsUpcomingQuery(const std::optional<QString>& teamId)
{
    Json query = Json::object();
    query["limit"] = "10";
    if (teamId)
        query["team_id"] = *teamId;
    return query;
}

Json scheduledCallOrNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

Json scheduledCallCreateBody(const ScheduledCallDraft& draft, const QString& userId)
{
    QStringList participants = draft.participants;
    if (!userId.isEmpty() && !participants.contains(userId))
        participants.append(userId);
    Json body = Json::object();
    body["chat_room_id"] = draft.roomId;
    body["title"] = draft.title;
    body["description"] = scheduledCallOrNull(draft.description);
    body["scheduled_start_at"] = formatWireTime(draft.start);
    body["scheduled_end_at"] = draft.scheduledEndAt ? Json(formatWireTime(*draft.scheduledEndAt)) : Json();
    body["participants"] = participants;
    body["task_id"] = scheduledCallOrNull(draft.taskId);
    body["team_id"] = scheduledCallOrNull(draft.teamId);
    body["invite_emails"] = draft.inviteEmails;
    body["include_guests"] = draft.includeGuests;
    if (!draft.excludedParticipantIds.isEmpty())
        body["excluded_participant_ids"] = draft.excludedParticipantIds;
    return body;
}

Json meetingChangeBody(const MeetingChange& change)
{
    Json body = Json::object();
    if (change.title)
        body["title"] = *change.title;
    if (change.description)
        body["description"] = *change.description;
    if (change.startAt)
        body["start_at"] = formatWireTime(*change.startAt);
    if (change.durationMinutes)
        body["duration_minutes"] = *change.durationMinutes;
    if (change.recordCapture)
        body["record_capture"] = *change.recordCapture;
    return body;
}

Json meetingSuggestBody(const QString& note, Instant start)
{
    Json body = Json::object();
    body["start_at"] = formatWireTime(start);
    if (!note.isEmpty())
        body["note"] = note;
    return body;
}

Json meetingProposalBody(const QString& title, const std::optional<QString>& roomId, const QString& meetingId)
{
    Json body = Json::object();
    body["title"] = title;
    if (roomId)
        body["room_id"] = *roomId;
    body["reschedule_meeting_id"] = meetingId;
    return body;
}

Json scheduledCallSingle(const char* key, const QString& value)
{
    Json body = Json::object();
    body[key] = value;
    return body;
}

// The message the backend's answer gave (a "detail" or an "error" object's), else none.
std::optional<QString> scheduledCallGivenMessage(const BackendError& error)
{
    const BackendError generic = BackendError::fromAnswer(error.status.value_or(0), Json());
    if (error.message == generic.message)
        return std::nullopt;
    return error.message;
}

QString scheduledCallCreateFailure(const BackendAnswer& answer, const QString& baseUrl)
{
    if (answer.status == 404)
        return QStringLiteral("Backend endpoint not found. Is the server running at ") + baseUrl + QLatin1Char('?');
    const QString prefix = QStringLiteral("HTTP ") + QString::number(answer.status) + QStringLiteral(": ");
    if (answer.body.is_null())
        return prefix + QStringLiteral("Unknown error");
    if (!answer.body.is_object())
        return prefix + displayText(answer.body);
    const Json* chosen = JsonRead::field(answer.body, "detail");
    if (!chosen)
        chosen = JsonRead::field(answer.body, "message");
    if (!chosen)
        return QStringLiteral("Failed to create scheduled call");
    if (!chosen->is_string())
        return prefix + QString::fromStdString(answer.body.dump());
    return chosen->get<QString>();
}

// The request path's error in this client's words: the kind, status and code stay the error's.
[[noreturn]] void scheduledCallThrow(BackendError error, const QString& message)
{
    error.message = message;
    throw CommandRefusal(std::move(error));
}

// The error of an answer that is not the one expected (a failure, or a success of another status).
BackendError scheduledCallAnswerError(const BackendAnswer& answer)
{
    return answer.failure ? *answer.failure : BackendError::fromAnswer(answer.status, answer.body);
}

// A failure this client finds itself in an answer it got.
BackendError scheduledCallOwnError(BackendErrorKind kind, const char* code)
{
    BackendError error;
    error.kind = kind;
    error.code = QString::fromLatin1(code);
    return error;
}

void scheduledCallRequireUser(const BackendJsonClient& client)
{
    if (!client.currentToken())
        throw CommandRefusal::notSignedIn();
}

// A refused scheduled-call command: the backend's detail, else `fallback`.
void scheduledCallRefused(const BackendAnswer& answer, const char* fallback)
{
    if (answer.failure)
        scheduledCallThrow(*answer.failure, scheduledCallGivenMessage(*answer.failure).value_or(QString::fromLatin1(fallback)));
}

// A refused meeting command: "Failed to <action> meeting: <reason>".
void meetingCommandRefused(const BackendAnswer& answer, const char* action)
{
    if (!answer.failure)
        return;
    const CommandRefusal refusal = CommandRefusal::fromError(*answer.failure);
    scheduledCallThrow(*answer.failure, QStringLiteral("Failed to ") + QString::fromLatin1(action)
                                            + QStringLiteral(" meeting: ") + refusal.message());
}

BackendExchange scheduledCallExchange(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                                      Json query = Json())
{
    BackendExchange call;
    call.noAutoRetry = method != "GET";
    call.method = std::move(method);
    call.path = std::move(path);
    call.body = std::move(body);
    call.query = std::move(query);
    return call;
}

QString scheduledCallPath(const QString& id, const char* suffix = "")
{
    return QStringLiteral("/scheduled-calls/") + BackendJsonClient::pathPart(id) + QString::fromLatin1(suffix);
}

QString meetingPath(const QString& id, const char* suffix = "")
{
    return QStringLiteral("/meetings/") + BackendJsonClient::pathPart(id) + QString::fromLatin1(suffix);
}

// Sends one request; a missing token fails "No active session" before anything is sent.
[[nodiscard]] QCoro::Task<BackendAnswer> scheduledCallSend(const BackendJsonClient& client, BackendExchange call)
{
    if (!client.currentToken())
        scheduledCallThrow(BackendError::notAuthenticated(), QStringLiteral("No active session"));
    co_return co_await client.exchange(std::move(call));
}

QList<ScheduledCall> scheduledCallReadList(const Json& items, bool upcoming)
{
    QList<ScheduledCall> meetings;
    if (!items.is_array())
        throw JsonFormatError("expected a list of meetings");
    for (const Json& item : items) {
        try {
            meetings.append(upcoming ? ScheduledCall::fromUpcomingJson(item) : ScheduledCall::fromJson(item));
        } catch (const std::invalid_argument& unreadable) {
            // One unreadable meeting does not hide the others.
            qCWarning(lcScheduledCalls) << "skipped an unreadable meeting:" << unreadable.what();
        }
    }
    return meetings;
}

// A refused request of the scheduling settings: "<prefix>: <the refusal's message>".
void scheduledCallRefusedAs(const BackendAnswer& answer, const char* prefix)
{
    if (answer.failure)
        scheduledCallThrow(*answer.failure, QString::fromLatin1(prefix) + QStringLiteral(": ")
                                                + CommandRefusal::fromError(*answer.failure).message());
}

void scheduledCallRequireObject(const Json& body, const char* what)
{
    if (!body.is_object())
        throw JsonFormatError(std::string(what) + " is not an object");
}

// Why a new meeting was not made: the answer's "detail" as text, else its status.
QString meetingScheduleFailure(const BackendAnswer& answer)
{
    if (const Json* detail = JsonRead::field(answer.body, "detail"))
        return detail->is_string() ? detail->get<QString>() : displayText(*detail);
    return QStringLiteral("HTTP ") + QString::number(answer.status);
}

Json proposalCheckQuery(int durationMinutes, const std::optional<Instant>& start)
{
    Json query = Json::object();
    if (start)
        query["start_at"] = formatWireTime(*start);
    query["duration_minutes"] = QString::number(durationMinutes);
    return query;
}

Json bookingPageBody(const BookingPageSettings& settings)
{
    Json durations = Json::array();
    for (const int minutes : settings.durations)
        durations.push_back(minutes);
    Json body = Json::object();
    body["enabled"] = settings.enabled;
    body["durations"] = std::move(durations);
    body["horizon_days"] = settings.horizonDays;
    body["buffer_minutes"] = settings.bufferMinutes;
    body["min_notice_minutes"] = settings.minNoticeMinutes;
    return body;
}

} // namespace

Json meetingScheduleBody(const CalendarMeetingRequest& request)
{
    Json body = Json::object();
    body["title"] = request.title;
    body["start_at"] = formatWireTime(request.start);
    body["end_at"] = formatWireTime(request.end);
    if (!request.participantIds.isEmpty())
        body["participant_ids"] = request.participantIds;
    if (!request.inviteEmails.isEmpty())
        body["invite_emails"] = request.inviteEmails;
    if (request.taskId && !request.taskId->isEmpty())
        body["task_id"] = *request.taskId;
    if (!request.busy)
        body["busy"] = false;
    body["invite_room_members"] = false;
    return body;
}

CommandRefusal::CommandRefusal(BackendError error)
    : BackendApiException(error, error.message.toStdString())
{
}

CommandRefusal::CommandRefusal(int status, QString code, const QString& message)
    : CommandRefusal(BackendError::of(status, std::move(code), message))
{
}

CommandRefusal CommandRefusal::notSignedIn()
{
    BackendError error = BackendError::notAuthenticated();
    error.message = QStringLiteral("User not authenticated");
    return CommandRefusal(std::move(error));
}

CommandRefusal CommandRefusal::fromError(const BackendError& error)
{
    const int status = error.status.value_or(0);
    const BackendError generic = BackendError::fromAnswer(status, Json());
    BackendError refusal = error;
    refusal.code = error.code == generic.code ? QString() : error.code;
    refusal.message = error.message == generic.message ? QStringLiteral("HTTP ") + QString::number(status) : error.message;
    return CommandRefusal(std::move(refusal));
}

ScheduledCallService::ScheduledCallService(BackendJsonClient client, QString userId, const Clock* clock)
    : _client(std::move(client)), _userId(std::move(userId)), _clock(clock)
{
}

QCoro::Task<QList<ScheduledCall>> ScheduledCallService::getUpcomingMeetings(std::optional<QString> teamId) const
{
    if (!_client.currentToken())
        co_return QList<ScheduledCall>();
    const Json body = co_await _client.get(QStringLiteral("/scheduled-calls/upcoming/meetings"),
                                           scheduledCallsUpcomingQuery(teamId));
    const Json* items = JsonRead::field(body, "meetings");
    co_return scheduledCallReadList(items ? *items : Json(), true);
}

QCoro::Task<ScheduledCall> ScheduledCallService::getScheduledCallById(QString id) const
{
    scheduledCallRequireUser(_client);
    const QString path = scheduledCallPath(id);
    const BackendAnswer answer = co_await _client.exchange(scheduledCallExchange("GET", path));
    if (answer.status != 200)
        scheduledCallThrow(scheduledCallAnswerError(answer), QStringLiteral("Scheduled call not found"));
    co_return ScheduledCall::fromJson(answer.body);
}

QCoro::Task<QList<ScheduledCall>> ScheduledCallService::getScheduledCallsForRoom(QString roomId) const
{
    if (!_client.currentToken())
        co_return QList<ScheduledCall>();
    const Json body = co_await _client.get(QStringLiteral("/scheduled-calls/"), scheduledCallsRoomQuery(roomId));
    co_return scheduledCallReadList(body, false);
}

QCoro::Task<Availability> ScheduledCallService::getAvailability(AvailabilityQuery query) const
{
    const BackendAnswer answer = co_await _client.exchange(
        scheduledCallExchange("GET", QStringLiteral("/meetings/availability"), std::nullopt, query.queryParameters()));
    if (answer.failure || answer.status < 200 || answer.status > 299) {
        const QString message = answer.failure ? CommandRefusal::fromError(*answer.failure).message()
                                               : QStringLiteral("HTTP ") + QString::number(answer.status);
        scheduledCallThrow(scheduledCallAnswerError(answer), QStringLiteral("Failed to read availability: ") + message);
    }
    try {
        co_return Availability::fromJson(answer.body);
    } catch (const std::invalid_argument& error) {
        scheduledCallThrow(scheduledCallOwnError(BackendErrorKind::server, "invalid_answer"),
                           QStringLiteral("Failed to read availability: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<ScheduledCall> ScheduledCallService::createScheduledCall(ScheduledCallDraft draft) const
{
    scheduledCallRequireUser(_client);
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("POST", QStringLiteral("/scheduled-calls/"), scheduledCallCreateBody(draft, _userId)));
    if (answer.status != 200 && answer.status != 201)
        scheduledCallThrow(scheduledCallAnswerError(answer), scheduledCallCreateFailure(answer, AppConstants::backendUrl()));
    co_return ScheduledCall::fromJson(answer.body);
}

QCoro::Task<void> ScheduledCallService::cancelScheduledCall(QString id) const
{
    scheduledCallRequireUser(_client);
    const BackendAnswer answer = co_await scheduledCallSend(_client, scheduledCallExchange("POST", scheduledCallPath(id, "/cancel")));
    scheduledCallRefused(answer, "Failed to cancel scheduled call");
}

QCoro::Task<CallSession> ScheduledCallService::startScheduledCall(QString id) const
{
    scheduledCallRequireUser(_client);
    const BackendAnswer answer = co_await scheduledCallSend(_client, scheduledCallExchange("POST", scheduledCallPath(id, "/start")));
    scheduledCallRefused(answer, "Failed to start scheduled call");
    const Json* session = JsonRead::object(answer.body, "call_session");
    if (!session)
        throw JsonFormatError("a started meeting's answer holds no call session");
    co_return CallSession::fromJson(*session);
}

QCoro::Task<CallSession> ScheduledCallService::joinScheduledCall(QString id) const
{
    // A sign-out while the read is out ends the session's service: its answer goes to no one.
    const AliveGuard alive = _alive.guard();
    const ScheduledCall meeting = co_await getScheduledCallById(id);
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (meeting.status == ScheduledCallStatus::scheduled)
        co_return co_await startScheduledCall(meeting.id);
    if (meeting.status != ScheduledCallStatus::started)
        scheduledCallThrow(scheduledCallOwnError(BackendErrorKind::invalid, BackendApiException::kInvalidInput),
                           QStringLiteral("Cannot join meeting with status: ") + scheduledCallStatusText(meeting.status));
    if (meeting.meetingCode)
        co_return co_await joinScheduledMeetingByCode(*meeting.meetingCode);
    if (!meeting.activeSessionId)
        co_return co_await startScheduledCall(meeting.id);
    scheduledCallRequireUser(_client);
    const BackendAnswer answer
        = co_await scheduledCallSend(_client, scheduledCallExchange("POST", scheduledCallPath(meeting.id, "/join")));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (answer.status != 200)
        scheduledCallThrow(scheduledCallAnswerError(answer),
                           answer.failure ? scheduledCallGivenMessage(*answer.failure).value_or(QStringLiteral("Failed to join scheduled call"))
                                          : QStringLiteral("Failed to join scheduled call"));
    co_return co_await joinedSession(answer.body, false);
}

QCoro::Task<CallSession> ScheduledCallService::joinScheduledMeetingByCode(QString code) const
{
    const QString path = QStringLiteral("/scheduled-calls/meetings/") + BackendJsonClient::pathPart(code) + QStringLiteral("/join");
    const AliveGuard alive = _alive.guard();
    const BackendAnswer answer = co_await scheduledCallSend(_client, scheduledCallExchange("POST", path));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (answer.status != 200)
        scheduledCallThrow(scheduledCallAnswerError(answer),
                           answer.failure ? scheduledCallGivenMessage(*answer.failure).value_or(QStringLiteral("Failed to join meeting by code"))
                                          : QStringLiteral("Failed to join meeting by code"));
    co_return co_await joinedSession(answer.body, true);
}

QCoro::Task<CallSession> ScheduledCallService::joinedSession(Json answer, bool byCode) const
{
    const std::optional<QString> sessionId = JsonRead::text(answer, "session_id");
    if (!sessionId)
        throw JsonFormatError("a join answer holds no session id");
    const Json* mediaBlock = JsonRead::field(answer, "media");
    const std::optional<CallMediaCredentials> media
        = mediaBlock ? CallMediaCredentials::tryParse(*mediaBlock) : std::nullopt;
    // Taken before the wait: the service may end with its session meanwhile.
    const Clock* const clock = _clock;
    const std::optional<Json> row = co_await CallBackendClient(_client.tokens()).call(*sessionId);
    if (!row || !row->is_object())
        scheduledCallThrow(scheduledCallOwnError(BackendErrorKind::notFound, BackendApiException::kNotFound),
                           QStringLiteral("Call session not found"));
    Json snapshot = *row;
    if (!snapshot.contains("call_id"))
        snapshot["call_id"] = *sessionId;
    const Instant now = clock ? clock->now() : Instant();
    if (!byCode)
        co_return CallSession::fromSnapshot(snapshot, now, media);
    co_return CallSession::fromSnapshot(snapshot, now, media, JsonRead::text(answer, "meeting_title"),
                                        JsonRead::text(answer, "chat_room_id"));
}

QCoro::Task<void> ScheduledCallService::inviteToMeeting(QString id, QString email) const
{
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("POST", scheduledCallPath(id, "/invite"), scheduledCallSingle("email", email)));
    scheduledCallRefused(answer, "Failed to send invite");
}

QCoro::Task<ScheduledCall> ScheduledCallService::updateMeeting(QString id, MeetingChange change) const
{
    const BackendAnswer answer
        = co_await scheduledCallSend(_client, scheduledCallExchange("PATCH", meetingPath(id), meetingChangeBody(change)));
    meetingCommandRefused(answer, "update");
    const Json* meeting = JsonRead::object(answer.body, "meeting");
    co_return ScheduledCall::fromMeetingCommandJson(meeting ? *meeting : answer.body);
}

QCoro::Task<ScheduledCall> ScheduledCallService::scheduleMeeting(CalendarMeetingRequest request) const
{
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("POST", QStringLiteral("/meetings"), meetingScheduleBody(request)));
    // Only a made meeting counts: 202 (queued, nothing made yet) fails like a refusal.
    if (answer.status != 200 && answer.status != 201)
        scheduledCallThrow(scheduledCallAnswerError(answer), QStringLiteral("Failed to schedule meeting: ") + meetingScheduleFailure(answer));
    const Json* meeting = JsonRead::object(answer.body, "meeting");
    if (!meeting)
        throw JsonFormatError("a scheduled meeting's answer holds no meeting");
    co_return ScheduledCall::fromMeetingCommandJson(*meeting);
}

QCoro::Task<std::optional<QString>> ScheduledCallService::openMeetingRoom(QString id) const
{
    const BackendAnswer answer
        = co_await scheduledCallSend(_client, scheduledCallExchange("POST", meetingPath(id, "/room"), Json::object()));
    meetingCommandRefused(answer, "open the room of");
    co_return answer.body.is_object() ? JsonRead::text(answer.body, "room_id") : std::nullopt;
}

QCoro::Task<void> ScheduledCallService::respondToMeeting(QString id, QString response) const
{
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("POST", meetingPath(id, "/respond"), scheduledCallSingle("response", response)));
    meetingCommandRefused(answer, "answer");
}

QCoro::Task<void> ScheduledCallService::suggestMeetingTime(QString id, QString note, Instant start) const
{
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("POST", meetingPath(id, "/suggest-time"), meetingSuggestBody(note, start)));
    meetingCommandRefused(answer, "propose a time for");
}

QCoro::Task<void> ScheduledCallService::proposeMeeting(QString rescheduleMeetingId, std::optional<QString> roomId,
                                                       QString title) const
{
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("POST", QStringLiteral("/meetings/proposals"),
                                       meetingProposalBody(title, roomId, rescheduleMeetingId)));
    if (answer.failure)
        throw CommandRefusal::fromError(*answer.failure);
}

QCoro::Task<void> ScheduledCallService::restoreProposal(QString proposalId) const
{
    co_await proposalAction(std::move(proposalId), QStringLiteral("restore"));
}

QCoro::Task<BackendAnswer> ScheduledCallService::proposalRequest(QByteArray method, QString proposalId, QString suffix,
                                                                 std::optional<Json> body, Json query) const
{
    const QString path = QStringLiteral("/meetings/proposals/") + BackendJsonClient::pathPart(proposalId) + suffix;
    const BackendAnswer answer
        = co_await scheduledCallSend(_client, scheduledCallExchange(std::move(method), path, std::move(body), std::move(query)));
    if (answer.failure)
        throw CommandRefusal::fromError(*answer.failure);
    co_return answer;
}

QCoro::Task<void> ScheduledCallService::proposalAction(QString proposalId, QString action) const
{
    const QString suffix = QLatin1Char('/') + BackendJsonClient::pathPart(action);
    co_await proposalRequest("POST", std::move(proposalId), suffix, Json::object());
}

QCoro::Task<void> ScheduledCallService::dismissProposal(QString proposalId) const
{
    co_await proposalAction(std::move(proposalId), QStringLiteral("dismiss"));
}

QCoro::Task<std::optional<GuestLinksSent>> ScheduledCallService::updateProposal(QString proposalId, ProposalChange change) const
{
    const BackendAnswer answer = co_await proposalRequest("PATCH", std::move(proposalId), QString(), change.toJson());
    const Json* links = JsonRead::object(answer.body, "guest_links");
    co_return links ? GuestLinksSent::fromJson(*links) : std::nullopt;
}

QCoro::Task<ProposalOpenTimes> ScheduledCallService::getProposalOpenTimes(QString proposalId, int durationMinutes) const
{
    const BackendAnswer answer = co_await proposalRequest("GET", std::move(proposalId), QStringLiteral("/check-time"),
                                                          std::nullopt, proposalCheckQuery(durationMinutes, std::nullopt));
    scheduledCallRequireObject(answer.body, "a proposal's open times");
    co_return proposalOpenTimesFromJson(answer.body);
}

QCoro::Task<bool> ScheduledCallService::checkProposalTime(QString proposalId, int durationMinutes, Instant start) const
{
    const BackendAnswer answer = co_await proposalRequest("GET", std::move(proposalId), QStringLiteral("/check-time"),
                                                          std::nullopt, proposalCheckQuery(durationMinutes, start));
    scheduledCallRequireObject(answer.body, "a proposal time check");
    co_return JsonRead::boolean(answer.body, "open") == true && JsonRead::boolean(answer.body, "within_window") == true;
}

QCoro::Task<std::optional<ScheduledCall>> ScheduledCallService::bookProposal(QString proposalId, Instant start,
                                                                             int durationMinutes) const
{
    Json body = Json::object();
    body["start_at"] = formatWireTime(start);
    body["duration_minutes"] = durationMinutes;
    const BackendAnswer answer = co_await proposalRequest("POST", std::move(proposalId), QStringLiteral("/book"), std::move(body));
    const Json* meeting = JsonRead::object(answer.body, "meeting");
    if (!meeting)
        co_return std::nullopt;
    co_return ScheduledCall::fromMeetingCommandJson(*meeting);
}

QCoro::Task<QList<GuestLinkState>> ScheduledCallService::getProposalLinks(QString proposalId) const
{
    const BackendAnswer answer = co_await proposalRequest("GET", std::move(proposalId), QStringLiteral("/links"), std::nullopt);
    QList<GuestLinkState> links;
    const Json* list = JsonRead::field(answer.body, "links");
    if (!list || !list->is_array())
        co_return links;
    for (const Json& element : *list) {
        if (std::optional<GuestLinkState> link = GuestLinkState::fromJson(element))
            links.append(*link);
    }
    co_return links;
}

QCoro::Task<GuestLinkChange> ScheduledCallService::revokeProposalLink(QString proposalId, QString email) const
{
    co_return co_await changeProposalLink(std::move(proposalId), std::move(email), QStringLiteral("revoke"));
}

QCoro::Task<GuestLinkChange> ScheduledCallService::resendProposalLink(QString proposalId, QString email) const
{
    co_return co_await changeProposalLink(std::move(proposalId), std::move(email), QStringLiteral("resend"));
}

QCoro::Task<GuestLinkChange> ScheduledCallService::changeProposalLink(QString proposalId, QString email, QString action) const
{
    const BackendAnswer answer = co_await proposalRequest("POST", std::move(proposalId), QStringLiteral("/links/") + action,
                                                          scheduledCallSingle("email", email));
    scheduledCallRequireObject(answer.body, "a guest link change");
    co_return GuestLinkChange::fromJson(answer.body);
}

QCoro::Task<BookingPageSettings> ScheduledCallService::getBookingPage() const
{
    const BackendAnswer answer
        = co_await scheduledCallSend(_client, scheduledCallExchange("GET", QStringLiteral("/booking-page")));
    scheduledCallRefusedAs(answer, "Failed to read booking page");
    scheduledCallRequireObject(answer.body, "a booking page");
    co_return BookingPageSettings::fromJson(answer.body);
}

QCoro::Task<BookingPageSettings> ScheduledCallService::updateBookingPage(BookingPageSettings settings) const
{
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("PATCH", QStringLiteral("/booking-page"), bookingPageBody(settings)));
    scheduledCallRefusedAs(answer, "Failed to save booking page");
    scheduledCallRequireObject(answer.body, "a booking page");
    co_return BookingPageSettings::fromJson(answer.body);
}

QCoro::Task<void> ScheduledCallService::setBusyHidden(HiddenBusyBlock block, bool hidden) const
{
    Json body = Json::object();
    body["source"] = block.source;
    body["event_id"] = block.eventId;
    body["hidden"] = hidden;
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("PUT", QStringLiteral("/calendar/busy/hidden"), std::move(body)));
    if (answer.failure)
        throw CommandRefusal::fromError(*answer.failure);
}

QCoro::Task<HiddenBusyPage> ScheduledCallService::listHiddenBusy(std::optional<QString> cursor) const
{
    Json query = Json::object();
    if (cursor)
        query["cursor"] = *cursor;
    query["limit"] = "200";
    const BackendAnswer answer = co_await scheduledCallSend(
        _client, scheduledCallExchange("GET", QStringLiteral("/calendar/busy/hidden"), std::nullopt, std::move(query)));
    scheduledCallRefusedAs(answer, "Failed to read hidden events");
    scheduledCallRequireObject(answer.body, "a page of hidden events");
    co_return HiddenBusyPage::fromJson(answer.body);
}

QCoro::Task<CallSession> ScheduledCallService::sessionOfJoinAnswer(Json answer) const
{
    co_return co_await joinedSession(std::move(answer), true);
}

} // namespace tolvik

#pragma once

#include "core/calendar/meeting_proposal.h"
#include "models/calendar/availability.h"
#include "models/calendar/scheduling_records.h"
#include "models/calls/call_session.h"
#include "models/meetings/scheduled_call.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;
class Clock;

// A failed meetings request: the one request path's error, worded as this client shows it ("User
// not authenticated", "Failed to update meeting: nope", ...). Callers branch on kind(); one the
// backend answered keeps its status and its refusal code ("" when it gave none). what() is the
// message; the text form, which snack bars and the meetings state show, is "Exception: <message>".
class CommandRefusal : public BackendApiException
{
public:
    explicit CommandRefusal(BackendError error);
    CommandRefusal(int status, QString code, const QString& message);
    // Read from the one request path's error of a refused answer; its message is "HTTP <status>"
    // when the backend gave none.
    static CommandRefusal fromError(const BackendError& error);
    // No token to send: "User not authenticated".
    static CommandRefusal notSignedIn();

    // 0 when no answer came.
    int status() const { return BackendApiException::status().value_or(0); }
    bool answered() const { return BackendApiException::status().has_value(); }
    QString text() const { return QStringLiteral("Exception: ") + message(); }
};

// What a new scheduled meeting is made of.
struct ScheduledCallDraft
{
    QString roomId;
    QStringList participants;
    Instant start;
    QString title;
    std::optional<QString> description;
    QStringList excludedParticipantIds;
    bool includeGuests = false;
    QStringList inviteEmails;
    std::optional<Instant> scheduledEndAt;
    std::optional<QString> taskId;
    std::optional<QString> teamId;
};

// The calendar's new meeting (POST "/meetings"): the title and the times always, the people, the
// task and a not-busy flag only when there are any.
struct CalendarMeetingRequest
{
    QString title;
    Instant start;
    Instant end;
    QStringList participantIds;
    QStringList inviteEmails;
    std::optional<QString> taskId;
    bool busy = true;
};

// The body of POST "/meetings", keys in the order the backend's own client sends them: "busy" only
// when false, "invite_room_members" false always.
Json meetingScheduleBody(const CalendarMeetingRequest& request);

// A meeting edit; only the given parts are sent.
struct MeetingChange
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<Instant> startAt;
    std::optional<int> durationMinutes;
    std::optional<bool> recordCapture;
};

// The backend's scheduled calls ("/scheduled-calls/") and meeting commands ("/meetings/") for one
// account. Every command is sent once ("noAutoRetry"); ids and codes enter paths through pathPart,
// so an empty, ".", ".." or "/"-holding one is refused before anything is sent.
class ScheduledCallService
{
public:
    // `userId` is who the client speaks as (sent among a new meeting's participants); `clock`
    // dates a joined call whose row has no creation time (the epoch without one).
    explicit ScheduledCallService(BackendJsonClient client, QString userId = QString(), const Clock* clock = nullptr);
    // The session's (made in the services layer, src/services/session/account_services.cpp).
    static ScheduledCallService& of(AccountSession& session);

    // The next 10 upcoming meetings (of the team when given). Signed out: empty. An item that
    // cannot be read is skipped; a refused or failed request throws.
    [[nodiscard]] QCoro::Task<QList<ScheduledCall>> getUpcomingMeetings(std::optional<QString> teamId) const;
    // The meeting as the backend has it now.
    [[nodiscard]] QCoro::Task<ScheduledCall> getScheduledCallById(QString id) const;
    // The room's upcoming meetings. Signed out: empty. An item that cannot be read is skipped; a
    // refused or failed request throws.
    [[nodiscard]] QCoro::Task<QList<ScheduledCall>> getScheduledCallsForRoom(QString roomId) const;
    // Who is free when (GET "/meetings/availability"); a refusal throws "Failed to read
    // availability: <message>".
    [[nodiscard]] QCoro::Task<Availability> getAvailability(AvailabilityQuery query) const;

    // Sends the signed-in user among the participants (appended when missing).
    [[nodiscard]] QCoro::Task<ScheduledCall> createScheduledCall(ScheduledCallDraft draft) const;
    [[nodiscard]] QCoro::Task<void> cancelScheduledCall(QString id) const;
    [[nodiscard]] QCoro::Task<CallSession> startScheduledCall(QString id) const;
    // Starts a scheduled meeting, joins a started one (by its code when it has one), refuses the rest.
    [[nodiscard]] QCoro::Task<CallSession> joinScheduledCall(QString id) const;
    [[nodiscard]] QCoro::Task<CallSession> joinScheduledMeetingByCode(QString code) const;
    [[nodiscard]] QCoro::Task<void> inviteToMeeting(QString id, QString email) const;

    [[nodiscard]] QCoro::Task<ScheduledCall> updateMeeting(QString id, MeetingChange change) const;
    // 200 or 201 gives the meeting of the answer's "meeting" (its "room_id" as the chat room); any
    // other answer throws "Failed to schedule meeting: <detail or HTTP status>".
    [[nodiscard]] QCoro::Task<ScheduledCall> scheduleMeeting(CalendarMeetingRequest request) const;
    // The meeting's room id; none when the answer names none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> openMeetingRoom(QString id) const;
    [[nodiscard]] QCoro::Task<void> respondToMeeting(QString id, QString response) const;
    [[nodiscard]] QCoro::Task<void> suggestMeetingTime(QString id, QString note, Instant start) const;

    // Asks the backend to post a scheduling card with new times for the meeting. Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<void> proposeMeeting(QString rescheduleMeetingId, std::optional<QString> roomId,
                                                   QString title) const;
    [[nodiscard]] QCoro::Task<void> restoreProposal(QString proposalId) const;
    // POST "/meetings/proposals/<id>/<action>" with {}. Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<void> proposalAction(QString proposalId, QString action) const;
    [[nodiscard]] QCoro::Task<void> dismissProposal(QString proposalId) const;
    // PATCH "/meetings/proposals/<id>" with the fields the change carries; the guest links the
    // save mailed, none when the answer names none. Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<std::optional<GuestLinksSent>> updateProposal(QString proposalId, ProposalChange change) const;
    // The proposal's open times for that length ("/check-time" without a start). Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<ProposalOpenTimes> getProposalOpenTimes(QString proposalId, int durationMinutes) const;
    // Whether the time is open and inside the proposal's window; a missing answer key is false.
    // Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<bool> checkProposalTime(QString proposalId, int durationMinutes, Instant start) const;
    // POST "/meetings/proposals/<id>/book" with the UTC start and the length: the booked meeting,
    // none when the answer holds none. Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<std::optional<ScheduledCall>> bookProposal(QString proposalId, Instant start,
                                                                         int durationMinutes) const;
    // The guests' booking links in the answer's order; unreadable ones are skipped. Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<QList<GuestLinkState>> getProposalLinks(QString proposalId) const;
    [[nodiscard]] QCoro::Task<GuestLinkChange> revokeProposalLink(QString proposalId, QString email) const;
    [[nodiscard]] QCoro::Task<GuestLinkChange> resendProposalLink(QString proposalId, QString email) const;

    // The public booking page; a refusal throws "Failed to read booking page: <message>".
    [[nodiscard]] QCoro::Task<BookingPageSettings> getBookingPage() const;
    // Saves the five values of the page (not its slug or address) and answers what was stored; a
    // refusal throws "Failed to save booking page: <message>".
    [[nodiscard]] QCoro::Task<BookingPageSettings> updateBookingPage(BookingPageSettings settings) const;
    // Hides or shows a busy block of a connected calendar. Throws CommandRefusal.
    [[nodiscard]] QCoro::Task<void> setBusyHidden(HiddenBusyBlock block, bool hidden) const;
    // One page of 200 hidden blocks from the cursor (the first page without one); a refusal throws
    // "Failed to read hidden events: <message>".
    [[nodiscard]] QCoro::Task<HiddenBusyPage> listHiddenBusy(std::optional<QString> cursor) const;

    // A join answer ({"session_id", "media", "meeting_title", "chat_room_id"}) as the call it joined;
    // the session's row is read for the rest. Throws when the answer names no session.
    [[nodiscard]] QCoro::Task<CallSession> sessionOfJoinAnswer(Json answer) const;

private:
    [[nodiscard]] QCoro::Task<CallSession> joinedSession(Json answer, bool byCode) const;
    [[nodiscard]] QCoro::Task<GuestLinkChange> changeProposalLink(QString proposalId, QString email, QString action) const;
    [[nodiscard]] QCoro::Task<BackendAnswer> proposalRequest(QByteArray method, QString proposalId, QString suffix,
                                                             std::optional<Json> body, Json query = Json()) const;

    BackendJsonClient _client;
    QString _userId;
    const Clock* _clock;
    // A join that reads before it sends stops once its service went; a copy has a token of its own.
    AliveToken _alive;
};

} // namespace tolvik

#pragma once

#include "core/calendar/meeting_proposal.h"
#include "core/meetings/schedule_meeting_logic.h"
#include "models/calendar/availability.h"
#include "models/calendar/scheduling_records.h"
#include "models/calls/call_session.h"
#include "models/meetings/scheduled_call.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace tolvik {

class Clock;
class StateContainer;

// A proposal's open times for one length, as a guest is offered them: read once when first watched,
// read again only on reload (the section's Retry).
struct GuestTimesState
{
    std::optional<ProposalOpenTimes> times; // the last answer; kept while a reload runs
    bool loading = false;
    std::optional<QString> error; // the last read's failure, none once one succeeded

    bool operator==(const GuestTimesState&) const = default;
};

class GuestTimesNotifier final : public StateNotifier<GuestTimesState>
{
public:
    using Fetch = std::function<QCoro::Task<ProposalOpenTimes>(QString proposalId, int minutes)>;

    GuestTimesNotifier(Fetch fetch, QString proposalId, int minutes);
    ~GuestTimesNotifier() override;

    // Drops the answer and reads again.
    void reload();

private:
    [[nodiscard]] QCoro::Task<void> read();

    Fetch _fetch;
    QString _proposalId;
    int _minutes;
    AliveToken _alive;
};

// By (proposal id, length in minutes); a member goes once nobody watches it.
using GuestTimesKey = std::pair<QString, int>;
extern const FamilyProvider<GuestTimesNotifier, GuestTimesKey> guestTimesProvider;

// What a meeting-proposal card asks of the backend and the meetings state. Each action throws
// what refused it.
struct MeetingProposalPorts
{
    std::function<QCoro::Task<void>(QString proposalId, Instant start, int minutes)> book;
    std::function<QCoro::Task<void>(QString proposalId)> dismiss;
    std::function<QCoro::Task<void>(QString proposalId)> restore;
    // The guest links the save mailed; none when the answer names none.
    std::function<QCoro::Task<std::optional<GuestLinksSent>>(QString proposalId, ProposalChange change)> save;
    std::function<QCoro::Task<Availability>(AvailabilityQuery query)> availability;
    // The meeting being rescheduled (upcoming meetings, else fetched); none when it cannot be had.
    std::function<QCoro::Task<std::optional<ScheduledCall>>(QString meetingId)> meeting;
    // The viewer's role in the room's team, for who may move a meeting.
    std::function<std::optional<QString>()> workspaceRole;
    // A person's display name as the user cache has it; none when unknown.
    std::function<std::optional<QString>(QString userId)> personName;
    // The active workspace's people with a name, offered by the add-people field; and the viewer.
    std::function<QList<InvitePerson>()> team;
    // The guest view: the holder of the proposal's open times for a length (the window's
    // guestTimesProvider member), and the live check of one time (true only when it is open and
    // within the window).
    std::function<GuestTimesNotifier*(QString proposalId, int minutes)> guestTimes;
    std::function<QCoro::Task<bool>(QString proposalId, int minutes, Instant start)> checkTime;
    // Hands a sentence start to the room's composer, which takes the text and the focus.
    std::function<void(QString roomId, QString text)> compose;
    // The guests' booking links of a proposal, and a resend or revoke of one; a refusal throws
    // CommandRefusal.
    std::function<QCoro::Task<QList<GuestLinkState>>(QString proposalId)> guestLinks;
    std::function<QCoro::Task<GuestLinkChange>(QString proposalId, QString email)> resendGuestLink;
    std::function<QCoro::Task<GuestLinkChange>(QString proposalId, QString email)> revokeGuestLink;
    const Clock* clock = nullptr;
};

MeetingProposalPorts meetingProposalPorts(StateContainer& state, QString roomId);
// A 4xx refusal's own message; none for anything else (the action's own sentence shows).
std::optional<QString> proposalRefusalMessage(std::exception_ptr failure);
// A refusal's code and message; none for any other failure.
std::optional<std::pair<QString, QString>> proposalRefusalCode(const std::exception& failure);

// What the join-by-code screen talks to.
struct MeetingJoinPorts
{
    // POST ".../meetings/<code>/join": the answer, or a throw of what refused it.
    std::function<QCoro::Task<Json>(QString code)> join;
    // GET ".../join-requests/<id>/status".
    std::function<QCoro::Task<Json>(QString requestId)> status;
    // The meeting join-request events and the gateway's reconnects.
    GatewayCatchUp<InboxEvent>::EventSource events;
    GatewayConnectHook onReconnect;
    // Opens the call of a join answer in the call overlay; throws what stopped it.
    std::function<QCoro::Task<void>(Json answer, QString code)> handOver;
    std::function<void()> close;
};

// `openCall` opens a joined call full screen; the hand-over reads the answer's session first.
MeetingJoinPorts meetingJoinPorts(StateContainer& state,
                                  std::function<QCoro::Task<void>(CallSession session, QString code)> openCall);

struct MeetingJoinFailure
{
    QString sentence;
    bool conflict = false; // an active session already holds the meeting
};
// The sentence of a failed join or hand-over: by the refusal's kind, else by the failure's words.
MeetingJoinFailure meetingJoinFailure(std::exception_ptr failure);

// Follows one lobby request: each of its events, and a status read at once and after every
// reconnect, hand the status over. Stops for good when dropped.
class MeetingLobbyFollower
{
public:
    MeetingLobbyFollower(QString requestId, const MeetingJoinPorts& ports, std::function<void(QString status)> apply);
    ~MeetingLobbyFollower();
    MeetingLobbyFollower(const MeetingLobbyFollower&) = delete;
    MeetingLobbyFollower& operator=(const MeetingLobbyFollower&) = delete;

private:
    AliveToken _alive;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
};

// A meeting to start now.
struct InstantMeetingRequest
{
    std::optional<QString> roomId;
    QStringList participants;
    Instant start;
    QString title;
};

// What the instant meeting dialog talks to.
struct InstantMeetingPorts
{
    PeopleSearchPort search;
    std::function<std::optional<QString>()> userId;
    // A group room of the invitees named `title`; answers its id.
    std::function<QCoro::Task<QString>(QString title, QStringList memberIds)> createRoom;
    std::function<QCoro::Task<ScheduledCall>(InstantMeetingRequest request)> createMeeting;
    std::function<QCoro::Task<CallSession>(QString meetingId)> startMeeting;
    std::function<void()> refreshUpcoming;
    std::function<void(QString roomId)> selectChat;
    // Opens the started meeting's call full screen, in its room when there is one.
    std::function<QCoro::Task<void>(CallSession session, std::optional<QString> roomId, QString title)> openCall;
    // Rings the invitees into the started meeting's call, as a call to them would.
    std::function<QCoro::Task<void>(QString sessionId, QStringList inviteeIds)> ringInvitees;
    std::function<void(const QString& text)> notice;
    const Clock* clock = nullptr;
};

InstantMeetingPorts instantMeetingPorts(StateContainer& state,
                                        std::function<QCoro::Task<void>(CallSession session, QString code)> openCall,
                                        std::function<void(const QString& text)> notice);
// "Exception: <message>" for a meetings failure, else the failure's text.
QString instantMeetingFailureText(std::exception_ptr failure);

// Tells `recording` now and on every change of the account's live capture, while `owner` lives.
void followLiveCapture(StateContainer& state, QObject* owner, std::function<void(bool recording)> recording);

} // namespace tolvik

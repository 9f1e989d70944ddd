#pragma once

#include "core/calls/call_roster.h"
#include "models/calls/call_media.h"
#include "models/calls/call_people.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "services/calls/call_teardown_coordinator.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallPageAudio;
class CallPageState;
class CallSessionRegistry;
struct CallRingOutcome;

// The text a refused ring into a running call shows, by the backend's code.
QString ringRefusalMessage(const QString& code, const QString& name);

// What a guest lookup found.
struct CallGuestMatch
{
    std::optional<CallGuest> guest;
    std::optional<QString> error;
};

// The page's cache of the call's guests: one read serves every tile present when it was made; a
// guest who joins later causes a new read.
class CallGuestLookup
{
public:
    using Fetch = std::function<QCoro::Task<QList<CallGuest>>(QString sessionId)>;

    explicit CallGuestLookup(Fetch fetch) : _fetch(std::move(fetch)) {}

    [[nodiscard]] QCoro::Task<CallGuestMatch> match(QString sessionId, QString identity, QSet<QString> current);
    // The next match reads again (a knock left the list: the guest may be in now).
    void forget() { _cached.reset(); }
    int reads() const { return _reads; }

private:
    struct Read;

    Fetch _fetch;
    std::shared_ptr<Read> _cached;
    int _reads = 0;
};

// The knock toast: the request's row for 30 s.
struct CallKnockToast
{
    QString id; // "knock:" and the request's id
    PendingJoinRequest request;
    qint64 durationMs = 30000;
};

// What the participants part asks of the account and the window.
struct CallPageParticipantsDeps
{
    Clock& clock;
    Scheduler& scheduler;
    CallSessionRegistry& registry;
    std::optional<QString> userId;

    // The call state of a canonical id; throws on a failed read.
    std::function<QCoro::Task<std::optional<Json>>(QString callId)> fetchCallState;
    // The user cache's row of a user; none when not found, throws on a failed read.
    std::function<QCoro::Task<std::optional<Json>>(QString userId)> userById;
    std::function<QCoro::Task<QList<CallGuest>>(QString sessionId)> callGuests;
    // Rings more people into the call; may throw UserBusyException or CallInviteException.
    std::function<QCoro::Task<std::optional<CallRingOutcome>>(QString callId, QStringList recipients)> ringCallees;
    // The chat state's room of an id.
    std::function<std::optional<ChatRoom>(const QString& roomId)> roomById;
    // The backend's row of a room ("team_id", "type", "name"); none when not found.
    std::function<QCoro::Task<std::optional<Json>>(QString roomId)> lookupRoom;
    std::function<QCoro::Task<bool>(QString callId)> isScheduledMeeting;
    // Follows the call into the room it moved to.
    std::function<void(const QString& roomId)> followCallRoom;
    // The page's one leave entry point.
    std::function<QCoro::Task<void>(CallEndCause cause, CallEndSurface surface)> leaveChannel;
    // The knocks: answers fail when sending fails.
    std::function<QCoro::Task<void>(PendingJoinRequest request)> admit;
    std::function<QCoro::Task<void>(PendingJoinRequest request)> deny;
    std::function<void()> playNotificationBeep;
    // The knocks waiting now and whether their first read is running; changes are told as page
    // changes. Empty: no knocks.
    std::function<QList<PendingJoinRequest>()> knocks;
    std::function<bool()> knocksLoading;
    // Invites addresses to the call; an empty list asks for a guest link only. Failures throw.
    std::function<QCoro::Task<CreateCallInvitesResult>(QString callId, QStringList emails)> inviteEmails;
    // People of the call's workspace matching a typed text, to ring into the call.
    std::function<QCoro::Task<QList<ChatParticipant>>(QString query, std::optional<QString> teamId)> searchPeople;
    // A meeting, or a room with external people; empty: from the page's room.
    std::function<bool()> expectsKnocks;
    // Refreshes the minimised pill.
    std::function<void()> refreshPill;
    // Applies the call's audio mix again.
    std::function<void()> applyAudioMix;
    // The call's audio mix, for the people's volumes and the dock's audio; empty or nullptr
    // before there is one (tests without an account).
    std::function<CallPageAudio*()> audio;
    std::function<void(const QString& feature, const QString& message, const Json& fields)> trace;
    std::function<void()> flushTrace;
};

// The page's participants: tiles and seeds in step with the engine and the backend, names for
// every tile (retried while they stay generic), the connect deadline, the end of a group call
// everyone else left, the call's room, knocks, and ringing more people into the call.
class CallPageParticipants final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kRefreshTimeoutMs = 5000;
    static constexpr qint64 kReresolveMs = 1500;
    static constexpr int kReresolveAttempts = 5;
    static constexpr qint64 kAllLeftMs = 5000;
    static constexpr qint64 kRingIntoCallMs = 30000;

    CallPageParticipants(CallPageState& page, CallPageParticipantsDeps deps, QObject* parent = nullptr);
    ~CallPageParticipants() override;

    void dispose();

    [[nodiscard]] QCoro::Task<void> refreshRosterSnapshot();
    void applyRosterSnapshot(const Json& state, Instant now);
    void commitRemotes(const CallTiles& next, const QString& trace = {}, const Json& fields = Json::object());
    void commitSeeds(const ConnectingSeeds& next);
    void armConnectDeadline();

    [[nodiscard]] QCoro::Task<void> resolveRemoteIdentity(CallMediaPeer peer);
    void applyPeerMedia(const CallMediaPeer& peer);
    void removeParticipant(const QString& identity);
    void scheduleAllRemotesLeftDismiss();
    void cancelAllRemotesLeftDismiss();
    bool allLeftPending() const { return _allLeft.isActive(); }

    [[nodiscard]] QCoro::Task<void> resolveCallRoom(std::optional<QString> callRoomId);
    std::optional<QString> callTeamId() const { return _callTeamId; }

    void announceKnock(const PendingJoinRequest& request);
    [[nodiscard]] QCoro::Task<void> admitKnock(PendingJoinRequest request);
    [[nodiscard]] QCoro::Task<void> denyKnock(PendingJoinRequest request);
    CallGuestLookup& guests() { return _guests; }
    QList<PendingJoinRequest> pendingKnocks() const { return _deps.knocks ? _deps.knocks() : QList<PendingJoinRequest>{}; }
    bool knocksLoading() const { return _deps.knocksLoading && _deps.knocksLoading(); }
    bool canInvite() const { return static_cast<bool>(_deps.inviteEmails); }
    // Throws when there is no call yet or the request fails.
    [[nodiscard]] QCoro::Task<CreateCallInvitesResult> inviteEmails(QStringList emails);
    bool canSearchPeople() const { return static_cast<bool>(_deps.searchPeople); }
    [[nodiscard]] QCoro::Task<QList<ChatParticipant>> searchPeople(QString query);

    [[nodiscard]] QCoro::Task<void> ringPerson(ChatParticipant member);
    // People rung into the running call and not yet answered, in the order rung.
    QList<ChatParticipant> ringingPeople() const { return _ringing; }

    // This user's name and avatar from the user cache.
    [[nodiscard]] QCoro::Task<void> fetchLocalUserProfile();

    // A direct call now: the page's room is direct and the call did not move into a group.
    bool isDirectCall() const;

    // The call's audio mix; nullptr without one.
    CallPageAudio* audio() const { return _deps.audio ? _deps.audio() : nullptr; }

Q_SIGNALS:
    void knockShown(const tolvik::CallKnockToast& toast);
    void ringingChanged();

private:
    void scheduleIdentityReresolve(const QString& identity);
    void stopRinging(const QString& userId);
    void dropRingTimer(const QString& userId);
    void traceTiles(const QString& message, const Json& fields);
    void traceLine(const QString& message, const Json& fields = Json::object(),
                   const QString& feature = QStringLiteral("media"));
    std::optional<CallMediaPeer> enginePeer(const QString& identity) const;
    bool engineLacks(const QString& identity) const;
    [[nodiscard]] QCoro::Task<std::optional<QList<Json>>> activeParticipantRows();
    QString callId() const;

    CallPageState& _page;
    CallPageParticipantsDeps _deps;
    CallGuestLookup _guests;
    TimerHandle _connectDeadline;
    TimerHandle _allLeft;
    bool _refreshRunning = false;
    bool _refreshQueued = false;
    QHash<QString, int> _identityAttempts;
    QHash<QString, TimerHandle> _reresolveTimers;
    QList<ChatParticipant> _ringing;
    QHash<QString, TimerHandle> _ringTimers;
    std::optional<QString> _callRoomCheck;
    std::optional<QString> _callTeamId;
    bool _disposed = false;
    AliveToken _alive;
};

} // namespace tolvik

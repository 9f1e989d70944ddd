#pragma once

#include "models/calls/call_session.h"
#include "services/calls/call_handoff_ports.h"
#include "models/chat/messages/chat_enums.h"
#include "services/calls/calls_v2_client.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class HttpTransport;
class Scheduler;

// The room's live call that a new press joins instead of ringing again.
struct GroupCallJoin
{
    QString sessionId;
    QString callType; // "voice" or "video"

    bool operator==(const GroupCallJoin&) const = default;
};

// What ringing callees came to.
struct CallRingOutcome
{
    std::optional<QString> chatRoomId;
    std::optional<Instant> expiresAt;
};

// What the call facade is given.
struct SupabaseCallServiceOptions
{
    // The account's user id; none: no user (nothing is created).
    std::function<std::optional<QString>()> userId;
    HttpTransport* transport = nullptr; // required for intents
    Scheduler* scheduler = nullptr;     // required for intents
    Clock* clock = nullptr;             // required for intents
    // The access token now, of the account that made the service; default: none (nobody's).
    std::function<std::optional<QString>()> accessToken;
    // Asks the account's sign-in to refresh; failures are the port's own. Default: nothing.
    std::function<QCoro::Task<void>()> refreshSession;
    // True while the saved session's restore waits for a locked keychain.
    std::function<bool()> sessionDeferred;
    // One try at restoring a deferred session; true once restored.
    std::function<QCoro::Task<bool>()> recoverSession;
    // This installation's device id; none when unknown.
    std::function<QCoro::Task<std::optional<QString>>()> installId;
    // The configured backend address; default: the app's.
    std::function<QString()> backendUrl;
    // Forgets the rings seen of a call, so a new ring of it shows again (the realtime ring listener's).
    std::function<void(const QString& callId)> clearRingDedup;
};

// One account's way to the backend's call intents (its session's AccountCalls): every surface
// asks for intents here. Answers are maps with "success" and "error"; refusals never throw except
// UserBusyException, CallInviteException and "User not authenticated" where noted.
class SupabaseCallService
{
public:
    using Options = SupabaseCallServiceOptions;

    static constexpr qint64 kDeferredSessionWaitMs = 20000;
    static constexpr qint64 kDeferredRetryMs = 1000;
    static constexpr qint64 kTokenWaitMs = 8000;
    static constexpr qint64 kTokenPollMs = 250;
    static constexpr qint64 kCancelFallbackMs = 3000;
    static constexpr qint64 kActiveSessionsMs = 10000;
    static constexpr qint64 kOrphanReadMs = 5000;

    explicit SupabaseCallService(Options options = {});
    ~SupabaseCallService();
    SupabaseCallService(const SupabaseCallService&) = delete;
    SupabaseCallService& operator=(const SupabaseCallService&) = delete;

    // PUT "/api/v1/calls/<id>" ringing the participants other than the caller.
    // None on any refusal or failure, or when the answer lacks media, "call_id"
    // or "pk"; UserBusyException for the refusal "caller_already_in_a_call";
    // "User not authenticated" without a user or token (nothing sent).
    [[nodiscard]] QCoro::Task<std::optional<CallSession>> createCall(QString callId, CallType type, QString chatRoomId,
                                                                   QStringList participantIds);

    // Starts createCall without waiting and keeps its outcome (failures as
    // none) as the pending creation, replacing an unconsumed earlier one.
    void fireSessionCreation(QString callId, CallType type, QString chatRoomId, QStringList calleeIds);
    // Takes the pending creation's outcome (none when nothing is pending or it failed).
    [[nodiscard]] QCoro::Task<std::optional<CallSession>> consumePendingSession();
    bool hasPendingSession() const;

    // Rings the callees (or `recipients`); none without a token or a usable answer.
    [[nodiscard]] QCoro::Task<std::optional<CallRingOutcome>> ringCallees(QString callId,
                                                                        std::optional<QStringList> recipients = {});
    // Tells the backend this device rings; failures are swallowed.
    [[nodiscard]] QCoro::Task<void> ackRinging(QString callId);
    // Waits out a deferred session and a missing token first; always an answer map.
    [[nodiscard]] QCoro::Task<Json> acceptCallSession(QString callId, QString byEndpoint);
    // Throws "User not authenticated" signed out; else an answer map.
    [[nodiscard]] QCoro::Task<Json> declineCallSession(QString callId);
    // A busy decline with back-off; nothing without a token.
    [[nodiscard]] QCoro::Task<void> declineWithBusy(QString callId);
    // The intents route, else "/call_history/cancel", with back-off; throws signed out.
    [[nodiscard]] QCoro::Task<Json> cancelCallSession(QString callId);
    [[nodiscard]] QCoro::Task<void> hangUpCallSession(QString callId);
    [[nodiscard]] QCoro::Task<void> leaveCallSession(QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Json>> joinCallV2(QString callId);
    // POST "/calls/<canonical id>/join"; the answer is dropped, failures too.
    // False when the service says the call is already over.
    [[nodiscard]] QCoro::Task<bool> joinCallSession(QString sessionId);
    [[nodiscard]] QCoro::Task<std::optional<CallMediaCredentials>> joinCredentialsV2(QString callId);
    [[nodiscard]] QCoro::Task<void> confirmMediaJoinedV2(QString callId);
    [[nodiscard]] QCoro::Task<std::optional<CallMediaCredentials>> renewMediaCredentials(QString callId);
    // Leaves the calls this account is still joined to that this device no longer shows (over, or
    // held by this device), unless `signals` names a call live here; keeps those held elsewhere.
    // Signed out, or when the joined calls cannot be read within 5 s: nothing.
    [[nodiscard]] QCoro::Task<OrphanSweepOutcome> cleanupOrphanedCallParticipation(
        std::function<CallSweepSignals()> signals);
    // The sweep over the joined calls read.
    [[nodiscard]] static QCoro::Task<OrphanSweepOutcome> leaveOrphans(QList<OrphanedCallInfo> orphans, QString deviceId,
                                                                    std::function<QCoro::Task<void>(QString)> leave,
                                                                    std::function<CallSweepSignals()> signals);
    // The joined call rows as orphans; reading stops at a row of a mistyped kind.
    static QList<OrphanedCallInfo> orphansOfJoinedRows(const Json& rows);
    // This installation's device id; none on any failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> installId() const { return deviceId(); }

    // The joined calls that are live; none when they could not be read (callers keep
    // what they had), an empty list signed out or when there are none.
    [[nodiscard]] QCoro::Task<std::optional<QList<CallSession>>> getActiveSessions();

    // How a press in a group or task room starts: the room's live call to join
    // (GET "/calls/live", 5 s) unless this account is counted in it already
    // (GET "/calls/mine/joined", 5 s); none to place a new call, also on any failure.
    [[nodiscard]] QCoro::Task<std::optional<GroupCallJoin>> resolveGroupCallIntent(QString roomId);
    // The join decision over what the two reads gave.
    static std::optional<GroupCallJoin> groupCallAction(const QString& roomId, const Json& sessions,
                                                        const QStringList& joinedKeys);

    // The session of a create answer; none without credentials, "call_id" or "pk".
    static std::optional<CallSession> sessionFromCreateAnswer(const Json& answer, CallType type, const QString& callerId,
                                                              const QString& chatRoomId, const QStringList& participants,
                                                              Instant now);
    // The credentials of an intent answer that succeeded.
    static std::optional<CallMediaCredentials> mediaOfAnswer(const std::optional<Json>& answer);

    // Announces on the end stream that the session ended; nothing for an empty id.
    void signalCallEnded(const QString& sessionId);
    // Called with each ended session id until the returned remover runs.
    std::function<void()> onCallEnded(std::function<void(const QString&)> listener);
    // The same for calls answered busy elsewhere.
    void signalCallBusy(const QString& sessionId);
    std::function<void()> onCallBusy(std::function<void(const QString&)> listener);

    CallsV2Client& intents();

private:
    using Listeners = std::map<quint64, std::function<void(const QString&)>>;
    struct PendingCreation;
    [[nodiscard]] QCoro::Task<void> awaitDeferredSession();
    [[nodiscard]] QCoro::Task<std::optional<QString>> accessTokenForAccept();
    [[nodiscard]] QCoro::Task<std::optional<Json>> attemptCancelDelivery(QString callId);
    std::optional<QString> token() const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> deviceId() const;
    static void tell(const std::shared_ptr<Listeners>& listeners, const QString& sessionId);
    static std::function<void()> listen(const std::shared_ptr<Listeners>& listeners, quint64& next,
                                        std::function<void(const QString&)> listener);

    std::shared_ptr<Listeners> _endListeners = std::make_shared<Listeners>();
    std::shared_ptr<Listeners> _busyListeners = std::make_shared<Listeners>();
    quint64 _nextListener = 0;
    Options _options;
    std::unique_ptr<CallsV2Client> _intents;
    std::shared_ptr<PendingCreation> _pending;
    // Last: an intent still in flight when the account goes touches nothing of it after its answer.
    AliveToken _alive;
};

} // namespace tolvik

#pragma once

#include "models/calls/call_engine.h"
#include "services/calls/call_ring_watchers.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The one ring of this device (one per account): decides whether a ring is presented so that a
// call rings at most once here, presents it (window, ringtone, ring card; the ring window when
// the app is not in front), follows it until it is answered, declined, handled elsewhere, found
// over or stale, or expires after 45 s, and retires it in one place.
class CallRingManager final : public SystemCallManager
{
public:
    static constexpr qint64 kRingTimeoutMs = 45'000;
    static constexpr qint64 kStaleRingSeconds = 90;
    static constexpr int kOverSetCapacity = 64;

    struct Ports
    {
        Clock& clock;
        Scheduler& scheduler;
        Preferences& preferences;
        // The answer owner, ring card, ring layer and end router; members left empty skip their step.
        CallEngine& engine;
        MultiDeviceRingWatcher& watcher;
        std::function<QCoro::Task<void>()> startRingtone;
        std::function<QCoro::Task<void>()> stopRingtone;
        std::function<QCoro::Task<void>(QString sessionId)> declineBusy;
        std::function<QCoro::Task<bool>()> isDeviceBusy;
        std::function<QCoro::Task<void>(QString sessionId)> ackRinging;
        // The session row (CallBackendClient.call); none when unknown.
        std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> lookupSession;
        // Whether the room is a direct room; none when it cannot be told.
        std::function<QCoro::Task<std::optional<bool>>(QString roomId)> isDirectRoom;
        std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> fetchCallState;
        std::function<QString()> userId;
        std::function<QCoro::Task<void>(QString roomId)> markMissed;
        // Lights the screen and brings the window forward; failures are the port's.
        std::function<void()> wakeWindow;
        // The call live here that the ring may put on hold.
        std::function<std::optional<QString>()> activeSessionToHold;
        std::function<void(QString sessionId)> signalCallEnded;
        // Whether the main window is shown and active; false hands the ring to the ring layer too.
        std::function<bool()> appInFront;
    };

    explicit CallRingManager(Ports ports);
    ~CallRingManager() override;

    [[nodiscard]] QCoro::Task<void> showIncomingCall(Json data, bool video, ChatRoom room, CallInvitation invitation,
                                                     QList<ChatParticipant> participants, QString sessionId) override;
    [[nodiscard]] QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType, QString carrier) override;
    void onLocalIncomingCallAccepted(QString sessionId) override;
    bool presentsRing(const QString& sessionId) const override { return _ring && isCurrent(sessionId); }
    void dismissIncomingCallBySession(QString sessionId) override;
    void clearTrackedRing() override;
    void resetCallScreenFlag() override { _screenUp = false; }
    void rememberCallOver(QString callId) override;
    bool isCallOver(const QString& callId) const override;
    // The account signs out: a ring up goes (ringtone, card, ring layer), a presentation under
    // way stops at its next step, and no later ring is presented or followed.
    void endWithAccount();

    // The app went to the back (true: it is in front again).
    void onApplicationActive(bool active);
    // Hands the shown ring to the ring layer once; a failure lets the next change retry.
    [[nodiscard]] QCoro::Task<void> promoteRingToSystemUi();

    std::optional<QString> incomingSessionId() const { return _sessionId; }
    bool incomingScreenUp() const { return _screenUp; }
    bool promoted() const { return _promoted; }

    // "the call is already over", "answered on another device", "the push is stale" or none.
    static std::optional<QString> staleRingReason(const std::optional<Json>& session, bool liveInDirectRoom,
                                                  Instant now);
    static bool ringSettledBeforeTimeout(const std::optional<Json>& callState, const QString& userId,
                                         bool answeringHere, bool directRoom);

private:
    [[nodiscard]] QCoro::Task<void> present(IncomingRing ring, bool realtime);
    [[nodiscard]] QCoro::Task<std::optional<QString>> staleLookup(QString sessionId, QString roomId);
    [[nodiscard]] QCoro::Task<void> standDownWhenStale(QCoro::Task<std::optional<QString>> pending, QString sessionId);
    [[nodiscard]] QCoro::Task<void> resolveRoom(QString sessionId, QString roomId);
    [[nodiscard]] QCoro::Task<void> handleTimeout();
    void startTimeout();
    void dismissFromMultiDevice(const QString& status);
    // The session row moved (another device, or the service ending the call).
    void onSessionMoved(const QString& status);
    // The service ended the current ring before this user answered it: an expiry or the caller's
    // cancel. The room gets its missed mark unless the call's state says this user answered or
    // declined it (elsewhere).
    [[nodiscard]] QCoro::Task<void> markMissedUnlessAnswered(QString sessionId, QString roomId);
    // Whether the ring of `sessionId` is the current one and nobody here answered it.
    bool ringsUnanswered(const QString& sessionId) const;
    void retire();
    bool answeringHere(const QString& sessionId) const;
    bool isCurrent(const QString& sessionId) const;
    void dismissRingLayer(const QString& key);

    Ports _ports;
    bool _screenUp = false;
    bool _promoted = false;
    bool _ended = false;
    std::optional<CallInvitation> _invitation;
    std::optional<QString> _sessionId;
    QString _watchedId;
    std::optional<IncomingRing> _ring;
    std::optional<bool> _directRoom;
    BoundedKeySet _over{kOverSetCapacity};
    MissedCallGuard _missed;
    TimerHandle _timer;
    AliveToken _alive;
};

} // namespace tolvik

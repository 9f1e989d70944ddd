#pragma once

#include "core/calls/call_roster.h"
#include "models/calls/call_media.h"
#include "models/calls/call_session.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "services/calls/media/call_media_engine.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tolvik {

class CallMediaPeers;
class CallPageEngine;
class CallPageSession;
class CallSessionRegistry;
class CallTeardownCoordinator;
struct CallStart;

// "MM:SS" from `start` to `now`; minutes are not capped at 59 (75 min 3 s reads "75:03"). "00:00"
// without a start.
QString formatCallClock(std::optional<Instant> start, Instant now);

// The one body the call page shows, in precedence order.
enum class CallPagePhase { ended, outcome, preJoin, ringing, inCall, waiting };
QString callPagePhaseName(CallPagePhase phase);

enum class CallOutcomeType { noAnswer, declined, busy };

// How an unanswered outgoing call ended.
struct CallOutcome
{
    CallOutcomeType type = CallOutcomeType::noAnswer;
    QString name;
    std::optional<QString> userId;
    std::optional<QString> avatarUrl;
    int calleeCount = 1;
};
// "No answer", "<name> rejected the call", "<name> is in another call" and their fallbacks.
QString callOutcomeHeadline(const CallOutcome& outcome);

enum class AppLifecycle { resumed, inactive, hidden, paused, detached };
QString appLifecycleName(AppLifecycle state);

// What the page is opened with; never changes for the page's life.
struct CallPageArgs
{
    QString callId; // empty for an outgoing call whose session is not created yet
    ChatRoom chatRoom;
    QList<ChatParticipant> participants;
    CallType callType = CallType::voice;
    std::optional<CallMediaCredentials> media;
    bool isOutgoingCall = false;
    QString callKitUuid;

    static CallPageArgs fromStart(const CallStart& start);
};

// A call toast: "call-<n>" ids, 4 s.
struct CallToast
{
    QString id;
    QString message;
    QString actionLabel;
    std::function<void()> action;
    qint64 durationMs = 4000;
};

// The page's shared record: every part reads it; each field is written by the part it sits under.
struct CallPageRecord
{
    // engine
    std::shared_ptr<CallMediaEngine> engine;
    bool joined = false;
    bool connecting = false;
    bool initializingRtc = false;
    bool reconnecting = false;
    bool everConnected = false;
    bool kickedElsewhere = false;
    bool recorded = false;
    std::optional<QString> remoteIdentity;
    std::optional<CallMediaConnection> connection;
    std::optional<CallNetworkQuality> localQuality;
    std::optional<CallNetworkQuality> worstQuality;
    int connectionDrops = 0;
    QSet<QString> speakingIds;
    bool localSpeaking = false;
    std::optional<QString> dominantSpeaker;
    std::optional<Instant> callStartedAt;
    // page
    bool joinRequested = false;
    QString callStatus = QStringLiteral("Ready to start call");
    bool muted = false;
    bool videoOff = true;
    bool screenSharing = false;
    QString durationText = QStringLiteral("00:00");
    bool minimized = false;
    bool ended = false;
    QString sessionId;
    // ring
    bool outgoingRinging = false;
    bool calleeAlerting = false;
    bool createSlow = false;
    std::optional<CallOutcome> outcome;
    // session
    std::optional<CallSession> callSession;
    std::optional<Instant> lastServerTime;
    bool sessionEndSeen = false;
    QSet<QString> presentUserIds;
    QHash<QString, QString> rowSignatures;
    std::optional<QString> sessionPk;
    std::optional<QString> callChatRoomId;
    QSet<QString> heldUserIds;
    bool sessionFetchStarted = false;
    // participants
    CallTiles remotes;
    ConnectingSeeds seeds;
    std::optional<QString> localName;
    std::optional<QString> localAvatarUrl;
    std::optional<QString> meetingTitle;
    std::optional<QString> callRoomTitle;
    std::optional<bool> isMeeting;
    std::optional<QString> pinnedId;
    // panels
    bool peopleOpen = false;
    bool transcriptOpen = false;
    bool chatOpen = false;
    int toastSeq = 0;
};

// What the page asks of the account, the media service and the window. Only the clock, the
// scheduler and the registry are required; an empty function is a step with nothing to do.
struct CallPageDeps
{
    Clock& clock;
    Scheduler& scheduler;
    CallSessionRegistry& registry;
    CallTeardownCoordinator* teardown = nullptr;

    std::optional<QString> userId;
    std::optional<QString> email;

    // The call-state snapshot ("/calls/call-state"); none: no answer.
    std::function<QCoro::Task<std::optional<Json>>(QString callId)> fetchCallState;
    // The call record (CallBackendClient::call).
    std::function<QCoro::Task<std::optional<Json>>(QString callId)> callRecord;
    std::function<QCoro::Task<std::optional<CallMediaCredentials>>(QString callId)> joinCredentials;
    std::function<QCoro::Task<std::optional<CallMediaCredentials>>(QString callId)> renewCredentials;
    std::function<QCoro::Task<void>(QString callId)> leaveCall;
    std::function<QCoro::Task<void>(QString callId)> confirmMediaJoined;
    // Builds the media engine of a new join.
    std::function<std::shared_ptr<CallMediaEngine>(QString callId, CallMediaCredentials credentials,
                                                   CallMediaRefresh refresh, CallMediaEngine::Options options)>
        makeEngine;
    // An engine the ring joined headless for this call; none when there is none.
    std::function<QCoro::Task<std::shared_ptr<CallMediaEngine>>(QString callId)> adoptHeadless;
    // Whether any headless voice call is held (another call blocks a join).
    std::function<bool()> headlessCallActive;
    // Follows the account's "calls." events (kind, data) until the remover runs.
    std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)> followCallEvents;
    // Runs `hook` after each realtime reconnect until the remover runs.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    std::function<void(const QString& event, const Json& properties)> analytics;
    // A synced preference of the signed-in user; none when unset.
    std::function<std::optional<Json>(const QString& key)> preference;
    std::function<void()> startRingback;
    std::function<void()> stopRingback;
    std::function<void(bool inCall)> setInCall;
    // Closes the call surface (the overlay's endCall).
    std::function<void()> closeSurface;
    // Debug lines of the page.
    std::function<void(const QString& line)> debugLine;
};

// The headless state of one call page: the record, its phase and the parts that bind it to the
// backend's session and to the media engine. Changes are told once a turn by changed(); toasts
// and dialogs as they happen. Nothing runs after dispose().
class CallPageState final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCreateWatchdogMs = 60000;

    CallPageState(CallPageArgs args, CallPageDeps deps, QObject* parent = nullptr);
    ~CallPageState() override;
    CallPageState(const CallPageState&) = delete;
    CallPageState& operator=(const CallPageState&) = delete;

    // The page's start; the media set-up follows a turn later ("after the first frame").
    void start();
    // The page's end: timers, subscriptions, ownership; media unless minimised.
    void dispose();
    bool isMounted() const { return _mounted; }

    const CallPageArgs& args() const { return _args; }
    const CallPageRecord& record() const { return _r; }
    CallPagePhase phase() const;

    // Shared getters.
    QString sessionLookupKey() const;
    QString signedInName() const;
    QString callName() const;
    QList<CallPerson> roster() const;
    bool stageShown() const;
    static bool hasActiveSession(const CallSessionRegistry& registry);

    // Commands.
    void showCallToast(const QString& message, const QString& actionLabel = {}, std::function<void()> action = {});
    void toggleCallPeople();
    void dismissCallLayers();
    // "Start Call" / "Retry" of the pre-join view.
    void startCallPressed();
    void appLifecycleChanged(AppLifecycle state);
    // The overlay keeps the page alive while the pill shows.
    void setMinimized(bool minimized);
    // Leaves the call: the page ends and the surface closes.
    void leave();

    CallPageSession& sessionBinding() { return *_session; }
    CallPageEngine& engineBinding() { return *_engine; }

Q_SIGNALS:
    void changed();
    void toastShown(const tolvik::CallToast& toast);
    void dialogRequested(const QString& title, const QString& message);

private:
    friend class CallPageSession;
    friend class CallPageEngine;

    void markChanged();
    void trace(const QString& feature, const QString& message, Json fields = Json::object());
    void startDurationTicker();
    void tickDuration();
    void beginCall();
    void settleOutcome(CallOutcomeType type);
    void sendLeave(const QString& callId);

    CallPageArgs _args;
    CallPageDeps _deps;
    CallPageRecord _r;
    std::unique_ptr<ParticipantOrdering> _ordering;
    std::unique_ptr<ActiveSpeakerDetector> _speakerDetector;
    std::unique_ptr<CallPageSession> _session;
    std::unique_ptr<CallPageEngine> _engine;
    bool _mounted = false;
    bool _changePending = false;
    TimerHandle _durationTimer;
    TimerHandle _createWatchdog;
    TimerHandle _afterFirstFrame;
    TimerHandle _changeTimer;
    AliveToken _alive;
};

// The page's binding to the backend's call session: the first read with retries, the session's
// realtime snapshots, a catch-up after each reconnect, and the session's end.
class CallPageSession
{
public:
    static constexpr int kReadAttempts = 4;
    static constexpr qint64 kCatchUpTimeoutMs = 5000;

    explicit CallPageSession(CallPageState& page) : _page(page) {}
    ~CallPageSession();

    [[nodiscard]] QCoro::Task<void> setupSessionStatusSubscription();
    [[nodiscard]] QCoro::Task<void> catchUpSessionSnapshot();
    void onSessionSnapshot(const Json& snapshot);
    void onSessionEnded(const std::optional<QString>& endReason, int presentCount);
    [[nodiscard]] QCoro::Task<void> startCallSession();
    void stop();
    bool isSubscribed() const { return static_cast<bool>(_dropEvents); }

    // The kept row per user: a later row wins unless its "joined_at" is earlier (parsed
    // instants; text order only when one of them does not parse); equal: the later row.
    static QHash<QString, Json> latestRowsByUser(const Json& snapshot);
    static QSet<QString> activeUserIds(const QHash<QString, Json>& rows);
    static bool snapshotEnded(const Json& snapshot);
    // The wait after failed attempt `attempt` (1-based): 400 ms, 1 s, 2 s.
    static qint64 retryDelayMs(int attempt);

private:
    void applySessionRows(const QHash<QString, Json>& rows);

    CallPageState& _page;
    std::function<void()> _dropEvents;
    std::function<void()> _dropReconnect;
};

// The page's binding to its media engine: reuse a running one, adopt a headless join, or build
// and join; the engine's events become page state.
class CallPageEngine
{
public:
    static constexpr qint64 kWeakConnectionMs = 6000;

    explicit CallPageEngine(CallPageState& page) : _page(page) {}
    ~CallPageEngine();

    [[nodiscard]] QCoro::Task<void> initializeRtc();
    void handleConnectionError(const QString& message, const std::optional<QString>& detail);
    void onMediaEvent(const CallMediaEvent& event);
    // The registry's engine of this call when the call is active here and not disconnected.
    std::shared_ptr<CallMediaEngine> restoredEngine();
    void stop();
    // The page's end: releases its engine (or a stranded one) and the registry's entries.
    void releaseOwnMedia();

private:
    [[nodiscard]] QCoro::Task<void> joinRoom();
    [[nodiscard]] QCoro::Task<std::optional<std::pair<CallMediaCredentials, bool>>> mediaCredentials();
    void attachEngine(std::shared_ptr<CallMediaEngine> engine);
    void onLocalJoined(const std::shared_ptr<CallMediaEngine>& engine, bool restored);
    void restoreTilesFrom(const CallMediaEngine& engine);
    void onRemoteJoined(const CallMediaPeer& peer);
    void onRemoteLeft(const QString& identity);
    void onConnectionChanged(CallMediaConnection connection);
    void watchWeakConnection(CallNetworkQuality quality);
    void forgetEngine();

    CallPageState& _page;
    QMetaObject::Connection _events;
    TimerHandle _weakTimer;
};

// A media engine as the call session registry keeps it (the registry knows engines by their peers).
std::shared_ptr<CallMediaPeers> callEnginePeers(std::shared_ptr<CallMediaEngine> engine);
// The media engine the registry holds for `sessionId`, when a page put one there.
std::shared_ptr<CallMediaEngine> registryEngine(const CallSessionRegistry& registry, const QString& sessionId);

} // namespace tolvik

#pragma once

#include "core/calls/call_roster.h"
#include "models/calls/call_media.h"
#include "models/calls/call_session.h"
#include "providers/calls/call_page/call_page_media_controls.h"
#include "providers/calls/call_page/call_page_transport.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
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

namespace tolvik {

class CallMediaEngine;
class CallOverlayController;
class CallPageEngine;
class CallPageCallViews;
class CallPageChromeViews;
class CallPageParts;
class CallPageSession;
class CallPageState;
class CallSessionRegistry;

// "MM:SS" from `start` to `now`; minutes are not capped at 59 (75 min 3 s reads "75:03"). "00:00"
// without a start.
QString formatCallClock(std::optional<Instant> start, Instant now);

// The one body the call page shows, in precedence order.
enum class CallPagePhase { ended, outcome, preJoin, ringing, inCall, waiting };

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
// "No answer"; "<name> rejected the call", "Call rejected" or, for several callees, "Everyone
// rejected the call"; "<name> is in another call" or "In another call".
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
};

// A call toast: "call-<n>" ids from 0, 4 s.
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
    // media
    bool joined = false;
    bool connecting = false;
    bool initializingRtc = false;
    bool reconnecting = false;
    // The media told it is disconnected (and has not come back or begun reconnecting).
    bool mediaDisconnected = false;
    bool everConnected = false;
    bool recorded = false;
    std::optional<CallNetworkQuality> localQuality;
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
    std::optional<CallOutcome> outcome;
    // session
    std::optional<CallSession> callSession;
    std::optional<Instant> lastServerTime;
    bool sessionEndSeen = false;
    QSet<QString> presentUserIds;
    QHash<QString, QString> rowSignatures;
    std::optional<QString> sessionPk;
    // The latest snapshot says the call is transcribed live ("source" "livekit").
    bool liveSource = false;
    std::optional<QString> callChatRoomId;
    std::optional<QString> callThreadId;
    QSet<QString> heldUserIds;
    bool sessionFetchStarted = false;
    // participants
    CallTiles remotes;
    ConnectingSeeds seeds;
    QSet<QString> speakingIds;
    bool localSpeaking = false;
    std::optional<QString> localName;
    std::optional<QString> localAvatarUrl;
    std::optional<QString> meetingTitle;
    std::optional<QString> meetingLink;
    std::optional<QString> callRoomTitle;
    // panels
    bool peopleOpen = false;
    bool transcriptOpen = false;
    bool chatOpen = false;
    // The room the chat panel was opened on (a reply's "Open"); none: the call's room.
    std::optional<QString> chatPanelRoomId;
    int toastSeq = 0;
    // --- end, ring and participants parts (call_page_teardown/_ring/_participants) ---
    // The same account joined from another device: no leave or hang-up is sent from here.
    bool kickedElsewhere = false;
    int connectionDrops = 0;
    std::optional<CallNetworkQuality> worstQuality;
    // The session is still not created a minute after the page opened.
    bool createSlow = false;
    bool recordingVoiceMessage = false;
    // --- end of the parts' block ---
};

// How the media join of the page ended; a failure carries the text the page shows.
struct CallMediaJoinResult
{
    bool joined = false;
    bool reusedEngine = false;
    // The engine of the joined call; the page follows its events.
    std::shared_ptr<CallMediaEngine> engine;
    QString failure;
    // The "Connection Issue" dialog's message; empty: no dialog (a refusal told by the status).
    QString dialogMessage;
    // The camera the join asked for did not start (true: this computer has none).
    std::optional<bool> cameraFailed;
};

// What the page asks of the account, the media service and the window. Only the clock, the
// scheduler and the registry are required; an empty function is a step with nothing to do.
struct CallPageDeps
{
    Clock& clock;
    Scheduler& scheduler;
    CallSessionRegistry& registry;

    std::optional<QString> userId;
    std::optional<QString> email;

    // The call-state snapshot of a canonical call id; none: no answer.
    std::function<QCoro::Task<std::optional<Json>>(QString callId)> fetchCallState;
    // The call record (the backend's call row); none: no answer.
    std::function<QCoro::Task<std::optional<Json>>(QString callId)> callRecord;
    std::function<QCoro::Task<void>(QString callId)> leaveCall;
    // Joins the call's media and answers how it went.
    std::function<QCoro::Task<CallMediaJoinResult>(QString callId)> joinMedia;
    // Follows the account's call events (kind, data) until the remover runs.
    std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)> followCallEvents;
    // Runs `hook` after each realtime reconnect until the remover runs.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    // Tells each distinct change of the platform's connectivity until the remover runs.
    std::function<std::function<void()>(std::function<void(const ConnectivityResults&)>)> followConnectivity;
    std::function<void(const QString& event, const Json& properties)> analytics;
    std::function<void()> startRingback;
    std::function<void()> stopRingback;
    // Closes the call surface (the overlay's endCall).
    std::function<void()> closeSurface;
    // Brings a minimised call surface back to full screen.
    std::function<void()> restoreSurface;
    std::function<void(const QString& line)> debugLine;
    // Shows the documents' "Call Analysis in Progress" dialog over the window; empty: not shown.
    std::function<void()> showAnalysisProgress;

    // The least placement of an outgoing call, until the ring part places it itself: the created
    // session's id, none when the creation failed (the page then leaves). Empty: an outgoing page
    // without an id waits.
    std::function<QCoro::Task<std::optional<QString>>()> createSession;

    // Makes the page's end, ring and participants parts over the account and the window; empty:
    // parts over these ports alone (the leave, the surface and the ring-back).
    std::function<std::unique_ptr<CallPageParts>(CallPageState& page)> makeParts;

    // What the page's own media controls ask of the account, the window and the engine.
    CallPageMediaDeps media;
};

// What the call page lends its session binding, its engine binding and its media controls and
// nobody else: its services and its one record to write. The page implements it privately and
// hands it to each of them as it makes them.
class CallPageSteps
{
public:
    virtual CallPageDeps& deps() = 0;
    virtual CallPageRecord& writableRecord() = 0;
    // The call is over: the shown duration stops.
    virtual void stopDurationTicker() = 0;

protected:
    ~CallPageSteps() = default;
};

// The headless state of one call page: the record, its phase and the part that binds it to the
// backend's session. Changes are told once a turn by changed(); toasts and dialogs as they
// happen. Nothing runs after dispose().
class CallPageState final : public QObject, private CallPageSteps
{
    Q_OBJECT
public:
    CallPageState(CallPageArgs args, CallPageDeps deps, QObject* parent = nullptr);
    ~CallPageState() override;
    CallPageState(const CallPageState&) = delete;
    CallPageState& operator=(const CallPageState&) = delete;

    // The page's start; the media set-up follows a turn later ("after the first frame").
    void start();
    // The page's end: timers and subscriptions; idempotent.
    void dispose();
    bool isMounted() const { return _mounted; }

    const CallPageArgs& args() const { return _args; }
    const CallPageRecord& record() const { return _r; }
    CallPagePhase phase() const;
    // The last connectivity that had a primary transport; none before the first.
    const std::optional<ConnectivityResults>& lastTransports() const { return _transports.lastTransports(); }

    // Shared getters.
    // The signed-in e-mail up to its first "@"; "You" without a user or an e-mail.
    QString signedInName() const;
    // The meeting's title, else the call room's resolved title, else the room's own name: its
    // title ("Group Call" without one), or a direct room's other person.
    QString callName() const;
    // This user first, then the remote tiles and the expected people.
    QList<CallPerson> roster() const;
    static bool hasActiveSession(const CallSessionRegistry& registry);

    // Commands.
    void showCallToast(const QString& message, const QString& actionLabel = {}, std::function<void()> action = {});
    void toggleCallPeople();
    void toggleCallTranscript();
    void toggleCallChat();
    // "Start Call" of the pre-join view.
    void startCallPressed();
    void appLifecycleChanged(AppLifecycle state);
    // The overlay keeps the page alive while the pill shows.
    void setMinimized(bool minimized);
    // Shrinks the call into `overlay`'s pill. Once joined, the local media flags are kept in the
    // registry and the registry's one-second pill refresh starts (replacing an earlier one); while
    // ringing out with an id the pill reads "Ringing..." and nothing refreshes it (its end cancels
    // the ring); otherwise nothing happens.
    void minimizeInto(CallOverlayController& overlay);
    // The pill's end: hung up, from the minimised bar.
    void leaveFromPill();
    // A restore from the pill is running: another one told meanwhile is ignored.
    bool restoringFromPill() const { return _restoringFromPill; }
    void setRestoringFromPill(bool restoring) { _restoringFromPill = restoring; }
    // The call begins: the clock starts now (kept in the registry) and ticks each second.
    void beginCall();
    // Leaves the call: the page ends and the surface closes.
    void leave();
    // The outgoing ring ended without an answer.
    void settleOutcome(CallOutcomeType type);
    // The dock's microphone and camera buttons (the media controls' toggles).
    void toggleMute();
    void toggleCamera();
    // Mute, camera, screen share, devices, effects and the pin; there for the page's life.
    CallPageMediaControls& mediaControls() { return *_media; }
    const CallPageMediaControls& mediaControls() const { return *_media; }

    // Writes into the record and tells the change later this turn; for the page's parts.
    void update(const std::function<void(CallPageRecord&)>& change);

    CallPageSession& sessionBinding() { return *_session; }
    CallPageEngine& engineBinding() { return *_engine; }
    // The account's call registry the page keeps its call in.
    CallSessionRegistry& registry() const { return _deps.registry; }
    // The end, ring and participants parts; there from construction until the page goes.
    CallPageParts& parts() { return *_parts; }

    // --- the page's views: its frame and chrome, and the call body's cards ---
    CallPageChromeViews& chromeViews() { return *_chromeViews; }
    CallPageCallViews& callViews() { return *_callViews; }
    // --- end of the views' block ---

Q_SIGNALS:
    void changed();
    void toastShown(const tolvik::CallToast& toast);
    void dialogRequested(const QString& title, const QString& message);
    // A session snapshot the page took (first read, event or catch-up), in order.
    void sessionSnapshotTaken(const tolvik::Json& snapshot);

private:
    // CallPageSteps
    CallPageDeps& deps() override { return _deps; }
    CallPageRecord& writableRecord() override { return _r; }
    void stopDurationTicker() override { _durationTimer.cancel(); }

    void markChanged();
    void startDurationTicker();
    void tickDuration();
    [[nodiscard]] QCoro::Task<void> initializeMedia();
    [[nodiscard]] QCoro::Task<void> placeOutgoingCall();
    [[nodiscard]] QCoro::Task<void> placeThroughRing();

    CallPageArgs _args;
    CallPageDeps _deps;
    CallPageRecord _r;
    mutable ParticipantOrdering _ordering;
    std::unique_ptr<CallPageSession> _session;
    std::unique_ptr<CallPageEngine> _engine;
    // After the bindings: the parts go first, their releases still reach the engine binding.
    std::unique_ptr<CallPageParts> _parts;
    std::unique_ptr<CallPageMediaControls> _media;
    // The views' block: made last, gone first.
    std::unique_ptr<CallPageChromeViews> _chromeViews;
    std::unique_ptr<CallPageCallViews> _callViews;
    bool _mounted = false;
    bool _restoringFromPill = false;
    bool _started = false;
    bool _changePending = false;
    CallTransportWatch _transports;
    std::function<void()> _dropConnectivity;
    TimerHandle _durationTimer;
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

    CallPageSession(CallPageState& page, CallPageSteps& steps)
        : _page(page)
        , _steps(steps)
    {
    }
    ~CallPageSession();
    CallPageSession(const CallPageSession&) = delete;
    CallPageSession& operator=(const CallPageSession&) = delete;

    [[nodiscard]] QCoro::Task<void> setupSessionStatusSubscription();
    [[nodiscard]] QCoro::Task<void> catchUpSessionSnapshot();
    void onSessionSnapshot(const Json& snapshot);
    void onSessionEnded(const std::optional<QString>& endReason, int presentCount);
    // Whether a call record belongs to a scheduled meeting, and whether its analysis is this user's.
    static bool recordIsMeeting(const std::optional<Json>& record);
    static bool analysisAssignedTo(const std::optional<Json>& record, const std::optional<QString>& userId);
    // Reads the call record once to fill the session; a failed read lets a later call read again.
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
    // The last present person left: the analysis progress, unless the call is a scheduled meeting.
    [[nodiscard]] QCoro::Task<void> afterEverybodyLeft();
    // The session ended: a scheduled meeting's page stays; any other call offers the analysis
    // progress when nobody is present and is then left.
    [[nodiscard]] QCoro::Task<void> afterSessionEnded(int presentCount);
    void showAnalysisProgressIfMine(const std::optional<Json>& record);

    CallPageState& _page;
    CallPageSteps& _steps;
    std::function<void()> _dropEvents;
    std::function<void()> _dropReconnect;
    AliveToken _alive;
};

// Tells `changed` the session id whenever the registry's remote people of a call change.
void followCallPageRemotes(CallPageState& state, std::function<void(const QString& sessionId)> changed);

} // namespace tolvik

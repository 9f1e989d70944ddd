#pragma once

#include "models/calls/call_session.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "services/calls/call_teardown_coordinator.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class CallPageState;
struct CallDeclinedDelta;
struct CallHoldDelta;
struct CallRingingDelta;
struct CallRingOutcome;
enum class CallOutcomeType;

// Who an outgoing call rings, as the page shows them.
struct OutgoingCallee
{
    QString name;
    std::optional<QString> userId;
    std::optional<QString> avatarUrl;
    int count = 1;

    bool operator==(const OutgoingCallee&) const = default;
};

// The people of `participants` other than `selfId` and agents: in a direct room the first of them
// (else the room's title, else "Unknown"); in any other room the room's title, else "Group Call".
OutgoingCallee outgoingCalleeOf(const ChatRoom& room, const QList<ChatParticipant>& participants,
                                const std::optional<QString>& selfId);
// The callees' user ids: everyone but this user and agents.
QStringList calleeIdsOf(const QList<ChatParticipant>& participants, const std::optional<QString>& selfId);

// A new outgoing call "Call again" starts.
struct CallAgainRequest
{
    CallType callType = CallType::voice;
    ChatRoom chatRoom;
    QList<ChatParticipant> participants;
};

// The voice message left for a callee who did not answer.
struct CallVoiceMessage
{
    QString roomId;
    QString authorId;
    QString filePath;
    QString fileName;
    qint64 fileSize = 0;
    qint64 durationSeconds = 0;
    QString text;
};

// The recorder the voice message uses.
struct CallVoiceRecorder
{
    std::function<QCoro::Task<bool>()> requestPermission;
    // True once a recording with persistent storage runs.
    std::function<QCoro::Task<bool>()> start;
    // The file path of the recording; none when nothing was recorded.
    std::function<QCoro::Task<std::optional<QString>>()> stop;
    std::function<qint64()> recordedDurationMs;
    std::function<qint64(const QString& path)> fileSize;
};

// What the outgoing ring asks of the account and the window.
struct CallPageRingDeps
{
    Clock& clock;
    Scheduler& scheduler;
    std::optional<QString> userId;

    // The session a press prepared, if any.
    std::function<QCoro::Task<std::optional<CallSession>>()> consumePendingSession;
    // May throw UserBusyException.
    std::function<QCoro::Task<std::optional<CallSession>>(QString callId, CallType type, QString chatRoomId,
                                                          QStringList calleeIds)>
        createCall;
    std::function<QCoro::Task<std::optional<CallRingOutcome>>(QString callId)> ringCallees;
    // A new random call id.
    std::function<QString()> newCallId;
    std::function<void()> startRingback;
    std::function<void()> stopRingback;
    std::function<void()> endOverlayCall;
    // Brings the minimised surface back: an outcome settled while the call was in its pill.
    std::function<void()> restoreOverlay;
    std::function<void(const CallAgainRequest& request)> startCall;
    // The page's one leave entry point.
    std::function<QCoro::Task<void>(CallEndCause cause, CallEndSurface surface)> leaveChannel;
    std::function<void(const QString& message, qint64 durationMs)> snackBar;
    // Records the active call in the chat state.
    std::function<void(const QString& callId)> setActiveCallSession;
    // Sets the session status subscription up again for the new id.
    std::function<void()> resubscribeSession;
    CallVoiceRecorder recorder;
    std::function<QCoro::Task<void>(QString roomId)> selectRoom;
    std::function<QCoro::Task<void>(CallVoiceMessage message)> sendVoiceMessage;
    std::function<void(const QString& feature, const QString& message, const Json& fields)> trace;
    std::function<void()> flushTrace;
};

// The outgoing side of a call page: creating the session, ringing the callees, the ring's deadline
// and how it ends (answered, declined, busy, no answer), "Call again" and the voice message.
class CallPageRing
{
public:
    static constexpr qint64 kDefaultRingMs = 45000;
    static constexpr qint64 kCreateSlowMs = 60000;
    static constexpr qint64 kRefusalSnackMs = 3000;

    CallPageRing(CallPageState& page, CallPageRingDeps deps);
    ~CallPageRing();
    CallPageRing(const CallPageRing&) = delete;
    CallPageRing& operator=(const CallPageRing&) = delete;

    // The outgoing page's start: the ring-back tone and the create watchdog.
    void start();
    void dispose();

    // Creates the session (or takes the prepared one) and rings; false when the page closes.
    [[nodiscard]] QCoro::Task<bool> createCallSessionInBackground();
    // Arms the deadline from the ring's expiry; 45 s without one or once it has passed.
    void armRingDeadline(std::optional<Instant> expiry);
    bool ringDeadlineArmed() const { return _deadline.isActive(); }

    void onCalleeRinging(const CallRingingDelta& delta);
    void onCallDeclined(const CallDeclinedDelta& delta);
    // A busy signal naming `callId` (exactly).
    void onCalleeBusy(const QString& callId);
    void onHoldDelta(const CallHoldDelta& delta);
    // The call facade's end of `callId`: a call not already left or settled is left.
    void onCallEndedRemotely(const QString& callId);

    void settleOutcome(CallOutcomeType type);
    void handleRingingTimeout();
    [[nodiscard]] QCoro::Task<void> cancelOutgoingRinging(CallEndCause cause = CallEndCause::leaving);
    [[nodiscard]] QCoro::Task<void> endNoAnswer();
    void callAgain();
    // Starts, or stops and sends, the voice message for the callee.
    [[nodiscard]] QCoro::Task<void> recordVoiceMessage();

    OutgoingCallee outgoingCallee() const;
    // A voice message can be recorded here (the window gave a recorder).
    bool canRecordVoiceMessage() const { return _deps.recorder.start && _deps.recorder.stop; }

private:
    [[nodiscard]] QCoro::Task<void> settleRing(QCoro::Task<std::optional<CallRingOutcome>> ring);
    [[nodiscard]] QCoro::Task<void> endAndLeave(CallEndCause cause);
    void traceLine(const QString& feature, const QString& message, const Json& fields = Json::object());
    void flush();

    CallPageState& _page;
    CallPageRingDeps _deps;
    TimerHandle _deadline;
    TimerHandle _createWatchdog;
    bool _creating = false;
    AliveToken _alive;
};

} // namespace tolvik

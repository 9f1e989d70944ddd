#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class Preferences;
struct ChatRoom;

// A ring as the call engine presents it.
struct CallInvitation
{
    QString invitationId;
    QString sessionId;
    QString callerId;
    Instant createdAt;
    QString callType; // "video" or "voice"
    QString callerName;
    std::optional<QString> callerAvatar;
    std::optional<QString> callTitle;
};

// The system call interface as notification code drives it: presenting a
// ring and taking it down. This build has no system call interface; the
// calls feature's own incoming-call window implements these.
class CallKitService
{
public:
    virtual ~CallKitService() = default;
    [[nodiscard]] virtual QCoro::Task<void> initialize() = 0;
    // Shows "[<label>] <caller> • <title>" (label and title only when given).
    [[nodiscard]] virtual QCoro::Task<void> showIncomingCall(QString callerAvatar, QString callTitle,
                                                             QString callerName, Json data, bool video,
                                                             QString callKey, std::optional<QString> workspaceLabel) = 0;
    // Records the mute for the call and applies it to the voice call.
    [[nodiscard]] virtual QCoro::Task<void> applyCallKitMute(QString callKitId, bool muted);
    // Hides the ring for the key; failures are traced, not raised.
    [[nodiscard]] virtual QCoro::Task<void> dismissLocally(QString callKey);
    // Tells the ring layer the call connected; nothing to do without one.
    [[nodiscard]] virtual QCoro::Task<void> setCallConnected(QString callId);
    // Declines a ring the user refused in the ring layer; failures are traced.
    [[nodiscard]] virtual QCoro::Task<void> declineFromSystemUi(QString callId);
    virtual void triggerAddParticipants(QString sessionId);
    // The system call interface's own channel events; false for any other method.
    virtual bool handleChannelEvent(const QString& method, const Json& arguments);
};

// The owner of this device's call state.
class SystemCallManager
{
public:
    virtual ~SystemCallManager() = default;
    // Takes a ring down after another device or the backend moved the call on.
    [[nodiscard]] virtual QCoro::Task<void> applyCallStandDown(QString sessionId, QString eventType,
                                                               QString carrier) = 0;
    // Clears the tracked ring when it is this call (or none is tracked).
    virtual void onLocalIncomingCallAccepted(QString sessionId);
    // This device is ringing for that call now (its ring is the one tracked).
    virtual bool presentsRing(const QString& /*sessionId*/) const { return false; }
    // Presents a ring here, with the engine's own suppressions.
    [[nodiscard]] virtual QCoro::Task<void> showIncomingCall(Json data, bool video, ChatRoom room,
                                                             CallInvitation invitation,
                                                             QList<ChatParticipant> participants, QString sessionId);
    // The call restored from storage at start, once.
    virtual std::optional<Json> consumePendingRejoin();
    virtual void clearPersistedCall();
    // Retires this call's ring here, whether or not it is the one shown.
    virtual void dismissIncomingCallBySession(QString sessionId);
    // Forgets the tracked ring (its timer, watcher and surface flag).
    virtual void clearTrackedRing();
    // The ring surface went away without retiring the ring.
    virtual void resetCallScreenFlag();
    virtual void rememberCallOver(QString callId);
    virtual bool isCallOver(const QString& callId) const;
};

// Where an answer came from; the wire value goes out as "by_endpoint".
enum class AcceptSurface { inApp, notification, callKit, lockScreen, deepLink };
QString acceptSurfaceWire(AcceptSurface surface);

// How an answer ended.
struct AcceptOutcome
{
    enum class Kind { joinable, failed, abandoned, alreadyClaimed };
    Kind kind = Kind::abandoned;
    Json media = Json::object(); // joinable: the media block {url, room, token, identity}
    QString callId;              // joinable: the canonical call id
    QString errorCode;           // failed
};
// "AcceptJoinable", "AcceptFailed", "AcceptAbandoned", "AcceptAlreadyClaimed".
QString acceptOutcomeName(AcceptOutcome::Kind kind);
// The accept-failure toast's text for an error code.
QString acceptFailureMessage(const std::optional<QString>& errorCode);

// The single owner of answering a call: claims it, checks the microphone,
// accepts it on the backend.
class CallAnswerCoordinator
{
public:
    virtual ~CallAnswerCoordinator() = default;
    [[nodiscard]] virtual QCoro::Task<AcceptOutcome> accept(QString sessionId, AcceptSurface surface,
                                                            std::optional<QString> callKitUuid) = 0;
    // Gives up the call's answer: the one in flight, else the next one.
    virtual void abandon(QString callId);
    // An answer of the call is in flight or succeeded in this process.
    virtual bool isAccepting(const QString& callId) const;
    // Canonical ids claimed within the last 60 s (60 s exactly included).
    virtual QSet<QString> answeredWithin() const;
};

// The call pages: the connecting page of an answer and the accepted call.
class CallScreenNavigator
{
public:
    virtual ~CallScreenNavigator() = default;
    // True when it pushed a connecting page (none up yet and a navigator exists).
    virtual bool showConnecting(bool video, std::optional<QString> callerAvatar, std::optional<QString> callerId,
                                QString callerName, QString sessionId) = 0;
    virtual void dismissConnecting(QString reason) = 0;
    [[nodiscard]] virtual QCoro::Task<void> openAcceptedCall(bool video, QString callerId, QString callerName,
                                                             Json media, std::optional<QString> callerAvatarUrl,
                                                             std::optional<QString> callKitUuid) = 0;
    // The same in the ring's room with its people when they are known (none: made up from the caller).
    [[nodiscard]] virtual QCoro::Task<void> openAcceptedCallIn(bool video, QString callerId, QString callerName,
                                                               Json media, std::optional<QString> callerAvatarUrl,
                                                               std::optional<QString> callKitUuid,
                                                               std::optional<ChatRoom> room,
                                                               QList<ChatParticipant> participants);
};

// A ring as the ring surfaces show it.
struct IncomingRing
{
    Json payload = Json::object();
    bool video = false;
    QString roomId;
    QString roomName;
    bool directRoom = true;
    CallInvitation invitation;
    QList<ChatParticipant> participants;
    QString sessionId;
    std::optional<QString> teamName;      // "DM" for a personal team
    std::optional<QString> heldSessionId; // the active call this ring may put on hold
};

class CallOverlayPresenter
{
public:
    virtual ~CallOverlayPresenter() = default;
    virtual void showAcceptFailureToast(QString errorCode) = 0;
    // Shows the in-app ring card; completes when it closed. Never throws.
    [[nodiscard]] virtual QCoro::Task<void> showFullScreenCallOverlay(IncomingRing ring);
    // Removes the ring card when one is up.
    virtual void popIncomingCallRoute();
};

// What an end from the system call interface meant.
enum class CallKitEndVerb { tornDown, released, declined, none };

class CallKitEndRouter
{
public:
    virtual ~CallKitEndRouter() = default;
    [[nodiscard]] virtual QCoro::Task<CallKitEndVerb> route(std::optional<QString> sessionId, QString callKitId) = 0;
    // Forgets a note that the call was handled elsewhere.
    virtual void noteRingShown(QString callKey) = 0;
    // Another device answered or handled the call now.
    virtual void noteHandledElsewhere(QString callId);
};

// The call engine's parts that notification code drives; the calls feature
// installs them, tests install fakes, and an empty member skips its step.
struct CallEngine
{
    std::shared_ptr<CallKitService> callKit;
    std::shared_ptr<SystemCallManager> systemCalls;
    std::shared_ptr<CallAnswerCoordinator> answers;
    std::shared_ptr<CallScreenNavigator> navigator;
    std::shared_ptr<CallOverlayPresenter> overlay;
    std::shared_ptr<CallKitEndRouter> endRouter;

    static CallEngine& installed();
};

namespace CallLiveness {
// "ended_at" present, or a status that no call comes back from.
bool isConfirmedDead(const Json& endedAt, const std::optional<QString>& status);
} // namespace CallLiveness

// When each call last rang here, so other carriers do not ring it again.
namespace CallShownRegistry {
inline constexpr const char* kKeyPrefix = "callShown_";
inline constexpr qint64 kWindowMs = 90'000;
// Kept under the canonical id; an empty key is ignored.
void markShown(Preferences& prefs, const QString& callKey, qint64 nowMs);
// True within 90,000 ms of the mark (exactly 90,000 included); an older mark is removed.
bool wasRecentlyShown(Preferences& prefs, const QString& callKey, qint64 nowMs);
} // namespace CallShownRegistry

} // namespace tolvik

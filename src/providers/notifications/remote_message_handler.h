#pragma once

#include "models/notifications/notification_target.h"
#include "providers/notifications/notification_target_opener.h"
#include "services/notifications/entry_trace.h"
#include "services/notifications/fcm_service.h"
#include "services/notifications/push_provider.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallKitService;
class SystemCallManager;
struct AlertFrame;
struct CallMediaCredentials;

// What the remote message handler reads and calls. An unset member skips its
// step (a check that cannot run lets the message through).
struct RemoteMessagePorts
{
    // The push service's record of tapped messages already handled.
    QSet<QString>* handledTapIds = nullptr;
    EntryTrace* trace = nullptr;
    std::function<std::optional<QString>()> signedInUserId;
    // True for a dismissal push.
    std::function<QCoro::Task<bool>(Json data)> applyDismiss;
    std::function<QCoro::Task<bool>(NotificationTarget target, NotificationOpenOptions options)> openTarget;
    std::function<QCoro::Task<void>(AlertFrame frame, bool playSound)> showAlert;
    // The tap router's chat opening; it finishes the attempt.
    std::function<QCoro::Task<bool>(Json data, EntryAttemptPtr attempt)> openChatTap;
    // Starts a background sync of the room with the source "push".
    std::function<void(QString roomId)> syncRoom;
    std::function<std::optional<QString>()> viewingRoomId;
    std::function<bool(QString roomId, Json serverSeq)> isPushAlreadyRead;
    // True when this process may show the message's alert to the user.
    std::function<QCoro::Task<bool>(QString userId, QString messageId)> claimAlert;

    std::function<bool(QString key)> isCallInvitationProcessed;
    std::function<void(QString key)> markCallInvitationAsProcessed;
    // The call session ("status", "created_at", "ended_at", "chat_room_id"); none when unknown.
    std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> lookupCall;
    // The room's type ("direct", "group", ...); none when it cannot be read.
    std::function<QCoro::Task<std::optional<QString>>(QString roomId)> resolveRoomType;
    std::function<void(QString callKey)> markShown;
    std::function<void(const CallMediaCredentials&)> prepareMedia;
    std::shared_ptr<CallKitService> callKit;
    std::shared_ptr<SystemCallManager> systemCalls;
    // The application's lifecycle state name; "detached" when unknown.
    std::function<QString()> appState;
};

// What the running app does with a remote message: taps traced and let
// through once, nothing while signed out, then by push type: dismissals,
// alert taps, rings after their guards, call stand-downs, chat pushes synced
// and opened or bannered, and plain banners for the rest. Never throws.
class RemoteMessageHandler
{
public:
    static constexpr qint64 kCallLookupTimeoutMs = 3'000;
    static constexpr qint64 kStaleRingSec = 90;

    explicit RemoteMessageHandler(RemoteMessagePorts ports);

    [[nodiscard]] QCoro::Task<void> handleMessage(RemoteMessage message, bool isNotificationTap = false,
                                                  std::optional<EntryPoint> tapPoint = std::nullopt);

    static EntryTarget entryTargetFor(const Json& data);
    // The value as text; none when absent, empty or not a text.
    static std::optional<QString> nonEmptyString(const Json& data, const char* key);

private:
    [[nodiscard]] QCoro::Task<void> run(RemoteMessage message, bool tap, std::optional<EntryPoint> tapPoint,
                                        EntryAttemptPtr attempt, std::shared_ptr<bool> handedOn);
    [[nodiscard]] QCoro::Task<void> chatPath(RemoteMessage message, bool tap, EntryAttemptPtr attempt,
                                             std::shared_ptr<bool> handedOn);
    [[nodiscard]] QCoro::Task<void> ringPath(RemoteMessage message);
    // False when a guard stood the ring down.
    [[nodiscard]] QCoro::Task<bool> ringGuards(QString id);
    [[nodiscard]] QCoro::Task<void> navigateToChatRoom(Json data, EntryAttemptPtr attempt);
    void triggerChatSync(const QString& roomId);

    RemoteMessagePorts _ports;
};

} // namespace tolvik

namespace tolvik {

class EntryTrace;
class LocalNotificationService;
class NotificationHandlerService;
class StateContainer;

// This device's objects a push reaches, given by the app.
struct RemoteMessageDevice
{
    EntryTrace& trace;
    LocalNotificationService& banners;
    NotificationHandlerService& taps;
};

// The handler each account's push service is given: this device's banners, taps and trace as
// given, the taps it already handled (for the life of the handler); the user, rooms and syncs of
// the window's account (`container`'s session).
FCMService::MessageHandler remoteMessageHandlerFor(RemoteMessageDevice device, StateContainer& container);

} // namespace tolvik

#pragma once

#include "services/notifications/entry_trace.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class HostChannels;
class RouterView;

// The host's side of "tolvik/notifications" calling into the app: taps,
// quick actions, call-system actions, VoIP tokens and pushes, intents and
// links. The handler is the channel's app-side handler on HostChannels; on
// Linux the app is its own host: the banner server's actions, the
// single-instance forwarding and the calls feature's window deliver here.
class NotificationChannel
{
public:
    static inline const QString kChannel = QStringLiteral("tolvik/notifications");
    using Handler = std::function<QCoro::Task<Json>(QString method, Json arguments)>;

    // On `host`; none: the process channels of the moment.
    explicit NotificationChannel(HostChannels* host = nullptr) : _host(host) {}
    static NotificationChannel& instance();

    // An empty handler removes it.
    void setMethodHandler(Handler handler);
    bool hasMethodHandler() const;
    // One call from the host; answered without a value when nobody handles it.
    [[nodiscard]] QCoro::Task<Json> deliver(QString method, Json arguments = Json());

private:
    HostChannels& host() const;

    HostChannels* _host;
};

// Entry calls that came before the signed-in app could take them: the newest 8.
class PendingEntryCalls
{
public:
    static constexpr int kCapacity = 8;
    struct Call
    {
        QString method;
        Json arguments;
    };
    using Dispatcher = std::function<QCoro::Task<Json>(QString method, Json arguments)>;

    static PendingEntryCalls& instance();

    bool hold(Call call);
    // Replays and empties the held calls, oldest first, one at a time; a
    // failed call is skipped. Calls held meanwhile wait for the next release.
    [[nodiscard]] QCoro::Task<void> release(Dispatcher dispatcher);
    const QList<Call>& held() const { return _calls; }
    void clearForTesting() { _calls.clear(); }

private:
    QList<Call> _calls;
};

// What the dispatchers reach; empty members are the app's own.
struct NotificationChannelPorts
{
    EntryTrace* trace = nullptr;
    std::function<RouterView*()> router;
    // The app's readiness gate has fully completed.
    std::function<bool()> appReady;
    std::function<QCoro::Task<bool>(QString method, Json arguments)> quickAction;
    std::function<QCoro::Task<bool>(Json data)> callTap;
    std::function<QCoro::Task<bool>(Json arguments)> notificationTap;
    std::function<QCoro::Task<void>()> drainSwipes;
    std::function<QCoro::Task<void>(QString token)> voipToken;
    std::function<QCoro::Task<void>()> voipTokenInvalidated;
    std::function<QCoro::Task<void>(Json push)> voipPush;
    std::function<QCoro::Task<void>(Json action)> callKitAction;
    std::function<QCoro::Task<void>(Json action)> callKitActionEarly;
    std::function<QCoro::Task<void>(Json request)> openChat;
    std::function<QCoro::Task<void>(Json request)> openChats;
    std::function<QCoro::Task<void>(Json request)> meetingLink;
    // Runs an operation under the full-window loading overlay.
    std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> operation, QString loading, QString timeout)>
        underOverlay;
    // The root view's check for shared content.
    std::function<QCoro::Task<void>()> checkSharedContent;
    // The call engine's own channel events; true when handled.
    std::function<bool(QString method, Json arguments)> callKitEvent;
    std::function<void(QString sessionId)> addParticipants;
    PendingEntryCalls* pending = nullptr;
    NotificationChannel* channel = nullptr;
};

// The full dispatcher of one call; every failure answers false.
[[nodiscard]] QCoro::Task<Json> dispatchNotificationChannelCall(NotificationChannelPorts ports, QString method,
                                                                Json arguments);
// The launch handler: call taps, call-system actions and quick actions at
// once; taps and intents held for the full dispatcher; the rest unanswered.
[[nodiscard]] QCoro::Task<Json> earlyNotificationChannelCall(NotificationChannelPorts ports, QString method,
                                                             Json arguments);

void registerEarlyNotificationChannelHandler(NotificationChannelPorts ports = {});
// Sets the full dispatcher, replays the held calls through it and tells the host again that the app is ready.
void installNotificationChannelHandlers(std::function<QCoro::Task<void>()> checkSharedContent,
                                        NotificationChannelPorts ports = {});
// The last step of the signed-in start: records the chat holder for the
// intents, then installs the full dispatcher (once per process).
void completeSignedInNotifications(ChatNotifier& chat, std::function<QCoro::Task<void>()> checkSharedContent);
void resetSignedInNotificationsForTesting();
// Sends the ready method and then replays a call answer that came before the app was up.
void notifyHostReady();

} // namespace tolvik

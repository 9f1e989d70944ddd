#include "providers/notifications/app_action_transport.h"

#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"
#include "providers/notifications/notification_handler_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <stdexcept>

namespace tolvik {
namespace app_action_transport_detail {

[[nodiscard]] QCoro::Task<void> appActionSleep(qint64 ms)
{
    Completer<void> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

} // namespace app_action_transport_detail

AppActionTransport::AppActionTransport(AppActionTransportPorts ports) : _ports(std::move(ports)) {}

void AppActionTransport::attach(AppActionTransportPorts ports)
{
    NotificationActions::attachApp(std::make_shared<AppActionTransport>(std::move(ports)));
}

ChatService* AppActionTransport::chat() const
{
    return _ports.chat ? _ports.chat() : nullptr;
}

// The account may have signed out between the wait and the send.
ChatService& AppActionTransport::signedInChat() const
{
    ChatService* service = chat();
    if (!service)
        throw NotSignedInException();
    return *service;
}

QCoro::Task<void> AppActionTransport::signedIn(const SendPermit& permit)
{
    const qint64 deadline = Clock::instance().monotonicMicros() / 1000 + kSignInWaitMs;
    while (permit.maySend && permit.maySend()) {
        ChatService* service = chat();
        const std::optional<QString> user =
            _ports.signedInUserId ? _ports.signedInUserId() : (service ? service->signedInUserId() : std::nullopt);
        if (user) {
            if (user->toLower() == permit.ownerUserId)
                co_return;
            break;
        }
        if (Clock::instance().monotonicMicros() / 1000 >= deadline)
            throw std::runtime_error("signed out");
        co_await app_action_transport_detail::appActionSleep(kSignInPollMs);
    }
    throw SendWithheldException();
}

QCoro::Task<void> AppActionTransport::send(QString clientId, SendPermit permit, QString roomId, QString text)
{
    co_await signedIn(permit);
    ChatSendMessageOptions options;
    options.withId = clientId;
    options.nameFromAccount = true;
    options.permit = permit;
    const QString name = _ports.displayName ? _ports.displayName() : QString();
    static_cast<void>(co_await signedInChat().sendMessage(text, MessageType::text, roomId, permit.ownerUserId, name,
                                                  std::move(options)));
}

QCoro::Task<void> AppActionTransport::markRead(QString roomId, SendPermit permit)
{
    co_await signedIn(permit);
    NotificationHandlerService& handler =
        _ports.handler ? *_ports.handler : NotificationHandlerService::instance();
    Json data = Json::object();
    data["room_id"] = roomId.toStdString();
    if (!co_await handler.handleMarkAsReadFromLocalNotifications(std::move(data), permit))
        throw std::runtime_error("not marked read");
}

QCoro::Task<void> AppActionTransport::mute(QString roomId, SendPermit permit)
{
    co_await signedIn(permit);
    co_await signedInChat().updateNotificationLevel(roomId, QStringLiteral("none"), permit);
}

} // namespace tolvik

#pragma once

#include "providers/notifications/notification_actions.h"

#include <functional>
#include <optional>

namespace tolvik {

class ChatService;
class NotificationHandlerService;

// What the in-app transport uses; an empty handler takes the process's own.
struct AppActionTransportPorts
{
    // The chat of the account signed in now (nullptr while none); required.
    std::function<ChatService*()> chat;
    NotificationHandlerService* handler = nullptr; // none: NotificationHandlerService::instance()
    std::function<std::optional<QString>()> signedInUserId;
    // The sender name for replies; none: no name.
    std::function<QString()> displayName;
};

// Quick actions through the running window's chat services, so its state
// follows. Each waits up to 15 s for the recipient to be signed in and gives
// up at once when another account is.
class AppActionTransport final : public NotificationActionTransport
{
public:
    static constexpr qint64 kSignInWaitMs = 15000;
    static constexpr qint64 kSignInPollMs = 300;

    explicit AppActionTransport(AppActionTransportPorts ports);

    QCoro::Task<void> send(QString clientId, SendPermit permit, QString roomId, QString text) override;
    QCoro::Task<void> markRead(QString roomId, SendPermit permit) override;
    QCoro::Task<void> mute(QString roomId, SendPermit permit) override;

    // Installs it as this process's app transport.
    static void attach(AppActionTransportPorts ports);

private:
    [[nodiscard]] QCoro::Task<void> signedIn(const SendPermit& permit);
    ChatService* chat() const;
    ChatService& signedInChat() const;
    AppActionTransportPorts _ports;
};

} // namespace tolvik

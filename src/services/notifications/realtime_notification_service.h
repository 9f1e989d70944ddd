#pragma once

#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatInboxRouter;
struct ChatMessage;

// The signed-in user's realtime "chat.message" inbox events as ChatMessage
// records on one stream that every listener hears from when it subscribed.
// One subscription at most; sign-out cancels it and the stream stays open.
class RealtimeNotificationService
{
public:
    using Cancel = std::function<QCoro::Task<void>()>;
    using Listener = std::function<void(const ChatMessage&)>;

    // The session's, over its inbox router.
    static RealtimeNotificationService& of(AccountSession& session);
    // Hears `router` (an account session's), which outlives the service.
    explicit RealtimeNotificationService(ChatInboxRouter& router);
    ~RealtimeNotificationService();
    RealtimeNotificationService(const RealtimeNotificationService&) = delete;
    RealtimeNotificationService& operator=(const RealtimeNotificationService&) = delete;

    // Replaces any earlier subscription with one for this user.
    [[nodiscard]] QCoro::Task<void> initialize(QString userId);
    // Cancels the subscription; completes once it is cancelled.
    [[nodiscard]] QCoro::Task<void> unsubscribeChannels();
    bool subscribed() const { return static_cast<bool>(_cancel); }

    // The message stream: called with every later message until the remover runs.
    std::function<void()> listen(Listener listener);

    // None when "id" is not a text or "created_at" is not a time.
    static std::optional<ChatMessage> mapToChatMessage(const Json& data);

private:
    void subscribeToChatChannel(const QString& userId);
    void handleChatMessage(const Json& data);

    ChatInboxRouter& _router;
    // The subscribed account: a message private to others is told to nobody.
    std::optional<QString> _viewerId;
    Cancel _cancel;
    std::shared_ptr<std::map<quint64, Listener>> _listeners = std::make_shared<std::map<quint64, Listener>>();
    quint64 _nextListener = 0;
    AliveToken _alive;
};

} // namespace tolvik

#pragma once

#include "utils/time/clock.h"

#include <QMetaObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tolvik {

class ChatNotifier;
class ChatSteps;
class OptimisticOutbox;
struct ChatMessage;

// The signed-in account's outbox in the chat holder: made at sign-in, drained when the access
// token changes, when the device is back online, on resume and on each opening of the gateway,
// and retried with a growing wait while sends remain.
class AccountOutbox final
{
public:
    static constexpr qint64 kOutboxRetryBaseMs = 2000;
    static constexpr qint64 kOutboxRetryMaxMs = 60000;
    static constexpr int kOutboxRetryMaxAttempt = 20;
    static constexpr qint64 kOutboxRetryQuietMs = 120000;

    AccountOutbox(ChatNotifier& chat, ChatSteps& steps);
    ~AccountOutbox();
    AccountOutbox(const AccountOutbox&) = delete;
    AccountOutbox& operator=(const AccountOutbox&) = delete;

    // The outbox of the signed-in account (none while signed out).
    OptimisticOutbox* outbox() const { return _outbox.get(); }
    // Makes the account's outbox unless it holds it already; the last one is released.
    void ensureRepoAndOutbox(const QString& userId);
    // Lets the outbox go without releasing it (signed out: the holder keeps none).
    void forget();
    // Whether a retry of the sends waiting is scheduled.
    bool retryScheduled() const { return _outboxRetryTimer.isActive(); }

    // The device back online (from offline) drains what waits.
    void onConnectivity(std::optional<bool> previous, bool online);

    // Follows the hosted session's token, connectivity, resumes and the gateway's openings.
    void listen();
    // Stops following them (the holder is disposed).
    void dispose();
    // Drops a scheduled retry and its back-off.
    void resetOutboxRetry();

private:
    void onAccessToken(const std::optional<QString>& accessToken);
    void onResumed();
    void scheduleOutboxRetry(std::optional<qint64> retryAfterMs);
    void onOutboxSent(const ChatMessage& message);
    void onOutboxFailed(const ChatMessage& message, std::exception_ptr error);

    ChatNotifier& _chat;
    ChatSteps& _steps;
    QMetaObject::Connection _authSessionSub;
    QMetaObject::Connection _connectivitySub;
    std::unique_ptr<QObject> _lifecycleObserver;
    TimerHandle _outboxRetryTimer;
    int _outboxRetryAttempt = 0;
    int _outboxRetryLastPending = 0;
    qint64 _outboxRetryLastAtMs = 0;
    std::function<qint64()> _randomJitterMs;
    std::unique_ptr<OptimisticOutbox> _outbox;
    std::optional<QString> _lastAccessToken;
};

} // namespace tolvik

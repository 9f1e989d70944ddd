#pragma once

#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatActionSyncProcessor;
class ChatDatabaseHelper;
class MessageSyncProcessor;
class OfflineUploadSyncService;
class OutboxRegistry;

// Drains the chat cache's durable queues one pass at a time: queued room
// actions, the legacy and pending message resends, then the uploads. While
// work remains it retries after 1 s, 1 s, then every 2 s; work blocked on
// sign-in or out of retries is looked at again every 60 s.
class SyncEngine : public QObject
{
    Q_OBJECT
public:
    // What a pass drives; each empty stage is skipped (answers 0 or false).
    struct Stages
    {
        std::function<QCoro::Task<int>()> drainChatActions;
        std::function<QCoro::Task<int>()> drainOfflineMessages;
        std::function<QCoro::Task<int>()> processPendingMessages;
        std::function<QCoro::Task<bool>()> messagesPending;
        std::function<bool()> messagesSignedOut;
        std::function<QCoro::Task<int>()> syncUploads;
        std::function<QCoro::Task<bool>()> uploadsPending;
        std::function<bool()> uploadsBlockedOnSignIn;
        std::function<QCoro::Task<bool>()> chatActionsPending;
        std::function<QCoro::Task<bool>()> retryExhausted;
        // Gives stuck work new tries: uploads and messages, and room actions when asked.
        std::function<QCoro::Task<void>(bool chatActionsToo)> resetStuck;
        // The outbox release generation; a change means the pass began for another account.
        std::function<qint64()> releaseGeneration;
    };

    static constexpr qint64 kWatchdogMs = 90'000;
    static constexpr qint64 kParkedRetryMs = 60'000;

    // Stages over one account's processors, uploads, chat cache and outbox.
    static Stages stagesOver(std::shared_ptr<ChatActionSyncProcessor> actions,
                             std::shared_ptr<MessageSyncProcessor> messages, OfflineUploadSyncService* uploads,
                             ChatDatabaseHelper* database, OutboxRegistry* outbox);
    explicit SyncEngine(Stages stages, QObject* parent = nullptr);
    ~SyncEngine() override;

    // Only the first call does anything: starts a pass.
    void initialize();
    bool isInitialized() const { return _initialized; }
    // A pass now unless not initialised or one is running; completes when it ends.
    [[nodiscard]] QCoro::Task<void> processAll();
    void onMessageQueued();
    // Runs another pass right after a running one.
    void onSessionChanged();
    void onResumed();
    void onConnectivityChanged(bool online);
    // Ends the account's use: cancels the timers and forgets the retry state; a running pass stops
    // at its next step and arms nothing. initialize() starts afresh afterwards.
    void dispose();

    static bool shouldUnpark(Instant now, std::optional<Instant> lastUnpark);

Q_SIGNALS:
    // A pass sent at least one message for the account it began with.
    void changes();

private:
    [[nodiscard]] QCoro::Task<void> drainAll(quint64 use);
    // The engine still lives and was not disposed since `use` began.
    static bool stillIn(const QPointer<SyncEngine>& self, quint64 use) { return self && self->_use == use; }
    [[nodiscard]] QCoro::Task<bool> hasPendingWork();
    qint64 releaseGeneration() const;
    [[nodiscard]] QCoro::Task<void> resetThenPass(bool chatActionsToo);
    void arm(qint64 delayMs);
    void startPass();

    Stages _stages;
    bool _initialized = false;
    bool _processing = false;
    bool _rerun = false;
    bool _online = true;
    int _retryStep = 0;
    quint64 _use = 0; // raised by dispose(): passes of an earlier use stop
    std::optional<Instant> _lastUnpark;
    TimerHandle _retryTimer;
};

} // namespace tolvik

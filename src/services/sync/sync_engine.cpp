#include "services/sync/sync_engine.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "services/api/api_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/sync/chat_action_sync_processor.h"
#include "services/sync/message_sync_processor.h"
#include "services/sync/offline_upload_sync_service.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <array>
#include <exception>
#include <memory>

namespace tolvik {

namespace {

constexpr std::array<qint64, 3> kSyncEngineDelaysMs{1'000, 1'000, 2'000};

} // namespace

SyncEngine::Stages SyncEngine::stagesOver(std::shared_ptr<ChatActionSyncProcessor> actions,
                                          std::shared_ptr<MessageSyncProcessor> messages,
                                          OfflineUploadSyncService* uploads, ChatDatabaseHelper* database,
                                          OutboxRegistry* outbox)
{
    Stages stages;
    stages.drainChatActions = [actions] { return actions->drainChatActionQueue(); };
    stages.drainOfflineMessages = [messages] { return messages->drainOfflineMessageQueue(); };
    stages.processPendingMessages = [messages] { return messages->processPendingMessages(); };
    stages.messagesPending = [messages] { return messages->hasPendingWork(); };
    stages.messagesSignedOut = [messages] { return messages->signedOut(); };
    stages.syncUploads = [uploads] { return uploads->syncPendingUploads(); };
    stages.uploadsPending = [uploads] { return uploads->hasPendingWork(); };
    stages.uploadsBlockedOnSignIn = [uploads] { return uploads->blockedOnSignIn(); };
    stages.chatActionsPending = [database]() -> QCoro::Task<bool> {
        const QList<Json> rows = co_await database->queues().getPendingChatActions();
        co_return !rows.isEmpty();
    };
    stages.retryExhausted = [database] { return database->queues().hasRetryExhaustedWork(); };
    stages.resetStuck = [database](bool chatActionsToo) -> QCoro::Task<void> {
        // The queues are the session's: gone with it between two resets.
        const AliveGuard alive = database->aliveGuard();
        ChatSendQueueStore& queues = database->queues();
        co_await queues.resetStuckUploadsForRetry();
        if (!alive)
            co_return;
        co_await queues.resetStuckMessagesForRetry();
        if (alive && chatActionsToo)
            co_await queues.resetStuckChatActionsForRetry();
    };
    stages.releaseGeneration = [outbox] { return outbox->releaseEpoch(); };
    return stages;
}

SyncEngine::SyncEngine(Stages stages, QObject* parent)
    : QObject(parent)
    , _stages(std::move(stages))
{}

SyncEngine::~SyncEngine()
{
    _retryTimer.cancel();
}

void SyncEngine::initialize()
{
    if (_initialized)
        return;
    _initialized = true;
    startPass();
}

void SyncEngine::startPass()
{
    spawn(processAll(), "sync engine pass");
}

bool SyncEngine::shouldUnpark(Instant now, std::optional<Instant> lastUnpark)
{
    return !lastUnpark || now.micros() - lastUnpark->micros() >= kParkedRetryMs * 1000;
}

void SyncEngine::onMessageQueued()
{
    startPass();
}

void SyncEngine::onSessionChanged()
{
    _rerun = true;
    startPass();
}

void SyncEngine::onResumed()
{
    spawn(resetThenPass(false), "sync engine resume");
}

void SyncEngine::onConnectivityChanged(bool online)
{
    const bool cameBack = online && !_online;
    _online = online;
    if (cameBack && _initialized)
        spawn(resetThenPass(true), "sync engine reconnect");
}

QCoro::Task<void> SyncEngine::resetThenPass(bool chatActionsToo)
{
    QPointer<SyncEngine> self(this);
    try {
        if (_stages.resetStuck)
            co_await _stages.resetStuck(chatActionsToo);
    } catch (const std::exception& error) {
        logWarning("sync.engine", QStringLiteral("reset failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (self)
        co_await processAll();
}

void SyncEngine::dispose()
{
    _retryTimer.cancel();
    _initialized = false;
    // A pass still running belongs to the use that ends here: it stops at its next step, and the
    // next use starts its own pass with a fresh retry state.
    ++_use;
    _processing = false;
    _rerun = false;
    _retryStep = 0;
    _lastUnpark.reset();
}

void SyncEngine::arm(qint64 delayMs)
{
    _retryTimer.cancel();
    QPointer<SyncEngine> self(this);
    _retryTimer = Scheduler::instance().singleShot(delayMs, [self] {
        if (self)
            self->startPass();
    });
}

QCoro::Task<void> SyncEngine::processAll()
{
    if (!_initialized || _processing)
        co_return;
    QPointer<SyncEngine> self(this);
    const quint64 use = _use;
    _processing = true;
    _rerun = false;
    _retryTimer.cancel();
    try {
        co_await withTimeout(drainAll(use), kWatchdogMs);
    } catch (const std::exception& error) {
        logWarning("sync.engine", QStringLiteral("pass ended: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!stillIn(self, use))
        co_return;
    _processing = false;
    if (!_initialized)
        co_return;
    if (_rerun) {
        startPass();
        co_return;
    }
    bool pending = false;
    bool exhausted = false;
    try {
        pending = co_await hasPendingWork();
        if (stillIn(self, use) && !pending && _stages.retryExhausted)
            exhausted = co_await _stages.retryExhausted();
    } catch (const std::exception& error) {
        logWarning("sync.engine", QStringLiteral("pending check failed: %1").arg(QString::fromUtf8(error.what())));
    }
    // A trigger may have started the next pass meanwhile; it arms its own timer.
    if (!stillIn(self, use) || !_initialized || _processing)
        co_return;
    const bool blocked = (_stages.messagesSignedOut && _stages.messagesSignedOut())
                         || (_stages.uploadsBlockedOnSignIn && _stages.uploadsBlockedOnSignIn());
    if (pending && !blocked) {
        const qint64 delay = kSyncEngineDelaysMs[static_cast<size_t>(_retryStep)];
        if (_retryStep < 2)
            ++_retryStep;
        arm(delay);
        co_return;
    }
    _retryStep = 0;
    if (pending || exhausted)
        arm(kParkedRetryMs);
}

QCoro::Task<bool> SyncEngine::hasPendingWork()
{
    QPointer<SyncEngine> self(this);
    // Each stage reads the session's database: one disposed meanwhile (a sign-out) asks no more.
    const quint64 use = _use;
    bool pending = false;
    if (_stages.uploadsPending)
        pending = co_await _stages.uploadsPending();
    if (stillIn(self, use) && !pending && _stages.chatActionsPending)
        pending = co_await _stages.chatActionsPending();
    if (stillIn(self, use) && !pending && _stages.messagesPending)
        pending = co_await _stages.messagesPending();
    co_return pending;
}

qint64 SyncEngine::releaseGeneration() const
{
    return _stages.releaseGeneration ? _stages.releaseGeneration() : 0;
}

QCoro::Task<void> SyncEngine::drainAll(quint64 use)
{
    QPointer<SyncEngine> self(this);
    const qint64 startGeneration = releaseGeneration();
    if (_stages.drainChatActions)
        co_await _stages.drainChatActions();
    int sent = 0;
    if (stillIn(self, use) && _stages.drainOfflineMessages)
        sent += co_await _stages.drainOfflineMessages();
    if (stillIn(self, use) && _stages.processPendingMessages)
        sent += co_await _stages.processPendingMessages();
    if (!stillIn(self, use) || releaseGeneration() != startGeneration)
        co_return;
    if (sent > 0) {
        if (_stages.resetStuck)
            co_await _stages.resetStuck(false);
        if (!stillIn(self, use))
            co_return;
        Q_EMIT changes();
    } else if (_stages.retryExhausted && co_await _stages.retryExhausted()) {
        if (!stillIn(self, use))
            co_return;
        const Instant now = Clock::instance().now();
        if (shouldUnpark(now, _lastUnpark)) {
            _lastUnpark = now;
            if (_stages.resetStuck)
                co_await _stages.resetStuck(true);
        }
    }
    if (stillIn(self, use) && _stages.syncUploads)
        co_await _stages.syncUploads();
}

} // namespace tolvik

#include "providers/chat/holder/chat_account_outbox.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/media/unreadable_links.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/state/listen.h"
#include "services/auth/supabase_auth_service.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/notifications/entry_trace.h"
#include "services/sync/sync_engine.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

namespace tolvik {

namespace {

// Tells the holder when the application comes back to the foreground, and when the gateway
// opens again: the backend is back, though the device's connectivity never changed.
class ChatOutboxLifecycleObserver final : public QObject
{
public:
    using Openings = std::function<std::function<void()>(std::function<void()>)>;

    ChatOutboxLifecycleObserver(std::function<void()> onResumed, const Openings& openings,
                                std::function<void()> onOpened)
        : _onResumed(std::move(onResumed))
    {
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            _last = QGuiApplication::applicationState();
            connect(gui, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) { changed(state); });
        }
        if (openings && onOpened)
            _removeOpenings = openings(std::move(onOpened));
    }

    ~ChatOutboxLifecycleObserver() override
    {
        if (_removeOpenings)
            _removeOpenings();
    }

private:
    void changed(Qt::ApplicationState state)
    {
        const Qt::ApplicationState previous = _last;
        _last = state;
        if (state == Qt::ApplicationActive && previous != Qt::ApplicationActive && _onResumed)
            _onResumed();
    }

    std::function<void()> _onResumed;
    std::function<void()> _removeOpenings;
    Qt::ApplicationState _last = Qt::ApplicationActive;
};

} // namespace

// Made while the holder is built, after its options.
AccountOutbox::AccountOutbox(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
    _randomJitterMs = _steps.options().retryJitterMs
        ? _steps.options().retryJitterMs
        : std::function<qint64()>([] { return static_cast<qint64>(QRandomGenerator::global()->bounded(1000)); });
}

AccountOutbox::~AccountOutbox() = default;

void AccountOutbox::listen()
{
    // The access token of the hosted session (earlier events delivered at once).
    _lastAccessToken.reset();
    StateContainer& container = _steps.container();
    if (std::shared_ptr<SupabaseAuthService> service = container.read(supabaseAuthServiceProvider).state()) {
        _authSessionSub = service->listen(&_chat, [this](const AuthState& event) {
            onAccessToken(event.session ? std::optional<QString>(event.session->accessToken) : std::nullopt);
        });
    }

    // Back online.
    ConnectivityNotifier& connectivity = container.read(connectivityProvider);
    auto lastOnline = std::make_shared<bool>(connectivity.state());
    _connectivitySub = tolvik::listen(connectivity, &_chat, [this, lastOnline](bool online) {
        const bool previous = *lastOnline;
        *lastOnline = online;
        onConnectivity(previous, online);
    });

    // Resumed, or the gateway open again. A backend that was away (a restart, an outage) leaves
    // the connectivity as it was, and by then the retries may have grown to half a minute apart:
    // its return sends what waits at once. The retry timer stays, for a drain that fails again.
    ChatOutboxLifecycleObserver::Openings openings = _steps.options().gatewayOpenings;
    if (!openings) {
        if (ChatGateway* gateway = _steps.options().gateway)
            openings = gatewayOpenings(*gateway);
    }
    _lifecycleObserver = std::make_unique<ChatOutboxLifecycleObserver>([this] { onResumed(); }, openings, [this] {
        if (!_chat.isDisposed() && _outbox && _outbox->length() > 0)
            spawn(_outbox->drain(), "chat.state outbox drain (gateway open)");
    });
}

void AccountOutbox::dispose()
{
    QObject::disconnect(_authSessionSub);
    QObject::disconnect(_connectivitySub);
    _lifecycleObserver.reset();
    if (_outbox)
        _outbox->release();
    resetOutboxRetry();
}

void AccountOutbox::forget()
{
    _outbox.reset();
}

void AccountOutbox::onAccessToken(const std::optional<QString>& accessToken)
{
    if (_chat.isDisposed() || accessToken == _lastAccessToken)
        return;
    _lastAccessToken = accessToken;
    if (_outbox)
        spawn(_outbox->drain(), "chat.state outbox drain (token)");
    _chat.syncEngine().onSessionChanged();
}

void AccountOutbox::onConnectivity(std::optional<bool> previous, bool online)
{
    if (_chat.isDisposed() || !previous || *previous || !online)
        return;
    if (_outbox)
        spawn(_outbox->drain(), "chat.state outbox drain (online)");
    _steps.options().chatTrace->flush();
    _steps.options().entryTrace->flush();
}

void AccountOutbox::onResumed()
{
    if (_chat.isDisposed())
        return;
    if (_steps.hooks().sendReadHeldWhileAway)
        _steps.hooks().sendReadHeldWhileAway();
    if (_outbox)
        spawn(_outbox->drain(), "chat.state outbox drain (resumed)");
    _steps.options().chatTrace->flush();
    _steps.options().entryTrace->flush();
}

// ---- the outbox ----

void AccountOutbox::ensureRepoAndOutbox(const QString& userId)
{
    if (_outbox) {
        if (_outbox->userId() == userId && !_outbox->isReleased())
            return;
        _outbox->release();
        resetOutboxRetry();
    }
    std::shared_ptr<IMessageSource> source = _steps.options().messageSource();
    _outbox = std::make_unique<OptimisticOutbox>(*_steps.options().outbox, userId, std::move(source));
    OptimisticOutbox* outbox = _outbox.get();
    QPointer<ChatNotifier> self(&_chat);
    OutboxCallbacks callbacks;
    callbacks.onRetryNeeded = [self](std::optional<qint64> retryAfterMs) {
        if (self && !self->isDisposed())
            self->accountOutbox().scheduleOutboxRetry(retryAfterMs);
    };
    callbacks.onFailed = [self](const ChatMessage& message, std::exception_ptr error) {
        if (self && !self->isDisposed())
            self->accountOutbox().onOutboxFailed(message, std::move(error));
    };
    callbacks.onSent = [self](const ChatMessage& message) {
        if (self && !self->isDisposed())
            self->accountOutbox().onOutboxSent(message);
    };
    ChatSteps* steps = &_steps;
    callbacks.onUnsaved = [self, steps](bool unsaved) {
        if (!self || self->isDisposed())
            return;
        ValueNotifier<int>& told = steps->container().read(unsavedSendsProvider);
        told.setState(unsaved ? told.state() + 1 : 0);
    };
    callbacks.onKept = [self, steps, outbox](const QList<ChatMessage>& kept) {
        if (self && !self->isDisposed() && steps->hooks().showKept)
            steps->hooks().showKept(*outbox, kept);
    };
    _outbox->setCallbacks(std::move(callbacks));
    spawn(_outbox->restoreAndDrain(), "chat.state outbox restore");
    spawn([](ChatService* service) -> QCoro::Task<void> {
        try {
            co_await service->senderDeviceId();
        } catch (...) {
            // Only warms the device id; the sends ask again.
            logCaughtFailure(logCategory("chat.state"), "warming the sender device id", QtDebugMsg);
        }
    }(&_steps.chatService()), "chat.state sender device");
    _steps.options().chatTrace->bindUser(userId);
    _steps.options().entryTrace->bindUser(userId);
}

void AccountOutbox::scheduleOutboxRetry(std::optional<qint64> retryAfterMs)
{
    if (!_outbox || _outbox->length() == 0) {
        resetOutboxRetry();
        return;
    }
    const int live = _outbox->length();
    const qint64 now = Clock::instance().now().millis();
    if (now - _outboxRetryLastAtMs > kOutboxRetryQuietMs)
        _outboxRetryAttempt = 0;
    _outboxRetryLastAtMs = now;
    if (live < _outboxRetryLastPending)
        _outboxRetryAttempt = 0;
    _outboxRetryLastPending = live;
    if (_outboxRetryTimer.isActive())
        return;
    qint64 delay = 0;
    if (retryAfterMs) {
        delay = *retryAfterMs;
    } else {
        const int exponent = std::min(_outboxRetryAttempt, kOutboxRetryMaxAttempt);
        delay = exponent >= 5 ? kOutboxRetryMaxMs : std::min(kOutboxRetryBaseMs << exponent, kOutboxRetryMaxMs);
    }
    delay += _randomJitterMs();
    if (_outboxRetryAttempt < kOutboxRetryMaxAttempt)
        ++_outboxRetryAttempt;
    QPointer<ChatNotifier> self(&_chat);
    _outboxRetryTimer = Scheduler::instance().singleShot(delay, [self] {
        if (!self || self->isDisposed())
            return;
        self->accountOutbox()._outboxRetryTimer = TimerHandle();
        if (self->accountOutbox()._outbox)
            spawn(self->accountOutbox()._outbox->drain(), "chat.state outbox drain (retry)");
    });
}

void AccountOutbox::resetOutboxRetry()
{
    _outboxRetryTimer.cancel();
    _outboxRetryTimer = TimerHandle();
    _outboxRetryAttempt = 0;
    _outboxRetryLastPending = 0;
    _outboxRetryLastAtMs = 0;
}

void AccountOutbox::onOutboxSent(const ChatMessage& message)
{
    ChatAnalytics::instance().sendSuccess(message.id, message.id, message.roomId.value_or(QString()),
                                          message.serverSeqId);
    if (_steps.hooks().finalizeSentRow)
        _steps.hooks().finalizeSentRow(withoutOutboxShares(message));
}

void AccountOutbox::onOutboxFailed(const ChatMessage& message, std::exception_ptr error)
{
    if (!message.roomId)
        return;
    const QString roomId = *message.roomId;
    if (error) {
        if (const std::optional<QString> refusal = BackendMessageSource::sendRefusalText(error);
            refusal && _steps.hooks().noteSendRefusal)
            _steps.hooks().noteSendRefusal(roomId, message.id, *refusal);
    }
    ChatAnalytics::instance().sendFailed(message.id, QStringLiteral("permanent_server_error"), roomId);
    ChatMessage::Changes failed;
    failed.status = MessageStatus::failed;
    bool shownFromStore = false;
    if (const std::shared_ptr<OrderedMessageStore> store = _chat.history().stores().storeFor(roomId);
        store && store->contains(message.id)) {
        const ChatMessage held = *store->getById(message.id);
        store->remove(message.id);
        store->upsert(held.copyWith(failed));
        if (_steps.selectedChatId() == roomId) {
            _chat.history().stores().syncActiveFromReconcilerStore(roomId, true);
            shownFromStore = true;
        }
    }
    // An open room without a store still shows the row failed.
    if (!shownFromStore && _steps.selectedChatId() == roomId) {
        for (const ChatMessage& row : _steps.messages().state().messages) {
            if (row.id == message.id && row.status != MessageStatus::failed) {
                _steps.messages().replaceActive(row.copyWith(failed));
                break;
            }
        }
    }
    MessageCacheNotifier& cached = _steps.cache();
    const QList<ChatMessage> list = cached.cacheFor(roomId);
    for (const ChatMessage& row : list) {
        if (row.id != message.id)
            continue;
        if (row.status != MessageStatus::failed)
            cached.replace(roomId, row.copyWith(failed));
        break;
    }
    spawn([](ChatDatabaseHelper* db, QString id) -> QCoro::Task<void> {
        try {
            co_await db->queues().updateMessageStatus(id, QStringLiteral("failed"));
        } catch (...) {
            // The row shows failed here; the cache catches up at the next write.
            logCaughtFailure(logCategory("chat.state"), "storing a failed status", QtDebugMsg);
        }
    }(&_steps.chatDb(), message.id), "chat.state failed status");
}

} // namespace tolvik

#include "providers/connectors/whatsapp_connection_notifier.h"

#include "providers/connectors/connector_services.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/connectors/whatsapp_api_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

// Taken by value: the catch-up may outlive the holder.
QCoro::Task<void> whatsAppConnectionReloadOf(QPointer<WhatsAppConnectionNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->reload();
}

QCoro::Task<void> whatsAppConnectionApplyOf(QPointer<WhatsAppConnectionNotifier> self, InboxEvent event)
{
    if (self && !self->isDisposed())
        self->applySessionEvent(event);
    co_return;
}

} // namespace

GatewayCatchUp<InboxEvent>::EventSource whatsAppInboxEvents(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> guard(&router);
    return [guard](std::function<void(InboxEvent)> sink) -> std::function<void()> {
        if (!guard)
            return [] {};
        const auto connection = QObject::connect(guard.data(), &ChatInboxRouter::whatsapp, guard.data(),
                                                 [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
        return [connection] { QObject::disconnect(connection); };
    };
}

WhatsAppAccountFeed whatsAppAccountFeed(AccountSession* session)
{
    WhatsAppAccountFeed feed;
    if (session) {
        feed.events = whatsAppInboxEvents(session->inboxRouter());
        feed.onConnect = gatewayReconnects(session->gateway());
    }
    return feed;
}

const Provider<ValueNotifier<WhatsAppAccountFeed>> whatsAppAccountFeedProvider{
    "whatsAppAccountFeedProvider", [](StateContainer& container) {
        return std::make_unique<ValueNotifier<WhatsAppAccountFeed>>(whatsAppAccountFeed(sessionOf(container)));
    }};

WhatsAppConnectionNotifier::WhatsAppConnectionNotifier(Deps deps)
    : StateNotifier(WhatsAppConnectionView{})
    , _service(deps.service)
    , _remembered(std::move(deps.remembered))
    , _remember(std::move(deps.remember))
{
    if (!_service) {
        _ownService = std::make_unique<WhatsAppApiService>();
        _service = _ownService.get();
    }
    QPointer<WhatsAppConnectionNotifier> self(this);
    GatewayCatchUp<InboxEvent>::EventSource source = std::move(deps.events);
    // Only session changes move the pairing; codes and chat selections are not its business.
    GatewayCatchUp<InboxEvent>::EventSource sessions = [source](std::function<void(InboxEvent)> sink) {
        if (!source)
            return std::function<void()>([] {});
        return source([sink = std::move(sink)](InboxEvent event) {
            if (event.kind == QLatin1String("whatsapp.session_changed"))
                sink(std::move(event));
        });
    };
    GatewayCatchUp<InboxEvent>::Options options;
    options.catchUpNow = false;
    options.onConnect = deps.onConnect ? std::move(deps.onConnect) : gatewayNeverConnects();
    _live = std::make_unique<GatewayCatchUp<InboxEvent>>(
        [self](InboxEvent event) { return whatsAppConnectionApplyOf(self, std::move(event)); },
        [self]() { return whatsAppConnectionReloadOf(self); }, std::move(sessions), std::move(options));
    spawn(fetchFirst(), "whatsapp connection read");
}

WhatsAppConnectionNotifier::~WhatsAppConnectionNotifier()
{
    if (!isDisposed())
        dispose();
}

void WhatsAppConnectionNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

void WhatsAppConnectionNotifier::applySessionEvent(const InboxEvent& event)
{
    const WhatsAppConnectionState next = WhatsAppConnectionState::fromStatus(event.data);
    if (_remember)
        _remember(next);
    setState(WhatsAppConnectionView{false, next});
}

QCoro::Task<std::optional<WhatsAppConnectionState>> WhatsAppConnectionNotifier::readStatus()
{
    WhatsAppApiService* service = _service;
    const Json answer = co_await service->getStatus();
    // Without a transport the read knows nothing of the pairing: no news.
    if (JsonRead::text(answer, "status") == QLatin1String(WhatsAppApiService::kNotInitialized))
        co_return std::nullopt;
    co_return WhatsAppConnectionState::fromStatus(answer);
}

QCoro::Task<void> WhatsAppConnectionNotifier::fetchFirst()
{
    QPointer<WhatsAppConnectionNotifier> self(this);
    std::optional<WhatsAppConnectionState> read;
    bool failed = false;
    try {
        read = co_await readStatus();
    } catch (...) {
        logCaughtFailure(logCategory("connectors.whatsapp"), "first status read");
        failed = true;
    }
    // An event that landed meanwhile is newer than this read.
    if (!self || self->isDisposed() || !self->state().loading)
        co_return;
    WhatsAppConnectionState first = WhatsAppConnectionState::notConnected();
    if (read) {
        first = *read;
        if (self->_remember)
            self->_remember(first);
    } else if (!failed && self->_remembered) {
        first = self->_remembered().value_or(WhatsAppConnectionState::notConnected());
    }
    self->setState(WhatsAppConnectionView{false, first});
}

QCoro::Task<void> WhatsAppConnectionNotifier::reload()
{
    QPointer<WhatsAppConnectionNotifier> self(this);
    std::optional<WhatsAppConnectionState> read;
    try {
        read = co_await readStatus();
    } catch (...) {
        logCaughtFailure(logCategory("connectors.whatsapp"), "status reload");
        co_return;
    }
    if (!read || !self || self->isDisposed())
        co_return;
    if (self->_remember)
        self->_remember(*read);
    self->setState(WhatsAppConnectionView{false, *read});
}

const Provider<WhatsAppSessionMemoryNotifier> whatsAppSessionMemoryProvider{
    "whatsAppSessionMemoryProvider",
    [](StateContainer&) { return std::make_unique<WhatsAppSessionMemoryNotifier>(); }};

const Provider<WhatsAppConnectionNotifier> whatsAppConnectionProvider{
    "whatsAppConnectionProvider", [](StateContainer& container) {
        auto& memory = container.read(whatsAppSessionMemoryProvider);
        auto& userId = container.read(ownUserIdProvider);
        QPointer<WhatsAppSessionMemoryNotifier> memoryGuard(&memory);
        QPointer<StateNotifierBase> userGuard(&userId);
        auto currentUser = [userGuard, &userId]() -> std::optional<QString> {
            if (!userGuard || userGuard->isDisposed())
                return std::nullopt;
            return userId.state();
        };
        WhatsAppConnectionNotifier::Deps deps;
        deps.service = container.read(whatsAppApiServiceProvider).state();
        WhatsAppAccountFeed feed = whatsAppAccountFeed(sessionOf(container));
        deps.events = std::move(feed.events);
        deps.onConnect = std::move(feed.onConnect);
        deps.remembered = [memoryGuard, currentUser]() -> std::optional<WhatsAppConnectionState> {
            const std::optional<QString> user = currentUser();
            if (!memoryGuard || memoryGuard->isDisposed() || !user || memoryGuard->state().userId != user)
                return std::nullopt;
            return memoryGuard->state().state;
        };
        deps.remember = [memoryGuard, currentUser](const WhatsAppConnectionState& state) {
            const std::optional<QString> user = currentUser();
            if (memoryGuard && !memoryGuard->isDisposed() && user)
                memoryGuard->setState(WhatsAppSessionMemory{user, state});
        };
        auto notifier = std::make_unique<WhatsAppConnectionNotifier>(std::move(deps));
        // Another signed-in user gets a holder of their own.
        QPointer<StateContainer> owner(&container);
        QObject::connect(&userId, &StateNotifierBase::changed, notifier.get(), [owner] {
            if (owner)
                owner->invalidate(whatsAppConnectionProvider);
        }, Qt::QueuedConnection);
        return notifier;
    }};

QCoro::Task<void> disconnectWhatsApp(StateContainer& state, WhatsAppApiService* link)
{
    QPointer<StateContainer> window(&state);
    WhatsAppApiService* service = link ? link : state.read(whatsAppApiServiceProvider).state();
    if (!service)
        throw NotSignedInException();
    co_await service->disconnect();
    if (window)
        co_await window->read(whatsAppConnectionProvider).reload();
}

} // namespace tolvik

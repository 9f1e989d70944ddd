#include "providers/connectors/whatsapp_chats_notifier.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/connectors/whatsapp_api_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

// Taken by value: the catch-up may outlive the holder.
QCoro::Task<void> whatsAppChatsReloadOf(QPointer<WhatsAppChatsNotifier> self)
{
    if (self && !self->isDisposed())
        co_await self->reload();
}

QCoro::Task<void> whatsAppChatsApplyOf(QPointer<WhatsAppChatsNotifier> self, InboxEvent event)
{
    if (self && !self->isDisposed())
        co_await self->applySelectionEvent(std::move(event));
}

} // namespace

const QList<WhatsAppChatRow>& WhatsAppChatsState::rowsOrEmpty() const
{
    static const QList<WhatsAppChatRow> none;
    return rows ? *rows : none;
}

bool whatsAppSelectionMovesRooms(const InboxEvent& event)
{
    const auto synced = event.data.is_object() ? event.data.find("contacts_synced") : event.data.end();
    return !(event.data.is_object() && synced != event.data.end() && synced->is_boolean() && synced->get<bool>());
}

WhatsAppChatsNotifier::WhatsAppChatsNotifier(Deps deps)
    : StateNotifier(WhatsAppChatsState{})
    , _service(deps.service)
    , _loadChatRooms(std::move(deps.loadChatRooms))
{
    if (!_service) {
        _ownService = std::make_unique<WhatsAppApiService>();
        _service = _ownService.get();
    }
    QPointer<WhatsAppChatsNotifier> self(this);
    GatewayCatchUp<InboxEvent>::EventSource source = std::move(deps.events);
    GatewayCatchUp<InboxEvent>::EventSource selections = [source](std::function<void(InboxEvent)> sink) {
        if (!source)
            return std::function<void()>([] {});
        return source([sink = std::move(sink)](InboxEvent event) {
            if (event.kind == QLatin1String("whatsapp.selection_changed"))
                sink(std::move(event));
        });
    };
    GatewayCatchUp<InboxEvent>::Options options;
    options.catchUpNow = false;
    options.onConnect = deps.onConnect ? std::move(deps.onConnect) : gatewayNeverConnects();
    _live = std::make_unique<GatewayCatchUp<InboxEvent>>(
        [self](InboxEvent event) { return whatsAppChatsApplyOf(self, std::move(event)); },
        [self]() { return whatsAppChatsReloadOf(self); }, std::move(selections), std::move(options));
    spawn(loadFirst(), "whatsapp chats read");
}

WhatsAppChatsNotifier::~WhatsAppChatsNotifier()
{
    if (!isDisposed())
        dispose();
}

void WhatsAppChatsNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

QCoro::Task<void> WhatsAppChatsNotifier::loadFirst()
{
    QPointer<WhatsAppChatsNotifier> self(this);
    WhatsAppApiService* service = _service;
    WhatsAppChatsState next;
    try {
        next.rows = (co_await service->listChats()).chats;
        next.phase = WhatsAppChatsPhase::data;
    } catch (...) {
        next.phase = WhatsAppChatsPhase::error;
        next.error = whatsAppFailureText(std::current_exception());
    }
    // A refresh started meanwhile owns the outcome.
    if (!self || self->isDisposed() || self->state().revision != 0)
        co_return;
    next.revision = 1;
    self->setState(std::move(next));
}

QCoro::Task<void> WhatsAppChatsNotifier::reload()
{
    QPointer<WhatsAppChatsNotifier> self(this);
    WhatsAppApiService* service = _service;
    if (!state().hasValue())
        co_return;
    QList<WhatsAppChatRow> rows;
    try {
        rows = (co_await service->listChats()).chats;
    } catch (...) {
        logCaughtFailure(logCategory("connectors.whatsapp"), "chats reload");
        co_return;
    }
    if (!self || self->isDisposed())
        co_return;
    WhatsAppChatsState next = self->state();
    next.phase = WhatsAppChatsPhase::data;
    next.rows = std::move(rows);
    next.error.clear();
    ++next.revision;
    self->setState(std::move(next));
}

QCoro::Task<void> WhatsAppChatsNotifier::refreshChats()
{
    QPointer<WhatsAppChatsNotifier> self(this);
    WhatsAppApiService* service = _service;
    WhatsAppChatsState loading = state();
    loading.phase = WhatsAppChatsPhase::loading;
    loading.error.clear();
    ++loading.revision;
    setState(loading);
    // Its answer tells nothing the list does not.
    spawn([](WhatsAppApiService* link) -> QCoro::Task<void> { co_await link->forceContactResync(); }(service),
          "whatsapp contact resync");
    WhatsAppChatsState next;
    try {
        next.rows = (co_await service->listChats()).chats;
        next.phase = WhatsAppChatsPhase::data;
    } catch (...) {
        next.phase = WhatsAppChatsPhase::error;
        next.error = whatsAppFailureText(std::current_exception());
    }
    if (!self || self->isDisposed())
        co_return;
    if (next.hasError())
        next.rows = self->state().rows;
    next.revision = self->state().revision + 1;
    self->setState(std::move(next));
}

void WhatsAppChatsNotifier::optimisticallySetSynced(const QString& chatId, bool synced)
{
    if (isDisposed() || !state().hasValue())
        return;
    QList<WhatsAppChatRow> rows = *state().rows;
    for (WhatsAppChatRow& row : rows) {
        if (row.jid == chatId)
            row = row.copyWith(synced);
    }
    WhatsAppChatsState next = state();
    next.phase = WhatsAppChatsPhase::data;
    next.rows = std::move(rows);
    next.error.clear();
    ++next.revision;
    setState(std::move(next));
}

QCoro::Task<void> WhatsAppChatsNotifier::applySelectionEvent(InboxEvent event)
{
    if (whatsAppSelectionMovesRooms(event) && _loadChatRooms)
        _loadChatRooms();
    co_await reload();
}

QCoro::Task<WhatsAppChatSyncResult> WhatsAppChatsNotifier::changeSync(QList<WhatsAppChatSelection> selections,
                                                                   std::optional<WhatsAppHistoryImport> history,
                                                                   WhatsAppApiService* link)
{
    QPointer<WhatsAppChatsNotifier> self(this);
    WhatsAppApiService* service = link ? link : _service;
    for (const WhatsAppChatSelection& selection : selections)
        optimisticallySetSynced(selection.jid, selection.status == QLatin1String("approved"));
    const QList<WhatsAppChatSelection> asked = selections;
    try {
        co_return co_await service->setChatSync(std::move(selections), std::move(history));
    } catch (...) {
        if (self) {
            for (const WhatsAppChatSelection& selection : asked)
                self->optimisticallySetSynced(selection.jid, selection.status != QLatin1String("approved"));
        }
        throw;
    }
}

const Provider<WhatsAppChatsNotifier> whatsAppChatsProvider{
    "whatsAppChatsProvider", [](StateContainer& container) {
        QPointer<StateContainer> guard(&container);
        WhatsAppChatsNotifier::Deps deps;
        deps.service = container.read(whatsAppApiServiceProvider).state();
        WhatsAppAccountFeed feed = whatsAppAccountFeed(sessionOf(container));
        deps.events = std::move(feed.events);
        deps.onConnect = std::move(feed.onConnect);
        // The chat holder is reached only when rooms move, never made for the list alone.
        deps.loadChatRooms = [guard] {
            if (guard)
                spawn(guard->read(chatProvider).roomList().loadChatRooms(), "rooms after a WhatsApp selection");
        };
        auto notifier = std::make_unique<WhatsAppChatsNotifier>(std::move(deps));
        // Another signed-in user's chats are not this list.
        QObject::connect(&container.read(ownUserIdProvider), &StateNotifierBase::changed, notifier.get(), [guard] {
            if (guard)
                guard->invalidate(whatsAppChatsProvider);
        }, Qt::QueuedConnection);
        return notifier;
    }};

QString WhatsAppChatsNotifier::failureText(const std::exception_ptr& failure)
{
    return whatsAppFailureText(failure);
}

} // namespace tolvik

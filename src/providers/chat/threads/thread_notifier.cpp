#include "providers/chat/threads/thread_notifier.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/message_moves.h"
#include "models/chat/messages/message_placements.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/chat/room_removals.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <utility>

namespace tolvik {
namespace thread_notifier_detail {

// Placed-at, else moved-at, else created-at.
Instant threadMessageTime(const ChatMessage& message)
{
    if (message.placedAt)
        return *message.placedAt;
    if (message.movedAt)
        return *message.movedAt;
    return message.createdAt;
}

bool threadHolderGone(const QPointer<ThreadNotifier>& self)
{
    return !self || self->isDisposed();
}

} // namespace thread_notifier_detail

ThreadState ThreadState::copyWith(const Changes& changes) const
{
    ThreadState next = *this;
    if (changes.messages)
        next.messages = *changes.messages;
    if (changes.lastSeenMessageId)
        next.lastSeenMessageId = changes.lastSeenMessageId;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.error)
        next.error = changes.error;
    if (changes.lastSendError)
        next.lastSendError = *changes.lastSendError;
    if (changes.clearError)
        next.error.reset();
    return next;
}

std::optional<Json> threadRowFrom(const InboxEvent& event, const QString& roomId)
{
    if (event.roomId != roomId)
        return std::nullopt;
    if (event.kind == QLatin1String("chat.message.placed"))
        return placedRowFrom(event.data);
    if (event.kind == QLatin1String("chat.message") || event.kind == QLatin1String("chat.message.updated")
        || event.kind == QLatin1String("chat.message.deleted"))
        return event.data;
    return std::nullopt;
}

ThreadNotifierHost ThreadNotifierHost::forContainer(StateContainer& container)
{
    ChatNotifier& chat = ChatNotifier::of(container);
    ThreadNotifierHost host;
    host.signedInUserId = [&chat] { return chat.signedInUserId(); };
    host.showRoomOnScreen = [&chat](const QString& roomId) { return chat.visits().showRoomOnScreen(roomId); };
    host.markRoomReadLocally = [&chat](QString roomId) { return chat.reads().own().markRoomReadLocally(std::move(roomId)); };
    host.sendRoomRead = [&chat](QString roomId) { return chat.reads().own().sendRoomRead(std::move(roomId)); };
    host.scheduleOpenRoomRead = [&chat](const QString& roomId, const QString& userId, const QString& messageId) {
        chat.reads().own().scheduleOpenRoomRead(roomId, userId, messageId);
    };
    host.keptIn = [&chat](const QString& roomId) { return chat.actions().sends().keptIn(roomId); };
    host.isLiveSinceLastOpen = [&chat](const QString& roomId) { return chat.opening().isLiveSinceLastOpen(roomId); };
    host.markCaughtUp = [&chat](const QString& roomId, int epoch) { chat.opening().markCaughtUp(roomId, epoch); };
    host.gatewayEpoch = [&chat] { return chat.gatewayState().epoch; };
    // Signed out the holder reads nothing: its loads fail as not signed in, and nothing is followed.
    AccountSession* session = sessionOf(container);
    if (!session)
        return host;
    host.chatService = &session->chat();
    host.subscribeMessages = [router = &session->inboxRouter()](std::function<void(const InboxEvent&)> handler) -> Remover {
        router->startForCurrentUser();
        auto* context = new QObject();
        QObject::connect(router, &ChatInboxRouter::messages, context, std::move(handler));
        return [context] { delete context; };
    };
    host.onReconnect = [gateway = &session->gateway()](std::function<void()> hook) {
        return gateway->onReconnect(std::move(hook));
    };
    host.subscribeRemovals = [removals = &RoomRemovals::of(*session)](
                                 std::function<void(const RoomRemoval&)> handler) -> Remover {
        auto* context = new QObject();
        QObject::connect(removals, &RoomRemovals::removed, context, std::move(handler));
        return [context] { delete context; };
    };
    return host;
}

ThreadNotifier::ThreadNotifier(StateContainer& container, QString roomId, ThreadNotifierHost host)
    : StateNotifier(ThreadState{}), _container(&container), _roomId(std::move(roomId)), _host(std::move(host)),
      _pending(isPendingRoomId(_roomId))
{
    listen(container.read(cachedMessagesForChatProvider(_roomId)), this,
           [this](const MessageList&) { scheduleAdoption(); });
    spawn(open(), "chat.thread open");
}

ThreadNotifier::~ThreadNotifier()
{
    if (!isDisposed())
        onDispose();
}

std::optional<QString> ThreadNotifier::userId() const
{
    return _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
}

ChatService& ThreadNotifier::chatService() const
{
    if (!_host.chatService)
        throw NotSignedInException();
    return *_host.chatService;
}

QList<ChatMessage> ThreadNotifier::cachedList() const
{
    return _container->read(cachedMessagesForChatProvider(_roomId)).state().items;
}

QCoro::Task<void> ThreadNotifier::open()
{
    namespace detail = thread_notifier_detail;
    if (_pending)
        co_return;
    QPointer<ThreadNotifier> self(this);
    if (_host.showRoomOnScreen)
        _screenRelease = _host.showRoomOnScreen(_roomId);
    QTimer::singleShot(0, this, [this] {
        if (!isDisposed() && _host.markRoomReadLocally)
            spawn(_host.markRoomReadLocally(_roomId), "chat.thread local read");
    });

    bool hadUnread = true;
    for (const ChatRoom& room : _container->read(roomsNotifierProvider).state().chatRooms) {
        if (room.id == _roomId) {
            hadUnread = room.unreadCount != 0;
            break;
        }
    }
    const QList<ChatMessage> cached = cachedList();
    const bool live = !cached.isEmpty() && _host.isLiveSinceLastOpen && _host.isLiveSinceLastOpen(_roomId);
    if (cached.isEmpty()) {
        setState(state().copyWith({.isLoading = true}));
    } else {
        _store.upsertAll(cached);
        publish();
    }
    if (_host.keptIn) {
        const QList<ChatMessage> kept = _host.keptIn(_roomId);
        if (!kept.isEmpty()) {
            _store.upsertAll(kept);
            publish();
        }
    }
    subscribe();
    if (!live) {
        co_await refreshMessages();
        if (detail::threadHolderGone(self))
            co_return;
    }
    if (hadUnread) {
        co_await captureLastSeen();
        if (detail::threadHolderGone(self))
            co_return;
    }
    markRead();
}

QCoro::Task<void> ThreadNotifier::refreshMessages()
{
    namespace detail = thread_notifier_detail;
    if (_pending || isDisposed())
        co_return;
    QPointer<ThreadNotifier> self(this);
    if (_store.length() == 0 && state().error)
        setState(state().copyWith({.isLoading = true, .clearError = true}));
    const int epoch = _host.gatewayEpoch ? _host.gatewayEpoch() : 0;
    std::optional<QList<ChatMessage>> page;
    try {
        page = co_await chatService().getNewestMessages(_roomId, kPageSize);
    } catch (const std::exception&) {
        page.reset();
    }
    if (detail::threadHolderGone(self))
        co_return;
    if (!page) {
        ThreadState::Changes changes{.isLoading = false};
        if (_store.length() == 0)
            changes.error = QStringLiteral("thread load failed");
        setState(state().copyWith(changes));
        co_return;
    }
    if (_host.markCaughtUp)
        _host.markCaughtUp(_roomId, epoch);
    const std::optional<ChatMessage> newest = newestArrival(*page);
    if (!page->isEmpty()) {
        _store.upsertAll(*page);
        _container->read(messageCacheNotifierProvider).setCacheFor(_roomId, _store.toList());
    }
    setState(state().copyWith({.isLoading = false, .clearError = true}));
    publish();
    if (newest)
        acknowledge(newest->id);
}

QCoro::Task<bool> ThreadNotifier::loadOlder()
{
    namespace detail = thread_notifier_detail;
    if (_pending || isDisposed() || _store.length() == 0)
        co_return false;
    QPointer<ThreadNotifier> self(this);
    const ChatMessage oldest = _store.toList().first();
    std::optional<QList<ChatMessage>> page;
    try {
        page = co_await chatService().getMessagesBefore(_roomId, detail::threadMessageTime(oldest), oldest.id,
                                                        kPageSize);
    } catch (const std::exception&) {
        co_return false;
    }
    if (detail::threadHolderGone(self) || !page || page->isEmpty())
        co_return false;
    const qsizetype before = _store.length();
    _store.upsertAll(*page);
    if (_store.length() <= before)
        co_return false;
    _container->read(messageCacheNotifierProvider).setCacheFor(_roomId, _store.toList());
    publish();
    co_return true;
}

QCoro::Task<void> ThreadNotifier::captureLastSeen()
{
    namespace detail = thread_notifier_detail;
    if (!userId())
        co_return;
    QPointer<ThreadNotifier> self(this);
    std::optional<QString> id;
    try {
        id = co_await chatService().getLastReadMessageId(_roomId);
    } catch (const std::exception&) {
        co_return;
    }
    if (detail::threadHolderGone(self) || !id)
        co_return;
    setState(state().copyWith({.lastSeenMessageId = id}));
}

void ThreadNotifier::subscribe()
{
    if (_subscribed)
        return;
    _subscribed = true;
    if (_host.subscribeMessages) {
        QPointer<ThreadNotifier> self(this);
        _inboxSubscription = _host.subscribeMessages([self](const InboxEvent& event) {
            if (!thread_notifier_detail::threadHolderGone(self))
                self->applyRow(threadRowFrom(event, self->_roomId));
        });
    }
    if (_host.subscribeRemovals) {
        QPointer<ThreadNotifier> self(this);
        _removalSubscription = _host.subscribeRemovals([self](const RoomRemoval& removal) {
            if (!thread_notifier_detail::threadHolderGone(self) && removal.roomId == self->_roomId)
                self->applyRemoval(removal);
        });
    }
    if (_host.onReconnect) {
        QPointer<ThreadNotifier> self(this);
        _reconnectHook = _host.onReconnect([self] {
            if (!thread_notifier_detail::threadHolderGone(self))
                spawn(self->refreshMessages(), "chat.thread refresh on reconnect");
        });
    }
}

void ThreadNotifier::applyRow(const std::optional<Json>& row)
{
    if (!row || isDisposed())
        return;
    const std::optional<ChatMessage> message = ChatService::mapServerRow(*row, userId());
    if (!message)
        return;
    const std::optional<ChatMessage> prior = _store.getById(message->id);
    _store.upsert(*message);
    _container->read(messageCacheNotifierProvider).setCacheFor(_roomId, _store.toList());
    publish();
    if (raisesUnread(*message) && (!prior || !raisesUnread(*prior)))
        acknowledge(message->id);
}

void ThreadNotifier::applyRemoval(const RoomRemoval& removal)
{
    if (isDisposed())
        return;
    if (applyRoomRemoval(_store, removal, _roomId))
        publish();
}

void ThreadNotifier::scheduleAdoption()
{
    if (_adoptScheduled)
        return;
    _adoptScheduled = true;
    QTimer::singleShot(0, this, [this] { adoptCached(); });
}

void ThreadNotifier::adoptCached()
{
    _adoptScheduled = false;
    if (isDisposed())
        return;
    bool changed = false;
    for (const ChatMessage& message : cachedList()) {
        const std::optional<ChatMessage> stored = _store.getById(message.id);
        if (!stored || !(*stored == message)) {
            _store.upsert(message);
            changed = true;
        }
    }
    if (changed)
        publish();
}

void ThreadNotifier::publish()
{
    if (isDisposed())
        return;
    const QList<ChatMessage> all = _store.toList();
    const QList<ChatMessage> kept = dropMovedMessages(all);
    if (kept.size() != all.size()) {
        QSet<QString> keptIds;
        for (const ChatMessage& message : kept)
            keptIds.insert(message.id);
        for (const ChatMessage& message : all) {
            if (!keptIds.contains(message.id))
                _store.remove(message.id);
        }
    }
    setState(state().copyWith({.messages = kept}));
}

bool ThreadNotifier::raisesUnread(const ChatMessage& message) const
{
    return message.countsUnread() && countsInRoom(message, _roomId) && message.senderId != userId();
}

std::optional<ChatMessage> ThreadNotifier::newestArrival(const QList<ChatMessage>& page) const
{
    std::optional<ChatMessage> newest;
    for (const ChatMessage& message : page) {
        if (!raisesUnread(message))
            continue;
        const std::optional<ChatMessage> stored = _store.getById(message.id);
        if (stored && raisesUnread(*stored))
            continue;
        if (!newest
            || thread_notifier_detail::threadMessageTime(message) > thread_notifier_detail::threadMessageTime(*newest))
            newest = message;
    }
    return newest;
}

void ThreadNotifier::acknowledge(const QString& messageId)
{
    const std::optional<QString> user = userId();
    if (!_readMarked || !user || !_host.scheduleOpenRoomRead)
        return;
    _host.scheduleOpenRoomRead(_roomId, *user, messageId);
}

void ThreadNotifier::markRead()
{
    if (!userId())
        return;
    _readMarked = true;
    if (_host.sendRoomRead)
        spawn(_host.sendRoomRead(_roomId), "chat.thread read");
}

void ThreadNotifier::markFailed(const QString& messageId, std::exception_ptr error)
{
    const std::optional<ChatMessage> stored = _store.getById(messageId);
    if (!stored)
        return;
    const MessageStatus next = advanceMessageStatus(stored->status, MessageStatus::failed);
    if (next == stored->status)
        return;
    ChatMessage::Changes failed;
    failed.status = next;
    _store.remove(messageId);
    _store.upsert(stored->copyWith(failed));
    if (isDisposed())
        return;
    setState(state().copyWith({.messages = _store.toList(), .lastSendError = error}));
}

void ThreadNotifier::upsertLocal(const ChatMessage& message)
{
    _store.upsert(message);
    publish();
}

void ThreadNotifier::removeLocal(const QString& messageId)
{
    if (!_store.getById(messageId))
        return;
    _store.remove(messageId);
    publish();
}

void ThreadNotifier::onDispose()
{
    if (_inboxSubscription)
        std::exchange(_inboxSubscription, {})();
    if (_removalSubscription)
        std::exchange(_removalSubscription, {})();
    if (_reconnectHook)
        std::exchange(_reconnectHook, {})();
    if (_screenRelease)
        std::exchange(_screenRelease, {})();
}

const FamilyProvider<ThreadNotifier, QString> threadMessagesProvider{
    "threadMessagesProvider",
    [](StateContainer& container, const QString& roomId) {
        return std::make_unique<ThreadNotifier>(container, roomId, ThreadNotifierHost::forContainer(container));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik

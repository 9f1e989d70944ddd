#include "providers/chat/threads/thread_starter.h"

#include "models/chat/messages/chat_enums.h"
#include "models/chat/composer/chat_send_fields.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"

#include <utility>

namespace tolvik {
namespace thread_starter_detail {

// A map that starts empty for every signed-in user and workspace version.
template <typename Map>
std::unique_ptr<ValueNotifier<Map>> emptyPerWorkspace(StateContainer& container)
{
    container.read(teamsUserProvider);
    container.read(workspaceVersionProvider);
    return std::make_unique<ValueNotifier<Map>>(Map{});
}

template <typename Map>
void removeKey(ValueNotifier<Map>& holder, const QString& key)
{
    if (!holder.state().contains(key))
        return;
    Map next = holder.state();
    next.remove(key);
    holder.setState(std::move(next));
}

bool isSignedInAs(const ThreadStarterHost& host, const QString& userId)
{
    const std::optional<QString> current = host.signedInUserId ? host.signedInUserId() : std::nullopt;
    return current && *current == userId;
}

} // namespace thread_starter_detail

const Provider<ValueNotifier<PendingThreadAnchors>> pendingThreadAnchorsProvider{
    "pendingThreadAnchorsProvider", thread_starter_detail::emptyPerWorkspace<PendingThreadAnchors>};
const Provider<ValueNotifier<PendingThreadSeats>> pendingThreadSeatsProvider{
    "pendingThreadSeatsProvider", thread_starter_detail::emptyPerWorkspace<PendingThreadSeats>};
const Provider<ValueNotifier<PendingThreadTasks>> pendingThreadTasksProvider{
    "pendingThreadTasksProvider", thread_starter_detail::emptyPerWorkspace<PendingThreadTasks>};

const FamilyProvider<ValueNotifier<std::optional<ChatMessage>>, QString> beginThreadRequestProvider{
    "beginThreadRequestProvider", [](StateContainer&, const QString&) {
        return std::make_unique<ValueNotifier<std::optional<ChatMessage>>>(std::nullopt);
    }};

const Provider<ValueNotifier<std::optional<ThreadFirstReply>>> threadFirstReplyProvider{
    "threadFirstReplyProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ThreadFirstReply>>>(std::nullopt); }};

ThreadStarter::ThreadStarter(StateContainer& container, ThreadStarterHost host)
    : _container(&container), _host(std::move(host))
{
    chatRequired(_host.chatService, "chat service");
}

ChatService& ThreadStarter::chatService() const
{
    return *_host.chatService;
}

PendingThreadStore ThreadStarter::store() const
{
    return _host.openStore ? _host.openStore() : PendingThreadStore::open();
}

ChatRoom ThreadStarter::threadOf(const Json& response)
{
    const auto it = response.is_object() ? response.find("thread") : response.end();
    if (!response.is_object() || it == response.end() || !it->is_object())
        throw SendStateError(QStringLiteral("the thread create returned no row"));
    return ChatRoom::fromMap(Json(*it));
}

void ThreadStarter::list(const ChatRoom& room)
{
    RoomsNotifier& rooms = _container->read(roomsNotifierProvider);
    bool listed = false;
    for (const ChatRoom& held : rooms.state().chatRooms)
        listed = listed || held.id == room.id;
    if (listed)
        rooms.updateRoomBy(room.id, [room](const ChatRoom&) { return room; });
    else
        rooms.addRoom(room);
    if (_host.saveRoom)
        _host.saveRoom(room);
}

QCoro::Task<ThreadStarter::Started> ThreadStarter::startWithReply(ChatRoom placeholder, ChatMessage reply)
{
    namespace detail = thread_starter_detail;
    const bool standalone = !placeholder.sourceMessageId;
    if (standalone && !placeholder.parentRoomId)
        throw SendStateError(QStringLiteral("pending standalone thread has no parent room"));
    const bool isPrivate = !placeholder.inheritsMembership;
    if (!detail::isSignedInAs(_host, reply.senderId))
        throw AccountChangedException();

    const QString placeholderId = placeholder.id;
    // The starter may go while a request is out (its window closed, its account signed out):
    // after each wait nothing of it is read unless it is still there.
    const AliveGuard alive = _alive.guard();
    const auto openStore = _host.openStore;

    ChatRoom created;
    if (standalone) {
        // A thread made earlier for this placeholder is reused: a retry only sends the reply.
        const auto earlier = _createdStandalone.constFind(placeholderId);
        if (earlier != _createdStandalone.constEnd() && earlier->userId == reply.senderId) {
            created = earlier->thread;
        } else {
            StandaloneThreadRequest request;
            request.parentRoomId = placeholder.parentRoomId;
            request.isPrivate = isPrivate;
            request.seatActorIds = _container->read(pendingThreadSeatsProvider).state().value(placeholderId);
            const PendingThreadTasks& tasks = _container->read(pendingThreadTasksProvider).state();
            if (tasks.contains(placeholderId))
                request.taskId = tasks.value(placeholderId);
            created = threadOf(co_await _host.startStandaloneThread(std::move(request)));
            if (!alive)
                throw AccountChangedException();
            _createdStandalone.insert(placeholderId, CreatedStandalone{reply.senderId, created});
        }
    } else {
        StartThreadRequest request;
        request.sourceMessageId = *placeholder.sourceMessageId;
        request.content = reply.content;
        request.messageId = reply.id;
        request.messageType = messageTypeName(reply.messageType);
        request.senderName = reply.senderName;
        request.senderAvatar = reply.senderAvatar;
        request.fileUrl = reply.fileUrl;
        request.fileName = reply.fileName;
        request.fileSize = reply.fileSize;
        request.mentions = ChatSendFields::mentionsJson(reply.mentions);
        request.isPrivate = isPrivate;
        if (reply.audience == QLatin1String("external"))
            request.audience = Json("external");
        created = threadOf(co_await _host.startThread(std::move(request)));
        // The reply went with the thread: kept on this device it would be offered again.
        (openStore ? openStore() : PendingThreadStore::open()).remove(reply.senderId, *placeholder.sourceMessageId);
        if (!alive)
            throw AccountChangedException();
    }
    // Read again: a workspace change rebuilds both while the creation is out.
    detail::removeKey(_container->read(pendingThreadSeatsProvider), placeholderId);
    detail::removeKey(_container->read(pendingThreadTasksProvider), placeholderId);

    ChatMessage sent;
    if (standalone) {
        ChatSendMessageOptions options;
        options.senderAvatar = reply.senderAvatar;
        options.fileUrl = reply.fileUrl;
        options.fileName = reply.fileName;
        options.fileSize = reply.fileSize;
        options.mentions = reply.mentions;
        options.aiContext = reply.aiContext;
        options.withId = reply.id;
        sent = co_await chatService().sendMessage(reply.content, reply.messageType, created.id, reply.senderId,
                                                  reply.senderName, std::move(options));
        if (!alive)
            throw AccountChangedException();
        _createdStandalone.remove(placeholderId);
    } else {
        ChatMessage::Changes moved;
        moved.roomId = created.id;
        moved.status = MessageStatus::sent;
        sent = reply.copyWith(moved);
    }
    if (!detail::isSignedInAs(_host, reply.senderId))
        throw AccountChangedException();

    ChatAnalytics::instance().threadStarted(
        isPrivate, created.parentRoomId.value_or(placeholder.parentRoomId.value_or(QString())), standalone, created.id);
    _container->read(messageCacheNotifierProvider).append(created.id, sent);
    if (_host.rekeyAgentTurns)
        _host.rekeyAgentTurns(placeholderId, created.id);

    std::optional<ChatRoom> listed;
    for (const ChatRoom& held : _container->read(roomsNotifierProvider).state().chatRooms) {
        if (held.id == created.id)
            listed = held;
    }
    list(roomForCreatedThread(listed.value_or(created), sent));
    if (_host.reloadRoomList)
        _host.reloadRoomList();
    co_return Started{sent, created};
}

QCoro::Task<std::optional<QString>> ThreadStarter::startThreadAndSend(
    ChatMessage sourceMessage, std::function<QCoro::Task<void>(QString roomId)> send,
    std::function<void(const ChatRoom&)> opened, bool isPrivate)
{
    const std::optional<QString> userId = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
    const AliveGuard alive = _alive.guard();
    ChatRoom created;
    try {
        StandaloneThreadRequest request;
        request.sourceMessageId = sourceMessage.id;
        request.isPrivate = isPrivate;
        created = threadOf(co_await _host.startStandaloneThread(std::move(request)));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!alive)
        co_return std::nullopt;
    const std::optional<QString> now = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
    if (now != userId)
        co_return std::nullopt;
    ChatAnalytics::instance().threadStarted(isPrivate, sourceMessage.roomId.value_or(QString()), false, created.id);
    std::optional<ChatRoom> listed;
    for (const ChatRoom& held : _container->read(roomsNotifierProvider).state().chatRooms) {
        if (held.id == created.id)
            listed = held;
    }
    list(listed.value_or(created));
    if (opened)
        opened(created);
    if (send)
        co_await send(created.id);
    co_return created.id;
}

QCoro::Task<std::optional<PendingThreadReply>> ThreadStarter::pendingReplyFor(QString sourceMessageId)
{
    const std::optional<QString> userId = _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
    if (!userId)
        co_return std::nullopt;
    const PendingThreadStore kept = store();
    if (!thread_starter_detail::isSignedInAs(_host, *userId))
        co_return std::nullopt;
    co_return kept.find(*userId, sourceMessageId);
}

QCoro::Task<void> ThreadStarter::keepPendingReply(PendingThreadReply reply)
{
    store().save(reply.senderId, reply);
    co_return;
}

} // namespace tolvik

// The realtime inbox and arriving messages of the chat state holder: both
// parts are made here on first use and reached through these members.
#include "providers/chat/holder/chat_notifier.h"

#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/rooms/room_list_live.h"
#include "providers/chat/rooms/room_list_loader.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/spawn.h"

namespace tolvik {

ChatInboxDispatch& ChatNotifier::inbox()
{
    if (_inbox)
        return *_inbox;
    InboxDispatchHost host;
    host.ownerAlive = aliveGuard();
    host.selectedChatId = [this] { return _selectedChatId; };
    host.listedRoomIds = [this] {
        QStringList ids;
        for (const ChatRoom& room : rooms().state().chatRooms)
            ids.append(room.id);
        return ids;
    };
    host.setSyncTrigger = [this](const QString& trigger) { syncTrigger = trigger; };
    if (ChatGateway* gateway = _options.gateway)
        host.onGatewayReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };

    // The operations of the areas held here; those of areas still to come stay empty.
    InboxHandlers handlers;
    handlers.bumpThreadReplies = [this](const InboxEvent& event) { arrivals().bumpThreadReplies(event); };
    handlers.acknowledgeDelivery = [this](const QString& roomId, const Json& data) {
        acknowledgeDelivery(roomId, data);
    };
    handlers.handleActiveMessageInsert = [this](const QString& roomId, const Json& data) {
        arrivals().handleActiveMessageInsert(roomId, data);
    };
    handlers.handleGlobalMessageInsert = [this](const QString& roomId, const Json& data) {
        arrivals().handleGlobalMessageInsert(roomId, data);
    };
    handlers.takeInGatheredArrivals = [this] { arrivals().takeInGatheredArrivals(); };
    handlers.dropHiddenForMe = [this](const QString& roomId, const QStringList& messageIds) {
        roomWrites().dropHiddenForMe(roomId, messageIds);
    };
    handlers.refreshParticipantsForChat = [this](const QString& roomId) {
        spawn(rosters().refreshParticipantsForChat(roomId), "chat.inbox roster");
    };
    handlers.onInboxReceipt = [this](const InboxEvent& event) { ownReads().onInboxReceipt(event); };
    handlers.applyInboxCounts = [this](const InboxEvent& event) {
        spawn(ownReads().applyInboxCounts(event), "chat.inbox counts");
    };
    handlers.reloadSelectedRoom = [this](QString roomId) {
        SelectChatOptions options;
        options.summonsRail = false;
        return selectChat(std::move(roomId), options);
    };
    handlers.hydrateRoomRosters = [this](const QStringList& roomIds) {
        spawn(rosters().hydrateRoomRosters(roomIds), "chat.inbox rosters after reconnect");
    };
    // Pushed changes of known messages and of the user's state in a room.
    handlers.applyMoveMarker = [this](const QString& roomId, const Json& data) {
        pushedChanges().applyMoveMarker(roomId, data);
    };
    handlers.applyPlacedMessage = [this](const QString& roomId, const std::optional<Json>& row,
                                         const std::optional<QString>& placedBy) {
        pushedChanges().applyPlacedMessage(roomId, row, placedBy);
    };
    handlers.applyMovedEvent = [this](const QString& roomId, const Json& data) {
        pushedChanges().applyMovedEvent(roomId, data);
    };
    handlers.applyUnplaced = [this](const QString& roomId, const QString& messageId) {
        pushedChanges().applyUnplaced(roomId, messageId);
    };
    handlers.forgetDeletedMessage = [this](const QString& roomId, const Json& data) {
        pushedChanges().forgetDeletedMessage(roomId, data);
    };
    handlers.applyMessageUpdate = [this](const QString& roomId, const Json& data) {
        pushedChanges().applyMessageUpdate(roomId, data);
    };
    handlers.rewindPreviewOffDeleted = [this](const QString& roomId, const QString& messageId) {
        pushedChanges().rewindPreviewOffDeleted(roomId, messageId);
    };
    handlers.refreshPreviewFromUpdate = [this](const QString& roomId, const Json& row) {
        pushedChanges().refreshPreviewFromUpdate(roomId, row);
    };
    handlers.applyInboxReaction = [this](const InboxEvent& event) { pushedChanges().applyInboxReaction(event); };
    handlers.applyPushedSeat = [this](const InboxEvent& event) { pushedChanges().applyPushedSeat(event); };
    handlers.applyPushedBlock = [this](const InboxEvent& event) { pushedChanges().applyPushedBlock(event); };
    handlers.applyPushedArchive = [this](const InboxEvent& event) { pushedChanges().applyPushedArchive(event); };
    handlers.applyPushedListSection = [this](const InboxEvent& event) {
        pushedChanges().applyPushedListSection(event);
    };
    handlers.applyPushedClear = [this](const InboxEvent& event) { pushedChanges().applyPushedClear(event); };
    handlers.applyInboxDismissal = [this](const InboxEvent& event) {
        spawn(pushedChanges().applyInboxDismissal(event), "chat.inbox dismissal");
    };
    handlers.applyInboxStar = [this](const InboxEvent& event) { pushedChanges().applyInboxStar(event); };
    // The live room list.
    handlers.scheduleRoomListReload = [this] { roomListLive().scheduleRoomListReload(); };
    handlers.syncRecentChats = [this](int roomCount) {
        spawn(roomListLive().syncRecentChats(roomCount), "chat.inbox recent rooms after reconnect");
    };
    _inbox = std::make_unique<ChatInboxDispatch>(std::move(host), std::move(handlers), _options.inboxRouter);
    return *_inbox;
}

RoomArrivals& ChatNotifier::arrivals()
{
    if (_arrivals)
        return *_arrivals;
    RoomArrivalsHost host;
    host.ownerAlive = aliveGuard();
    host.signedInUserId = [this] { return signedInUserId(); };
    host.displayName = [this] { return signedInDisplayName(); };
    host.selectedChatId = [this] { return _selectedChatId; };
    host.openRoomId = [this] { return openRoomId(); };
    host.isRoomOnScreen = [this](const QString& roomId) { return isRoomOnScreen(roomId); };
    host.readSeq = [this](const QString& roomId) { return _readSeqByRoom.value(roomId, 0); };
    host.noteLocalRead = [this](const QString& roomId) { noteLocalRead(roomId); };
    host.scheduleOpenRoomRead = [this](const QString& roomId, const QString& userId, const QString& messageId) {
        scheduleOpenRoomRead(roomId, userId, messageId);
    };
    host.syncMessagesInBackground = [this](const QString& roomId) {
        spawn(historySync().syncMessagesInBackground(roomId), "chat.arrivals background sync");
    };
    host.fillDetectedGaps = [this](const QString& roomId) {
        spawn(fillDetectedGaps(roomId), "chat.arrivals gap fill");
    };
    host.savedRoomInOtherWorkspace = [this](QString roomId) {
        return roomList().savedRoomInOtherWorkspace(std::move(roomId));
    };
    host.recentlySentIds = [this] { return _sentMessages.current(); };
    host.secondaryRoomId = [this]() -> std::optional<QString> {
        const std::optional<ChatRoom> secondary = _ref->read(secondaryChatNodeProvider).state();
        return secondary ? std::optional<QString>(secondary->id) : std::nullopt;
    };
    host.autoOpenThread = [this](const ChatRoom& thread) {
        _ref->read(autoOpenThreadProvider).setState(thread);
    };
    _arrivals = std::make_unique<RoomArrivals>(std::move(host), chatService(), chatDb(), *_history, roomWrites(),
                                               messages(), cache(), rooms());
    return *_arrivals;
}

std::optional<QString> ChatNotifier::signedInDisplayName() const
{
    if (isDisposed())
        return std::nullopt;
    const std::optional<User>& user = _ref->read(authProvider).state().user;
    if (!user || user->displayName.isEmpty())
        return std::nullopt;
    return user->displayName;
}

void ChatNotifier::setupGatewayInbox()
{
    if (isDisposed())
        return;
    if (!_options.inboxRouter)
        return;
    inbox().setupGatewayInbox();
}

QCoro::Task<void> ChatNotifier::reconnectRealtimeSubscriptions()
{
    if (!_options.inboxRouter)
        return []() -> QCoro::Task<void> { co_return; }();
    return inbox().reconnectRealtimeSubscriptions();
}

void ChatNotifier::updateChatRoomFromIncomingMessage(const QString& roomId, const ChatMessage& message)
{
    if (!isDisposed())
        spawn(arrivals().updateChatRoomFromIncomingMessage(roomId, message), "chat.arrivals room update");
}

} // namespace tolvik

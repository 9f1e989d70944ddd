#include "providers/chat/holder/chat_live_events.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_list_live.h"
#include "providers/chat/rooms/room_list_loader.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/spawn.h"

namespace tolvik {

ChatLiveEvents::ChatLiveEvents(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

ChatLiveEvents::~ChatLiveEvents() = default;

ChatInboxDispatch& ChatLiveEvents::inbox()
{
    if (_inbox)
        return *_inbox;
    InboxDispatchHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.listedRoomIds = [this] {
        QStringList ids;
        for (const ChatRoom& room : _steps.rooms().state().chatRooms)
            ids.append(room.id);
        return ids;
    };
    host.setSyncTrigger = [this](const QString& trigger) { syncTrigger = trigger; };
    if (ChatGateway* gateway = _steps.options().gateway)
        host.onGatewayReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };

    // The operations of the areas held here; those of areas still to come stay empty.
    InboxHandlers handlers;
    handlers.bumpThreadReplies = [this](const InboxEvent& event) { arrivals().bumpThreadReplies(event); };
    handlers.acknowledgeDelivery = [this](const QString& roomId, const Json& data) {
        _chat.reads().own().acknowledgeDelivery(roomId, data);
    };
    handlers.handleActiveMessageInsert = [this](const QString& roomId, const Json& data) {
        arrivals().handleActiveMessageInsert(roomId, data);
    };
    handlers.handleGlobalMessageInsert = [this](const QString& roomId, const Json& data) {
        arrivals().handleGlobalMessageInsert(roomId, data);
    };
    handlers.takeInGatheredArrivals = [this] { arrivals().takeInGatheredArrivals(); };
    handlers.dropHiddenForMe = [this](const QString& roomId, const QStringList& messageIds) {
        _chat.history().writes().dropHiddenForMe(roomId, messageIds);
    };
    handlers.refreshParticipantsForChat = [this](const QString& roomId) {
        spawn(_chat.rosters().refreshParticipantsForChat(roomId), "chat.inbox roster");
    };
    handlers.onInboxReceipt = [this](const InboxEvent& event) { _chat.reads().own().onInboxReceipt(event); };
    handlers.applyInboxCounts = [this](const InboxEvent& event) {
        spawn(_chat.reads().own().applyInboxCounts(event), "chat.inbox counts");
    };
    handlers.reloadSelectedRoom = [this](QString roomId) {
        RoomOpening::SelectChatOptions options;
        options.summonsRail = false;
        return _chat.opening().selectChat(std::move(roomId), options);
    };
    handlers.hydrateRoomRosters = [this](const QStringList& roomIds) {
        spawn(_chat.rosters().hydrateRoomRosters(roomIds), "chat.inbox rosters after reconnect");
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
    handlers.scheduleRoomListReload = [this] { _chat.roomList().live().scheduleRoomListReload(); };
    handlers.syncRecentChats = [this](int roomCount) {
        spawn(_chat.roomList().live().syncRecentChats(roomCount), "chat.inbox recent rooms after reconnect");
    };
    _inbox = std::make_unique<ChatInboxDispatch>(std::move(host), std::move(handlers), _steps.options().inboxRouter);
    return *_inbox;
}

RoomArrivals& ChatLiveEvents::arrivals()
{
    if (_arrivals)
        return *_arrivals;
    RoomArrivalsHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.displayName = [this] { return _chat.signedInDisplayName(); };
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.openRoomId = [this] { return _chat.openRoomId(); };
    host.isRoomOnScreen = [this](const QString& roomId) { return _chat.visits().isRoomOnScreen(roomId); };
    host.readSeq = [this](const QString& roomId) { return _steps.readSeqByRoom().value(roomId, 0); };
    host.noteLocalRead = [this](const QString& roomId) { _chat.reads().own().noteLocalRead(roomId); };
    host.scheduleOpenRoomRead = [this](const QString& roomId, const QString& userId, const QString& messageId) {
        _chat.reads().own().scheduleOpenRoomRead(roomId, userId, messageId);
    };
    host.syncMessagesInBackground = [this](const QString& roomId) {
        spawn(_chat.history().sync().syncMessagesInBackground(roomId), "chat.arrivals background sync");
    };
    host.fillDetectedGaps = [this](const QString& roomId) {
        spawn(_chat.opening().fillDetectedGaps(roomId), "chat.arrivals gap fill");
    };
    host.savedRoomInOtherWorkspace = [this](QString roomId) {
        return _chat.roomList().loader().savedRoomInOtherWorkspace(std::move(roomId));
    };
    host.recentlySentIds = [this] { return _chat.actions().sentMessages().current(); };
    host.secondaryRoomId = [this]() -> std::optional<QString> {
        const std::optional<ChatRoom> secondary = _steps.container().read(secondaryChatNodeProvider).state();
        return secondary ? std::optional<QString>(secondary->id) : std::nullopt;
    };
    host.autoOpenThread = [this](const ChatRoom& thread) {
        _steps.container().read(autoOpenThreadProvider).setState(thread);
    };
    _arrivals = std::make_unique<RoomArrivals>(std::move(host), _steps.chatService(), _steps.chatDb(), _chat.history().stores(), _chat.history().writes(),
                                               _steps.messages(), _steps.cache(), _steps.rooms());
    return *_arrivals;
}

void ChatLiveEvents::clearArrivals()
{
    if (_arrivals)
        _arrivals->clear();
}

void ChatLiveEvents::disposeInbox()
{
    if (_inbox)
        _inbox->dispose();
}

void ChatLiveEvents::setupGatewayInbox()
{
    if (_chat.isDisposed())
        return;
    if (!_steps.options().inboxRouter)
        return;
    inbox().setupGatewayInbox();
}

QCoro::Task<void> ChatLiveEvents::reconnectRealtimeSubscriptions()
{
    if (!_steps.options().inboxRouter)
        return []() -> QCoro::Task<void> { co_return; }();
    return inbox().reconnectRealtimeSubscriptions();
}

void ChatLiveEvents::updateChatRoomFromIncomingMessage(const QString& roomId, const ChatMessage& message)
{
    if (!_chat.isDisposed())
        spawn(arrivals().updateChatRoomFromIncomingMessage(roomId, message), "chat.arrivals room update");
}

void ChatLiveEvents::PushedChangesDeleter::operator()(RoomPushedChanges* part) const
{
    delete part;
}

RoomPushedChanges& ChatLiveEvents::pushedChanges()
{
    if (_pushedChanges)
        return *_pushedChanges;
    RoomPushedHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.updateRoomEverywhere = [this](const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change) {
        _chat.roomList().updateRoomEverywhere(roomId, change);
    };
    host.setBlockState = [this](const QString& roomId, std::optional<bool> blockedByPeer,
                                std::optional<bool> blocksPeer) { _chat.roomList().setBlockState(roomId, blockedByPeer, blocksPeer); };
    host.markRoomReadLocally = [this](QString roomId) { return _chat.reads().own().markRoomReadLocally(std::move(roomId)); };
    host.deviceId = [this] { return _steps.chatService().senderDeviceId(); };
    host.starredHolder = [this](const QString& roomId) -> StarredMessagesNotifier* {
        if (_chat.isDisposed() || !_steps.container().contains(starredMessagesProvider(roomId)))
            return nullptr;
        return &_steps.container().read(starredMessagesProvider(roomId));
    };
    // Counters and previews of placed, moved and updated messages are the arrival area's.
    host.countPlacement = [this](const QString& roomId, const ChatMessage& message,
                                 const std::optional<QString>& placedBy, std::optional<qint64> seq) {
        arrivals().countPlacement(roomId, message, placedBy, seq);
    };
    host.uncountPlacement = [this](const QString& roomId, const QString& messageId) {
        arrivals().uncountPlacement(roomId, messageId);
    };
    host.applyArrivalActivity = [this](const QString& roomId, const ChatMessage& message) {
        arrivals().applyArrivalActivity(roomId, message);
    };
    host.countRowThatBecameReadable = [this](const QString& roomId, const ChatMessage& message) {
        arrivals().countRowThatBecameReadable(roomId, message);
    };
    host.changeSavedRoomElsewhere = [this](QString roomId, std::function<ChatRoom(const ChatRoom&)> change) {
        return arrivals().changeSavedRoomElsewhere(std::move(roomId), std::move(change));
    };
    _pushedChanges.reset(new RoomPushedChanges(std::move(host), _chat, _chat.history().stores(), _chat.history().writes(), _steps.messages(), _steps.cache(),
                                               _steps.rooms(), _steps.chatDb(), _steps.options().media));
    return *_pushedChanges;
}

} // namespace tolvik

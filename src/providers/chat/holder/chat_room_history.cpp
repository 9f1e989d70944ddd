#include "providers/chat/holder/chat_room_history.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/rooms/room_list_live.h"
#include "providers/chat/sends/room_message_writes.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/room_removals.h"
#include "utils/async/spawn.h"

namespace tolvik {

ChatRoomHistory::ChatRoomHistory(ChatNotifier& chat)
    : _chat(chat)
{
}

ChatRoomHistory::~ChatRoomHistory() = default;

void ChatRoomHistory::install()
{
    RoomHistoryHost host;
    host.selectedChatId = [this] { return _chat._selectedChatId; };
    host.showsRoom = [this](const QString& roomId) {
        return !_chat.isDisposed() && _chat.state().selectedChat && _chat.state().selectedChat->id == roomId;
    };
    host.markLoadedNonEmpty = [this] {
        if (!_chat.isDisposed() && _chat.state().loadState != ChatLoadState::loadedNonEmpty)
            _chat.setChatState({.loadState = ChatLoadState::loadedNonEmpty});
    };
    _stores = std::make_unique<RoomHistoryStores>(std::move(host), _chat.messages(), _chat.cache(), *_chat._chatDb,
                                                  _chat._options.messageSource);
}

RoomHistorySync& ChatRoomHistory::sync()
{
    if (_historySync)
        return *_historySync;
    RoomHistorySyncHost host;
    host.ownerAlive = _chat.aliveGuard();
    host.prefetchMedia = [prefetch = _chat._options.mediaPrefetch](const QList<ChatMessage>& rows) {
        if (MediaPrefetchService* service = prefetch())
            spawn(service->prefetchForChat(rows), "prefetch synced media");
    };
    host.selectedChatId = [this] { return _chat._selectedChatId; };
    host.openRoomId = [this] { return _chat.openRoomId(); };
    host.syncTrigger = [this] { return _chat._events.syncTrigger; };
    host.markOpenRoomLoaded = [this](bool hasMessages) {
        _chat.setChatState({.isLoading = false,
                      .loadState = hasMessages ? ChatLoadState::loadedNonEmpty : ChatLoadState::loadedEmpty});
    };
    host.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
        _chat._events.updateChatRoomFromIncomingMessage(roomId, message);
    };
    host.refreshPreviewFromChanges = [this](const QString& roomId, const QList<ChatMessage>& messages) {
        _chat._events.pushedChanges().refreshPreviewFromMessages(roomId, messages);
    };
    host.uncountPlacement = [this](const QString& roomId, const QString& messageId) {
        _chat._events.arrivals().uncountPlacement(roomId, messageId);
    };
    // Each sync's outcome goes to the room's sync health.
    host.recordSyncSuccess = [this](const QString& roomId, const QString& label, Instant startedAt) {
        _chat._roomList.live().recordSyncSuccess(roomId, label, startedAt);
    };
    host.recordSyncFailure = [this](const QString& roomId, const QString& label, Instant startedAt,
                                    const QString& error) {
        _chat._roomList.live().recordSyncFailure(roomId, label, startedAt, error);
    };
    _historySync = std::make_shared<RoomHistorySync>(std::move(host), _chat.chatService(), _chat.chatDb(), *_stores, writes(),
                                                     _chat.messages(), _chat.cache());
    return *_historySync;
}

RoomMessageWrites& ChatRoomHistory::writes()
{
    if (_roomWrites)
        return *_roomWrites;
    RoomWritesHost host;
    host.ownerAlive = _chat.aliveGuard();
    host.openRoomId = [this] { return _chat.openRoomId(); };
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
        _chat._events.updateChatRoomFromIncomingMessage(roomId, message);
    };
    // The window's account at the time of the removal.
    host.removals = _chat._options.roomRemovals;
    _roomWrites = std::make_shared<RoomMessageWrites>(std::move(host), *_stores, _chat.messages(), _chat.cache(), _chat.chatDb());
    return *_roomWrites;
}

} // namespace tolvik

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

ChatRoomHistory::ChatRoomHistory(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

ChatRoomHistory::~ChatRoomHistory() = default;

void ChatRoomHistory::install()
{
    RoomHistoryHost host;
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.showsRoom = [this](const QString& roomId) {
        return !_chat.isDisposed() && _chat.state().selectedChat && _chat.state().selectedChat->id == roomId;
    };
    host.markLoadedNonEmpty = [this] {
        if (!_chat.isDisposed() && _chat.state().loadState != ChatLoadState::loadedNonEmpty)
            _steps.setChatState({.loadState = ChatLoadState::loadedNonEmpty});
    };
    _stores = std::make_unique<RoomHistoryStores>(std::move(host), _steps.messages(), _steps.cache(), _steps.chatDb(),
                                                  _steps.options().messageSource);
}

RoomHistorySync& ChatRoomHistory::sync()
{
    if (_historySync)
        return *_historySync;
    RoomHistorySyncHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.prefetchMedia = [prefetch = _steps.options().mediaPrefetch](const QList<ChatMessage>& rows) {
        if (MediaPrefetchService* service = prefetch())
            spawn(service->prefetchForChat(rows), "prefetch synced media");
    };
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.openRoomId = [this] { return _chat.openRoomId(); };
    host.syncTrigger = [this] { return _chat.events().syncTrigger; };
    host.markOpenRoomLoaded = [this](bool hasMessages) {
        _steps.setChatState({.isLoading = false,
                      .loadState = hasMessages ? ChatLoadState::loadedNonEmpty : ChatLoadState::loadedEmpty});
    };
    host.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
        _chat.events().updateChatRoomFromIncomingMessage(roomId, message);
    };
    host.refreshPreviewFromChanges = [this](const QString& roomId, const QList<ChatMessage>& messages) {
        _chat.events().pushedChanges().refreshPreviewFromMessages(roomId, messages);
    };
    host.uncountPlacement = [this](const QString& roomId, const QString& messageId) {
        _chat.events().arrivals().uncountPlacement(roomId, messageId);
    };
    // Each sync's outcome goes to the room's sync health.
    host.recordSyncSuccess = [this](const QString& roomId, const QString& label, Instant startedAt) {
        _chat.roomList().live().recordSyncSuccess(roomId, label, startedAt);
    };
    host.recordSyncFailure = [this](const QString& roomId, const QString& label, Instant startedAt,
                                    const QString& error) {
        _chat.roomList().live().recordSyncFailure(roomId, label, startedAt, error);
    };
    _historySync = std::make_shared<RoomHistorySync>(std::move(host), _steps.chatService(), _steps.chatDb(), *_stores, writes(),
                                                     _steps.messages(), _steps.cache());
    return *_historySync;
}

RoomMessageWrites& ChatRoomHistory::writes()
{
    if (_roomWrites)
        return *_roomWrites;
    RoomWritesHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.openRoomId = [this] { return _chat.openRoomId(); };
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
        _chat.events().updateChatRoomFromIncomingMessage(roomId, message);
    };
    // The window's account at the time of the removal.
    host.removals = _steps.options().roomRemovals;
    _roomWrites = std::make_shared<RoomMessageWrites>(std::move(host), *_stores, _steps.messages(), _steps.cache(), _steps.chatDb());
    return *_roomWrites;
}

} // namespace tolvik

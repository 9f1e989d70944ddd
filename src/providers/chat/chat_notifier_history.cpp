#include "providers/chat/chat_notifier.h"

#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/messages_notifier.h"
#include "providers/chat/room_arrivals.h"
#include "providers/chat/room_history_sync.h"
#include "providers/chat/room_list_live.h"
#include "providers/chat/room_message_writes.h"
#include "providers/state/state_container.h"
#include "services/cache/media_prefetch_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

RoomHistorySync& ChatNotifier::historySync()
{
    if (_historySync)
        return *_historySync;
    RoomHistorySyncHost host;
    host.ownerAlive = aliveGuard();
    host.selectedChatId = [this] { return _selectedChatId; };
    host.openRoomId = [this] { return openRoomId(); };
    host.syncTrigger = [this] { return syncTrigger; };
    host.markOpenRoomLoaded = [this](bool hasMessages) {
        setChatState({.isLoading = false,
                      .loadState = hasMessages ? ChatLoadState::loadedNonEmpty : ChatLoadState::loadedEmpty});
    };
    host.updateRoomFromIncomingMessage = [this](const QString& roomId, const ChatMessage& message) {
        updateChatRoomFromIncomingMessage(roomId, message);
    };
    host.uncountPlacement = [this](const QString& roomId, const QString& messageId) {
        arrivals().uncountPlacement(roomId, messageId);
    };
    // Each sync's outcome goes to the room's sync health.
    host.recordSyncSuccess = [this](const QString& roomId, const QString& label, Instant startedAt) {
        roomListLive().recordSyncSuccess(roomId, label, startedAt);
    };
    host.recordSyncFailure = [this](const QString& roomId, const QString& label, Instant startedAt,
                                    const QString& error) {
        roomListLive().recordSyncFailure(roomId, label, startedAt, error);
    };
    // Into the window's account's media caches.
    host.prefetchMedia = [container = _ref](const QList<ChatMessage>& rows) {
        if (AccountSession* session = container->session())
            spawn(MediaPrefetchService::of(*session).prefetchForChat(rows), "prefetch synced media");
    };
    _historySync = std::make_shared<RoomHistorySync>(std::move(host), chatService(), chatDb(), *_history, roomWrites(),
                                                     messages(), cache());
    return *_historySync;
}

} // namespace tolvik

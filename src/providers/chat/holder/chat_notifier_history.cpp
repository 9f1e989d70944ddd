#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/rooms/room_list_live.h"
#include "providers/chat/sends/room_message_writes.h"
#include "services/cache/media_prefetch_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

RoomHistorySync& ChatNotifier::historySync()
{
    if (_historySync)
        return *_historySync;
    RoomHistorySyncHost host;
    host.ownerAlive = aliveGuard();
    host.prefetchMedia = [prefetch = _mediaPrefetch](const QList<ChatMessage>& rows) {
        if (MediaPrefetchService* service = prefetch())
            spawn(service->prefetchForChat(rows), "prefetch synced media");
    };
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
    host.refreshPreviewFromChange = [this](const QString& roomId, const ChatMessage& message) {
        pushedChanges().refreshPreviewFromMessage(roomId, message);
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
    _historySync = std::make_shared<RoomHistorySync>(std::move(host), chatService(), chatDb(), *_history, roomWrites(),
                                                     messages(), cache());
    return *_historySync;
}

} // namespace tolvik

// The live room list, the catch-up of recent rooms and the count verification
// of the chat state holder: the parts that own that state are made here.
#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/rooms/room_count_verifier.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/rooms/room_list_live.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"

#include <algorithm>

namespace tolvik {

RoomListLive& ChatNotifier::roomListLive()
{
    if (_roomListLive)
        return *_roomListLive;
    RoomListLiveHost host;
    host.ownerAlive = aliveGuard();
    host.loadChatRooms = [this](bool verifyCounts) { return loadChatRooms(verifyCounts); };
    host.refreshParticipantsForRooms = [this](QList<ChatRoom> listed) {
        return _rosters->refreshParticipantsForRooms(std::move(listed));
    };
    host.selectedChatId = [this] { return _selectedChatId; };
    // Without a gateway no opening comes; without a router no room events.
    if (_options.gatewayOpenings)
        host.onConnect = _options.gatewayOpenings;
    else if (ChatGateway* gateway = _options.gateway)
        host.onConnect = [gateway](std::function<void()> hook) { return gateway->onOpen(std::move(hook)); };
    else
        host.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    if (ChatInboxRouter* router = _options.inboxRouter)
        host.roomEvents = [router](std::function<void(InboxEvent)> sink) { return roomListLiveEventsOf(*router, std::move(sink)); };
    else
        host.roomEvents = [](std::function<void(InboxEvent)>) { return std::function<void()>([] {}); };
    host.applySyncedMessages = [this](QString roomId, QList<ChatMessage> rows, QSet<QString> fetchedIds,
                                      std::optional<QString> trigger) {
        return historySync().applySyncedMessages(std::move(roomId), std::move(rows), std::move(fetchedIds),
                                                 std::move(trigger));
    };
    host.maybeAutoOpenSentThread = [this] { arrivals().maybeAutoOpenSentThread(); };
    _roomListLive = std::make_shared<RoomListLive>(std::move(host), chatService(), chatDb(), rooms());
    return *_roomListLive;
}

void ChatNotifier::startRoomListLive()
{
    roomListLive().startRoomListLive();
    followActiveWorkspace();
}

void ChatNotifier::disposeRoomListLive()
{
    if (_roomListLive)
        _roomListLive->dispose();
}

RoomCountVerifier& ChatNotifier::countVerifier()
{
    if (_countVerifier)
        return *_countVerifier;
    RoomCountVerifierHost host;
    host.ownerAlive = aliveGuard();
    host.signedInUserId = [this] { return signedInUserId(); };
    host.displayName = [this] { return signedInDisplayName(); };
    host.holdsLocalRead = [this](const QString& roomId) { return holdsLocalRead(roomId); };
    host.isViewing = [this](const QString& roomId) { return _selectedChatId == roomId || isRoomOnScreen(roomId); };
    host.raiseReadSeq = [this](const QString& roomId, qint64 seq) {
        if (seq > _readSeqByRoom.value(roomId, 0))
            _readSeqByRoom.insert(roomId, seq);
    };
    host.clearBannersForReadRooms = [this](QList<ChatRoom> listed, QSet<QString> verified) {
        return ownReads().clearBannersForReadRooms(std::move(listed), std::move(verified));
    };
    // Without a gateway there is no snapshot: the counts are read from the server.
    if (ChatGateway* gateway = _options.gateway)
        host.takeStateSnapshot = [gateway] { return gateway->takeStateSnapshot(); };
    _countVerifier = std::make_shared<RoomCountVerifier>(std::move(host), chatService(), chatDb(), rooms(), cache());
    return *_countVerifier;
}

} // namespace tolvik

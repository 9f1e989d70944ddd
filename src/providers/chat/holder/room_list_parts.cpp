#include "providers/chat/holder/room_list_parts.h"

#include "providers/chat/holder/chat_notifier.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/rooms/room_count_verifier.h"
#include "providers/chat/rooms/room_list_live.h"
#include "providers/chat/rooms/room_list_loader.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/supabase_auth_service.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tolvik {

RoomListParts::RoomListParts(ChatNotifier& chat, ChatSteps& steps)
    : _chat(chat)
    , _steps(steps)
{
}

RoomListParts::~RoomListParts() = default;

void RoomListParts::install()
{
    _steps.hooks().loadChatRooms = [this] { spawn(loadChatRooms(), "chat.state room list"); };
    _steps.hooks().preloadMessagesFromDB = [this](QList<ChatRoom> rooms) {
        return loader().preloadMessagesFromDB(std::move(rooms));
    };
    _steps.hooks().followRoomWorkspace = [this](const QString& teamId) { loader().followRoomWorkspace(teamId); };
    _steps.hooks().holdHistoryToSeats = [this](const ChatState& next) {
        _chat.history().writes().holdHistoryToSeats(next.participantsByChatId, next.participants);
    };
    _steps.hooks().reconcileFinalizedFromDb = [this] {
        spawn(_chat.history().sync().reconcileFinalizedFromDb(), "chat.state finalized rows");
    };
    _steps.hooks().dropHiddenForMe = [this](const QString& roomId, const QStringList& messageIds) {
        _chat.history().writes().dropHiddenForMe(roomId, messageIds);
    };
    // Removing a team member reloads the room list of the window it happened in.
    installChatRoomsReloader([](StateContainer& container) {
        spawn(ChatNotifier::of(container).roomList().loadChatRooms(), "chat.state room list after a team change");
    });
}

QCoro::Task<void> RoomListParts::loadChatRooms(bool verifyCounts)
{
    co_await loader().loadChatRooms(verifyCounts);
}

RoomListLoader& RoomListParts::loader()
{
    if (_roomList)
        return *_roomList;
    RoomListHost host;
    host.ownerAlive = _steps.aliveGuard();
    // Into the window's account's media caches.
    host.prefetchMedia = [prefetch = _steps.options().mediaPrefetch](const QMap<QString, QList<ChatMessage>>& messagesByRoom) {
        if (MediaPrefetchService* service = prefetch())
            spawn(service->prefetchForChats(messagesByRoom), "prefetch warmed media");
    };
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.activeWorkspaceId = [this] { return _steps.container().read(activeWorkspaceTeamIdProvider).state(); };
    host.personalTeamId = [this] { return _steps.container().read(personalTeamIdProvider).state(); };
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    host.selectedChat = [this] { return _chat.state().selectedChat; };
    host.isLoadingRooms = [this] { return _chat.state().isLoadingRooms; };
    host.participantsByChatId = [this] { return _chat.state().participantsByChatId; };
    host.publish = [this](const RoomListStateChange& change) {
        ChatState::Changes changes;
        changes.isLoadingRooms = change.isLoadingRooms;
        changes.error = change.error;
        changes.participantsByChatId = change.participantsByChatId;
        _steps.setChatState(changes);
    };
    host.refreshSession = [this]() -> QCoro::Task<void> {
        const std::shared_ptr<SupabaseAuthService> auth = _steps.container().read(supabaseAuthServiceProvider).state();
        if (!auth)
            throw std::runtime_error("no sign-in session to refresh");
        if (!co_await auth->refreshSession())
            throw std::runtime_error("sign-in session not refreshed");
    };
    host.placeholderRoom = [this](const QString& roomId) -> std::optional<ChatRoom> {
        return _chat.opening().placeholderFor(roomId);
    };
    host.forgetPlaceholder = [this](const QString& roomId) { _chat.opening().forgetPlaceholder(roomId); };
    host.followWorkspaceOf = [this](const std::optional<QString>& teamId) {
        return _steps.container().read(workspaceProvider).followWorkspaceOf(teamId);
    };
    host.migrateDeviceArchivedChatIds = [this] {
        spawn(_chat.boot().migrateDeviceArchivedChatIds([this](QString roomId) { return loader().setArchived(roomId, true); }),
              "chat.state archived rooms to the server");
    };
    // One record of local reads: the own-read area's.
    host.holdsLocalRead = [this](const QString& roomId) { return _chat.reads().own().holdsLocalRead(roomId); };
    host.setupGatewayInbox = [this] { _chat.events().setupGatewayInbox(); };
    // Counts checked against the server's after a load, mentions recounted from the cache.
    host.runImmediateCountVerification = [this] {
        if (const std::optional<QString> userId = _chat.signedInUserId())
            countVerifier().runImmediateCountVerification(*userId);
    };
    host.rescanMentionCountsFromCache = [this] {
        if (const std::optional<QString> userId = _chat.signedInUserId())
            countVerifier().rescanRoomMentionCountsFromCache(*userId);
    };
    host.reloadOpenRoomFromCache = [this](const ChatRoom& room, const QList<ChatParticipant>& roster) {
        _chat.opening().reloadOpenRoomFromCache(room, roster);
    };
    host.updateRoomEverywhere = [this](const QString& roomId,
                                       const std::function<ChatRoom(const ChatRoom&)>& change) {
        updateRoomEverywhere(roomId, change);
    };
    _roomList = std::make_shared<RoomListLoader>(std::move(host), _steps.chatService(), _steps.chatDb(), _steps.rooms(), _steps.cache(),
                                                 _chat.history().writes(), _steps.prefs());
    return *_roomList;
}

RoomListLive& RoomListParts::live()
{
    if (_roomListLive)
        return *_roomListLive;
    RoomListLiveHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.loadChatRooms = [this](bool verifyCounts) { return loadChatRooms(verifyCounts); };
    host.refreshParticipantsForRooms = [this](QList<ChatRoom> listed) {
        return _chat.rosters().refreshParticipantsForRooms(std::move(listed));
    };
    host.selectedChatId = [this] { return _steps.selectedChatId(); };
    // Without a gateway no opening comes; without a router no room events.
    if (_steps.options().gatewayOpenings)
        host.onConnect = _steps.options().gatewayOpenings;
    else if (ChatGateway* gateway = _steps.options().gateway)
        host.onConnect = [gateway](std::function<void()> hook) { return gateway->onOpen(std::move(hook)); };
    else
        host.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    if (ChatInboxRouter* router = _steps.options().inboxRouter)
        host.roomEvents = [router](std::function<void(InboxEvent)> sink) { return roomListLiveEventsOf(*router, std::move(sink)); };
    else
        host.roomEvents = [](std::function<void(InboxEvent)>) { return std::function<void()>([] {}); };
    host.applySyncedMessages = [this](QString roomId, QList<ChatMessage> rows, QSet<QString> fetchedIds,
                                      std::optional<QString> trigger) {
        return _chat.history().sync().applySyncedMessages(std::move(roomId), std::move(rows), std::move(fetchedIds),
                                                 std::move(trigger));
    };
    host.maybeAutoOpenSentThread = [this] { _chat.events().arrivals().maybeAutoOpenSentThread(); };
    _roomListLive = std::make_shared<RoomListLive>(std::move(host), _steps.chatService(), _steps.chatDb(), _steps.rooms());
    return *_roomListLive;
}

void RoomListParts::startRoomListLive()
{
    live().startRoomListLive();
    followActiveWorkspace();
}

void RoomListParts::disposeRoomListLive()
{
    if (_roomListLive)
        _roomListLive->dispose();
}

RoomCountVerifier& RoomListParts::countVerifier()
{
    if (_countVerifier)
        return *_countVerifier;
    RoomCountVerifierHost host;
    host.ownerAlive = _steps.aliveGuard();
    host.signedInUserId = [this] { return _chat.signedInUserId(); };
    host.displayName = [this] { return _chat.signedInDisplayName(); };
    host.holdsLocalRead = [this](const QString& roomId) { return _chat.reads().own().holdsLocalRead(roomId); };
    host.isViewing = [this](const QString& roomId) { return _steps.selectedChatId() == roomId || _chat.visits().isRoomOnScreen(roomId); };
    host.raiseReadSeq = [this](const QString& roomId, qint64 seq) {
        if (seq > _steps.readSeqByRoom().value(roomId, 0))
            _steps.readSeqByRoom().insert(roomId, seq);
    };
    host.clearBannersForReadRooms = [this](QList<ChatRoom> listed, QSet<QString> verified) {
        return _chat.reads().own().clearBannersForReadRooms(std::move(listed), std::move(verified));
    };
    // Without a gateway there is no snapshot: the counts are read from the server.
    if (ChatGateway* gateway = _steps.options().gateway)
        host.takeStateSnapshot = [gateway] { return gateway->takeStateSnapshot(); };
    _countVerifier = std::make_shared<RoomCountVerifier>(std::move(host), _steps.chatService(), _steps.chatDb(), _steps.rooms(), _steps.cache());
    return *_countVerifier;
}

void RoomListParts::followActiveWorkspace()
{
    auto& active = _steps.container().read(activeWorkspaceTeamIdProvider);
    _followedWorkspaceId = active.state();
    listen(active, &_chat, [this](const std::optional<QString>& next) {
        const std::optional<QString> previous = std::exchange(_followedWorkspaceId, next);
        // A list loaded before any workspace was known holds every room; it only needs
        // loading again when one workspace gives way to another.
        if (!previous || !next || previous == next || _chat.isDisposed() || !_chat.signedInUserId())
            return;
        if (_steps.hooks().loadChatRooms)
            _steps.hooks().loadChatRooms();
    });
}

void RoomListParts::updateRoomEverywhere(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)
{
    if (_chat.isDisposed())
        return;
    RoomsNotifier& list = _steps.rooms();
    list.updateRoomBy(roomId, change);
    // A list read still out may have been answered before this change.
    list.noteLocalChange(roomId, change);
    if (_chat.state().selectedChat && _chat.state().selectedChat->id == roomId)
        _steps.setChatState({.selectedChat = std::optional<ChatRoom>(change(*_chat.state().selectedChat))});
    if (const std::optional<ChatRoom> listed = listedRoom(list.state().chatRooms, roomId))
        spawn(_steps.chatDb().rooms().saveChatRooms({*listed}), "chat.state save changed room");
}

void RoomListParts::setBlockState(const QString& roomId, std::optional<bool> blockedByPeer,
                                 std::optional<bool> blocksPeer)
{
    if (!blockedByPeer && !blocksPeer)
        return;
    updateRoomEverywhere(roomId, [blockedByPeer, blocksPeer](const ChatRoom& room) {
        ChatRoom next = room;
        if (blockedByPeer)
            next.viewerBlockedByPeer = blockedByPeer;
        if (blocksPeer)
            next.viewerBlocksPeer = blocksPeer;
        return next;
    });
}

} // namespace tolvik

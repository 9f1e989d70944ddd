#include "providers/chat/holder/chat_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/room_count_verifier.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/rooms/room_list_loader.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/supabase_auth_service.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <stdexcept>

namespace tolvik {

const Computed<bool> chatRoomsLoadingProvider{
    "chatRoomsLoadingProvider", [](Watch& w) { return w.watch(chatProvider).isLoadingRooms; }};

bool ChatNotifier::installRoomAreas()
{
    _hooks.loadChatRooms = [this] { spawn(loadChatRooms(), "chat.state room list"); };
    _hooks.preloadMessagesFromDB = [this](QList<ChatRoom> rooms) {
        return roomList().preloadMessagesFromDB(std::move(rooms));
    };
    _hooks.followRoomWorkspace = [this](const QString& teamId) { roomList().followRoomWorkspace(teamId); };
    _hooks.holdHistoryToSeats = [this](const ChatState& next) {
        roomWrites().holdHistoryToSeats(next.participantsByChatId, next.participants);
    };
    _hooks.reconcileFinalizedFromDb = [this] {
        spawn(historySync().reconcileFinalizedFromDb(), "chat.state finalized rows");
    };
    _hooks.dropHiddenForMe = [this](const QString& roomId, const QStringList& messageIds) {
        roomWrites().dropHiddenForMe(roomId, messageIds);
    };
    // Removing a team member reloads the room list of the window it happened in.
    installChatRoomsReloader([](StateContainer& container) {
        spawn(ChatNotifier::of(container).loadChatRooms(), "chat.state room list after a team change");
    });
    return true;
}

QCoro::Task<void> ChatNotifier::loadChatRooms(bool verifyCounts)
{
    co_await roomList().loadChatRooms(verifyCounts);
}

RoomListLoader& ChatNotifier::roomList()
{
    if (_roomList)
        return *_roomList;
    RoomListHost host;
    host.ownerAlive = aliveGuard();
    // Into the window's account's media caches.
    host.prefetchMedia = [prefetch = _mediaPrefetch](const QMap<QString, QList<ChatMessage>>& messagesByRoom) {
        if (MediaPrefetchService* service = prefetch())
            spawn(service->prefetchForChats(messagesByRoom), "prefetch warmed media");
    };
    host.signedInUserId = [this] { return signedInUserId(); };
    host.activeWorkspaceId = [this] { return _ref->read(activeWorkspaceTeamIdProvider).state(); };
    host.personalTeamId = [this] { return _ref->read(personalTeamIdProvider).state(); };
    host.selectedChatId = [this] { return _selectedChatId; };
    host.selectedChat = [this] { return state().selectedChat; };
    host.isLoadingRooms = [this] { return state().isLoadingRooms; };
    host.participantsByChatId = [this] { return state().participantsByChatId; };
    host.publish = [this](const RoomListStateChange& change) {
        ChatState::Changes changes;
        changes.isLoadingRooms = change.isLoadingRooms;
        changes.error = change.error;
        changes.participantsByChatId = change.participantsByChatId;
        setChatState(changes);
    };
    host.refreshSession = [this]() -> QCoro::Task<void> {
        const std::shared_ptr<SupabaseAuthService> auth = _ref->read(supabaseAuthServiceProvider).state();
        if (!auth)
            throw std::runtime_error("no sign-in session to refresh");
        if (!co_await auth->refreshSession())
            throw std::runtime_error("sign-in session not refreshed");
    };
    host.placeholderRoom = [this](const QString& roomId) -> std::optional<ChatRoom> {
        const auto it = _placeholderRooms.constFind(roomId);
        if (it == _placeholderRooms.cend())
            return std::nullopt;
        return it.value();
    };
    host.forgetPlaceholder = [this](const QString& roomId) { _placeholderRooms.remove(roomId); };
    host.followWorkspaceOf = [this](const std::optional<QString>& teamId) {
        return _ref->read(workspaceProvider).followWorkspaceOf(teamId);
    };
    host.migrateDeviceArchivedChatIds = [this] {
        spawn(migrateDeviceArchivedChatIds([this](QString roomId) { return roomList().setArchived(roomId, true); }),
              "chat.state archived rooms to the server");
    };
    // One record of local reads: the own-read area's.
    host.holdsLocalRead = [this](const QString& roomId) { return holdsLocalRead(roomId); };
    host.setupGatewayInbox = [this] { setupGatewayInbox(); };
    // Counts checked against the server's after a load, mentions recounted from the cache.
    host.runImmediateCountVerification = [this] {
        if (const std::optional<QString> userId = signedInUserId())
            countVerifier().runImmediateCountVerification(*userId);
    };
    host.rescanMentionCountsFromCache = [this] {
        if (const std::optional<QString> userId = signedInUserId())
            countVerifier().rescanRoomMentionCountsFromCache(*userId);
    };
    host.reloadOpenRoomFromCache = [this](const ChatRoom& room, const QList<ChatParticipant>& roster) {
        reloadOpenRoomFromCache(room, roster);
    };
    host.updateRoomEverywhere = [this](const QString& roomId,
                                       const std::function<ChatRoom(const ChatRoom&)>& change) {
        updateRoomEverywhere(roomId, change);
    };
    _roomList = std::make_shared<RoomListLoader>(std::move(host), chatService(), chatDb(), rooms(), cache(),
                                                 roomWrites(), prefs());
    return *_roomList;
}

} // namespace tolvik

#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "providers/chat/holder/room_area_guard.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
class MessageCacheNotifier;
class Preferences;
class RoomMessageWrites;
class RoomsNotifier;
struct ChatMessage;
struct ChatRoom;

// One change of the chat state's room-list fields; absent fields stay.
struct RoomListStateChange
{
    std::optional<bool> isLoadingRooms;
    std::optional<std::optional<QString>> error;
    std::optional<QMap<QString, QList<ChatParticipant>>> participantsByChatId;
};

// What the room-list load needs of the chat state holder that owns it. The
// hooks of other areas may stay empty: nothing is done for them then.
struct RoomListHost
{
    std::function<std::optional<QString>()> signedInUserId;
    std::function<std::optional<QString>()> activeWorkspaceId;
    std::function<std::optional<QString>()> personalTeamId;
    // The room being opened or open, and its record as held.
    std::function<std::optional<QString>()> selectedChatId;
    std::function<std::optional<ChatRoom>()> selectedChat;
    std::function<bool()> isLoadingRooms;
    std::function<QMap<QString, QList<ChatParticipant>>()> participantsByChatId;
    // One state change.
    std::function<void(const RoomListStateChange& change)> publish;
    // Refreshes the sign-in session; throws when it cannot.
    std::function<QCoro::Task<void>()> refreshSession;
    // The placeholder record made for a room the list did not know yet, and forgetting it.
    std::function<std::optional<ChatRoom>(const QString& roomId)> placeholderRoom;
    std::function<void(const QString& roomId)> forgetPlaceholder;
    // Switches the active workspace to a room's team when allowed.
    std::function<bool(const std::optional<QString>& teamId)> followWorkspaceOf;

    // Other areas of the chat state, started and not awaited.
    std::function<void()> setupGatewayInbox;
    std::function<void()> runImmediateCountVerification;
    std::function<void()> rescanMentionCountsFromCache;
    std::function<void()> migrateDeviceArchivedChatIds;
    // The open room merged again from the chat cache, without a server sync.
    std::function<void(const ChatRoom& room, const QList<ChatParticipant>& roster)> reloadOpenRoomFromCache;
    // A read of the room not acknowledged yet, or made here lately.
    std::function<bool(const QString& roomId)> holdsLocalRead;
    // The change applied wherever the room is held; empty: the room list only.
    std::function<void(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)>
        updateRoomEverywhere;
    // Media of warmed messages into the media caches; required.
    std::function<void(const QMap<QString, QList<ChatMessage>>& messagesByRoom)> prefetchMedia;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// Fills and refreshes the room list: what the chat cache knows at once, then
// the backend's list with the departed rooms, rosters, warmed message caches
// and the newest messages of the top rooms. Only the newest of overlapping
// loads publishes its rows. Also the small room-list operations: the archive
// flag with rollback, pinned rooms from the server and workspace hints.
class RoomListLoader
{
public:
    static constexpr int kPreloadGroup = 10;
    static constexpr int kPreloadMessages = 50;
    static constexpr int kPrefetchRooms = 5;
    static constexpr const char* kPinnedKey = "wa_pinned_chat_ids";

    RoomListLoader(RoomListHost host, ChatService& service, ChatDatabaseHelper& database, RoomsNotifier& rooms,
                   MessageCacheNotifier& cache, RoomMessageWrites& writes, Preferences& prefs);
    ~RoomListLoader();
    RoomListLoader(const RoomListLoader&) = delete;
    RoomListLoader& operator=(const RoomListLoader&) = delete;

    [[nodiscard]] QCoro::Task<void> loadChatRooms(bool verifyCounts = true);
    [[nodiscard]] QCoro::Task<void> loadChatRoomsInternal(QString userId, bool verifyCounts);
    // Fills the cache with the first rooms of `rooms` (as many as it holds) and warms their media.
    [[nodiscard]] QCoro::Task<void> preloadMessagesFromDB(QList<ChatRoom> rooms);
    // The media of rooms whose rows came on show, read once each, unless their lists are cached
    // or they are among the list's first rooms, which the preload reads.
    void warmRoomsOnShow(const QStringList& roomIds);
    bool warmedOnShow(const QString& roomId) const { return _warmedOnShow.contains(roomId); }
    // Never fails.
    [[nodiscard]] QCoro::Task<void> prefetchTopChats();
    [[nodiscard]] QCoro::Task<void> reconcilePinnedFromServer();
    // True when the backend took it; otherwise the room is put back as it was.
    [[nodiscard]] QCoro::Task<bool> setArchived(QString roomId, bool archived);
    void followRoomWorkspace(const std::optional<QString>& teamId);
    // None for none; a placeholder's own team (maybe none); else the room's team or "".
    std::optional<QString> knownRoomTeamHint(const std::optional<ChatRoom>& room);
    // The cached room of that id when it belongs to another workspace than the
    // active one and was not deleted for the user; none otherwise. Never fails.
    [[nodiscard]] QCoro::Task<std::optional<ChatRoom>> savedRoomInOtherWorkspace(QString roomId);

    quint64 roomsLoadGeneration() const { return _roomsLoadGeneration; }
    const std::optional<QString>& listedWorkspaceId() const { return _listedWorkspaceId; }
    void forgetListedWorkspace() { _listedWorkspaceId.reset(); }

private:
    [[nodiscard]] QCoro::Task<void> warmQueuedRooms();
    [[nodiscard]] QCoro::Task<void> serverPhase(QString userId, bool verifyCounts, quint64 generation, bool shown,
                                                bool verifiedEarly);
    // The holder is alive and no newer load has begun.
    bool isCurrent(const RoomAreaGuard& alive, quint64 generation) const;
    void publish(const RoomListStateChange& change) const;
    QMap<QString, QList<ChatParticipant>> rosters() const;
    std::optional<QString> userId() const;
    void updateRoom(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change);
    void hook(const std::function<void()>& run) const;

    RoomListHost _host;
    ChatService* _service;
    ChatDatabaseHelper* _database;
    RoomsNotifier* _rooms;
    MessageCacheNotifier* _cache;
    RoomMessageWrites* _writes;
    Preferences* _prefs;
    quint64 _roomsLoadGeneration = 0;
    std::optional<QString> _listedWorkspaceId;
    QSet<QString> _warmedOnShow;
    QStringList _warmQueue;
    bool _warming = false;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik

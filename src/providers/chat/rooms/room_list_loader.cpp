#include "providers/chat/rooms/room_list_loader.h"

#include "core/chat/chat_scoping.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/messages/message_order.h"
#include "models/chat/rooms/room_activity.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/chat/data/room_summaries.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/memory/heap_trim.h"
#include "utils/prefs/preferences.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& roomListLog()
{
    return logCategory("chat.room_list");
}

Instant roomListActivity(const ChatRoom& room)
{
    return room.activityAt().value_or(room.createdAt);
}

// The rooms once each, first occurrence kept, newest activity first.
QList<ChatRoom> roomListRows(const QList<ChatRoom>& merged)
{
    QList<ChatRoom> rows;
    QSet<QString> seen;
    for (const ChatRoom& room : merged) {
        if (seen.contains(room.id))
            continue;
        seen.insert(room.id);
        rows.append(room);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ChatRoom& a, const ChatRoom& b) {
        return roomListActivity(a) > roomListActivity(b);
    });
    return rows;
}

// A direct room without a name takes the one other person's name of its roster.
std::optional<QString> roomListDirectName(const QList<ChatParticipant>& roster, const QString& userId)
{
    std::optional<ChatParticipant> other;
    for (const ChatParticipant& member : roster) {
        if (member.id == userId)
            continue;
        if (other)
            return std::nullopt;
        other = member;
    }
    if (!other || other->name.isEmpty())
        return std::nullopt;
    return other->name;
}

void roomListFailed(const char* what, const std::exception& error)
{
    qCDebug(roomListLog()) << what << error.what();
}

std::function<ChatRoom(const ChatRoom&)> roomListArchivedAs(bool archived)
{
    return [archived](const ChatRoom& room) {
        ChatRoom next = room;
        next.isArchived = archived;
        return next;
    };
}

RoomListStateChange roomListChange(bool loading, std::optional<std::optional<QString>> error = std::nullopt,
                                   std::optional<QMap<QString, QList<ChatParticipant>>> participants = std::nullopt)
{
    RoomListStateChange change;
    change.isLoadingRooms = loading;
    change.error = std::move(error);
    change.participantsByChatId = std::move(participants);
    return change;
}

} // namespace

RoomListLoader::RoomListLoader(RoomListHost host, ChatService& service, ChatDatabaseHelper& database,
                               RoomsNotifier& rooms, MessageCacheNotifier& cache, RoomMessageWrites& writes,
                               Preferences& prefs)
    : _host(std::move(host)), _service(&service), _database(&database), _rooms(&rooms), _cache(&cache),
      _writes(&writes), _prefs(&prefs)
{
}

RoomListLoader::~RoomListLoader()
{
    _alive.invalidate();
}

bool RoomListLoader::isCurrent(const RoomAreaGuard& alive, quint64 generation) const
{
    return static_cast<bool>(alive) && generation == _roomsLoadGeneration;
}

void RoomListLoader::publish(const RoomListStateChange& change) const
{
    if (_host.publish)
        _host.publish(change);
}

QMap<QString, QList<ChatParticipant>> RoomListLoader::rosters() const
{
    return _host.participantsByChatId ? _host.participantsByChatId() : QMap<QString, QList<ChatParticipant>>{};
}

std::optional<QString> RoomListLoader::userId() const
{
    return _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
}

void RoomListLoader::hook(const std::function<void()>& run) const
{
    if (run)
        run();
}

QCoro::Task<void> RoomListLoader::loadChatRooms(bool verifyCounts)
{
    const std::optional<QString> user = userId();
    if (!user)
        co_return;
    const RoomAreaGuard alive = guard();
    try {
        const QMap<QString, QString> watermarks = co_await _database->rooms().getDeletedRoomIds();
        if (alive)
            _rooms->setDeletedWatermarks(watermarks);
    } catch (...) {
        logCaughtFailure(roomListLog(), "delete watermarks not read", QtDebugMsg);
    }
    if (!alive)
        co_return;

    const std::optional<QString> active = _host.activeWorkspaceId ? _host.activeWorkspaceId() : std::nullopt;
    if (!active || active == _listedWorkspaceId) {
        publish(roomListChange(true));
    } else {
        try {
            const std::optional<QString> personal = _host.personalTeamId ? _host.personalTeamId() : std::nullopt;
            const QStringList teams(*active);
            const RoomsListRead listRead(*_rooms);
            QList<ChatRoom> cached = co_await _database->rooms().getChatRooms(teams, active == personal);
            if (!alive)
                co_return;
            _rooms->setRoomsFromRead(std::move(cached), listRead.from());
            publish(roomListChange(true));
            _listedWorkspaceId = active;
        } catch (...) {
            if (!alive)
                co_return;
            publish(roomListChange(true));
        }
    }
    co_await loadChatRoomsInternal(*user, verifyCounts);
}

QCoro::Task<void> RoomListLoader::loadChatRoomsInternal(QString userId, bool verifyCounts)
{
    const quint64 generation = ++_roomsLoadGeneration;
    const RoomAreaGuard alive = guard();
    bool shown = !_rooms->state().chatRooms.isEmpty();
    bool verifiedEarly = false;
    if (!shown) {
        try {
            const RoomsListRead listRead(*_rooms);
            QList<ChatRoom> cached = co_await _database->rooms().getChatRooms();
            if (!alive)
                co_return;
            if (!cached.isEmpty()) {
                shown = true;
                verifiedEarly = verifyCounts;
                QStringList unnamed;
                for (const ChatRoom& room : cached) {
                    if (room.type == ChatRoomType::direct && room.name.value_or(QString()).isEmpty())
                        unnamed.append(room.id);
                }
                QMap<QString, QList<ChatParticipant>> read;
                if (!unnamed.isEmpty()) {
                    read = co_await _database->participants().getParticipantsForRooms(unnamed);
                    if (!alive)
                        co_return;
                    QList<ChatRoom> renamed;
                    // A set: thousands of direct rooms may lack a name.
                    const QSet<QString> unnamedIds(unnamed.cbegin(), unnamed.cend());
                    for (ChatRoom& room : cached) {
                        if (!unnamedIds.contains(room.id))
                            continue;
                        if (std::optional<QString> name = roomListDirectName(read.value(room.id), userId)) {
                            room.name = std::move(name);
                            renamed.append(room);
                        }
                    }
                    if (!renamed.isEmpty()) {
                        co_await _database->rooms().saveChatRooms(renamed);
                        if (!alive)
                            co_return;
                    }
                }
                _rooms->setRoomsFromRead(cached, listRead.from());
                QMap<QString, QList<ChatParticipant>> participants = rosters();
                for (auto it = read.cbegin(); it != read.cend(); ++it)
                    participants.insert(it.key(), it.value());
                publish(roomListChange(false, std::nullopt, std::move(participants)));
                co_await preloadMessagesFromDB(cached);
                if (!alive)
                    co_return;
                co_await _writes->holdCacheToStoredSeats(userId);
            }
        } catch (const std::exception& error) {
            roomListFailed("cached rooms not shown:", error);
        } catch (...) {
            logCaughtFailure(roomListLog(), "cached rooms not shown", QtDebugMsg);
        }
        if (!alive)
            co_return;
    }
    if (shown) {
        hook(_host.setupGatewayInbox);
        if (verifiedEarly)
            hook(_host.runImmediateCountVerification);
    } else {
        publish(roomListChange(true, std::optional<QString>()));
    }
    co_await serverPhase(userId, verifyCounts, generation, shown, verifiedEarly);
}

QCoro::Task<void> RoomListLoader::serverPhase(QString userId, bool verifyCounts, quint64 generation, bool shown,
                                              bool verifiedEarly)
{
    const RoomAreaGuard alive = guard();
    const RoomsListRead listRead(*_rooms);
    try {
        const std::optional<QString> active = _host.activeWorkspaceId ? _host.activeWorkspaceId() : std::nullopt;
        const std::optional<QString> personal = _host.personalTeamId ? _host.personalTeamId() : std::nullopt;
        QList<ChatRoom> answer = co_await _service->getChatRooms(userId, active, personal);
        bool stop = !isCurrent(alive, generation);
        // An empty answer never wipes a shown list: one session refresh, one more ask.
        if (!stop && answer.isEmpty() && shown) {
            bool refreshed = false;
            try {
                if (_host.refreshSession)
                    co_await _host.refreshSession();
                if (isCurrent(alive, generation)) {
                    answer = co_await _service->getChatRooms(userId, active, personal);
                    refreshed = true;
                }
            } catch (...) {
                logCaughtFailure(roomListLog(), "room list repeat failed", QtDebugMsg);
            }
            if (!isCurrent(alive, generation)) {
                stop = true;
            } else if (!refreshed || answer.isEmpty()) {
                publish(roomListChange(false));
                stop = true;
            }
        }
        if (!stop) {
            spawn(reconcilePinnedFromServer(), "reconcile pinned rooms");
            const QList<ChatRoom> listed = _rooms->state().chatRooms;
            answer = preserveNewerRoomActivity(answer, listed);
            QMap<QString, ChatRoom> listedById;
            for (const ChatRoom& room : listed)
                listedById.insert(room.id, room);
            for (ChatRoom& room : answer) {
                const auto held = listedById.constFind(room.id);
                if (held == listedById.cend() || held->unreadCount != 0 || room.unreadCount <= 0)
                    continue;
                if (!_host.holdsLocalRead || !_host.holdsLocalRead(room.id))
                    continue;
                // Read here moments ago: the server has not seen the read yet.
                const qint64 serverCount = room.unreadCount;
                room.unreadCount = 0;
                ChatAnalytics::instance().unreadResurrected(0, QStringLiteral("rehydrate"), 0, room.id, serverCount);
            }
            std::optional<QList<ChatRoom>> departed = co_await _service->getDepartedRooms();
            if (!departed) {
                departed.emplace();
                for (const ChatRoom& room : listed) {
                    if (room.leftAt)
                        departed->append(room);
                }
            }
            if (!isCurrent(alive, generation))
                co_return;
            const QList<ChatRoom> merged = withDepartedRooms(
                answer, *departed,
                [&](const std::optional<QString>& teamId) {
                    return !active || roomBelongsToWorkspace(teamId, active, personal);
                },
                listedById);
            co_await _database->rooms().saveChatRooms(merged);
            if (active) {
                QStringList keep;
                for (const ChatRoom& room : merged)
                    keep.append(room.id);
                const QStringList teams(*active);
                co_await _database->rooms().pruneStaleChatRooms(active == personal, keep, teams);
            }
            if (!alive)
                co_return;

            ChatService::RosterMap fromList = _service->takeRostersFromRoomList();
            const QMap<QString, QList<ChatParticipant>> held = rosters();
            QMap<QString, QList<ChatParticipant>> found;
            QStringList toFetch;
            QSet<QString> fetching;
            for (const ChatRoom& room : merged) {
                if (!held.value(room.id).isEmpty() || found.contains(room.id) || fetching.contains(room.id))
                    continue;
                const auto listedRoster = fromList.constFind(room.id);
                if (listedRoster != fromList.cend())
                    found.insert(room.id, listedRoster.value());
                else if (!fetching.contains(room.id)) {
                    fetching.insert(room.id);
                    toFetch.append(room.id);
                }
            }
            if (!toFetch.isEmpty()) {
                const QMap<QString, QList<ChatParticipant>> fetched = co_await _service->getRostersForRooms(toFetch);
                if (!alive)
                    co_return;
                for (auto it = fetched.cbegin(); it != fetched.cend(); ++it)
                    found.insert(it.key(), it.value());
            }
            QMap<QString, QList<ChatParticipant>> participants = rosters();
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                participants.insert(it.key(), it.value());

            const QList<ChatRoom> rows = roomListRows(merged);
            _rooms->setRoomsFromRead(rows, listRead.from());
            publish(roomListChange(false, std::nullopt, participants));
            hook(_host.migrateDeviceArchivedChatIds);
            co_await preloadMessagesFromDB(rows);
            if (!alive)
                co_return;
            if (const std::optional<QString> open = _host.selectedChatId ? _host.selectedChatId() : std::nullopt) {
                std::optional<ChatRoom> room = listedRoom(rows, *open);
                if (!room && _host.selectedChat)
                    room = _host.selectedChat();
                if (room && _host.reloadOpenRoomFromCache)
                    _host.reloadOpenRoomFromCache(*room, rosters().value(*open));
            }
            hook(_host.setupGatewayInbox);
            if (verifyCounts)
                hook(_host.runImmediateCountVerification);
            spawn(prefetchTopChats(), "prefetch top rooms");
            // The server's list, its rosters and the merges are let go: their pages go back.
            requestHeapTrim();
        }
    } catch (const std::exception& error) {
        roomListFailed("room list load failed:", error);
        if (alive) {
            if (shown && verifyCounts && !verifiedEarly)
                hook(_host.runImmediateCountVerification);
            if (shown)
                publish(roomListChange(false));
            else
                publish(roomListChange(false, std::optional<QString>(QString::fromUtf8(error.what()))));
        }
    }
    if (isCurrent(alive, generation) && _host.isLoadingRooms && _host.isLoadingRooms())
        publish(roomListChange(false));
}

QCoro::Task<void> RoomListLoader::preloadMessagesFromDB(QList<ChatRoom> rooms)
{
    if (rooms.isEmpty())
        co_return;
    const RoomAreaGuard alive = guard();
    // Only the first rooms of the list, as many as the cache holds, are read:
    // the rows on show are among them. A room further down is read when its
    // row comes on show (warmRoomsOnShow) or when it is opened.
    const qsizetype kept = std::min<qsizetype>(rooms.size(), qsizetype(MessageCacheNotifier::kCapacity));
    QMap<QString, QList<ChatMessage>> collected;
    QList<QPair<QString, QList<ChatMessage>>> lists;
    for (qsizetype start = 0; start < kept; start += kPreloadGroup) {
        const qsizetype end = std::min<qsizetype>(start + kPreloadGroup, kept);
        QMap<QString, QList<ChatMessage>> group;
        QStringList toRead;
        for (qsizetype i = start; i < end; ++i) {
            const QString& roomId = rooms[i].id;
            const QList<ChatMessage> held = _cache->state().messagesByChatId.value(roomId);
            if (!held.isEmpty())
                group.insert(roomId, held);
            else
                toRead.append(roomId);
        }
        if (!toRead.isEmpty()) {
            QMap<QString, QList<ChatMessage>> read;
            try {
                read = co_await _database->messages().getMessagesForRooms(toRead, kPreloadMessages);
            } catch (...) {
                logCaughtFailure(roomListLog(), "cached messages not read", QtDebugMsg);
            }
            if (!alive)
                co_return;
            for (auto it = read.cbegin(); it != read.cend(); ++it) {
                if (!it.value().isEmpty())
                    group.insert(it.key(), it.value());
            }
        }
        for (qsizetype i = start; i < end; ++i) {
            const QString& roomId = rooms[i].id;
            const auto it = group.constFind(roomId);
            if (it == group.cend())
                continue;
            lists.append({roomId, it.value()});
            collected.insert(roomId, it.value());
        }
    }
    if (lists.isEmpty())
        co_return;
    // Published once; the list's first room stored last, so it is the last the cache drops.
    std::reverse(lists.begin(), lists.end());
    _cache->setCachesFor(lists);
    if (userId())
        hook(_host.rescanMentionCountsFromCache);
    _host.prefetchMedia(collected);
}

void RoomListLoader::warmRoomsOnShow(const QStringList& roomIds)
{
    // The list's first rooms are the preload's.
    QSet<QString> preloaded;
    // Read by place, not copied out whole: the sidebar asks on every row it moves.
    const ChatRoomList& listed = _rooms->state().chatRooms;
    for (qsizetype i = 0; i < std::min<qsizetype>(listed.size(), qsizetype(MessageCacheNotifier::kCapacity)); ++i)
        preloaded.insert(listed.at(i).id);
    for (const QString& roomId : roomIds) {
        if (roomId.isEmpty() || preloaded.contains(roomId) || _warmedOnShow.contains(roomId) || _cache->hasCache(roomId))
            continue;
        _warmedOnShow.insert(roomId);
        _warmQueue.append(roomId);
    }
    if (_warmQueue.isEmpty() || _warming)
        return;
    _warming = true;
    spawn(warmQueuedRooms(), "warm rooms on show");
}

QCoro::Task<void> RoomListLoader::warmQueuedRooms()
{
    const RoomAreaGuard alive = guard();
    while (!_warmQueue.isEmpty()) {
        const QStringList batch = _warmQueue.mid(0, kPreloadGroup);
        _warmQueue.remove(0, batch.size());
        QMap<QString, QList<ChatMessage>> read;
        try {
            read = co_await _database->messages().getMessagesForRooms(batch, kPreloadMessages);
        } catch (...) {
            logCaughtFailure(roomListLog(), "messages of rooms on show not read", QtDebugMsg);
        }
        if (!alive)
            co_return;
        // Their media only: the cache keeps the rooms opened and the list's first.
        QMap<QString, QList<ChatMessage>> media;
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            QList<ChatMessage> withMedia;
            for (const ChatMessage& message : it.value()) {
                if (MediaPrefetchService::hasPrefetchedMedia(message))
                    withMedia.append(message);
            }
            if (!withMedia.isEmpty())
                media.insert(it.key(), std::move(withMedia));
        }
        if (!media.isEmpty())
            _host.prefetchMedia(media);
    }
    _warming = false;
}

QCoro::Task<void> RoomListLoader::prefetchTopChats()
{
    const RoomAreaGuard alive = guard();
    try {
        if (!userId() || _rooms->state().chatRooms.isEmpty())
            co_return;
        const std::optional<QString> noted = _host.activeWorkspaceId ? _host.activeWorkspaceId() : std::nullopt;
        QList<ChatRoom> top = _rooms->state().chatRooms;
        std::stable_sort(top.begin(), top.end(), [](const ChatRoom& a, const ChatRoom& b) {
            return a.activityAt().value_or(a.updatedAt) > b.activityAt().value_or(b.updatedAt);
        });
        top = top.mid(0, kPrefetchRooms);
        const std::optional<QString> open = _host.selectedChatId ? _host.selectedChatId() : std::nullopt;
        QStringList kept;
        for (const ChatRoom& room : top) {
            if (room.id != open && !_cache->hasCache(room.id))
                kept.append(room.id);
        }
        if (kept.isEmpty())
            co_return;
        ChatService::RoomClearedAtList asked;
        for (const QString& roomId : kept) {
            std::optional<QString> clearedAt;
            try {
                clearedAt = co_await _database->rooms().getRoomClearedAt(roomId);
            } catch (...) {
                clearedAt.reset();
            }
            if (!alive)
                co_return;
            asked.append({roomId, clearedAt});
        }
        const std::optional<ChatService::RoomMessages> answer = co_await _service->getNewestMessagesBatch(asked);
        if (!alive || !answer)
            co_return;
        if ((_host.activeWorkspaceId ? _host.activeWorkspaceId() : std::nullopt) != noted)
            co_return;
        for (const QString& roomId : kept) {
            QList<ChatMessage> messages = answer->value(roomId);
            if (messages.isEmpty() || _cache->hasCache(roomId))
                continue;
            std::stable_sort(messages.begin(), messages.end(),
                             [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
            _cache->setCacheFor(roomId, messages);
        }
    } catch (...) {
        logCaughtFailure(roomListLog(), "top rooms not prefetched", QtDebugMsg);
    }
}

QCoro::Task<void> RoomListLoader::reconcilePinnedFromServer()
{
    const std::optional<QString> user = userId();
    if (!user)
        co_return;
    const RoomAreaGuard alive = guard();
    try {
        const QSet<QString> pinned = co_await _service->getPinnedChatIdsForUser(*user);
        if (!alive)
            co_return;
        _rooms->setPinnedChatIds(pinned);
        QStringList stored(pinned.cbegin(), pinned.cend());
        stored.sort();
        _prefs->setStringList(QString::fromLatin1(kPinnedKey), stored);
    } catch (...) {
        logCaughtFailure(roomListLog(), "pinned rooms not read", QtDebugMsg);
    }
}

void RoomListLoader::updateRoom(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)
{
    if (_host.updateRoomEverywhere)
        _host.updateRoomEverywhere(roomId, change);
    else
        _rooms->updateRoomBy(roomId, change);
}

QCoro::Task<bool> RoomListLoader::setArchived(QString roomId, bool archived)
{
    std::optional<bool> noted;
    if (const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId))
        noted = listed->isArchived;
    updateRoom(roomId, roomListArchivedAs(archived));
    const RoomAreaGuard alive = guard();
    try {
        co_await _service->updateArchiveStatus(roomId, archived);
        co_return true;
    } catch (...) {
        logCaughtFailure(roomListLog(), "archive flag refused", QtDebugMsg);
    }
    if (alive)
        updateRoom(roomId, roomListArchivedAs(noted.value_or(!archived)));
    co_return false;
}

void RoomListLoader::followRoomWorkspace(const std::optional<QString>& teamId)
{
    if (_host.followWorkspaceOf)
        _host.followWorkspaceOf(teamId);
}

std::optional<QString> RoomListLoader::knownRoomTeamHint(const std::optional<ChatRoom>& room)
{
    if (!room)
        return std::nullopt;
    if (_host.placeholderRoom) {
        const std::optional<ChatRoom> placeholder = _host.placeholderRoom(room->id);
        if (placeholder && *placeholder == *room)
            return room->teamId;
    }
    if (_host.forgetPlaceholder)
        _host.forgetPlaceholder(room->id);
    return room->teamId.value_or(QString());
}

QCoro::Task<std::optional<ChatRoom>> RoomListLoader::savedRoomInOtherWorkspace(QString roomId)
{
    const std::optional<QString> active = _host.activeWorkspaceId ? _host.activeWorkspaceId() : std::nullopt;
    if (!active)
        co_return std::nullopt;
    try {
        const std::optional<ChatRoom> cached = co_await _database->rooms().getCachedChatRoom(roomId);
        if (!cached)
            co_return std::nullopt;
        const std::optional<QString> personal = _host.personalTeamId ? _host.personalTeamId() : std::nullopt;
        if (roomBelongsToWorkspace(cached->teamId, active, personal))
            co_return std::nullopt;
        const QMap<QString, QString> deleted = co_await _database->rooms().getDeletedRoomIds();
        if (deleted.contains(roomId))
            co_return std::nullopt;
        co_return cached;
    } catch (...) {
        logCaughtFailure(roomListLog(), "saved room not read", QtDebugMsg);
    }
    co_return std::nullopt;
}

} // namespace tolvik

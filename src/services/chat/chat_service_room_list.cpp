// The room list: assembly from the summaries delta and the chat cache, batch
// counts and watermarks, departed rooms, pinned and muted look-ups, seat commands.
#include "services/chat/chat_service.h"

#include "core/chat/chat_scoping.h"
#include "core/chat/chat_wire_readers.h"
#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/rooms/chat_room.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_json_decode.h"
#include "services/chat/data/reply_counts.h"
#include "services/chat/data/room_summaries.h"
#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tolvik {

namespace {

void roomListWarn(const QString& text)
{
    logWarning("chat.room_list", text);
}

// The text of a seat key; a value present in another form is read as absent
// for this seat and logged, so one bad seat never stops the list.
std::optional<QString> roomListSeatText(const Json& seat, const char* key)
{
    const Json* value = JsonRead::field(seat, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string()) {
        roomListWarn(QStringLiteral("seat of %1: \"%2\" is not text; read as absent")
                         .arg(JsonRead::text(seat, "chat_id").value_or(QString()), QString::fromLatin1(key)));
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

bool roomListSeatTrue(const Json& seat, const char* key)
{
    return JsonRead::boolean(seat, key) == true;
}

QString roomListErrorKind(const std::exception& error)
{
    if (dynamic_cast<const Json::type_error*>(&error))
        return QStringLiteral("type_error");
    if (dynamic_cast<const ChatFormatError*>(&error) || dynamic_cast<const JsonFormatError*>(&error)
        || dynamic_cast<const Json::parse_error*>(&error))
        return QStringLiteral("format_error");
    if (dynamic_cast<const std::invalid_argument*>(&error) || dynamic_cast<const std::out_of_range*>(&error)
        || dynamic_cast<const std::range_error*>(&error) || dynamic_cast<const std::length_error*>(&error))
        return QStringLiteral("argument_error");
    return QStringLiteral("other");
}

QString roomListJoinedIds(const QStringList& ids)
{
    QStringList encoded;
    encoded.reserve(ids.size());
    for (const QString& id : ids)
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(id)));
    return encoded.join(QLatin1Char(','));
}

// The list's time of a room: its latest activity, else its creation.
Instant roomListSortTime(const ChatRoom& room)
{
    return laterOf(room.lastMessageAt, room.viewerLastActivityAt).value_or(room.createdAt);
}

ChatRoom roomListWithCachedFields(ChatRoom room, const ChatRoom& cached)
{
    auto keep = [](auto& field, const auto& old) {
        if (!field)
            field = old;
    };
    keep(room.gmailThreadId, cached.gmailThreadId);
    keep(room.gmailUserId, cached.gmailUserId);
    keep(room.mailSubject, cached.mailSubject);
    keep(room.participantEmails, cached.participantEmails);
    keep(room.mailSource, cached.mailSource);
    keep(room.mailAggregationType, cached.mailAggregationType);
    keep(room.googleEmail, cached.googleEmail);
    keep(room.whatsappJid, cached.whatsappJid);
    keep(room.whatsappChatType, cached.whatsappChatType);
    keep(room.viewerMayShare, cached.viewerMayShare);
    keep(room.viewerMayManage, cached.viewerMayManage);
    keep(room.viewerMayRename, cached.viewerMayRename);
    keep(room.viewerBlockedByPeer, cached.viewerBlockedByPeer);
    keep(room.viewerBlocksPeer, cached.viewerBlocksPeer);
    keep(room.viewerAccessLevel, cached.viewerAccessLevel);
    keep(room.directMembers, cached.directMembers);
    return room;
}

// A changed room takes the batch's count (0 when missing), or the cached one
// when the batch failed; an unchanged room keeps the cached count.
qint64 roomListCount(const QString& roomId, bool isChanged, const std::optional<QMap<QString, qint64>>& batch,
                     const std::optional<qint64>& cachedCount, qint64 ownCount)
{
    if (!isChanged)
        return cachedCount.value_or(ownCount);
    if (!batch)
        return cachedCount.value_or(0);
    return batch->value(roomId, 0);
}

// Built outside the coroutines: GCC mishandles braced JSON there.
Json roomListSetting(const char* key, Json value)
{
    Json body = Json::object();
    body[key] = std::move(value);
    return body;
}

QMap<QString, bool> roomListNotificationSettings(bool muted)
{
    QMap<QString, bool> settings = ChatRoom::defaultNotificationSettings();
    settings.insert(QStringLiteral("all_messages"), true);
    settings.insert(QStringLiteral("mentions_only"), false);
    settings.insert(QStringLiteral("muted"), muted);
    return settings;
}

// A row that could not be read on the pool, told on the calling thread once the rows are read.
struct RoomListUnreadableRow
{
    Json row;
    std::exception_ptr error;
};

// Rooms read from their rows on the CPU pool, with the rows it could not read in their order.
struct RoomListRead
{
    std::optional<QList<ChatRoom>> rooms;
    std::vector<RoomListUnreadableRow> unreadable;
    std::optional<QString> cursor; // the delta cursor of the rooms (the full list only)
};

RoomRowHandler roomListCollectUnreadable(std::vector<RoomListUnreadableRow>& into)
{
    return [&into](const Json& row, const std::exception&) { into.push_back({row, std::current_exception()}); };
}

// A delta merged into a list of rooms on the CPU pool; both are read there and must outlive the wait.
QCoro::Task<RoomListRead> roomsAfterDeltaOnPool(const QList<ChatRoom>& rooms, const RoomDelta& delta)
{
    co_return co_await runOnPool([&rooms, &delta] {
        RoomListRead read;
        read.rooms = roomsAfterDelta(rooms, delta, roomListCollectUnreadable(read.unreadable));
        return read;
    });
}

} // namespace

void ChatService::reportUnreadableRoomRow(const Json& row, const std::exception& error)
{
    roomListWarn(QStringLiteral("room row not readable: ") + QString::fromUtf8(error.what()));
    ChatAnalytics::instance().roomRowUnreadable(roomListErrorKind(error), JsonRead::text(row, "id").value_or(QString()));
}

QCoro::Task<QList<ChatRoom>> ChatService::getChatRooms(QString userId, std::optional<QString> activeTeamId,
                                                      std::optional<QString> personalTeamId)
{
    _roomListRosters.clear();
    const RoomSummariesReader reader(AppConstants::backendUrl(), [this](QUrl url) { return getBackendJson(url); });
    ChatDatabaseHelper& cache = chatCache();
    // Each step after an await reads this service or its session's cache.
    const AliveGuard alive = _alive.guard();
    const auto stopIfEnded = [&alive] {
        if (!alive)
            throw BackendApiException::notAuthenticated();
    };

    const std::optional<ChatSyncStateStore::KeysetCursor> stored = co_await cache.syncState().roomListCursor(userId);
    stopIfEnded();
    const QList<ChatRoom> cachedList = co_await cache.rooms().getChatRooms();
    stopIfEnded();
    QHash<QString, ChatRoom> cachedById;
    for (const ChatRoom& room : cachedList)
        cachedById.insert(room.id, room);

    bool unreadableSeen = false;
    const auto reportUnreadableRoomRows = [this](const std::vector<RoomListUnreadableRow>& rows) {
        // Each was caught as a std::exception.
        for (const RoomListUnreadableRow& unreadable : rows)
            if (const auto* error = failureAs<std::exception>(unreadable.error))
                reportUnreadableRoomRow(unreadable.row, *error);
    };

    RoomDelta delta;
    std::optional<QList<ChatRoom>> merged;
    QSet<QString> changed;
    std::optional<ChatSyncStateStore::KeysetCursor> nextCursor;
    if (stored) {
        delta = co_await reader.changedSince(stored->after, stored->afterId);
        auto merging = roomsAfterDeltaOnPool(cachedList, delta);
        RoomListRead afterDelta = co_await std::move(merging);
        stopIfEnded();
        unreadableSeen = !afterDelta.unreadable.empty();
        reportUnreadableRoomRows(afterDelta.unreadable);
        merged = std::move(afterDelta.rooms);
        for (const Json& row : delta.rooms) {
            if (const auto id = JsonRead::text(row, "id"))
                changed.insert(*id);
        }
        nextCursor = stored;
        if (delta.nextAfter && !unreadableSeen)
            nextCursor = ChatSyncStateStore::KeysetCursor{*delta.nextAfter, delta.nextAfterId};
    }
    if (!stored || !merged) {
        // Ten thousand rows take long to map: they are read (and freed) on the CPU pool.
        std::vector<Json> rows = co_await reader.listAll();
        auto reading = runOnPool([rows = std::move(rows)] {
            RoomListRead read;
            read.rooms = parseRoomRows(rows, roomListCollectUnreadable(read.unreadable));
            read.cursor = deltaCursorFor(*read.rooms);
            return read;
        });
        RoomListRead listed = co_await std::move(reading);
        stopIfEnded();
        reportUnreadableRoomRows(listed.unreadable);
        const QList<ChatRoom> parsed = std::move(*listed.rooms);
        const std::optional<QString> fromRooms = listed.cursor;
        delta = co_await reader.changedSince(fromRooms.value_or(formatWireTime(Instant::fromMicros(0))));
        auto merging = roomsAfterDeltaOnPool(parsed, delta);
        RoomListRead afterDelta = co_await std::move(merging);
        stopIfEnded();
        unreadableSeen = !afterDelta.unreadable.empty();
        reportUnreadableRoomRows(afterDelta.unreadable);
        merged = std::move(afterDelta.rooms);
        if (!merged)
            merged = parsed;
        changed.clear();
        for (const ChatRoom& room : *merged)
            changed.insert(room.id);
        nextCursor.reset();
        if (delta.nextAfter && !unreadableSeen)
            nextCursor = ChatSyncStateStore::KeysetCursor{*delta.nextAfter, delta.nextAfterId};
        else if (fromRooms)
            nextCursor = ChatSyncStateStore::KeysetCursor{*fromRooms, std::nullopt};
    }
    const QList<ChatRoom>& rooms = *merged;

    // The viewer's floors and seats as this list learned them.
    QHash<QString, SeatFloors> heldFloors = _viewerFloorsUserId == userId ? _viewerFloors : QHash<QString, SeatFloors>();
    heldFloors.insert(viewerFloorsFromSeats(delta.seats, userId));
    holdViewerFloors(userId, std::move(heldFloors));
    _heldSeats = HeldSeats{userId, delta.seats};

    QList<QPair<QString, ChatSyncStateStore::Watermarks>> watermarks;
    QHash<QString, std::optional<QString>> deletedAtByRoom;
    QHash<QString, std::optional<QString>> levelByRoom;
    for (auto it = delta.seats.constBegin(); it != delta.seats.constEnd(); ++it) {
        const std::optional<QString> deletedAt = roomListSeatText(it.value(), "deleted_at");
        watermarks.append({it.key(), {roomListSeatText(it.value(), "cleared_at"), deletedAt}});
        deletedAtByRoom.insert(it.key(), deletedAt);
        levelByRoom.insert(it.key(), roomListSeatText(it.value(), "notification_level"));
    }
    co_await cache.syncState().reconcileServerWatermarks(watermarks);
    stopIfEnded();

    QStringList changedIds;
    for (const ChatRoom& room : rooms) {
        if (changed.contains(room.id))
            changedIds.append(room.id);
    }
    const QStringList threads = threadsToCount(rooms, changed);

    // The four reads run side by side.
    auto rostersTask = getRostersForRooms(changedIds);
    auto unreadTask = batchCounts(QStringLiteral("/api/v1/chat/unread-counts"), changedIds);
    auto mentionTask = batchCounts(QStringLiteral("/api/v1/chat/mention-counts"), changedIds);
    auto replyTask = fetchThreadReplyCounts(threads, AppConstants::backendUrl(),
                                            [this](QUrl url, Json body) { return postBackendJson(url, std::move(body)); });
    const ChatService::RosterMap rosters = co_await std::move(rostersTask);
    const std::optional<RoomCounts> unread = co_await std::move(unreadTask);
    const std::optional<RoomCounts> mentions = co_await std::move(mentionTask);
    const std::optional<ThreadReplyCounts> replies = co_await std::move(replyTask);
    stopIfEnded();
    for (auto it = rosters.constBegin(); it != rosters.constEnd(); ++it)
        _roomListRosters.insert(it.key(), it.value());

    // Each of ten thousand rooms takes its seat, counts and cached fields: done on the CPU pool, over
    // values this call owns and no one else changes meanwhile.
    auto assembling = runOnPool([&]() {
        const Json noSeat = Json::object();
        QList<ChatRoom> list;
        list.reserve(rooms.size());
        for (const ChatRoom& fresh : rooms) {
            const auto seatIt = delta.seats.constFind(fresh.id);
            const Json& seat = seatIt == delta.seats.constEnd() ? noSeat : *seatIt;
            if (const std::optional<QString> deletedText = deletedAtByRoom.value(fresh.id)) {
                if (const std::optional<Instant> deletedAt = parseIsoLenient(*deletedText, ZonelessAs::Utc)) {
                    // Deleted for the viewer until something newer happens in it.
                    const std::optional<Instant> activity = laterOf(fresh.lastMessageAt, fresh.viewerLastActivityAt);
                    if (!activity || !(*activity > *deletedAt))
                        continue;
                }
            }
            const auto cachedIt = cachedById.constFind(fresh.id);
            const std::optional<ChatRoom> cached =
                cachedIt == cachedById.constEnd() ? std::nullopt : std::optional<ChatRoom>(*cachedIt);
            ChatRoom room = fresh;
            if (cached) {
                room = roomListWithCachedFields(std::move(room), *cached);
                if (!room.mirrorKnown) {
                    room.mirror = cached->mirror;
                    room.mirrorKnown = cached->mirrorKnown;
                }
            }
            room = withReplyCount(room, cached, replies, threads);
            const auto rosterIt = rosters.constFind(room.id);
            const std::optional<QList<ChatParticipant>> roster =
                rosterIt == rosters.constEnd() ? std::nullopt : std::optional<QList<ChatParticipant>>(*rosterIt);
            if (const std::optional<QStringList> ids = participantIdsAfterRoster(cached, room, roster, userId))
                room.participantIds = *ids;

            const bool isChanged = changed.contains(room.id);
            room.unreadCount = roomListCount(room.id, isChanged, unread, cached ? std::optional<qint64>(cached->unreadCount) : std::nullopt,
                                             room.unreadCount);
            room.unreadMentionCount =
                roomListCount(room.id, isChanged, mentions,
                              cached ? std::optional<qint64>(cached->unreadMentionCount) : std::nullopt, room.unreadMentionCount);

            room.notificationSettings = roomListNotificationSettings(roomListSeatTrue(seat, "is_muted"));
            if (const std::optional<QString> level = levelByRoom.value(room.id))
                room.notificationLevel = level;
            room.markedUnread = roomListSeatTrue(seat, "marked_unread");
            room.isArchived = roomListSeatTrue(seat, "is_archived");
            room.isFollowing = roomListSeatTrue(seat, "is_following");
            const std::optional<QString> section = JsonRead::text(seat, "list_section");
            if (section == QLatin1String("inbox"))
                room.listSection = ChatListSection::inbox;
            else if (section == QLatin1String("updates"))
                room.listSection = ChatListSection::updates;
            else
                room.listSection.reset();
            list.append(std::move(room));
        }
        return list;
    });
    QList<ChatRoom> list = co_await std::move(assembling);
    stopIfEnded();

    // Only the rooms this answer changed are written: a start at thousands of rooms
    // otherwise rewrites every row it has just read.
    auto sorting = runOnPool([&list, &cachedById] {
        QList<ChatRoom> changedRooms;
        for (const ChatRoom& room : list) {
            const auto cachedIt = cachedById.constFind(room.id);
            if (cachedIt == cachedById.constEnd() || !(*cachedIt == room))
                changedRooms.append(room);
        }
        return changedRooms;
    });
    QList<ChatRoom> toSave = co_await std::move(sorting);
    stopIfEnded();
    co_await cache.rooms().saveChatRooms(std::move(toSave));
    stopIfEnded();
    if (nextCursor && nextCursor != stored)
        co_await cache.syncState().setRoomListCursor(userId, nextCursor->after, nextCursor->afterId);

    auto ordering = runOnPool([list = std::move(list), activeTeamId, personalTeamId]() mutable {
        if (activeTeamId) {
            list.removeIf(
                [&](const ChatRoom& room) { return !roomBelongsToWorkspace(room.teamId, activeTeamId, personalTeamId); });
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const ChatRoom& a, const ChatRoom& b) { return roomListSortTime(b) < roomListSortTime(a); });
        return std::move(list);
    });
    co_return co_await std::move(ordering);
}

QCoro::Task<bool> ChatService::refreshRoomsForTeam(std::optional<QString> activeTeamId,
                                                   std::optional<QString> personalTeamId)
{
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        co_return false;
    const AliveGuard alive = _alive.guard();
    try {
        const QList<ChatRoom> rooms = co_await getChatRooms(*userId, activeTeamId, personalTeamId);
        if (!alive)
            co_return false;
        co_await chatCache().rooms().saveChatRooms(rooms);
        if (!alive)
            co_return false;
        spawn(prefetchMessagesForRooms(rooms), "chat room prefetch");
        co_return true;
    } catch (const std::exception& error) {
        roomListWarn(QStringLiteral("refreshing the rooms failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<std::optional<ChatService::RoomCounts>> ChatService::batchCounts(QString path, QStringList roomIds,
                                                                             bool fillMissing) const
{
    RoomCounts counts;
    if (roomIds.isEmpty())
        co_return counts;
    const bool watermarks = path.endsWith(QLatin1String("watermarks"));
    const char* key = watermarks ? "watermarks" : "counts";
    const AliveGuard alive = _alive.guard();
    try {
        for (qsizetype start = 0; start < roomIds.size(); start += kCountIdsPerRequest) {
            const QUrl url = backendUrl(path + QStringLiteral("?room_ids=")
                                        + roomListJoinedIds(roomIds.mid(start, kCountIdsPerRequest)));
            const ChatHttpResponse response = co_await httpGet(url);
            if (!response.isSuccess()) {
                roomListWarn(QStringLiteral("GET %1 failed: %2").arg(path).arg(response.status));
                co_return std::nullopt;
            }
            const Json answer = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
            // The next slice would be asked through an ended service.
            if (!alive)
                co_return std::nullopt;
            const Json* entries = JsonRead::field(answer, key);
            if (!entries || entries->is_null())
                continue;
            if (!entries->is_object())
                throw JsonFormatError("counts: expected an object");
            for (auto it = entries->begin(); it != entries->end(); ++it) {
                const Json& value = it.value();
                // Watermarks are sequence numbers; counts fit an int.
                const std::optional<qint64> count = JsonRead::count(
                    value, watermarks ? std::numeric_limits<qint64>::max() : qint64(std::numeric_limits<int>::max()));
                if (!count && !value.is_null())
                    throw JsonFormatError("counts: expected a number");
                counts.insert(QString::fromStdString(it.key()), count.value_or(0));
            }
        }
    } catch (const std::exception& error) {
        roomListWarn(QStringLiteral("GET %1 not read: %2").arg(path, QString::fromUtf8(error.what())));
        co_return std::nullopt;
    }
    if (fillMissing) {
        for (const QString& id : roomIds) {
            if (!counts.contains(id))
                counts.insert(id, 0);
        }
    }
    co_return counts;
}

QCoro::Task<std::optional<ChatService::RoomCounts>> ChatService::getBatchUnreadCounts(QStringList roomIds) const
{
    co_return co_await batchCounts(QStringLiteral("/api/v1/chat/unread-counts"), std::move(roomIds));
}

QCoro::Task<std::optional<ChatService::RoomCounts>> ChatService::getBatchUnreadMentionCounts(QStringList roomIds) const
{
    co_return co_await batchCounts(QStringLiteral("/api/v1/chat/mention-counts"), std::move(roomIds));
}

QCoro::Task<ChatService::RoomCounts> ChatService::getBatchReadWatermarks(QStringList roomIds) const
{
    const std::optional<RoomCounts> marks =
        co_await batchCounts(QStringLiteral("/api/v1/chat/read-watermarks"), std::move(roomIds), false);
    co_return marks.value_or(RoomCounts());
}

QCoro::Task<std::optional<QList<ChatRoom>>> ChatService::getDepartedRooms() const
{
    try {
        const ChatHttpResponse response = co_await httpGet(backendUrl(QStringLiteral("/api/v1/chat/rooms/departed")));
        if (!response.isSuccess())
            co_return std::nullopt;
        const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
        QList<ChatRoom> rooms;
        const Json* list = JsonRead::field(answer, "rooms");
        if (!answer.is_object() || !list || !list->is_array())
            co_return rooms;
        for (const Json& entry : *list) {
            const std::optional<QString> leftAt = JsonRead::text(entry, "left_at");
            if (!entry.is_object() || !JsonRead::text(entry, "id") || !leftAt)
                continue;
            Json row = entry;
            row["room_type"] = entry.contains("room_type") ? entry["room_type"] : entry.value("type", Json());
            row["created_at"] = entry["left_at"];
            row["updated_at"] = entry["left_at"];
            rooms.append(ChatRoom::fromMap(row));
        }
        co_return rooms;
    } catch (const std::exception& error) {
        roomListWarn(QStringLiteral("departed rooms not read: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<QMap<QString, Json>> ChatService::seatsFor(QString userId)
{
    if (_heldSeats && _heldSeats->userId == userId) {
        // A copy: co_return of a member lvalue would move out of it.
        QMap<QString, Json> held = _heldSeats->seats;
        co_return held;
    }
    const RoomSummariesReader reader(AppConstants::backendUrl(), [this](QUrl url) { return getBackendJson(url); });
    const AliveGuard alive = _alive.guard();
    const RoomDelta delta = co_await reader.changedSince(formatWireTime(Clock::instance().now()));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    _heldSeats = HeldSeats{userId, delta.seats};
    co_return delta.seats;
}

QCoro::Task<QSet<QString>> ChatService::getPinnedChatIdsForUser(QString userId)
{
    const QMap<QString, Json> seats = co_await seatsFor(userId);
    QSet<QString> pinned;
    for (auto it = seats.constBegin(); it != seats.constEnd(); ++it) {
        if (roomListSeatTrue(it.value(), "is_pinned"))
            pinned.insert(it.key());
    }
    co_return pinned;
}

QCoro::Task<bool> ChatService::isChatMutedForUser(QString roomId, QString userId)
{
    try {
        const QMap<QString, Json> seats = co_await seatsFor(userId);
        const auto seat = seats.constFind(roomId);
        co_return seat != seats.constEnd() && roomListSeatTrue(*seat, "is_muted");
    } catch (const std::exception& error) {
        roomListWarn(QStringLiteral("mute look-up failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<ChatHttpResponse> ChatService::patchSeat(QString roomId, Json settings) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/settings"));
    co_return co_await httpPatch(url, toJsonBytes(settings), authHeaders());
}

QCoro::Task<void> ChatService::updateSeatSettings(QString roomId, Json settings)
{
    const AliveGuard alive = _alive.guard();
    const ChatHttpResponse response = co_await patchSeat(roomId, settings);
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    if (!alive)
        co_return;
    if (_heldSeats) {
        const auto seat = _heldSeats->seats.find(roomId);
        if (seat != _heldSeats->seats.end()) {
            for (auto it = settings.begin(); it != settings.end(); ++it)
                (*seat)[it.key()] = it.value();
        }
    }
}

QCoro::Task<void> ChatService::updateMuteStatus(QString roomId, bool muted)
{
    co_await updateSeatSettings(std::move(roomId), roomListSetting("is_muted", muted));
}

QCoro::Task<void> ChatService::updateArchiveStatus(QString roomId, bool archived)
{
    co_await updateSeatSettings(std::move(roomId), roomListSetting("is_archived", archived));
}

QCoro::Task<void> ChatService::updateListSection(QString roomId, ChatListSection section)
{
    co_await updateSeatSettings(std::move(roomId),
                                roomListSetting("list_section", section == ChatListSection::inbox ? "inbox" : "updates"));
}

QCoro::Task<void> ChatService::updatePinStatus(QString roomId, bool pinned)
{
    co_await updateSeatSettings(std::move(roomId), roomListSetting("is_pinned", pinned));
}

QCoro::Task<bool> ChatService::markChatAsUnread(QString roomId)
{
    try {
        const ChatHttpResponse response = co_await patchSeat(std::move(roomId), roomListSetting("marked_unread", true));
        co_return response.isSuccess();
    } catch (const std::exception& error) {
        roomListWarn(QStringLiteral("marking unread failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<void> ChatService::clearMarkedUnread(QString roomId)
{
    try {
        static_cast<void>(co_await patchSeat(std::move(roomId), roomListSetting("marked_unread", false)));
    } catch (const std::exception& error) {
        roomListWarn(QStringLiteral("clearing the unread mark failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tolvik

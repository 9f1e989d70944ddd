#include "providers/chat/history/room_pushed_changes.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/seat_floors.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/messages/message_moves.h"
#include "models/chat/messages/message_placements.h"
#include "models/chat/rooms/room_activity.h"
#include "providers/chat/holder/chat_inbox_dispatch.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "services/chat/chat_service.h"
#include "services/chat/data/reply_counts.h"
#include "services/chat/ordered_message_store.h"
#include "models/chat/messages/reactions.h"
#include "services/gateway/inbox_events.h"
#include "services/media/media_manager.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& pushedChangesLog()
{
    return logCategory("chat.pushed");
}

// The room a participant event is about: its "chat_id" when that is a text,
// else the event's room. A "chat_id" of another type reads as absent.
QString pushedParticipantRoom(const InboxEvent& event)
{
    if (const std::optional<QString> chatId = JsonRead::text(event.data, "chat_id"))
        return *chatId;
    return event.roomId;
}

// Runs one handler's work; a failure drops only that handler's change.
template <typename Work>
void pushedChangeGuarded(const char* what, Work&& work)
{
    try {
        work();
    } catch (...) {
        logCaughtFailure(pushedChangesLog(), what, QtDebugMsg);
    }
}

// The value as text: a string as it is, none or null as empty, any other value as shown.
QString pushedValueText(const Json& data, std::string_view key)
{
    const Json* value = JsonRead::field(data, key);
    if (!value)
        return QString();
    if (const std::optional<QString> text = JsonRead::text(*value))
        return *text;
    return displayText(*value);
}

std::optional<ChatMessage> pushedRowIn(const QList<ChatMessage>& rows, const QString& id)
{
    for (const ChatMessage& row : rows) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

} // namespace

std::optional<RoomRosterMap> participantsWithPushedSeat(const RoomRosterMap& rosters, const QString& roomId,
                                                        const QString& userId, const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    Json seatRow = data;
    seatRow["actor_id"] = userId.toStdString();
    const std::optional<SeatFloors> floors = SeatFloors::fromRow(seatRow);
    const auto roster = rosters.constFind(roomId);
    if (!floors || roster == rosters.cend())
        return std::nullopt;
    const QList<ChatParticipant>& members = roster.value();
    if (std::none_of(members.cbegin(), members.cend(), [&](const ChatParticipant& p) { return p.id == userId; }))
        return std::nullopt;
    ChatParticipant::Changes seat;
    // A value of the wrong type reads as absent: the member keeps the field.
    seat.membershipClass = JsonRead::text(data, "membership_class");
    seat.accessLevel = JsonRead::text(data, "access_level");
    seat.seatFloors = floors;
    QList<ChatParticipant> next;
    next.reserve(members.size());
    for (const ChatParticipant& member : members)
        next.append(member.id == userId ? member.copyWith(seat) : member);
    RoomRosterMap result = rosters;
    result.insert(roomId, std::move(next));
    return result;
}

RoomPushedChanges::RoomPushedChanges(RoomPushedHost host, RosterStateSeam& seam, RoomHistoryStores& stores,
                                     RoomMessageWrites& writes, MessagesNotifier& messages, MessageCacheNotifier& cache,
                                     RoomsNotifier& rooms, ChatDatabaseHelper& database, MediaManager* media)
    : _host(std::move(host))
    , _seam(&seam)
    , _stores(&stores)
    , _writes(&writes)
    , _messages(&messages)
    , _cache(&cache)
    , _rooms(&rooms)
    , _database(&database)
    , _media(&chatRequired(media, "media records"))
{
    chatRequiredHook(_host.deviceId, "device id");
}

RoomPushedChanges::~RoomPushedChanges()
{
    _alive.invalidate();
}

// ---- shared reads ----

std::optional<QString> RoomPushedChanges::viewerId() const
{
    return _host.signedInUserId ? _host.signedInUserId() : std::nullopt;
}

std::optional<ChatMessage> RoomPushedChanges::rowMessage(const Json& data) const
{
    const std::optional<Json> row = inboxRecordOf(data);
    if (!row)
        return std::nullopt;
    return mapRealtimeRow(*row, viewerId());
}

bool RoomPushedChanges::isSelected(const QString& roomId) const
{
    return _host.selectedChatId && _host.selectedChatId() == roomId;
}

bool RoomPushedChanges::isOpen(const QString& roomId) const
{
    return _seam->openRoomId() == roomId;
}

QList<ChatMessage> RoomPushedChanges::cachedRows(const QString& roomId) const
{
    return _cache->state().messagesByChatId.value(roomId);
}

// In place, without re-sorting; the room is saved.
void RoomPushedChanges::replaceListedRoom(const ChatRoom& next)
{
    _rooms->updateRoomBy(next.id, [&next](const ChatRoom&) { return next; });
    spawn(_database->rooms().saveChatRooms({next}), "chat.pushed save room");
}

// ---- message updates and deletions ----

void RoomPushedChanges::applyMessageUpdate(const QString& roomId, const Json& data)
{
    pushedChangeGuarded("message update", [&] {
        const std::optional<ChatMessage> message = rowMessage(data);
        if (!message)
            return;
        const bool selected = isSelected(roomId);
        const std::shared_ptr<OrderedMessageStore> store = _stores->storeFor(roomId);
        const bool held = (store && store->contains(message->id)) || pushedRowIn(cachedRows(roomId), message->id);
        if (selected || held)
            _writes->replaceRealtimeMessage(roomId, *message);
        // Saved in every case, so a later opening shows the change.
        spawn(_database->messages().saveMessages({*message}), "chat.pushed save updated message");
        if (!selected && _host.countRowThatBecameReadable)
            _host.countRowThatBecameReadable(roomId, *message);
    });
}

void RoomPushedChanges::forgetDeletedMessage(const QString& roomId, const Json& data)
{
    pushedChangeGuarded("forgetting a deleted message", [&] {
        const std::optional<ChatMessage> message = rowMessage(data);
        if (!message || !message->isDeleted)
            return;
        MediaManager& media = *_media;
        spawn(media.evictForMessage(message->id), "chat.pushed evict deleted media");
        if (const std::optional<ChatMessage> cached = pushedRowIn(cachedRows(roomId), message->id);
            cached && cached->fileUrl && !cached->fileUrl->isEmpty())
            spawn(media.evictForUrl(*cached->fileUrl), "chat.pushed evict deleted file");
        spawn(_database->messages().saveMessages({*message}), "chat.pushed save deleted message");
    });
}

void RoomPushedChanges::refreshPreviewFromUpdate(const QString& roomId, const Json& row)
{
    pushedChangeGuarded("preview after an update", [&] {
        if (const std::optional<ChatMessage> message = mapRealtimeRow(row, viewerId()))
            refreshPreviewFromMessage(roomId, *message);
    });
}

void RoomPushedChanges::refreshPreviewFromMessage(const QString& roomId, const ChatMessage& message)
{
    refreshPreviewFromMessages(roomId, {message});
}

void RoomPushedChanges::refreshPreviewFromMessages(const QString& roomId, const QList<ChatMessage>& messages)
{
    if (messages.isEmpty())
        return;
    // Folded into one change: each change of a listed room derives again what is made of
    // every room, and stores the room.
    const auto updatedBy = [](ChatRoom room, const QList<ChatMessage>& rows) {
        for (const ChatMessage& row : rows)
            room = roomWithUpdatedMessage(room, row);
        return room;
    };
    if (const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId)) {
        const ChatRoom next = updatedBy(*listed, messages);
        if (!(next == *listed))
            replaceListedRoom(next);
        return;
    }
    if (_host.changeSavedRoomElsewhere) {
        spawn(_host.changeSavedRoomElsewhere(
                  roomId, [updatedBy, messages](const ChatRoom& room) { return updatedBy(room, messages); }),
              "chat.pushed saved room preview");
    }
}

void RoomPushedChanges::rewindPreviewOffDeleted(const QString& roomId, const QString& deletedId)
{
    pushedChangeGuarded("preview off a deleted message", [&] {
        if (const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId)) {
            const ChatRoom next = roomWithoutDeletedPreview(*listed, deletedId, cachedRows(roomId));
            if (!(next == *listed))
                replaceListedRoom(next);
            return;
        }
        spawn(rewindSavedPreviewOffDeleted(roomId, deletedId), "chat.pushed saved room preview rewind");
    });
}

QCoro::Task<void> RoomPushedChanges::rewindSavedPreviewOffDeleted(QString roomId, QString deletedId)
{
    if (!_host.changeSavedRoomElsewhere)
        co_return;
    const RoomAreaGuard alive = guard();
    QList<ChatMessage> rows = cachedRows(roomId);
    if (rows.isEmpty())
        rows = co_await _database->messages().getMessages(roomId);
    if (!alive)
        co_return;
    std::function<ChatRoom(const ChatRoom&)> rewind = [rows, deletedId](const ChatRoom& room) {
        return roomWithoutDeletedPreview(room, deletedId, rows);
    };
    co_await _host.changeSavedRoomElsewhere(roomId, std::move(rewind));
}

// ---- moves and placements ----

void RoomPushedChanges::applyMoveMarker(const QString& roomId, const Json& data)
{
    pushedChangeGuarded("move marker", [&] {
        // Read in place: every arrival passes here, and few are markers.
        const Json* row = inboxRecordIn(data);
        if (!row || JsonRead::text(*row, "message_type") != QLatin1String("system"))
            return;
        const std::optional<ChatMessage> marker = mapRealtimeRow(*row, viewerId());
        if (!marker)
            return;
        const QHash<QString, Instant> movedAway = movedAwayAt({*marker});
        if (movedAway.isEmpty())
            return;
        const QStringList moved = movedAway.keys();
        QStringList leaving = moved;
        // The user's own pending markers for these very messages give way to the server's.
        for (const ChatMessage& held : cachedRows(roomId)) {
            if (!held.isOptimistic)
                continue;
            const std::optional<MovedMarker> local = movedMarkerOf(held);
            if (!local || !local->pendingMoveRequestId)
                continue;
            if (std::all_of(local->messageIds.cbegin(), local->messageIds.cend(),
                            [&](const QString& id) { return movedAway.contains(id); }))
                leaving.append(held.id);
        }
        _writes->removeMessagesFromRoom(roomId, leaving);
        spawn(_database->rooms().deleteMessagesInRoom(roomId, moved), "chat.pushed delete moved rows");
    });
}

void RoomPushedChanges::applyMovedEvent(const QString& roomId, const Json& data)
{
    pushedChangeGuarded("moved messages", [&] {
        const MovedEvent event = MovedEvent::fromInbox(roomId, data);
        if (event.isRemoval) {
            _writes->removeMessagesFromRoom(roomId, event.messageIds);
            spawn(_database->rooms().deleteMessagesInRoom(roomId, event.messageIds), "chat.pushed delete moved rows");
            return;
        }
        QList<ChatMessage> arrived;
        for (const Json& row : event.messages) {
            if (std::optional<ChatMessage> message = mapRealtimeRow(row, viewerId()))
                arrived.append(std::move(*message));
        }
        _writes->addMessagesToRoom(roomId, arrived);
        if (!arrived.isEmpty())
            spawn(_database->messages().saveMessages(arrived), "chat.pushed save moved rows");
        for (const ChatMessage& message : arrived) {
            if (_host.countPlacement)
                _host.countPlacement(roomId, message, std::nullopt, message.serverSeqId);
            const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, roomId);
            if (listed && listed->replyCount) {
                if (const std::optional<ChatRoom> bumped =
                        bumpedThread(listed, QStringLiteral("chat.message"), message, std::nullopt))
                    _rooms->updateRoomBy(roomId, [&bumped](const ChatRoom&) { return *bumped; });
            }
            if (_host.applyArrivalActivity)
                _host.applyArrivalActivity(roomId, message);
        }
        // The source room's stored rows go with the source side's own event.
        if (!event.fromRoomId.isEmpty())
            _writes->removeMessagesFromRoom(event.fromRoomId, event.messageIds);
    });
}

void RoomPushedChanges::applyPlacedMessage(const QString& roomId, const std::optional<Json>& row,
                                           const std::optional<QString>& placedBy)
{
    pushedChangeGuarded("placed message", [&] {
        if (!row || !row->is_object())
            return;
        const std::optional<ChatMessage> message = mapRealtimeRow(*row, viewerId());
        if (!message || !isPlacedIn(*message, roomId))
            return;
        _writes->replaceRealtimeMessage(roomId, *message);
        spawn(_database->messages().saveMessages({*message}), "chat.pushed save placed message");
        if (_host.countPlacement)
            _host.countPlacement(roomId, *message, placedBy, std::nullopt);
        if (message->placementSeqId && _host.applyArrivalActivity)
            _host.applyArrivalActivity(roomId, *message);
    });
}

void RoomPushedChanges::applyUnplaced(const QString& roomId, const QString& messageId)
{
    pushedChangeGuarded("unplaced message", [&] {
        if (_host.uncountPlacement)
            _host.uncountPlacement(roomId, messageId);
        _writes->removeMessagesFromRoom(roomId, {messageId}, true);
    });
}

// ---- the user's own state in a room ----

void RoomPushedChanges::applyPushedSeat(const InboxEvent& event)
{
    pushedChangeGuarded("pushed seat", [&] {
        const std::optional<QString> userId = _seam->signedInUserId();
        if (!userId)
            return;
        const QString roomId = pushedParticipantRoom(event);
        if (roomId.isEmpty())
            return;
        const std::optional<RoomRosterMap> rosters =
            participantsWithPushedSeat(_seam->participantsByChatId(), roomId, *userId, event.data);
        std::optional<QList<ChatParticipant>> openRoster;
        if (isOpen(roomId)) {
            if (const std::optional<RoomRosterMap> open = participantsWithPushedSeat(
                    RoomRosterMap{{roomId, _seam->participants()}}, roomId, *userId, event.data))
                openRoster = open->value(roomId);
        }
        if (!rosters && !openRoster)
            return;
        const RoomRosterMap nextRosters = rosters.value_or(_seam->participantsByChatId());
        _seam->publishRosters(nextRosters, openRoster.value_or(_seam->participants()));
        if (const auto roster = nextRosters.constFind(roomId); roster != nextRosters.cend())
            spawn(_database->participants().saveParticipants(roomId, roster.value()), "chat.pushed save seat");
    });
}

void RoomPushedChanges::applyPushedBlock(const InboxEvent& event)
{
    pushedChangeGuarded("pushed block", [&] {
        const QString roomId = pushedParticipantRoom(event);
        if (roomId.isEmpty() || !_host.setBlockState)
            return;
        _host.setBlockState(roomId, JsonRead::boolean(event.data, "viewer_blocked_by_peer"),
                            JsonRead::boolean(event.data, "viewer_blocks_peer"));
    });
}

void RoomPushedChanges::applyPushedArchive(const InboxEvent& event)
{
    pushedChangeGuarded("pushed archive", [&] {
        const std::optional<bool> archived = JsonRead::boolean(event.data, "is_archived");
        if (!archived)
            return;
        const QString roomId = pushedParticipantRoom(event);
        if (roomId.isEmpty() || !_host.updateRoomEverywhere)
            return;
        const bool value = *archived;
        _host.updateRoomEverywhere(roomId, [value](const ChatRoom& room) {
            ChatRoom next = room;
            next.isArchived = value;
            return next;
        });
    });
}

void RoomPushedChanges::applyPushedListSection(const InboxEvent& event)
{
    pushedChangeGuarded("pushed list section", [&] {
        if (!event.data.is_object() || !event.data.contains("list_section"))
            return;
        const QString roomId = pushedParticipantRoom(event);
        if (roomId.isEmpty() || !_host.updateRoomEverywhere)
            return;
        const std::optional<QString> wire = JsonRead::text(event.data, "list_section");
        std::optional<ChatListSection> section;
        if (wire == QLatin1String("inbox"))
            section = ChatListSection::inbox;
        else if (wire == QLatin1String("updates"))
            section = ChatListSection::updates;
        _host.updateRoomEverywhere(roomId, [section](const ChatRoom& room) {
            // None clears the room's own choice: it falls back to its default section.
            ChatRoom next = room;
            next.listSection = section;
            return next;
        });
    });
}

void RoomPushedChanges::applyPushedClear(const InboxEvent& event)
{
    pushedChangeGuarded("pushed clear", [&] {
        const std::optional<QString> text = JsonRead::text(event.data, "cleared_at");
        if (!text || text->isEmpty())
            return;
        const QString roomId = pushedParticipantRoom(event);
        if (roomId.isEmpty())
            return;
        Instant clearedAt;
        try {
            clearedAt = parseServerUtc(*text);
        } catch (...) {
            logCaughtFailure(pushedChangesLog(), "reading a pushed clear's time", QtInfoMsg);
            return;
        }
        QStringList hidden;
        QSet<QString> seen;
        const auto collect = [&](const QList<ChatMessage>& rows) {
            for (const ChatMessage& row : rows) {
                if (row.createdAt <= clearedAt && !seen.contains(row.id)) {
                    seen.insert(row.id);
                    hidden.append(row.id);
                }
            }
        };
        if (const std::shared_ptr<OrderedMessageStore> store = _stores->storeFor(roomId))
            collect(store->toList());
        collect(cachedRows(roomId));
        if (isOpen(roomId))
            collect(_messages->state().messages);
        // An older or repeated clear changes nothing.
        if (const std::optional<QString> held = _stores->clearedAtOf(roomId)) {
            if (const std::optional<Instant> previous = parseIsoLenient(*held); previous && clearedAt <= *previous)
                return;
        }
        const QString stored = formatWireTime(clearedAt);
        _stores->setClearedAt(roomId, stored);
        _writes->removeMessagesFromRoom(roomId, hidden);
        spawn(_database->rooms().setRoomClearedAt(roomId, stored), "chat.pushed store clear");
    });
}

void RoomPushedChanges::applyPushedParticipant(const InboxEvent& event)
{
    applyPushedSeat(event);
    applyPushedBlock(event);
    applyPushedArchive(event);
    applyPushedListSection(event);
    applyPushedClear(event);
}

// ---- reactions, stars and dismissals ----

void RoomPushedChanges::applyInboxReaction(const InboxEvent& event)
{
    pushedChangeGuarded("pushed reaction", [&] {
        const std::optional<QString> messageId = JsonRead::text(event.data, "message_id");
        if (!messageId)
            return;
        const Json* reactionsValue = JsonRead::field(event.data, "reactions");
        const MessageReactions reactions = parseReactionMap(reactionsValue ? *reactionsValue : Json());
        const QString& roomId = event.roomId;
        std::optional<ChatMessage> held;
        if (const std::shared_ptr<OrderedMessageStore> store = _stores->storeFor(roomId))
            held = store->getById(*messageId);
        if (!held)
            held = pushedRowIn(cachedRows(roomId), *messageId);
        if (!held && isOpen(roomId))
            held = pushedRowIn(_messages->state().messages, *messageId);
        // A message nobody shows needs no update; the next sync refreshes the stored copy.
        if (!held)
            return;
        ChatMessage next = *held;
        next.reactions = reactions;
        if (const std::optional<Instant> updatedAt = readServerUtc(event.data, "updated_at");
            updatedAt && (!held->updatedAt || *updatedAt > *held->updatedAt))
            next.updatedAt = updatedAt;
        _writes->replaceRealtimeMessage(roomId, next);
        spawn(_database->messages().saveMessages({next}), "chat.pushed save reactions");
    });
}

void RoomPushedChanges::applyInboxStar(const InboxEvent& event)
{
    pushedChangeGuarded("pushed star", [&] {
        const std::optional<QString> messageId = JsonRead::text(event.data, "message_id");
        if (!messageId || messageId->isEmpty() || !_host.starredHolder)
            return;
        const std::optional<bool> flag = JsonRead::boolean(event.data, "starred");
        const bool starred = flag && *flag;
        QMap<QString, QList<ChatMessage>> byRoom;
        const QHash<QString, QList<ChatMessage>>& cached = _cache->state().messagesByChatId;
        for (auto it = cached.cbegin(); it != cached.cend(); ++it)
            byRoom.insert(it.key(), it.value());
        QStringList roomIds{event.roomId};
        for (const QString& roomId : roomsHoldingMessage(byRoom, *messageId)) {
            if (!roomIds.contains(roomId))
                roomIds.append(roomId);
        }
        for (const QString& roomId : roomIds) {
            if (StarredMessagesNotifier* holder = _host.starredHolder(roomId))
                holder->applyLocal(*messageId, starred);
        }
    });
}

bool RoomPushedChanges::dismissCoversEverythingHere(const InboxEvent& event) const
{
    const QString upTo = pushedValueText(event.data, "up_to_message_id");
    if (upTo.isEmpty())
        return true;
    const std::optional<ChatRoom> listed = listedRoom(_rooms->state().chatRooms, event.roomId);
    if (!listed || !listed->lastMessageId || listed->lastMessageId->isEmpty())
        return true;
    // Up to an older message: newer ones arrived here since.
    return *listed->lastMessageId == upTo;
}

QCoro::Task<void> RoomPushedChanges::applyInboxDismissal(InboxEvent event)
{
    const RoomAreaGuard alive = guard();
    try {
        const QString origin = pushedValueText(event.data, "origin_device_id");
        if (!origin.isEmpty()) {
            const std::optional<QString> here = co_await _host.deviceId();
            if (!alive)
                co_return;
            if (here == origin)
                co_return;
        }
        if (JsonRead::boolean(event.data, "banner_only") == true)
            co_return;
        if (dismissCoversEverythingHere(event) && _host.markRoomReadLocally)
            co_await _host.markRoomReadLocally(event.roomId);
    } catch (...) {
        logCaughtFailure(pushedChangesLog(), "pushed dismissal", QtDebugMsg);
    }
}

} // namespace tolvik

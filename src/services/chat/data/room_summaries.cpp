#include "services/chat/data/room_summaries.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace tolvik {
namespace {

using RoomSummariesQuery = QList<std::pair<QString, QString>>;

// Each value encoded alone, so "+" in a time offset stays a plus.
QString roomSummariesQueryText(const RoomSummariesQuery& query)
{
    QString text;
    for (const auto& [key, value] : query) {
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return text;
}

// Moves the page's room objects out (a long page is not copied row by row).
void appendRoomObjects(Json& page, std::vector<Json>& rooms)
{
    const auto list = page.find("rooms");
    if (list == page.end() || !list->is_array())
        return;
    for (Json& room : *list) {
        if (room.is_object())
            rooms.push_back(std::move(room));
    }
}

bool roomSummariesHasMore(const Json& page)
{
    return JsonRead::boolean(page, "has_more") == true;
}

} // namespace

RoomSummariesReader::RoomSummariesReader(QString baseUrl, GetJson getJson)
    : _baseUrl(std::move(baseUrl))
    , _getJson(std::move(getJson))
{
}

QCoro::Task<Json> RoomSummariesReader::page(QList<std::pair<QString, QString>> query) const
{
    QUrl url(_baseUrl + QStringLiteral("/api/v1/chat/rooms/summaries"), QUrl::TolerantMode);
    url.setQuery(roomSummariesQueryText(query), QUrl::StrictMode);
    Json answer = co_await _getJson(url);
    if (!answer.is_object())
        throw ChatFormatError("room summaries: expected a JSON object");
    co_return answer;
}

QCoro::Task<std::vector<Json>> RoomSummariesReader::listAll() const
{
    std::vector<Json> rooms;
    std::optional<QString> cursorId;
    std::optional<QString> cursor;
    for (;;) {
        RoomSummariesQuery query{{QStringLiteral("limit"), QString::number(kPageSize)}};
        if (cursorId) {
            query.append({QStringLiteral("cursor_id"), *cursorId});
            if (cursor)
                query.append({QStringLiteral("cursor"), *cursor});
        }
        Json answer = co_await page(query);
        appendRoomObjects(answer, rooms);
        const std::optional<QString> nextCursorId = JsonRead::text(answer, "next_cursor_id");
        const std::optional<QString> nextCursor = JsonRead::text(answer, "next_cursor");
        if (!roomSummariesHasMore(answer) || !nextCursorId)
            break;
        if (nextCursorId == cursorId && nextCursor == cursor)
            break; // the server repeated itself
        cursorId = nextCursorId;
        cursor = nextCursor;
    }
    co_return rooms;
}

QCoro::Task<RoomDelta> RoomSummariesReader::changedSince(QString after, std::optional<QString> afterId) const
{
    RoomDelta delta;
    QString currentAfter = after;
    std::optional<QString> currentAfterId = afterId;
    Json last;
    for (;;) {
        RoomSummariesQuery query{{QStringLiteral("limit"), QString::number(kPageSize)},
                                 {QStringLiteral("after"), currentAfter}};
        if (currentAfterId)
            query.append({QStringLiteral("after_id"), *currentAfterId});
        last = co_await page(query);
        appendRoomObjects(last, delta.rooms);
        const std::optional<QString> nextAfter = JsonRead::text(last, "next_after");
        const std::optional<QString> nextAfterId = JsonRead::text(last, "next_after_id");
        if (!roomSummariesHasMore(last) || !nextAfter)
            break;
        if (*nextAfter == currentAfter && nextAfterId == currentAfterId)
            break; // no progress
        currentAfter = *nextAfter;
        currentAfterId = nextAfterId;
    }

    for (Json& seat : JsonRead::objectList(last, "seats")) {
        if (const std::optional<QString> roomId = JsonRead::text(seat, "chat_id"))
            delta.seats.insert(*roomId, std::move(seat));
    }
    // Ten thousand live rooms: a set tells the repeats, not a scan of the list per id.
    QSet<QString> liveSeen;
    for (const QString& id : JsonRead::stringList(last, "live_room_ids")) {
        if (!liveSeen.contains(id)) {
            liveSeen.insert(id);
            delta.liveRoomIds.append(id);
        }
    }
    if (const std::optional<QString> nextAfter = JsonRead::text(last, "next_after")) {
        delta.nextAfter = nextAfter;
        delta.nextAfterId = JsonRead::text(last, "next_after_id");
    } else {
        if (currentAfter != after)
            delta.nextAfter = currentAfter;
        delta.nextAfterId = currentAfterId;
    }
    co_return delta;
}

QList<ChatRoom> parseRoomRows(const std::vector<Json>& rows, const RoomRowHandler& onUnreadable)
{
    QList<ChatRoom> rooms;
    rooms.reserve(qsizetype(rows.size()));
    for (const Json& row : rows) {
        try {
            rooms.append(ChatRoom::fromMap(row));
        } catch (const std::exception& error) {
            if (onUnreadable)
                onUnreadable(row, error);
        }
    }
    return rooms;
}

std::optional<QList<ChatRoom>> roomsAfterDelta(const QList<ChatRoom>& cached, const RoomDelta& delta,
                                               const RoomRowHandler& onUnreadable)
{
    QHash<QString, ChatRoom> byId;
    byId.reserve(cached.size());
    for (const ChatRoom& room : cached)
        byId.insert(room.id, room);
    for (ChatRoom& room : parseRoomRows(delta.rooms, onUnreadable))
        byId.insert(room.id, std::move(room));

    QList<ChatRoom> result;
    QSet<QString> live;
    for (const QString& id : delta.liveRoomIds) {
        live.insert(id);
        if (const auto it = byId.constFind(id); it != byId.constEnd()) {
            result.append(*it);
            continue;
        }
        const auto seat = delta.seats.constFind(id);
        const bool deletedByViewer = seat != delta.seats.constEnd() && seat->is_object() && seat->contains("deleted_at")
            && !(*seat)["deleted_at"].is_null();
        if (!deletedByViewer)
            return std::nullopt;
    }
    for (const ChatRoom& room : cached) {
        if (room.leftAt && !live.contains(room.id))
            result.append(byId.value(room.id, room));
    }
    return result;
}

std::optional<QString> deltaCursorFor(const QList<ChatRoom>& rooms)
{
    std::optional<Instant> latest;
    for (const ChatRoom& room : rooms) {
        const std::optional<Instant> at = laterOf(room.updatedAt, room.viewerLastActivityAt);
        if (at && (!latest || *latest < *at))
            latest = at;
    }
    if (!latest)
        return std::nullopt;
    return formatWireTime(*latest);
}

QHash<QString, SeatFloors> viewerFloorsFromSeats(const QMap<QString, Json>& seats, const QString& viewerId)
{
    QHash<QString, SeatFloors> floors;
    for (auto it = seats.constBegin(); it != seats.constEnd(); ++it) {
        Json seat = it.value();
        if (!seat.is_object())
            continue;
        seat["user_id"] = viewerId.toStdString();
        if (std::optional<SeatFloors> read = SeatFloors::fromRow(seat))
            floors.insert(it.key(), *read);
    }
    return floors;
}

RosterMap withViewerFloors(const RosterMap& rosters, const QString& viewerId, const QHash<QString, SeatFloors>& floors)
{
    if (floors.isEmpty())
        return rosters;
    RosterMap result;
    for (auto it = rosters.constBegin(); it != rosters.constEnd(); ++it) {
        const auto roomFloors = floors.constFind(it.key());
        if (roomFloors == floors.constEnd()) {
            result.insert(it.key(), it.value());
            continue;
        }
        QList<ChatParticipant> members = it.value();
        for (ChatParticipant& member : members) {
            if (member.id != viewerId)
                continue;
            SeatFloors carried = *roomFloors;
            if (!carried.membershipClass)
                carried.membershipClass = member.membershipClass;
            member.seatFloors = carried;
        }
        result.insert(it.key(), members);
    }
    return result;
}

std::optional<QStringList> participantIdsAfterRoster(const std::optional<ChatRoom>& cached, const ChatRoom& room,
                                                     const std::optional<QList<ChatParticipant>>& roster,
                                                     const QString& viewerId)
{
    if (!roster || roster->isEmpty()) {
        if (cached)
            return cached->participantIds;
        return std::nullopt;
    }
    QStringList ids;
    bool onlyAgentsBesideViewer = true;
    for (const ChatParticipant& member : *roster) {
        ids.append(member.id);
        if (member.id != viewerId && !member.isAgent())
            onlyAgentsBesideViewer = false;
    }
    if (room.type == ChatRoomType::direct && cached && !room.directMembers && onlyAgentsBesideViewer) {
        for (const QString& id : cached->participantIds) {
            if (id != viewerId && !ids.contains(id))
                ids.append(id);
        }
    }
    return ids;
}

QList<ChatRoom> withDepartedRooms(const QList<ChatRoom>& rooms, const QList<ChatRoom>& departed,
                                  const std::function<bool(const std::optional<QString>& teamId)>& inScope,
                                  const QMap<QString, ChatRoom>& latestById)
{
    QList<ChatRoom> result = rooms;
    QSet<QString> present;
    for (const ChatRoom& room : rooms)
        present.insert(room.id);
    for (const ChatRoom& gone : departed) {
        if (present.contains(gone.id) || (inScope && !inScope(gone.teamId)))
            continue;
        ChatRoom room = latestById.value(gone.id, gone);
        room.leftAt = gone.leftAt;
        result.append(std::move(room));
        present.insert(gone.id);
    }
    return result;
}

QList<ChatRoom> withOpenedRoom(const QList<ChatRoom>& rooms, const ChatRoom& room)
{
    for (const ChatRoom& held : rooms) {
        if (held.id == room.id)
            return rooms;
    }
    QList<ChatRoom> result;
    result.reserve(rooms.size() + 1);
    result.append(room);
    result.append(rooms);
    return result;
}

} // namespace tolvik

#pragma once

#include "core/chat/seat_floors.h"
#include "models/chat/rooms/chat_participant.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

struct ChatRoom;

// What one summaries read answers when asked for the changes after a cursor.
struct RoomDelta
{
    std::vector<Json> rooms;         // every room object of every page, in order
    QMap<QString, Json> seats;       // the last page's seats by "chat_id"
    QStringList liveRoomIds;         // the rooms the viewer still holds (last page), in order
    std::optional<QString> nextAfter;
    std::optional<QString> nextAfterId;
};

// Pages GET "/api/v1/chat/rooms/summaries" (200 rooms a page). The loops stop
// on a missing cursor and when the server repeats the cursor just used.
class RoomSummariesReader
{
public:
    static constexpr int kPageSize = 200;
    // An authenticated JSON read: the decoded object, or a failure.
    using GetJson = std::function<QCoro::Task<Json>(QUrl)>;

    RoomSummariesReader(QString baseUrl, GetJson getJson);

    // Every room summary (full read). Failures pass to the caller.
    [[nodiscard]] QCoro::Task<std::vector<Json>> listAll() const;
    // The rooms changed after the cursor. Any failed page fails the call.
    [[nodiscard]] QCoro::Task<RoomDelta> changedSince(QString after, std::optional<QString> afterId = std::nullopt) const;

private:
    [[nodiscard]] QCoro::Task<Json> page(QList<std::pair<QString, QString>> query) const;

    QString _baseUrl;
    GetJson _getJson;
};

// Called with each room object that does not read as a room, and the error.
using RoomRowHandler = std::function<void(const Json& row, const std::exception& error)>;

// Objects read with ChatRoom::fromMap, in order; unreadable ones go to the handler.
QList<ChatRoom> parseRoomRows(const std::vector<Json>& rows, const RoomRowHandler& onUnreadable);
// The cached rooms with the delta applied: live rooms in the server's order,
// then the cached departed rooms that are not live. None when a live id is
// neither known nor a seat deleted by the viewer (the caller reads everything).
std::optional<QList<ChatRoom>> roomsAfterDelta(const QList<ChatRoom>& cached, const RoomDelta& delta,
                                               const RoomRowHandler& onUnreadable);
// The latest of each room's update and viewer activity, as UTC wire text.
std::optional<QString> deltaCursorFor(const QList<ChatRoom>& rooms);

using RosterMap = QMap<QString, QList<ChatParticipant>>;

// The viewer's floors per room, from the seats (rooms without floors left out).
QHash<QString, SeatFloors> viewerFloorsFromSeats(const QMap<QString, Json>& seats, const QString& viewerId);
// The viewer's member in each room with floors carries them (with its own
// membership class when the floors lack one). No floors: the same map.
RosterMap withViewerFloors(const RosterMap& rosters, const QString& viewerId, const QHash<QString, SeatFloors>& floors);
// A room's participant ids once its roster is known; a direct room whose roster
// lists only agents besides the viewer keeps the cached people.
std::optional<QStringList> participantIdsAfterRoster(const std::optional<ChatRoom>& cached, const ChatRoom& room,
                                                     const std::optional<QList<ChatParticipant>>& roster,
                                                     const QString& viewerId);
// The rooms, then the departed rooms in scope that are not among them (taken
// from `latestById` when there), each with its departure time.
QList<ChatRoom> withDepartedRooms(const QList<ChatRoom>& rooms, const QList<ChatRoom>& departed,
                                  const std::function<bool(const std::optional<QString>& teamId)>& inScope,
                                  const QMap<QString, ChatRoom>& latestById);
// The same list when it holds the room's id; otherwise the room first.
QList<ChatRoom> withOpenedRoom(const QList<ChatRoom>& rooms, const ChatRoom& room);

} // namespace tolvik

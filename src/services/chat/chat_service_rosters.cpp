#include "services/chat/chat_service.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_participant_store.h"
#include "services/chat/chat_json_decode.h"
#include "services/chat/chat_participant_mapping.h"
#include "services/chat/data/room_summaries.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {
namespace {

void rostersWarn(const QString& what, const std::exception& error)
{
    logWarning("chat.rosters", what + QStringLiteral(": ") + QString::fromUtf8(error.what()));
}

// A key present with a value of another form spoils the row (null is absent).
void rosterRowCheck(const Json& row)
{
    if (!row.is_object())
        throw std::runtime_error("roster row is not an object");
    for (const char* key : {"user_name", "user_avatar", "joined_at", "last_seen", "membership_class", "access_level"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null() && !it->is_string())
            throw std::runtime_error(std::string("roster row ") + key + " is not text");
    }
    for (const char* key : {"is_online", "is_typing", "is_muted", "is_pinned", "is_orchestrator"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null() && !it->is_boolean())
            throw std::runtime_error(std::string("roster row ") + key + " is not a flag");
    }
}

} // namespace

QCoro::Task<ChatService::RosterMap> ChatService::getRostersForRooms(QStringList roomIds)
{
    if (roomIds.isEmpty())
        co_return RosterMap{};
    const QPointer<ChatService> self(this);
    RosterMap rosters;
    try {
        rosters = co_await chatCache().participants().getParticipantsForRooms(roomIds);
    } catch (const std::exception& error) {
        rostersWarn(QStringLiteral("reading cached rosters failed"), error);
    }
    if (!self)
        co_return rosters;
    const std::optional<RosterMap> fresh = co_await fetchRostersFromNetwork(roomIds);
    if (!self)
        co_return rosters;
    if (fresh) {
        QList<QPair<QString, QList<ChatParticipant>>> toStore;
        for (auto it = fresh->constBegin(); it != fresh->constEnd(); ++it) {
            rosters.insert(it.key(), it.value());
            toStore.append({it.key(), it.value()});
        }
        try {
            co_await chatCache().participants().saveParticipantsForRooms(toStore);
        } catch (const std::exception& error) {
            rostersWarn(QStringLiteral("storing rosters failed"), error);
        }
        if (!self)
            co_return rosters;
    }
    co_return withViewerFloors(std::move(rosters));
}

QCoro::Task<QList<ChatParticipant>> ChatService::getParticipants(QString roomId)
{
    QStringList ids;
    ids.append(roomId);
    const RosterMap rosters = co_await getRostersForRooms(ids);
    co_return rosters.value(roomId);
}

QCoro::Task<std::optional<ChatService::RosterMap>> ChatService::fetchRostersFromNetwork(QStringList roomIds) const
{
    RosterMap rosters;
    try {
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/rosters"));
        for (qsizetype start = 0; start < roomIds.size(); start += kRosterRoomsPerRequest) {
            Json ids = Json::array();
            for (const QString& id : roomIds.mid(start, kRosterRoomsPerRequest))
                ids.push_back(id.toStdString());
            const ChatHeaders headers = co_await freshAuthHeaders();
            // Signed out meanwhile (a load that outlived its account): nothing is asked.
            if (!headers.contains(QStringLiteral("Authorization")))
                co_return std::nullopt;
            Json body = Json::object();
            body["room_ids"] = ids;
            const ChatHttpResponse response = co_await httpPost(url, headers, QByteArray::fromStdString(body.dump()));
            if (!response.isSuccess()) {
                logWarning("chat.rosters", QStringLiteral("rosters answered %1").arg(response.status));
                co_return std::nullopt;
            }
            const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
            if (!answer.is_object())
                throw std::runtime_error("rosters answer is not an object");
            const auto found = answer.find("rosters");
            if (found == answer.end() || found->is_null())
                continue;
            if (!found->is_object())
                throw std::runtime_error("rosters is not an object");
            for (auto room = found->begin(); room != found->end(); ++room) {
                QList<ChatParticipant> roster;
                if (!room->is_null()) {
                    if (!room->is_array())
                        throw std::runtime_error("a roster is not a list");
                    for (const Json& row : *room) {
                        rosterRowCheck(row);
                        roster.append(mapToChatParticipant(row));
                    }
                }
                rosters.insert(QString::fromStdString(room.key()), roster);
            }
        }
    } catch (const std::exception& error) {
        rostersWarn(QStringLiteral("fetching rosters failed"), error);
        co_return std::nullopt;
    }
    co_return rosters;
}

QCoro::Task<std::optional<ChatService::RosterMap>> ChatService::getFreshRostersForMentions(QStringList roomIds) const
{
    return fetchRostersFromNetwork(std::move(roomIds));
}

ChatService::RosterMap ChatService::takeRostersFromRoomList()
{
    return std::exchange(_roomListRosters, RosterMap{});
}

void ChatService::holdViewerFloors(QString userId, QHash<QString, SeatFloors> floors)
{
    _viewerFloorsUserId = std::move(userId);
    _viewerFloors = std::move(floors);
}

void ChatService::forgetViewerFloors()
{
    _viewerFloorsUserId.reset();
    _viewerFloors.clear();
}

void ChatService::forgetAccountState()
{
    clearReceiptCache();
    forgetViewerFloors();
    _roomListRosters.clear();
}

ChatService::RosterMap ChatService::withViewerFloors(RosterMap rosters) const
{
    if (!_viewerFloorsUserId)
        return rosters;
    return tolvik::withViewerFloors(rosters, *_viewerFloorsUserId, _viewerFloors);
}

} // namespace tolvik

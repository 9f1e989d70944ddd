// Room rosters and the viewer's seat floors, and pruning cached messages to a seat.
#include "database/chat/chat_participant_store.h"

#include "database/chat/chat_cache_file.h"
#include "core/chat/chat_wire_readers.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "models/chat/rooms/chat_participant.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace tolvik {

namespace {

SqlValue chatParticipantColumn(const SqlRow& row, const char* column)
{
    const QString name = QString::fromUtf8(column);
    return row.hasColumn(name) ? row.value(name) : SqlValue();
}

using ChatParticipantRows = QList<QList<QPair<QString, SqlValue>>>;

// The stored roster rows of the rooms about to be saved, by room and then by actor.
struct ChatParticipantStoredRosters
{
    QHash<QString, QHash<QString, SqlRow>> byRoom;
    QHash<QString, int> columnIndex;

    // The room's stored roster is exactly these rows: the same actors, each row's named
    // columns equal and its others empty, as a delete and these inserts would leave it.
    bool holds(const QString& roomId, const ChatParticipantRows& rows) const
    {
        const auto room = byRoom.constFind(roomId);
        const qsizetype storedCount = room == byRoom.constEnd() ? 0 : room->size();
        if (storedCount != rows.size())
            return false;
        if (rows.isEmpty())
            return true;
        const int actorColumn = columnIndex.value(QStringLiteral("actor_id"), -1);
        QSet<QString> seen;
        for (const QList<QPair<QString, SqlValue>>& row : rows) {
            QString actor;
            for (const auto& [column, value] : row) {
                if (column == QLatin1String("actor_id"))
                    actor = value.asText().value_or(QString());
            }
            if (actorColumn < 0 || seen.contains(actor))
                return false;
            seen.insert(actor);
            const auto stored = room->constFind(actor);
            if (stored == room->constEnd() || !chat_db::storedRowHolds(*stored, columnIndex, row))
                return false;
        }
        return true;
    }
};

// Read in slices of rooms, below SQLite's limit on bound values.
ChatParticipantStoredRosters chatParticipantStoredRosters(SqliteConnection& connection,
                                                          const QList<QPair<QString, QList<ChatParticipant>>>& rosters)
{
    constexpr qsizetype kSlice = 500;
    ChatParticipantStoredRosters stored;
    for (qsizetype start = 0; start < rosters.size(); start += kSlice) {
        QList<SqlValue> ids;
        for (qsizetype i = start; i < std::min(rosters.size(), start + kSlice); ++i)
            ids.append(SqlValue(rosters.at(i).first));
        const SqlRows rows = connection.query(QStringLiteral("SELECT * FROM chat_participants WHERE chat_id IN (")
                                                  + chat_db::placeholders(ids.size()) + QStringLiteral(")"),
                                              ids);
        if (stored.columnIndex.isEmpty()) {
            for (int i = 0; i < rows.columns.size(); ++i)
                stored.columnIndex.insert(rows.columns.at(i), i);
        }
        const int roomColumn = stored.columnIndex.value(QStringLiteral("chat_id"), -1);
        const int actorColumn = stored.columnIndex.value(QStringLiteral("actor_id"), -1);
        if (roomColumn < 0 || actorColumn < 0)
            return {};
        for (const SqlRow& row : rows.rows) {
            const std::optional<QString> roomId = row.at(roomColumn).asText();
            if (roomId)
                stored.byRoom[*roomId].insert(row.at(actorColumn).asText().value_or(QString()), row);
        }
    }
    return stored;
}

// What replacing the rosters runs on the database's thread: each room's delete and inserts,
// left out for a room whose stored roster already is what they would write (a start saves
// every room's roster as the service sent it, most of them as stored).
std::function<void(SqliteConnection&)> chatParticipantReplaceBody(QList<QPair<QString, QList<ChatParticipant>>> rosters)
{
    return [rosters = std::move(rosters)](SqliteConnection& connection) {
        ChatParticipantStoredRosters stored = chatParticipantStoredRosters(connection, rosters);
        QStringList lastColumns;
        QString lastSql;
        QStringList columns;
        QList<SqlValue> params;
        for (const auto& [roomId, participants] : rosters) {
            ChatParticipantRows rows;
            rows.reserve(participants.size());
            for (const ChatParticipant& participant : participants)
                rows.append(ChatParticipantStore::participantToRow(roomId, participant));
            if (stored.holds(roomId, rows))
                continue;
            connection.execute(QStringLiteral("DELETE FROM chat_participants WHERE chat_id = ?"), {SqlValue(roomId)});
            for (const QList<QPair<QString, SqlValue>>& row : rows) {
                columns.clear();
                params.clear();
                for (const auto& [column, value] : row) {
                    columns.append(column);
                    params.append(value);
                }
                if (lastSql.isEmpty() || columns != lastColumns) {
                    lastSql = QStringLiteral("INSERT OR REPLACE INTO chat_participants (") + columns.join(QStringLiteral(", "))
                        + QStringLiteral(") VALUES (") + chat_db::placeholders(columns.size(), QStringLiteral(", "))
                        + QStringLiteral(")");
                    lastColumns = columns;
                }
                connection.execute(lastSql, params);
            }
            // The same room again later in the list is written as it comes.
            stored.byRoom.remove(roomId);
        }
    };
}

} // namespace

namespace chat_db_seat {

// The condition, for one plane, that selects its messages the seat may not see.
QString planeCandidates(const QString& plane, const std::optional<Instant>& floor, QList<SqlValue>& args)
{
    if (!floor)
        return QStringLiteral("audience = '") + plane + QStringLiteral("'");
    if (*floor == seatFloorOpen())
        return QStringLiteral("0");
    args.append(SqlValue(formatWireTime(Instant::fromMicros(floor->micros() + 1000))));
    return QStringLiteral("(audience = '") + plane + QStringLiteral("' AND COALESCE(moved_at, created_at) < ?)");
}

} // namespace chat_db_seat

ChatParticipantStore::ChatParticipantStore(ChatCacheFile& file)
    : _file(file)
{
}

QList<QPair<QString, SqlValue>> ChatParticipantStore::participantToRow(const QString& roomId, const ChatParticipant& p)
{
    using namespace chat_db;
    const bool hasFloors = p.seatFloors.has_value();
    return {
        {QStringLiteral("chat_id"), roomId},
        {QStringLiteral("actor_id"), p.id},
        {QStringLiteral("actor_kind"), textOrNull(p.actorKind)},
        {QStringLiteral("user_id"), p.id},
        {QStringLiteral("user_name"), p.name},
        {QStringLiteral("user_avatar"), textOrNull(p.avatar)},
        {QStringLiteral("is_online"), flag(p.isOnline.value_or(false))},
        {QStringLiteral("last_seen"), timeOrNull(p.lastSeen)},
        {QStringLiteral("is_typing"), flag(p.isTyping.value_or(false))},
        {QStringLiteral("is_muted"), flag(p.isMuted.value_or(false))},
        {QStringLiteral("membership_class"), p.membershipClass},
        {QStringLiteral("access_level"), p.accessLevel},
        {QStringLiteral("internal_visible_from"),
         hasFloors ? SqlValue(seatFloorToWire(p.seatFloors->internalVisibleFrom)) : SqlValue()},
        {QStringLiteral("external_visible_from"),
         hasFloors ? SqlValue(seatFloorToWire(p.seatFloors->externalVisibleFrom)) : SqlValue()},
        {QStringLiteral("is_orchestrator"), flag(p.isOrchestrator.value_or(false))},
        {QStringLiteral("is_purpose_built"), flag(p.purposeBuiltSeat)},
    };
}

ChatParticipant ChatParticipantStore::rowToParticipant(const SqlRow& row)
{
    using namespace chat_db;
    Json map = Json::object();
    for (const char* column : {"actor_id", "user_id", "actor_kind", "user_name", "user_avatar"})
        map[column] = toJson(chatParticipantColumn(row, column));
    ChatParticipant p;
    p.id = readActorId(map).value_or(QString());
    p.name = readString(map, {"user_name", "name"}).value_or(QString());
    p.avatar = readString(map, {"user_avatar", "avatar_url", "avatar"});
    p.actorKind = readActorKind(map);
    p.isOnline = isOne(chatParticipantColumn(row, "is_online"));
    p.isTyping = isOne(chatParticipantColumn(row, "is_typing"));
    p.isMuted = isOne(chatParticipantColumn(row, "is_muted"));
    p.isOrchestrator = isOne(chatParticipantColumn(row, "is_orchestrator"));
    p.purposeBuiltSeat = isOne(chatParticipantColumn(row, "is_purpose_built"));
    p.isPinned = false;
    if (const std::optional<QString> seen = chatParticipantColumn(row, "last_seen").asText())
        p.lastSeen = parseIsoLenient(*seen);
    const SqlValue membership = chatParticipantColumn(row, "membership_class");
    p.membershipClass = membership.asText().value_or(QStringLiteral("internal"));
    p.accessLevel = chatParticipantColumn(row, "access_level").asText().value_or(QStringLiteral("participate"));
    const SqlValue internalFloor = chatParticipantColumn(row, "internal_visible_from");
    const SqlValue externalFloor = chatParticipantColumn(row, "external_visible_from");
    if (!internalFloor.isNull() && !externalFloor.isNull()) {
        Json floors = Json::object();
        floors["internal_visible_from"] = toJson(internalFloor);
        floors["external_visible_from"] = toJson(externalFloor);
        floors["actor_id"] = p.id.toStdString();
        floors["membership_class"] = toJson(membership);
        p.seatFloors = SeatFloors::fromRow(floors);
    }
    return p;
}

QCoro::Task<void> ChatParticipantStore::saveParticipants(QString roomId, QList<ChatParticipant> participants)
{
    QList<QPair<QString, QList<ChatParticipant>>> rosters;
    rosters.append(qMakePair(roomId, participants));
    co_await replaceRosters(std::move(rosters), QStringLiteral("saveParticipants"));
}

QCoro::Task<void> ChatParticipantStore::saveParticipantsForRooms(QList<QPair<QString, QList<ChatParticipant>>> rosters)
{
    if (rosters.isEmpty())
        co_return;
    co_await replaceRosters(std::move(rosters), QStringLiteral("saveParticipantsForRooms"));
}

QCoro::Task<void> ChatParticipantStore::replaceRosters(QList<QPair<QString, QList<ChatParticipant>>> rosters, QString what)
{
    // The deletes and the inserts share one transaction: a failure never leaves
    // a room without its roster.
    try {
        std::function<void(SqliteConnection&)> body = chatParticipantReplaceBody(std::move(rosters));
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        co_await db->transaction(std::move(body));
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
    }
}

QCoro::Task<QList<ChatParticipant>> ChatParticipantStore::getParticipants(QString roomId)
{
    QList<ChatParticipant> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(roomId)};
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM chat_participants WHERE chat_id = ?"), params);
        for (const SqlRow& row : rows.rows)
            out.append(rowToParticipant(row));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getParticipants failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<QMap<QString, QList<ChatParticipant>>> ChatParticipantStore::getParticipantsForRooms(QStringList roomIds)
{
    QMap<QString, QList<ChatParticipant>> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        constexpr qsizetype kSlice = 500;
        for (qsizetype start = 0; start < roomIds.size(); start += kSlice) {
            const QStringList slice = roomIds.mid(start, kSlice);
            QList<SqlValue> params;
            for (const QString& id : slice)
                params.append(SqlValue(id));
            const QString sql = QStringLiteral("SELECT * FROM chat_participants WHERE chat_id IN (")
                + chat_db::placeholders(slice.size()) + QStringLiteral(")");
            const SqlRows rows = co_await db->query(sql, params);
            for (const SqlRow& row : rows.rows) {
                const std::optional<QString> chatId = row.value(u"chat_id").asText();
                if (chatId)
                    out[*chatId].append(rowToParticipant(row));
            }
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getParticipantsForRooms failed: "), error);
    }
    co_return out;
}

QCoro::Task<void> ChatParticipantStore::setParticipantIdentity(QString userId, QString displayName,
                                                             std::optional<QString> avatarUrl)
{
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(displayName), chat_db::textOrNull(avatarUrl), SqlValue(userId), SqlValue(userId)};
        co_await db->execute(
            QStringLiteral("UPDATE chat_participants SET user_name = ?, user_avatar = ? WHERE actor_id = ? OR user_id = ?"),
            params);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("setParticipantIdentity failed: "), error);
    }
}

QCoro::Task<void> ChatParticipantStore::renameParticipantActor(QString actorId, QString name)
{
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(name), SqlValue(actorId), SqlValue(actorId)};
        co_await db->execute(QStringLiteral("UPDATE chat_participants SET user_name = ? WHERE actor_id = ? OR user_id = ?"),
                             params);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("renameParticipantActor failed: "), error);
    }
}

QCoro::Task<QMap<QString, SeatFloors>> ChatParticipantStore::getViewerSeatFloors(QString viewerId)
{
    QMap<QString, SeatFloors> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(viewerId), SqlValue(viewerId)};
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT * FROM chat_participants WHERE (actor_id = ? OR user_id = ?) "
                           "AND internal_visible_from IS NOT NULL AND external_visible_from IS NOT NULL"),
            params);
        for (const SqlRow& row : rows.rows) {
            const std::optional<QString> chatId = row.value(u"chat_id").asText();
            const ChatParticipant participant = rowToParticipant(row);
            if (chatId && participant.seatFloors)
                out.insert(*chatId, *participant.seatFloors);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getViewerSeatFloors failed: "), error);
    }
    co_return out;
}

bool ChatParticipantStore::seatCanViewRow(const SeatFloors& floors, const SqlRow& row)
{
    std::optional<QString> timeText = chatParticipantColumn(row, "moved_at").asText();
    if (!timeText)
        timeText = chatParticipantColumn(row, "created_at").asText();
    if (!timeText)
        return false;
    const std::optional<Instant> at = parseIsoLenient(*timeText);
    if (!at)
        return false;
    const std::optional<QString> audience = chatParticipantColumn(row, "audience").asText();
    const std::optional<QStringList> privateTo = readStrings(chat_db::toJson(chatParticipantColumn(row, "private_to")));
    return floors.canView(audience, *at, privateTo);
}

QCoro::Task<QSet<QString>> ChatParticipantStore::pruneMessagesToSeat(QString roomId, SeatFloors floors)
{
    QHash<QString, SeatFloors> one;
    one.insert(roomId, std::move(floors));
    const QHash<QString, QSet<QString>> deleted = co_await pruneMessagesToSeats(std::move(one));
    co_return deleted.value(roomId);
}

QCoro::Task<QHash<QString, QSet<QString>>> ChatParticipantStore::pruneMessagesToSeats(QHash<QString, SeatFloors> floorsByRoom)
{
    QHash<QString, QSet<QString>> deleted;
    if (floorsByRoom.isEmpty())
        co_return deleted;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        // Each room's hidden messages, every room in one read: a roster of thousands of rooms
        // judged at once does not queue a read per room.
        struct Judged
        {
            QHash<QString, QStringList> hiddenByRoom;
            QStringList failures;
        };
        auto read = [floorsByRoom = std::move(floorsByRoom)](SqliteConnection& connection) {
            Judged judged;
            QHash<QString, QStringList>& hiddenByRoom = judged.hiddenByRoom;
            for (auto it = floorsByRoom.cbegin(); it != floorsByRoom.cend(); ++it) {
                try {
                    QList<SqlValue> args{SqlValue(it.key())};
                    const QString internal =
                        chat_db_seat::planeCandidates(QStringLiteral("internal"), it.value().internalVisibleFrom, args);
                    const QString external =
                        chat_db_seat::planeCandidates(QStringLiteral("external"), it.value().externalVisibleFrom, args);
                    const QString sql = QStringLiteral("SELECT id, audience, private_to, created_at, moved_at FROM messages "
                                                       "WHERE room_id = ? AND is_optimistic = 0 AND "
                                                       "(audience NOT IN ('internal', 'external') OR ")
                        + internal + QStringLiteral(" OR ") + external + QStringLiteral(")");
                    const SqlRows rows = connection.query(sql, args);
                    QStringList hidden;
                    QSet<QString> seen;
                    for (const SqlRow& row : rows.rows) {
                        if (ChatParticipantStore::seatCanViewRow(it.value(), row))
                            continue;
                        const QString id = row.value(u"id").asText().value_or(QString());
                        if (!seen.contains(id)) {
                            seen.insert(id);
                            hidden.append(id);
                        }
                    }
                    if (!hidden.isEmpty())
                        hiddenByRoom.insert(it.key(), hidden);
                } catch (const std::exception& error) {
                    // One room's failure leaves the others to be pruned; told on the caller's thread.
                    judged.failures.append(QStringLiteral("pruneMessagesToSeat(") + it.key() + QStringLiteral(") failed: ")
                                           + QString::fromUtf8(error.what()));
                }
            }
            return judged;
        };
        const Judged judged = co_await db->read(std::move(read));
        for (const QString& failure : judged.failures)
            qCDebug(logCategory("chat.db")).noquote() << failure;
        const QHash<QString, QStringList>& hiddenByRoom = judged.hiddenByRoom;
        if (hiddenByRoom.isEmpty())
            co_return deleted;
        QList<SqlStatement> statements;
        constexpr qsizetype kSlice = 500;
        QStringList all;
        for (auto it = hiddenByRoom.cbegin(); it != hiddenByRoom.cend(); ++it)
            all += it.value();
        for (qsizetype start = 0; start < all.size(); start += kSlice) {
            const QStringList slice = all.mid(start, kSlice);
            QList<SqlValue> params;
            for (const QString& id : slice)
                params.append(SqlValue(id));
            statements.append(SqlStatement{QStringLiteral("DELETE FROM messages WHERE id IN (")
                                               + chat_db::placeholders(slice.size(), QStringLiteral(", ")) + QStringLiteral(")"),
                                           params});
        }
        co_await db->batch(statements);
        for (auto it = hiddenByRoom.cbegin(); it != hiddenByRoom.cend(); ++it)
            deleted.insert(it.key(), QSet<QString>(it.value().cbegin(), it.value().cend()));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("pruneMessagesToSeats failed: "), error);
        deleted.clear();
    }
    co_return deleted;
}

} // namespace tolvik

// Room rows, room listings and pruning, and the per-user room state.
#include "database/chat/chat_room_store.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_room_row_memo.h"

#include "core/chat/chat_wire_readers.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

namespace {

QList<SqlValue> chatRoomStoreParams(const QStringList& ids)
{
    QList<SqlValue> params;
    for (const QString& id : ids)
        params.append(SqlValue(id));
    return params;
}

Json chatRoomStoreStringArray(const QStringList& items)
{
    Json array = Json::array();
    for (const QString& item : items)
        array.push_back(item.toStdString());
    return array;
}

std::optional<Json> chatRoomStoreDecoded(const SqlValue& value)
{
    const std::optional<QString> text = value.asText();
    if (!text)
        return std::nullopt;
    return tryJsonDecode(*text);
}

} // namespace

namespace chat_db_room {

// Column names come only from this fixed set; every value is bound. Fields
// not passed keep their stored values.
SqlStatement userStateUpsert(const QString& roomId, const std::optional<QString>& deletedAt,
                             const std::optional<QString>& clearedAt, const std::optional<bool>& isPinned,
                             const std::optional<bool>& isMuted, const QString& now)
{
    QStringList columns{QStringLiteral("chat_id"), QStringLiteral("updated_at")};
    QList<SqlValue> params{SqlValue(roomId), SqlValue(now)};
    QStringList updates{QStringLiteral("updated_at = excluded.updated_at")};
    auto add = [&](const QString& column, const SqlValue& value) {
        columns.append(column);
        params.append(value);
        updates.append(column + QStringLiteral(" = excluded.") + column);
    };
    if (deletedAt)
        add(QStringLiteral("deleted_at"), *deletedAt);
    if (clearedAt)
        add(QStringLiteral("cleared_at"), *clearedAt);
    if (isPinned)
        add(QStringLiteral("is_pinned"), chat_db::flag(*isPinned));
    if (isMuted)
        add(QStringLiteral("is_muted"), chat_db::flag(*isMuted));
    return SqlStatement{QStringLiteral("INSERT INTO chat_room_user_state (") + columns.join(QStringLiteral(", "))
                            + QStringLiteral(") VALUES (") + chat_db::placeholders(columns.size(), QStringLiteral(", "))
                            + QStringLiteral(") ON CONFLICT(chat_id) DO UPDATE SET ") + updates.join(QStringLiteral(", ")),
                        params};
}

} // namespace chat_db_room

ChatRoomStore::ChatRoomStore(ChatCacheFile& file, ChatCacheOwnership& ownership)
    : _file(file)
    , _ownership(ownership)
    , _memo(std::make_shared<ChatRoomRowMemo>())
{
}

ChatRoomStore::~ChatRoomStore() = default;

QList<QPair<QString, SqlValue>> ChatRoomStore::chatRoomToRow(const ChatRoom& room)
{
    using namespace chat_db;
    Json settings = Json::object();
    for (auto it = room.notificationSettings.cbegin(); it != room.notificationSettings.cend(); ++it)
        settings[it.key().toStdString()] = it.value();
    SqlValue directMembers;
    if (room.directMembers) {
        Json members = Json::array();
        for (const DirectMember& member : *room.directMembers) {
            Json entry = Json::object();
            entry["actor_id"] = member.actorId.toStdString();
            entry["display_name"] = member.displayName.toStdString();
            entry["avatar_url"] = member.avatarUrl ? Json(member.avatarUrl->toStdString()) : Json();
            members.push_back(std::move(entry));
        }
        directMembers = jsonText(members);
    }
    auto section = [](const std::optional<ChatListSection>& value) {
        return value ? SqlValue(chatListSectionName(*value)) : SqlValue();
    };
    return {
        {QStringLiteral("id"), room.id},
        {QStringLiteral("name"), textOrNull(room.name)},
        {QStringLiteral("description"), textOrNull(room.description)},
        {QStringLiteral("avatar_url"), textOrNull(room.avatarUrl)},
        {QStringLiteral("room_type"), chatRoomTypeName(room.type)},
        {QStringLiteral("is_private"), flag(room.isPrivate)},
        {QStringLiteral("visibility"), roomVisibilityWire(room.visibility)},
        {QStringLiteral("participant_ids"), jsonText(chatRoomStoreStringArray(room.participantIds))},
        {QStringLiteral("admin_ids"), jsonText(chatRoomStoreStringArray(room.adminIds))},
        {QStringLiteral("last_message_id"), textOrNull(room.lastMessageId)},
        {QStringLiteral("last_message_at"), timeOrNull(room.lastMessageAt)},
        {QStringLiteral("last_message_content"), textOrNull(room.lastMessageContent)},
        {QStringLiteral("last_message_sender"), textOrNull(room.lastMessageSender)},
        {QStringLiteral("last_message_sender_id"), textOrNull(room.lastMessageSenderId)},
        {QStringLiteral("last_message_sender_kind"), textOrNull(room.lastMessageSenderKind)},
        {QStringLiteral("message_count"), room.messageCount},
        {QStringLiteral("unread_count"), room.unreadCount},
        {QStringLiteral("unread_mention_count"), room.unreadMentionCount},
        {QStringLiteral("created_by"), room.createdBy},
        {QStringLiteral("created_at"), formatWireTime(room.createdAt)},
        {QStringLiteral("updated_at"), formatWireTime(room.updatedAt)},
        {QStringLiteral("notification_settings"), jsonText(settings)},
        {QStringLiteral("gmail_thread_id"), textOrNull(room.gmailThreadId)},
        {QStringLiteral("gmail_user_id"), textOrNull(room.gmailUserId)},
        {QStringLiteral("mail_subject"), textOrNull(room.mailSubject)},
        {QStringLiteral("mail_source"), textOrNull(room.mailSource)},
        {QStringLiteral("mail_aggregation_type"), textOrNull(room.mailAggregationType)},
        {QStringLiteral("google_email"), textOrNull(room.googleEmail)},
        {QStringLiteral("participant_emails"),
         room.participantEmails ? jsonText(chatRoomStoreStringArray(*room.participantEmails)) : SqlValue()},
        {QStringLiteral("team_id"), textOrNull(room.teamId)},
        {QStringLiteral("task_id"), textOrNull(room.taskId)},
        {QStringLiteral("document_id"), textOrNull(room.documentId)},
        {QStringLiteral("has_external_participants"), flag(room.hasExternalParticipants)},
        {QStringLiteral("has_email_guests"), flag(room.hasEmailGuests)},
        {QStringLiteral("has_inbound_email"), flag(room.hasInboundEmail)},
        {QStringLiteral("has_outbound_email"), flag(room.hasOutboundEmail)},
        {QStringLiteral("marked_unread"), flag(room.markedUnread)},
        {QStringLiteral("is_archived"), flag(room.isArchived)},
        {QStringLiteral("is_following"), flag(room.isFollowing)},
        {QStringLiteral("has_event_sources"), flag(room.hasEventSources)},
        {QStringLiteral("internal_member_count"), room.internalMemberCount},
        {QStringLiteral("last_message_audience"), textOrNull(room.lastMessageAudience)},
        {QStringLiteral("viewer_last_activity_at"), timeOrNull(room.viewerLastActivityAt)},
        {QStringLiteral("parent_room_id"), textOrNull(room.parentRoomId)},
        {QStringLiteral("root_room_id"), textOrNull(room.rootRoomId)},
        {QStringLiteral("source_message_id"), textOrNull(room.sourceMessageId)},
        {QStringLiteral("aside_of_message_id"), textOrNull(room.asideOfMessageId)},
        {QStringLiteral("thread_depth"), room.threadDepth},
        {QStringLiteral("inherits_membership"), flag(room.inheritsMembership)},
        {QStringLiteral("reply_count"), room.replyCount ? SqlValue(*room.replyCount) : SqlValue()},
        {QStringLiteral("reply_count_at"), timeOrNull(room.replyCountAt)},
        {QStringLiteral("reply_count_seq"), room.replyCountSeq ? SqlValue(*room.replyCountSeq) : SqlValue()},
        {QStringLiteral("left_at"), timeOrNull(room.leftAt)},
        {QStringLiteral("direct_members"), directMembers},
        {QStringLiteral("viewer_blocked_by_peer"), flagOrNull(room.viewerBlockedByPeer)},
        {QStringLiteral("viewer_blocks_peer"), flagOrNull(room.viewerBlocksPeer)},
        {QStringLiteral("list_section"), section(room.listSection)},
        {QStringLiteral("default_list_section"), section(room.defaultListSection)},
        {QStringLiteral("embed"), room.embed ? jsonText(room.embed->toMap()) : SqlValue()},
        {QStringLiteral("embed_record"), room.embedRecord ? jsonText(room.embedRecord->toMap()) : SqlValue()},
        {QStringLiteral("mirror"), room.mirror ? jsonText(room.mirror->toMap()) : SqlValue()},
    };
}

ChatRoom ChatRoomStore::rowToChatRoom(const SqlRow& row)
{
    using namespace chat_db;
    Json map = Json::object();
    auto plain = [&](const char* column) {
        if (row.hasColumn(QString::fromUtf8(column)))
            map[column] = toJson(row.value(QString::fromUtf8(column)));
    };
    auto value = [&](const char* column) -> SqlValue {
        const QString name = QString::fromUtf8(column);
        return row.hasColumn(name) ? row.value(name) : SqlValue();
    };
    for (const char* column :
         {"id", "name", "description", "avatar_url", "room_type", "visibility", "last_message_id", "last_message_at",
          "last_message_content", "last_message_sender", "last_message_sender_id", "last_message_sender_kind",
          "created_by", "created_at", "updated_at", "gmail_thread_id", "mail_subject", "mail_source",
          "mail_aggregation_type", "google_email", "team_id", "task_id", "document_id", "last_message_audience",
          "viewer_last_activity_at", "parent_room_id", "root_room_id", "source_message_id", "aside_of_message_id",
          "reply_count", "reply_count_seq", "reply_count_at", "left_at", "direct_members", "list_section",
          "default_list_section"})
        plain(column);
    for (const char* column : {"is_private", "has_external_participants", "has_email_guests", "has_inbound_email",
                               "has_outbound_email", "marked_unread", "is_archived", "is_following", "has_event_sources"})
        map[column] = isOne(value(column));
    for (const char* column : {"message_count", "unread_count", "unread_mention_count", "internal_member_count",
                               "thread_depth"})
        map[column] = value(column).asInt64().value_or(0);
    map["participant_ids"] = Json::array();
    for (const QString& id : decodeStringList(value("participant_ids")))
        map["participant_ids"].push_back(id.toStdString());
    map["admin_ids"] = Json::array();
    for (const QString& id : decodeStringList(value("admin_ids")))
        map["admin_ids"].push_back(id.toStdString());
    const SqlValue emails = value("participant_emails");
    if (emails.isNull()) {
        map["participant_emails"] = nullptr;
    } else {
        Json list = Json::array();
        for (const QString& email : decodeStringList(emails))
            list.push_back(email.toStdString());
        map["participant_emails"] = list;
    }
    const SqlValue settings = value("notification_settings");
    if (settings.isNull()) {
        Json defaults = Json::object();
        defaults["all_messages"] = true;
        defaults["mentions_only"] = false;
        defaults["muted"] = false;
        map["notification_settings"] = defaults;
    } else {
        map["notification_settings"] = toJson(settings);
    }
    const SqlValue gmailUser = value("gmail_user_id");
    if (gmailUser.isNull())
        map["gmail_user_id"] = nullptr;
    else
        map["gmail_user_id"] = displayText(toJson(gmailUser)).toStdString();
    map["inherits_membership"] = value("inherits_membership").asInt64() != qint64(0);
    for (const char* column : {"viewer_blocked_by_peer", "viewer_blocks_peer"}) {
        const std::optional<qint64> stored = value(column).asInt64();
        map[column] = stored ? Json(*stored == 1) : Json();
    }
    map["embed"] = chatRoomStoreDecoded(value("embed")).value_or(Json());
    Json metadata = Json::object();
    metadata["embed_record"] = chatRoomStoreDecoded(value("embed_record")).value_or(Json());
    metadata["mirror"] = chatRoomStoreDecoded(value("mirror")).value_or(Json());
    map["metadata"] = metadata;
    return ChatRoom::fromMap(map);
}

namespace {

// The stored rows of the rooms about to be saved, by id, to tell which saves change nothing.
struct ChatRoomStoreStoredRows
{
    QHash<QString, SqlRow> byId;
    QHash<QString, int> columnIndex;

    bool holds(const QString& id, const QList<QPair<QString, SqlValue>>& row) const
    {
        const auto it = byId.constFind(id);
        // A write empties the columns it does not name (older ones): a row holding one is written.
        return it != byId.constEnd() && chat_db::storedRowHolds(*it, columnIndex, row);
    }
};

// Read in slices of ids, below SQLite's limit on bound values.
ChatRoomStoreStoredRows chatRoomStoreStoredRows(SqliteConnection& connection, const QList<ChatRoom>& rooms)
{
    constexpr qsizetype kSlice = 500;
    ChatRoomStoreStoredRows stored;
    for (qsizetype start = 0; start < rooms.size(); start += kSlice) {
        QList<SqlValue> ids;
        for (qsizetype i = start; i < std::min(rooms.size(), start + kSlice); ++i)
            ids.append(SqlValue(rooms.at(i).id));
        const SqlRows rows = connection.query(QStringLiteral("SELECT * FROM chat_rooms WHERE id IN (")
                                                  + chat_db::placeholders(ids.size()) + QStringLiteral(")"),
                                              ids);
        if (stored.columnIndex.isEmpty()) {
            for (int i = 0; i < rows.columns.size(); ++i)
                stored.columnIndex.insert(rows.columns.at(i), i);
        }
        const int idColumn = stored.columnIndex.value(QStringLiteral("id"), -1);
        if (idColumn < 0)
            return {};
        for (const SqlRow& row : rows.rows) {
            if (const std::optional<QString> id = row.at(idColumn).asText())
                stored.byId.insert(*id, row);
        }
    }
    return stored;
}

// What saving `rooms` runs on the database's thread: their rows are made there, not on the caller's
// (a burst of arrivals saves rooms every turn). Made outside the coroutine, so the list is moved into
// the body once, whatever the compiler does with a coroutine's own parameters.
std::function<void(SqliteConnection&)> chatRoomStoreSaveBody(QList<ChatRoom> rooms)
{
    return [rooms = std::move(rooms)](SqliteConnection& connection) {
        ChatRoomStoreStoredRows stored = chatRoomStoreStoredRows(connection, rooms);
        // Rooms of the same columns share one statement text, made once.
        QStringList lastColumns;
        QString lastSql;
        QStringList columns;
        QList<SqlValue> params;
        for (const ChatRoom& room : rooms) {
            const auto row = ChatRoomStore::chatRoomToRow(room);
            // A row that already holds these values is not written again: lists of
            // thousands of rooms are saved whole after every load.
            if (stored.holds(room.id, row))
                continue;
            columns.clear();
            params.clear();
            columns.reserve(qsizetype(row.size()));
            params.reserve(qsizetype(row.size()));
            for (const auto& [column, value] : row) {
                columns.append(column);
                params.append(value);
            }
            if (lastSql.isEmpty() || columns != lastColumns) {
                lastSql = QStringLiteral("INSERT OR REPLACE INTO chat_rooms (") + columns.join(QStringLiteral(", "))
                    + QStringLiteral(") VALUES (") + chat_db::placeholders(columns.size(), QStringLiteral(", "))
                    + QStringLiteral(")");
                lastColumns = columns;
            }
            connection.execute(lastSql, params);
            // A second save of the same room in this list is written as it comes.
            stored.byId.remove(room.id);
        }
    };
}

} // namespace

QCoro::Task<void> ChatRoomStore::saveChatRooms(QList<ChatRoom> rooms)
{
    if (rooms.isEmpty())
        co_return;
    try {
        std::function<void(SqliteConnection&)> body = chatRoomStoreSaveBody(std::move(rooms));
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        co_await db->transaction(std::move(body));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("saveChatRooms failed: "), error);
    }
}

namespace {

// A listing made on the database's thread: its rooms, and how many rows made no room.
struct ChatRoomStoreListing
{
    QList<ChatRoom> rooms;
    int unreadable = 0;
    std::optional<QString> deletionMarksFailure;
};

const QString& chatRoomStoreDeletionMarksSql()
{
    static const QString sql =
        QStringLiteral("SELECT chat_id, deleted_at FROM chat_room_user_state WHERE deleted_at IS NOT NULL");
    return sql;
}

// Temp triggers count this connection's writes to the room rows, whoever makes them; PRAGMA
// data_version moves when another connection commits. A count made afresh (a new connection,
// or the table made again, which drops its triggers) lets go of the listings kept. Nothing
// when the count cannot be made: the listing then reads the rows.
std::optional<ChatRoomRowMemo::RowsVersion> chatRoomStoreRowsVersion(SqliteConnection& connection, ChatRoomRowMemo& memo)
{
    static const QStringList kTriggers{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    try {
        const SqlRows held = connection.query(
            QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE type = 'trigger' "
                           "AND name LIKE 'chat_rooms_written_%' AND tbl_name = 'chat_rooms'"));
        if (held.isEmpty() || held.rows.first().at(0).asInt64().value_or(0) != kTriggers.size()) {
            for (const QString& kind : kTriggers)
                connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.chat_rooms_written_") + kind.toLower());
            connection.execute(QStringLiteral("DROP TABLE IF EXISTS temp.chat_rooms_writes"));
            connection.execute(QStringLiteral("CREATE TEMP TABLE chat_rooms_writes (n INTEGER NOT NULL)"));
            connection.execute(QStringLiteral("INSERT INTO temp.chat_rooms_writes (n) VALUES (0)"));
            // Counted from nothing again: no listing kept before matches it.
            memo.forgetListings();
            for (const QString& kind : kTriggers) {
                connection.execute(QStringLiteral("CREATE TEMP TRIGGER chat_rooms_written_") + kind.toLower()
                                   + QStringLiteral(" AFTER ") + kind
                                   + QStringLiteral(" ON main.chat_rooms BEGIN UPDATE chat_rooms_writes SET n = n + 1; END"));
            }
        }
        const SqlRows writes = connection.query(QStringLiteral("SELECT n FROM temp.chat_rooms_writes"));
        const SqlRows data = connection.query(QStringLiteral("PRAGMA data_version"));
        if (writes.isEmpty() || data.isEmpty())
            return std::nullopt;
        const std::optional<qint64> count = writes.rows.first().at(0).asInt64();
        const std::optional<qint64> version = data.rows.first().at(0).asInt64();
        if (!count || !version)
            return std::nullopt;
        return ChatRoomRowMemo::RowsVersion{*count, *version};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Rows, deletion marks and the rooms made of them, in one read of the file on its own thread:
// a list of a thousand rooms is not parsed on the caller's. A row that makes no room is left
// out (and counted); it does not hide the others.
// `everyRow`: the query reads the whole table, so the memo keeps only the rooms it listed.
ChatRoomStoreListing chatRoomStoreListing(SqliteConnection& connection, const QString& sql, const QList<SqlValue>& params,
                                          ChatRoomRowMemo& memo, bool everyRow)
{
    ChatRoomStoreListing listing;
    QHash<QString, QString> deleted;
    try {
        for (const SqlRow& row : connection.query(chatRoomStoreDeletionMarksSql()).rows)
            deleted.insert(row.at(0).asText().value_or(QString()), row.at(1).asText().value_or(QString()));
    } catch (const std::exception& error) {
        // The rooms still list, as if none were deleted.
        listing.deletionMarksFailure = QString::fromUtf8(error.what());
        deleted.clear();
    }
    // A start lists the rooms several times over rows nothing wrote meanwhile: the rooms of
    // the last read are taken again, as they are.
    QString key = sql;
    for (const SqlValue& param : params)
        key += u'\n' + param.asText().value_or(QString());
    const std::optional<ChatRoomRowMemo::RowsVersion> version = chatRoomStoreRowsVersion(connection, memo);
    std::optional<ChatRoomRowMemo::Listed> read = version ? memo.listedAt(key, *version) : std::nullopt;
    if (!read) {
        const SqlRows rows = connection.query(sql, params);
        read.emplace();
        read->rooms.reserve(rows.rows.size());
        QSet<QString> listed;
        for (const SqlRow& row : rows.rows) {
            try {
                read->rooms.append(memo.roomOf(row));
            } catch (const std::exception&) {
                ++read->unreadable;
                continue;
            }
            if (everyRow)
                listed.insert(read->rooms.last().id);
        }
        if (everyRow)
            memo.keepOnly(listed);
        if (version)
            memo.keepListed(key, *version, *read);
    }
    listing.unreadable = read->unreadable;
    const auto hidden = [&deleted](const ChatRoom& room) {
        const auto mark = deleted.constFind(room.id);
        if (mark == deleted.constEnd())
            return false;
        // Hidden until a message newer than the deletion arrives.
        const std::optional<Instant> deletedAt = parseIsoLenient(*mark);
        return !room.lastMessageAt || !deletedAt || !(*room.lastMessageAt > *deletedAt);
    };
    if (deleted.isEmpty() || std::none_of(read->rooms.cbegin(), read->rooms.cend(), hidden)) {
        listing.rooms = std::move(read->rooms);
        return listing;
    }
    listing.rooms.reserve(read->rooms.size());
    for (const ChatRoom& room : std::as_const(read->rooms)) {
        if (!hidden(room))
            listing.rooms.append(room);
    }
    return listing;
}

} // namespace

QCoro::Task<QList<ChatRoom>> ChatRoomStore::getChatRooms(QStringList teamIds, bool includeNullTeam)
{
    QList<ChatRoom> rooms;
    const AliveGuard alive = _alive.guard();
    try {
        const bool readable = co_await _ownership.cacheReadableNow();
        if (!readable || !alive)
            co_return rooms;
        QString where;
        if (!teamIds.isEmpty()) {
            const QString in = QStringLiteral("team_id IN (") + chat_db::placeholders(teamIds.size()) + QStringLiteral(")");
            where = includeNullTeam ? QString(QStringLiteral(" WHERE (team_id IS NULL OR ") + in + QStringLiteral(")"))
                                    : QString(QStringLiteral(" WHERE ") + in);
        } else if (includeNullTeam) {
            where = QStringLiteral(" WHERE team_id IS NULL");
        }
        const QString sql = QStringLiteral("SELECT * FROM chat_rooms") + where
                            + QStringLiteral(" ORDER BY last_message_at DESC, updated_at DESC");
        const QList<SqlValue> params = chatRoomStoreParams(teamIds);
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const bool everyRow = where.isEmpty();
        auto read = [sql, params, memo = _memo, everyRow](SqliteConnection& connection) {
            return chatRoomStoreListing(connection, sql, params, *memo, everyRow);
        };
        ChatRoomStoreListing listing = co_await db->read(std::move(read));
        if (!alive)
            co_return rooms;
        if (listing.deletionMarksFailure)
            qCDebug(logCategory("chat.db")).noquote() << QStringLiteral("getDeletedRoomIds failed: ") + *listing.deletionMarksFailure;
        if (listing.unreadable > 0)
            qCWarning(logCategory("chat.db")) << "getChatRooms left out" << listing.unreadable << "unreadable rows";
        rooms = std::move(listing.rooms);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getChatRooms failed: "), error);
        rooms.clear();
    }
    co_return rooms;
}

QCoro::Task<std::optional<ChatRoom>> ChatRoomStore::getCachedChatRoom(QString roomId)
{
    const AliveGuard alive = _alive.guard();
    const bool readable = co_await _ownership.cacheReadableNow();
    if (!readable || !alive)
        co_return std::nullopt;
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    QList<SqlValue> params{SqlValue(roomId)};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM chat_rooms WHERE id = ? LIMIT 1"), params);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return _memo->roomOf(rows.rows.first());
}

QCoro::Task<void> ChatRoomStore::pruneStaleChatRooms(bool includeNullTeam, QStringList keepIds, QStringList teamIds)
{
    if (teamIds.isEmpty() && !includeNullTeam)
        co_return;
    QStringList clauses;
    if (teamIds.isEmpty()) {
        clauses.append(QStringLiteral("team_id IS NULL"));
    } else {
        const QString marks = chat_db::placeholders(teamIds.size());
        clauses.append(includeNullTeam ? QString(QStringLiteral("(team_id IS NULL OR team_id IN (") + marks + QStringLiteral("))"))
                                       : QString(QStringLiteral("team_id IN (") + marks + QStringLiteral(")")));
    }
    if (!keepIds.isEmpty())
        clauses.append(QStringLiteral("id NOT IN (") + chat_db::placeholders(keepIds.size()) + QStringLiteral(")"));
    const QString select = QStringLiteral("SELECT id FROM chat_rooms WHERE ") + clauses.join(QStringLiteral(" AND "));
    const QList<SqlValue> params = chatRoomStoreParams(teamIds + keepIds);
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        // One transaction: a room is removed with everything cached for it, or not at all.
        auto work = db->transaction([select, params](SqliteConnection& c) {
            const SqlRows stale = c.query(select, params);
            for (const SqlRow& row : stale.rows) {
                const SqlValue id = row.at(0);
                c.execute(QStringLiteral("DELETE FROM messages WHERE room_id = ?"), {id});
                c.execute(QStringLiteral("DELETE FROM chat_participants WHERE chat_id = ?"), {id});
                c.execute(QStringLiteral("DELETE FROM chat_rooms WHERE id = ?"), {id});
                c.execute(QStringLiteral("DELETE FROM chat_sync_status WHERE chat_id = ?"), {id});
                c.execute(QStringLiteral("DELETE FROM chat_drafts WHERE chat_id = ?"), {id});
                c.execute(QStringLiteral("DELETE FROM group_receipt_cache WHERE room_id = ?"), {id});
            }
        });
        co_await std::move(work);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("pruneStaleChatRooms failed: "), error);
    }
}

QCoro::Task<void> ChatRoomStore::deleteMessagesInRoom(QString roomId, QStringList messageIds)
{
    messageIds.removeDuplicates();
    if (messageIds.isEmpty())
        co_return;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        constexpr qsizetype kSlice = 400;
        for (qsizetype start = 0; start < messageIds.size(); start += kSlice) {
            const QStringList slice = messageIds.mid(start, kSlice);
            QList<SqlValue> params{SqlValue(roomId)};
            params += chatRoomStoreParams(slice);
            const QString sql = QStringLiteral("DELETE FROM messages WHERE room_id = ? AND id IN (")
                + chat_db::placeholders(slice.size()) + QStringLiteral(")");
            co_await db->execute(sql, params);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("deleteMessagesInRoom failed: "), error);
    }
}

QCoro::Task<void> ChatRoomStore::markRoomDeleted(QString roomId, QString at)
{
    RoomUserStateFields fields;
    fields.deletedAt = at;
    fields.clearedAt = at;
    co_await clearRoomBefore(roomId, at, fields, QStringLiteral("markRoomDeleted"));
}

QCoro::Task<void> ChatRoomStore::setRoomClearedAt(QString roomId, QString at)
{
    RoomUserStateFields fields;
    fields.clearedAt = at;
    co_await clearRoomBefore(roomId, at, fields, QStringLiteral("setRoomClearedAt"));
}

QCoro::Task<void> ChatRoomStore::clearRoomBefore(QString roomId, QString at, RoomUserStateFields fields, QString what)
{
    const AliveGuard alive = _alive.guard();
    co_await upsertRoomUserState(roomId, fields);
    if (!alive)
        co_return;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> before{SqlValue(roomId), SqlValue(at)};
        co_await db->execute(QStringLiteral("DELETE FROM messages WHERE room_id = ? AND created_at < ?"), before);
        QList<SqlValue> room{SqlValue(roomId)};
        co_await db->execute(QStringLiteral("DELETE FROM group_receipt_cache WHERE room_id = ?"), room);
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
    }
}

QCoro::Task<void> ChatRoomStore::upsertRoomUserState(QString roomId, RoomUserStateFields fields)
{
    const SqlStatement statement = chat_db_room::userStateUpsert(roomId, fields.deletedAt, fields.clearedAt, fields.isPinned,
                                                                 fields.isMuted, formatWireTime(Clock::instance().now()));
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        co_await db->execute(statement.sql, statement.params);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("upsertRoomUserState failed: "), error);
    }
}

QCoro::Task<QMap<QString, QString>> ChatRoomStore::getDeletedRoomIds()
{
    QMap<QString, QString> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT chat_id, deleted_at FROM chat_room_user_state WHERE deleted_at IS NOT NULL"));
        for (const SqlRow& row : rows.rows)
            out.insert(row.at(0).asText().value_or(QString()), row.at(1).asText().value_or(QString()));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getDeletedRoomIds failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> ChatRoomStore::getRoomClearedAt(QString roomId)
{
    std::optional<QString> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(roomId)};
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT cleared_at FROM chat_room_user_state WHERE chat_id = ? LIMIT 1"), params);
        if (!rows.isEmpty())
            out = rows.rows.first().at(0).asText();
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getRoomClearedAt failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<QHash<QString, QString>> ChatRoomStore::getRoomsClearedAt(QStringList roomIds)
{
    QHash<QString, QString> out;
    if (roomIds.isEmpty())
        co_return out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        // One trip to the database's thread, read in slices below SQLite's limit on bound values.
        auto read = [roomIds](SqliteConnection& connection) {
            constexpr qsizetype kSlice = 500;
            QHash<QString, QString> found;
            for (qsizetype start = 0; start < roomIds.size(); start += kSlice) {
                const QList<SqlValue> params = chatRoomStoreParams(roomIds.mid(start, kSlice));
                const SqlRows rows = connection.query(
                    QStringLiteral("SELECT chat_id, cleared_at FROM chat_room_user_state WHERE cleared_at IS NOT NULL "
                                   "AND chat_id IN (")
                        + chat_db::placeholders(params.size()) + QStringLiteral(")"),
                    params);
                for (const SqlRow& row : rows.rows) {
                    const std::optional<QString> id = row.at(0).asText();
                    const std::optional<QString> at = row.at(1).asText();
                    if (id && at)
                        found.insert(*id, *at);
                }
            }
            return found;
        };
        out = co_await db->read(std::move(read));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getRoomsClearedAt failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<void> ChatRoomStore::setRoomFlag(QString roomId, std::optional<bool> isPinned, std::optional<bool> isMuted)
{
    RoomUserStateFields fields;
    fields.isPinned = isPinned;
    fields.isMuted = isMuted;
    co_await upsertRoomUserState(roomId, fields);
}

QCoro::Task<void> ChatRoomStore::clearDirectChatDeletedWith(QString userId)
{
    // The id is matched as one quoted element of the stored member array; its
    // own "%", "_" and "\" must not act as wildcards.
    QString escaped = userId;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    const QString pattern = QStringLiteral("%\"") + escaped + QStringLiteral("\"%");
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(pattern)};
        co_await db->execute(QStringLiteral("UPDATE chat_room_user_state SET deleted_at = NULL WHERE deleted_at IS NOT NULL "
                                            "AND chat_id IN (SELECT id FROM chat_rooms WHERE room_type = 'direct' "
                                            "AND participant_ids LIKE ? ESCAPE '\\')"),
                             params);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("clearDirectChatDeletedWith failed: "), error);
    }
}

} // namespace tolvik

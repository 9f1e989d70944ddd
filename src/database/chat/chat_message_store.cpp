#include "database/chat/chat_database_helper.h"

#include "core/chat/chat_wire_readers.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "models/chat/chat_media_url.h"
#include "models/chat/chat_message.h"
#include "models/chat/chat_participant.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QThread>

#include <string>
#include <unordered_map>
#include <vector>

namespace tolvik {

// Named, not anonymous: these types live in coroutine frames.
namespace chat_db_messages {

constexpr qsizetype kMergeSlice = 400;
// Larger pages are parsed off the event loop.
constexpr qsizetype kInlineParseRows = 50;

const QString kPageOrder = QStringLiteral(" ORDER BY created_at DESC, server_seq_id DESC");
// Rows from the room's cleared-at time on (all rows of a room never cleared).
const QString kClearedAtFilter =
    QStringLiteral(" AND created_at >= COALESCE((SELECT cleared_at FROM chat_room_user_state WHERE chat_id = ?), '')");

// Kept from the stored row when the incoming message lacks them.
const std::vector<std::string> kKeptWhenNull = {
    "read_at",         "delivered_recipient_at",  "actor_kind",         "sender_external_identity_id",
    "sender_authority_user_id", "sender_authority_name", "sender_authority_avatar", "generation_status",
    "sender_purpose_built",     "sender_owner_user_id",
};

// The stored rows of one save's ids, and where each column sits in them.
struct StoredRows
{
    QHash<QString, SqlRow> byId;
    std::unordered_map<std::string, int> columnIndex;

    SqlValue value(const SqlRow& row, const std::string& column) const
    {
        const auto it = columnIndex.find(column);
        return it == columnIndex.end() ? SqlValue() : row.at(it->second);
    }
};

StoredRows readMergeState(SqliteConnection& c, const QList<Json>& maps)
{
    QList<SqlValue> ids;
    for (const Json& map : maps)
        ids.append(chat_db::fromJson(map["id"]));
    StoredRows state;
    for (qsizetype start = 0; start < ids.size(); start += kMergeSlice) {
        const QList<SqlValue> slice = ids.mid(start, kMergeSlice);
        const SqlRows rows = c.query(QStringLiteral("SELECT * FROM messages WHERE id IN (") + chat_db::placeholders(slice.size())
                                         + QStringLiteral(")"),
                                     slice);
        if (state.columnIndex.empty()) {
            for (int i = 0; i < rows.columns.size(); ++i)
                state.columnIndex.emplace(rows.columns.at(i).toStdString(), i);
        }
        for (const SqlRow& row : rows.rows)
            state.byId.insert(row.value(u"id").asText().value_or(QString()), row);
    }
    return state;
}

bool storedRowUnchanged(const StoredRows& state, const SqlRow& stored, const Json& merged)
{
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        const SqlValue before = state.value(stored, it.key());
        const SqlValue after = chat_db::fromJson(it.value());
        if (it.key() == "file_url" && before.asText() && after.asText()) {
            // A re-signed address of the same stored file is the same file.
            if (StableMediaCacheKey::stableKey(*before.asText()) != StableMediaCacheKey::stableKey(*after.asText()))
                return false;
            continue;
        }
        if (!(before == after))
            return false;
    }
    return true;
}

void mergeStoredRow(Json& map, const StoredRows& state, const SqlRow& stored)
{
    const bool readIncoming = map.value("is_read", false) == true;
    map["is_read"] = readIncoming || chat_db::isOne(state.value(stored, "is_read"));
    // A stored NULL counts as delivered.
    const bool deliveredIncoming = map.value("is_delivered", true) != false;
    map["is_delivered"] = deliveredIncoming || state.value(stored, "is_delivered").asInt64() != qint64(0);
    for (const std::string& key : kKeptWhenNull) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            map[key] = chat_db::toJson(state.value(stored, key));
    }
    // Deleted on this device stays deleted until restoreMessage: an echo of the
    // message must not bring it back.
    if (chat_db::isOne(state.value(stored, "is_deleted")))
        map["is_deleted"] = 1;
}

// Rows per insert statement: 14 rows of the message map's columns stay under
// SQLite's 999 bound values.
constexpr size_t kRowsPerInsert = 14;

// The inserts of one save: consecutive maps with the same keys share one
// multi-row statement, so a large save prepares few statements.
class MessageInserts
{
public:
    explicit MessageInserts(SqliteConnection& connection) : _connection(connection) {}

    void add(const Json& map)
    {
        std::vector<std::string> keys;
        keys.reserve(map.size());
        for (auto it = map.begin(); it != map.end(); ++it)
            keys.push_back(it.key());
        if (keys != _keys || _rows == kRowsPerInsert) {
            flush();
            _keys = std::move(keys);
        }
        for (auto it = map.begin(); it != map.end(); ++it)
            _params.append(chat_db::fromJson(it.value()));
        ++_rows;
    }

    void flush()
    {
        if (_rows == 0)
            return;
        QStringList columns;
        for (const std::string& key : _keys)
            columns.append(QString::fromStdString(key));
        const QString row = QStringLiteral("(") + chat_db::placeholders(columns.size(), QStringLiteral(", ")) + QStringLiteral(")");
        QStringList rows;
        for (size_t i = 0; i < _rows; ++i)
            rows.append(row);
        _connection.execute(QStringLiteral("INSERT OR REPLACE INTO messages (") + columns.join(QStringLiteral(", "))
                                + QStringLiteral(") VALUES ") + rows.join(QStringLiteral(", ")),
                            _params);
        _params.clear();
        _rows = 0;
    }

private:
    SqliteConnection& _connection;
    std::vector<std::string> _keys;
    QList<SqlValue> _params;
    size_t _rows = 0;
};

// --- the row adapter's JSON columns ---

std::optional<Json> decodedText(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseJson(qStringFromUtf8(value.get_ref<const std::string&>()));
}

bool isListOf(const Json& value, bool (Json::*test)() const noexcept)
{
    if (!value.is_array())
        return false;
    for (const Json& element : value) {
        if (!(element.*test)())
            return false;
    }
    return true;
}

Json decodeReactions(const Json& value)
{
    const std::optional<Json> decoded = decodedText(value);
    Json out = Json::object();
    if (!decoded || !decoded->is_object())
        return out;
    for (auto it = decoded->begin(); it != decoded->end(); ++it) {
        if (it->is_null()) {
            out[it.key()] = Json::array();
        } else if (isListOf(*it, &Json::is_string)) {
            out[it.key()] = *it;
        } else {
            return Json::object();
        }
    }
    return out;
}

Json decodeMentions(const Json& value)
{
    const std::optional<Json> decoded = decodedText(value);
    if (decoded && isListOf(*decoded, &Json::is_object))
        return *decoded;
    return Json::array();
}

Json decodeObjectOrNull(const Json& value)
{
    const std::optional<Json> decoded = decodedText(value);
    if (decoded && decoded->is_object())
        return *decoded;
    return Json();
}

Json decodeListOrNull(const Json& value, bool (Json::*test)() const noexcept)
{
    const std::optional<Json> decoded = decodedText(value);
    if (decoded && isListOf(*decoded, test))
        return *decoded;
    return Json();
}

void decodeColumn(Json& map, const char* key, Json (*decode)(const Json&))
{
    const auto it = map.find(key);
    if (it != map.end() && it->is_string())
        *it = decode(*it);
}

void decodeListColumn(Json& map, const char* key, bool (Json::*test)() const noexcept)
{
    const auto it = map.find(key);
    if (it != map.end() && it->is_string())
        *it = decodeListOrNull(*it, test);
}

QList<ChatMessage> parseMessageMaps(const QList<Json>& maps)
{
    QList<ChatMessage> out;
    out.reserve(maps.size());
    for (const Json& map : maps)
        out.append(ChatMessage::fromMap(map));
    return out;
}

struct BackgroundParseOutcome
{
    QList<ChatMessage> messages;
    std::exception_ptr error;
};

// Parses on a short-lived thread; the result comes back on the calling thread.
QCoro::Task<QList<ChatMessage>> parseMessageMapsInBackground(QList<Json> maps)
{
    auto outcome = std::make_shared<BackgroundParseOutcome>();
    Completer<QList<ChatMessage>> done;
    QThread* thread = QThread::create([outcome, maps = std::move(maps)] {
        try {
            outcome->messages = parseMessageMaps(maps);
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    // The thread object lives here, so finished() is delivered on this thread.
    QObject::connect(thread, &QThread::finished, thread, [thread, outcome, done]() mutable {
        if (outcome->error)
            done.fail(outcome->error);
        else
            done.complete(std::move(outcome->messages));
        thread->deleteLater();
    });
    thread->start();
    QList<ChatMessage> messages = co_await done.task();
    co_return messages;
}

} // namespace chat_db_messages

Json ChatDatabaseHelper::rowToFromMap(Json row, const std::optional<QString>& owner)
{
    if (owner) {
        const std::optional<QString> sender =
            readString(row, {"sender_external_identity_id", "sender_actor_id", "user_id", "sender_id"});
        if (sender && *sender != *owner) {
            // Someone else's local file address means nothing on this device.
            const Json stored = row.contains("file_url") ? row["file_url"] : Json();
            const std::optional<QString> received = receivedMediaUrl(stored);
            row["file_url"] = received ? Json(*received) : Json(nullptr);
        }
    }
    for (const char* key : {"is_edited", "is_read", "is_optimistic", "is_forwarded", "is_pinned"}) {
        const auto it = row.find(key);
        if (it != row.end())
            *it = (*it == Json(1));
    }
    if (const auto it = row.find("is_delivered"); it != row.end())
        *it = !(*it == Json(0));
    chat_db_messages::decodeColumn(row, "reactions", chat_db_messages::decodeReactions);
    chat_db_messages::decodeColumn(row, "mentions", chat_db_messages::decodeMentions);
    chat_db_messages::decodeColumn(row, "ai_context", chat_db_messages::decodeObjectOrNull);
    chat_db_messages::decodeColumn(row, "ai_message_content", chat_db_messages::decodeObjectOrNull);
    chat_db_messages::decodeListColumn(row, "call_participants", &Json::is_string);
    chat_db_messages::decodeListColumn(row, "mail_to_emails", &Json::is_string);
    chat_db_messages::decodeListColumn(row, "workflow_options", &Json::is_object);
    chat_db_messages::decodeListColumn(row, "workflow_steps", &Json::is_object);
    chat_db_messages::decodeListColumn(row, "mail_attachments", &Json::is_object);
    return row;
}

void ChatDatabaseHelper::writeMergedMessages(SqliteConnection& c, const QList<Json>& maps)
{
    const chat_db_messages::StoredRows state = chat_db_messages::readMergeState(c, maps);
    chat_db_messages::MessageInserts inserts(c);
    for (const Json& incoming : maps) {
        const QString id = JsonRead::text(incoming, "id").value_or(QString());
        const auto stored = state.byId.constFind(id);
        if (stored == state.byId.constEnd()) {
            inserts.add(incoming);
            continue;
        }
        Json map = incoming;
        chat_db_messages::mergeStoredRow(map, state, *stored);
        if (chat_db_messages::storedRowUnchanged(state, *stored, map))
            continue;
        inserts.add(map);
    }
    inserts.flush();
}

QCoro::Task<void> ChatDatabaseHelper::saveMessages(QList<ChatMessage> messages)
{
    if (messages.isEmpty())
        co_return;
    QList<Json> maps;
    for (const ChatMessage& message : messages) {
        if (storableNow(message))
            maps.append(message.toMap());
    }
    if (maps.isEmpty())
        co_return;
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
        auto work = db->transaction([maps = std::move(maps)](SqliteConnection& c) { writeMergedMessages(c, maps); });
        co_await std::move(work);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("saveMessages failed: "), error);
    }
}

QCoro::Task<QList<Json>> ChatDatabaseHelper::readMessageRows(QString sql, QList<SqlValue> params)
{
    const std::optional<QString> ownerBefore = unsentRowsOwner();
    std::shared_ptr<SqliteDb> db = co_await database();
    const SqlRows rows = co_await db->query(sql, params);
    // An account switch during the query: no owner for this read.
    const std::optional<QString> owner = unsentRowsOwner() == ownerBefore ? ownerBefore : std::nullopt;
    std::vector<std::string> names;
    names.reserve(size_t(rows.columns.size()));
    for (const QString& column : rows.columns)
        names.push_back(column.toStdString());
    QList<Json> out;
    out.reserve(rows.size());
    for (const SqlRow& row : rows.rows) {
        // Column names are unique: append without the ordered map's duplicate search.
        Json map = Json::object();
        auto& entries = static_cast<Json::object_t::Container&>(map.get_ref<Json::object_t&>());
        entries.reserve(names.size());
        for (int i = 0; i < row.size() && size_t(i) < names.size(); ++i)
            entries.emplace_back(names[size_t(i)], chat_db::toJson(row.at(i)));
        out.append(rowToFromMap(std::move(map), owner));
    }
    co_return out;
}

QCoro::Task<QList<ChatMessage>> ChatDatabaseHelper::readMessagePage(QString sql, QList<SqlValue> params)
{
    QList<ChatMessage> out;
    try {
        const QList<Json> maps = co_await readMessageRows(sql, params);
        if (maps.size() <= chat_db_messages::kInlineParseRows) {
            out = chat_db_messages::parseMessageMaps(maps);
        } else {
            QList<ChatMessage> parsed = co_await chat_db_messages::parseMessageMapsInBackground(maps);
            out = std::move(parsed);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("reading a message page failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<QList<ChatMessage>> ChatDatabaseHelper::getMessages(QString roomId, int limit)
{
    const bool readable = co_await cacheReadableNow();
    if (!readable)
        co_return QList<ChatMessage>();
    // The room's cleared-at time is read in the same query: one round trip per page.
    const QString sql = QStringLiteral("SELECT * FROM messages WHERE room_id = ? AND is_deleted = 0")
        + chat_db_messages::kClearedAtFilter + chat_db_messages::kPageOrder + QStringLiteral(" LIMIT ?");
    QList<SqlValue> params{SqlValue(roomId), SqlValue(roomId), SqlValue(limit)};
    QList<ChatMessage> page = co_await readMessagePage(sql, params);
    co_return page;
}

QCoro::Task<QList<ChatMessage>> ChatDatabaseHelper::getMessagesBefore(QString roomId, Instant before)
{
    const bool readable = co_await cacheReadableNow();
    if (!readable)
        co_return QList<ChatMessage>();
    const QString sql = QStringLiteral("SELECT * FROM messages WHERE room_id = ? AND is_deleted = 0 AND created_at < ?")
        + chat_db_messages::kClearedAtFilter + chat_db_messages::kPageOrder + QStringLiteral(" LIMIT 50");
    QList<SqlValue> params{SqlValue(roomId), SqlValue(formatWireTime(before)), SqlValue(roomId)};
    QList<ChatMessage> page = co_await readMessagePage(sql, params);
    co_return page;
}

QCoro::Task<QMap<QString, QList<ChatMessage>>> ChatDatabaseHelper::getMessagesForRooms(QStringList roomIds, int limit)
{
    QMap<QString, QList<ChatMessage>> out;
    roomIds.removeDuplicates();
    if (roomIds.isEmpty())
        co_return out;
    const bool readable = co_await cacheReadableNow();
    if (!readable)
        co_return out;
    QList<SqlValue> params;
    for (const QString& id : roomIds)
        params.append(SqlValue(id));
    params.append(SqlValue(limit));
    // Each room's newest rows from its cleared-at time on, ranked within the room.
    const QString sql = QStringLiteral(
        "SELECT * FROM (SELECT m.*, ROW_NUMBER() OVER (PARTITION BY m.room_id ORDER BY m.created_at DESC, "
        "m.server_seq_id DESC) AS page_rank FROM messages m WHERE m.room_id IN (")
        + chat_db::placeholders(roomIds.size())
        + QStringLiteral(") AND m.is_deleted = 0 AND m.created_at >= COALESCE((SELECT cleared_at FROM chat_room_user_state "
                         "WHERE chat_id = m.room_id), '')) WHERE page_rank <= ? ORDER BY room_id, page_rank");
    const QList<ChatMessage> messages = co_await readMessagePage(sql, params);
    for (const ChatMessage& message : messages)
        out[message.roomId.value_or(QString())].append(message);
    co_return out;
}

QCoro::Task<std::optional<ChatMessage>> ChatDatabaseHelper::getMessageById(QString messageId)
{
    std::optional<ChatMessage> out;
    try {
        QList<SqlValue> params{SqlValue(messageId)};
        const QList<Json> maps = co_await readMessageRows(QStringLiteral("SELECT * FROM messages WHERE id = ? LIMIT 1"), params);
        if (!maps.isEmpty())
            out = ChatMessage::fromMap(maps.first());
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getMessageById failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<void> ChatDatabaseHelper::deleteMessage(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await runSwallowed(QStringLiteral("UPDATE messages SET is_deleted = 1 WHERE id = ?"), params, QStringLiteral("deleteMessage"));
}

QCoro::Task<void> ChatDatabaseHelper::restoreMessage(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await runSwallowed(QStringLiteral("UPDATE messages SET is_deleted = 0 WHERE id = ?"), params, QStringLiteral("restoreMessage"));
}

QCoro::Task<void> ChatDatabaseHelper::deleteMessagesBefore(QString roomId, QString before)
{
    QList<SqlValue> params{SqlValue(roomId), SqlValue(before)};
    co_await runSwallowed(QStringLiteral("DELETE FROM messages WHERE room_id = ? AND created_at < ?"), params,
                          QStringLiteral("deleteMessagesBefore"));
}

QCoro::Task<void> ChatDatabaseHelper::hydrateChatTransaction(QString chatId, QList<ChatMessage> messages,
                                                             QList<ChatParticipant> participants, Instant syncTime)
{
    QList<Json> maps;
    maps.reserve(messages.size());
    for (const ChatMessage& message : messages)
        maps.append(message.toMap());
    QList<SqlStatement> roster;
    for (const ChatParticipant& participant : participants) {
        QStringList columns;
        QList<SqlValue> params;
        for (const auto& [column, value] : participantToRow(chatId, participant)) {
            columns.append(column);
            params.append(value);
        }
        roster.append({QStringLiteral("INSERT OR REPLACE INTO chat_participants (") + columns.join(QStringLiteral(", "))
                           + QStringLiteral(") VALUES (") + chat_db::placeholders(columns.size(), QStringLiteral(", "))
                           + QStringLiteral(")"),
                       params});
    }
    const qint64 syncMs = syncTime.millis();
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
        auto work = db->transaction([chatId, maps = std::move(maps), roster = std::move(roster), syncMs](SqliteConnection& c) {
            if (!maps.isEmpty())
                writeMergedMessages(c, maps);
            c.execute(QStringLiteral("DELETE FROM chat_participants WHERE chat_id = ?"), {chatId});
            for (const SqlStatement& insert : roster)
                c.execute(insert.sql, insert.params);
            c.execute(QStringLiteral("INSERT OR REPLACE INTO chat_sync_status (chat_id, last_sync_at, is_fully_synced) "
                                     "VALUES (?, ?, 1)"),
                      {chatId, syncMs});
        });
        co_await std::move(work);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("hydrateChatTransaction failed: "), error);
    }
}

QCoro::Task<QSet<QString>> ChatDatabaseHelper::getPinnedMessageIds()
{
    QSet<QString> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT id FROM messages WHERE is_pinned = 1"));
        for (const SqlRow& row : rows.rows) {
            if (const std::optional<QString> id = row.at(0).asText())
                out.insert(*id);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getPinnedMessageIds failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<QMap<QString, ChatMessage>> ChatDatabaseHelper::getLatestMessagePerRoom(QStringList roomIds)
{
    QMap<QString, ChatMessage> out;
    try {
        for (const QString& roomId : roomIds) {
            QList<SqlValue> params{SqlValue(roomId)};
            const QList<Json> maps = co_await readMessageRows(
                QStringLiteral("SELECT * FROM messages WHERE room_id = ? AND is_deleted = 0") + chat_db_messages::kPageOrder
                    + QStringLiteral(" LIMIT 1"),
                params);
            if (maps.isEmpty() || JsonRead::text(maps.first(), "id").value_or(QString()).isEmpty())
                continue;
            try {
                out.insert(roomId, ChatMessage::fromMap(maps.first()));
            } catch (const std::exception& error) {
                chat_db::logFailure(QStringLiteral("skipping an unreadable latest message: "), error);
            }
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getLatestMessagePerRoom failed: "), error);
    }
    co_return out;
}

QCoro::Task<void> ChatDatabaseHelper::runSwallowed(QString sql, QList<SqlValue> params, QString what)
{
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
        co_await db->execute(sql, params);
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
    }
}

} // namespace tolvik

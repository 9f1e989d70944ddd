#include "database/chat/chat_message_store.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_participant_store.h"

#include "core/chat/chat_wire_readers.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/message_text_sharing.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvik {

// Named, not anonymous: these types live in coroutine frames.
namespace chat_db_messages {

constexpr qsizetype kMergeSlice = 400;
// Larger pages are parsed off the event loop.
constexpr qsizetype kInlineParseRows = 50;
// A message page of more rows than this is read into messages on the pool.
constexpr qsizetype kInlinePageRows = 8;

const QString kPageOrder = QStringLiteral(" ORDER BY created_at DESC, server_seq_id DESC");
// Rows from the room's cleared-at time on (all rows of a room never cleared).
const QString kClearedAtFilter =
    QStringLiteral(" AND created_at >= COALESCE((SELECT cleared_at FROM chat_room_user_state WHERE chat_id = ?), '')");

// A room's newest rows from its cleared-at time on: room id, room id, limit.
const QString& roomPageSql()
{
    static const QString sql = QStringLiteral("SELECT * FROM messages WHERE room_id = ? AND is_deleted = 0")
        + kClearedAtFilter + kPageOrder + QStringLiteral(" LIMIT ?");
    return sql;
}

// Kept from the stored row when the incoming message lacks them.
const std::vector<std::string> kKeptWhenNull = {
    "read_at",         "delivered_recipient_at",  "actor_kind",         "sender_external_identity_id",
    "sender_authority_user_id", "sender_authority_name", "sender_authority_avatar", "generation_status",
    "sender_purpose_built",     "sender_owner_user_id",
};

// --- the merge write ---
//
// Rows are read and bound as JSON values straight from SQLite (UTF-8 text, no
// QString round trip), and statements come from the connection's cache, so a
// large save parses its SQL once.

// A stored column as JSON: text as UTF-8, integers, doubles, NULL as null and
// blobs as binary, which no incoming value equals.
Json storedColumnValue(const SqliteStatement& statement, int column)
{
    switch (statement.columnType(column)) {
    case SqlValue::Type::Integer:
        return Json(statement.columnInt64(column));
    case SqlValue::Type::Real:
        return Json(statement.columnDouble(column));
    case SqlValue::Type::Text:
        return Json(std::string(statement.columnText(column)));
    case SqlValue::Type::Blob:
        return Json::binary({});
    case SqlValue::Type::Null:
        break;
    }
    return Json();
}

// A stored value as the merge copies it into a map: blobs read as null.
Json keptStoredValue(const Json& stored)
{
    return stored.is_binary() ? Json() : stored;
}

qint64 boundInteger(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto raw = value.get<quint64>();
        if (raw > quint64(std::numeric_limits<qint64>::max()))
            throw std::out_of_range("integer too large for SQLite");
        return qint64(raw);
    }
    return value.get<qint64>();
}

// A map value as stored: booleans as 1 and 0, arrays and objects as JSON text.
void bindMessageValue(SqliteStatement& statement, int index, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        statement.bindInt64(index, value.get<bool>() ? 1 : 0);
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        statement.bindInt64(index, boundInteger(value));
        return;
    case Json::value_t::number_float:
        statement.bindDouble(index, value.get<double>());
        return;
    case Json::value_t::string:
        statement.bindText(index, value.get_ref<const std::string&>());
        return;
    case Json::value_t::array:
    case Json::value_t::object: {
        const QByteArray text = toJsonBytes(value);
        statement.bindText(index, std::string_view(text.constData(), size_t(text.size())));
        return;
    }
    default:
        statement.bindNull(index);
        return;
    }
}

// The text a map value is stored as, when it is stored as text.
std::optional<std::string> storedTextOf(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_array() || value.is_object())
        return toJsonBytes(value).toStdString();
    return std::nullopt;
}

// Whether writing `incoming` would store what `stored` holds: same type and
// same value (an integer never equals a double).
bool sameStoredValue(const Json& stored, const Json& incoming)
{
    switch (incoming.type()) {
    case Json::value_t::boolean:
        return stored.is_number_integer() && stored.get<qint64>() == (incoming.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return stored.is_number_integer() && stored.get<qint64>() == boundInteger(incoming);
    case Json::value_t::number_float:
        return stored.is_number_float() && stored.get<double>() == incoming.get<double>();
    case Json::value_t::string:
        return stored.is_string() && stored.get_ref<const std::string&>() == incoming.get_ref<const std::string&>();
    case Json::value_t::array:
    case Json::value_t::object:
        return stored.is_string() && stored.get_ref<const std::string&>() == toJsonBytes(incoming).toStdString();
    default:
        return stored.is_null();
    }
}

bool storedIsOne(const Json& stored)
{
    return stored.is_number_integer() && stored.get<qint64>() == 1;
}

// The stored rows of one save's ids, and where each column sits in them.
struct StoredRows
{
    std::unordered_map<std::string, std::vector<Json>> byId;
    std::unordered_map<std::string, int> columnIndex;

    const Json& value(const std::vector<Json>& row, const std::string& column) const
    {
        static const Json missing;
        const auto it = columnIndex.find(column);
        return it == columnIndex.end() ? missing : row.at(size_t(it->second));
    }
};

std::string messageIdKey(const Json& map)
{
    const auto it = map.find("id");
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

StoredRows readMergeState(SqliteConnection& c, const QList<Json>& maps)
{
    StoredRows state;
    for (qsizetype start = 0; start < maps.size(); start += kMergeSlice) {
        const qsizetype count = std::min(kMergeSlice, maps.size() - start);
        SqliteStatement statement = c.prepare(QStringLiteral("SELECT * FROM messages WHERE id IN (")
                                              + chat_db::placeholders(count) + QStringLiteral(")"));
        for (qsizetype i = 0; i < count; ++i) {
            const Json& map = maps.at(start + i);
            const auto id = map.find("id");
            bindMessageValue(statement, int(i + 1), id == map.end() ? Json() : *id);
        }
        bool hasRow = statement.step();
        // Columns after the first step (see SqliteStatement::columnCount).
        const int columns = statement.columnCount();
        if (state.columnIndex.empty()) {
            for (int i = 0; i < columns; ++i)
                state.columnIndex.emplace(statement.columnName(i).toStdString(), i);
        }
        const auto idColumn = state.columnIndex.find("id");
        for (; hasRow; hasRow = statement.step()) {
            std::vector<Json> row;
            row.reserve(size_t(columns));
            for (int i = 0; i < columns; ++i)
                row.push_back(storedColumnValue(statement, i));
            const Json* id = idColumn == state.columnIndex.end() ? nullptr : &row.at(size_t(idColumn->second));
            std::string key = id && id->is_string() ? id->get<std::string>() : std::string();
            state.byId.insert_or_assign(std::move(key), std::move(row));
        }
    }
    return state;
}

bool storedRowUnchanged(const StoredRows& state, const std::vector<Json>& stored, const Json& merged)
{
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        const Json& before = state.value(stored, it.key());
        if (it.key() == "file_url" && before.is_string()) {
            if (const std::optional<std::string> after = storedTextOf(it.value())) {
                // A re-signed address of the same stored file is the same file.
                if (StableMediaCacheKey::stableKey(qStringFromUtf8(before.get_ref<const std::string&>()))
                    != StableMediaCacheKey::stableKey(qStringFromUtf8(*after)))
                    return false;
                continue;
            }
        }
        if (!sameStoredValue(before, it.value()))
            return false;
    }
    return true;
}

void mergeStoredRow(Json& map, const StoredRows& state, const std::vector<Json>& stored)
{
    const bool readIncoming = map.value("is_read", false) == true;
    map["is_read"] = readIncoming || storedIsOne(state.value(stored, "is_read"));
    // A stored NULL counts as delivered.
    const bool deliveredIncoming = map.value("is_delivered", true) != false;
    const Json& storedDelivered = state.value(stored, "is_delivered");
    map["is_delivered"] = deliveredIncoming || !(storedDelivered.is_number_integer() && storedDelivered.get<qint64>() == 0);
    for (const std::string& key : kKeptWhenNull) {
        const auto it = map.find(key);
        if (it == map.end() || it->is_null())
            map[key] = keptStoredValue(state.value(stored, key));
    }
    // Deleted on this device stays deleted until restoreMessage: an echo of the
    // message must not bring it back.
    if (storedIsOne(state.value(stored, "is_deleted")))
        map["is_deleted"] = 1;
}

// The inserts of one save: one prepared single-row statement per run of maps
// with the same keys, bound straight from the map's values.
class MessageInserts
{
public:
    explicit MessageInserts(SqliteConnection& connection) : _connection(connection) {}

    void add(const Json& map)
    {
        if (!sameKeys(map)) {
            _statement.reset();
            _keys.clear();
            QStringList columns;
            for (auto it = map.begin(); it != map.end(); ++it) {
                _keys.push_back(it.key());
                columns.append(QString::fromStdString(it.key()));
            }
            _statement.emplace(_connection.prepare(
                QStringLiteral("INSERT OR REPLACE INTO messages (") + columns.join(QStringLiteral(", "))
                + QStringLiteral(") VALUES (") + chat_db::placeholders(columns.size(), QStringLiteral(", "))
                + QStringLiteral(")")));
        }
        int index = 1;
        for (auto it = map.begin(); it != map.end(); ++it)
            bindMessageValue(*_statement, index++, it.value());
        _statement->run();
        _statement->reset();
    }

private:
    bool sameKeys(const Json& map) const
    {
        if (!_statement || map.size() != _keys.size())
            return false;
        size_t i = 0;
        for (auto it = map.begin(); it != map.end(); ++it, ++i) {
            if (it.key() != _keys[i])
                return false;
        }
        return true;
    }

    SqliteConnection& _connection;
    std::vector<std::string> _keys;
    std::optional<SqliteStatement> _statement;
};

// --- converting many rows ---

// Rows per part; many rows split into up to kMaxParts parts on the CPU pool,
// a few convert on the calling thread alone.
constexpr qsizetype kRowsPerPart = 1000;
constexpr qsizetype kMaxParts = 4;

// Runs convert(i) for every i below count, in parts on the CPU pool when
// there are many (the calling thread takes a share). The first failure is
// rethrown once every part has ended.
template<typename Convert>
void forEachInParts(qsizetype count, const Convert& convert)
{
    const qsizetype parts =
        std::clamp<qsizetype>(std::min<qsizetype>(count / kRowsPerPart, QThread::idealThreadCount()), 1, kMaxParts);
    const qsizetype chunk = (count + parts - 1) / parts;
    const auto runPart = [&convert, count, chunk](qsizetype part) {
        for (qsizetype i = part * chunk; i < std::min(count, (part + 1) * chunk); ++i)
            convert(i);
    };
    if (parts == 1) {
        runPart(0);
        return;
    }
    runPartsOnPool(parts, runPart);
}

// Each message's row map, in order. Runs on the database worker, so saves
// keep their order and the event loop is not held by a large one.
QList<Json> buildMessageMaps(const QList<ChatMessage>& messages)
{
    QList<Json> maps(messages.size());
    Json* out = maps.data();
    const ChatMessage* in = messages.constData();
    forEachInParts(messages.size(), [out, in](qsizetype i) { out[i] = in[i].toMap(); });
    return maps;
}

// --- reading pages ---

// Each row as a JSON object under the column names; NULL columns are left
// out, which ChatMessage::fromMap reads the same as null.
QList<Json> readJsonRows(SqliteStatement& statement)
{
    bool hasRow = statement.step();
    // Columns after the first step (see SqliteStatement::columnCount).
    const int count = statement.columnCount();
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (int c = 0; c < count; ++c)
        names.push_back(statement.columnName(c).toStdString());
    QList<Json> out;
    for (; hasRow; hasRow = statement.step()) {
        // Column names are unique: append without the ordered map's duplicate search.
        Json map = Json::object();
        auto& entries = static_cast<Json::object_t::Container&>(map.get_ref<Json::object_t&>());
        entries.reserve(size_t(count));
        for (int c = 0; c < count; ++c) {
            switch (statement.columnType(c)) {
            case SqlValue::Type::Integer:
                entries.emplace_back(names[size_t(c)], Json(statement.columnInt64(c)));
                break;
            case SqlValue::Type::Real:
                entries.emplace_back(names[size_t(c)], Json(statement.columnDouble(c)));
                break;
            case SqlValue::Type::Text:
                entries.emplace_back(names[size_t(c)], Json(std::string(statement.columnText(c))));
                break;
            case SqlValue::Type::Null:
            case SqlValue::Type::Blob:
                // Blobs read as null.
                break;
            }
        }
        out.append(std::move(map));
    }
    return out;
}

struct GatedPages
{
    std::optional<chat_db_owner::ChatOwnerRecord> record;
    bool readable = true;
    QList<QList<Json>> pages;
};

// On the worker: the owner record when a gate owner is given, then, when the
// cache may be read, the statement's rows for each parameter set.
GatedPages readGatedPages(SqliteConnection& c, const std::optional<QString>& gateOwner, const QString& sql,
                          const QList<QList<SqlValue>>& paramSets)
{
    GatedPages out;
    if (gateOwner) {
        out.record = chat_db_owner::readChatOwnerRecord(c);
        if (out.record->owner && *out.record->owner != *gateOwner) {
            out.readable = false;
            return out;
        }
    }
    SqliteStatement statement = c.prepare(sql);
    out.pages.reserve(paramSets.size());
    for (const QList<SqlValue>& params : paramSets) {
        statement.bindAll(params);
        out.pages.append(readJsonRows(statement));
        statement.reset();
    }
    return out;
}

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

// Throws when a row does not make a message.
QList<ChatMessage> parseMessageMaps(const QList<Json>& maps)
{
    QList<ChatMessage> out(maps.size());
    ChatMessage* target = out.data();
    const Json* in = maps.constData();
    forEachInParts(maps.size(), [target, in](qsizetype i) { target[i] = ChatMessage::fromMap(in[i]); });
    shareRepeatedTexts(out);
    return out;
}

} // namespace chat_db_messages

ChatMessageStore::ChatMessageStore(ChatCacheFile& file, ChatCacheOwnership& ownership)
    : _file(file)
    , _ownership(ownership)
{
}

Json ChatMessageStore::rowToFromMap(Json row, const std::optional<QString>& owner)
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

void ChatMessageStore::writeMergedMessages(SqliteConnection& c, const QList<Json>& maps)
{
    const chat_db_messages::StoredRows state = chat_db_messages::readMergeState(c, maps);
    chat_db_messages::MessageInserts inserts(c);
    for (const Json& incoming : maps) {
        const auto stored = state.byId.find(chat_db_messages::messageIdKey(incoming));
        if (stored == state.byId.end()) {
            inserts.add(incoming);
            continue;
        }
        Json map = incoming;
        chat_db_messages::mergeStoredRow(map, state, stored->second);
        if (chat_db_messages::storedRowUnchanged(state, stored->second, map))
            continue;
        inserts.add(map);
    }
}

QCoro::Task<void> ChatMessageStore::saveMessages(QList<ChatMessage> messages)
{
    if (messages.isEmpty())
        co_return;
    QList<ChatMessage> storable;
    storable.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (_ownership.storableNow(message))
            storable.append(message);
    }
    if (storable.isEmpty())
        co_return;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        auto work = db->transaction([storable = std::move(storable)](SqliteConnection& c) {
            // A slice's row maps at a time: those of a catch-up of every room, built at once,
            // would stay behind as the process's resident peak.
            for (qsizetype start = 0; start < storable.size(); start += kSaveSliceMessages)
                writeMergedMessages(c, chat_db_messages::buildMessageMaps(storable.mid(start, kSaveSliceMessages)));
        });
        co_await std::move(work);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("saveMessages failed: "), error);
    }
}

QCoro::Task<ChatMessageStore::StoredPages> ChatMessageStore::readStoredPages(QString sql, QList<QList<SqlValue>> paramSets,
                                                                              bool gated)
{
    const std::optional<QString> gateOwner = gated ? _ownership.activeOwnerId() : std::nullopt;
    const std::optional<QString> signedInBefore = _ownership.signedInUserId();
    const std::optional<QString> ownerBefore = _ownership.unsentRowsOwner();
    const AliveGuard alive = _alive.guard();
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    auto work = db->read([sql, paramSets, gateOwner](SqliteConnection& c) {
        return chat_db_messages::readGatedPages(c, gateOwner, sql, paramSets);
    });
    chat_db_messages::GatedPages result = co_await std::move(work);
    // No owner to adapt the rows for once the cache is gone: nothing was read.
    if (!alive)
        co_return StoredPages{};
    std::optional<QString> owner;
    if (result.record) {
        _ownership.applyOwnerRecord(*result.record);
        if (!result.readable)
            co_return StoredPages{};
        // The record came with the rows; an account switch since the call
        // began leaves no owner for this read.
        if (_ownership.signedInUserId() == signedInBefore)
            owner = _ownership.unsentRowsOwner();
    } else if (_ownership.unsentRowsOwner() == ownerBefore) {
        // An account switch during the query: no owner for this read.
        owner = ownerBefore;
    }
    co_return StoredPages{std::move(result.pages), std::move(owner)};
}

QCoro::Task<std::optional<QList<QList<Json>>>> ChatMessageStore::readPageRows(QString sql, QList<QList<SqlValue>> paramSets,
                                                                               bool gated)
{
    StoredPages stored = co_await readStoredPages(std::move(sql), std::move(paramSets), gated);
    if (stored.pages) {
        for (QList<Json>& page : *stored.pages) {
            for (Json& row : page)
                row = rowToFromMap(std::move(row), stored.owner);
        }
    }
    co_return std::move(stored.pages);
}

QCoro::Task<QList<Json>> ChatMessageStore::readMessageRows(QString sql, QList<SqlValue> params)
{
    QList<QList<SqlValue>> sets{params};
    std::optional<QList<QList<Json>>> pages = co_await readPageRows(sql, sets, false);
    co_return pages && !pages->isEmpty() ? std::move(pages->first()) : QList<Json>();
}

QCoro::Task<QList<ChatMessage>> ChatMessageStore::readMessagePage(QString sql, QList<SqlValue> params)
{
    QList<ChatMessage> out;
    try {
        QList<QList<SqlValue>> sets{params};
        StoredPages stored = co_await readStoredPages(sql, sets, true);
        QList<Json> rows = stored.pages && !stored.pages->isEmpty() ? std::move(stored.pages->first()) : QList<Json>();
        // A room's page is adapted and parsed on the pool in one job: opening a
        // room then holds the event loop only to publish it.
        auto adaptAndParse = [owner = std::move(stored.owner)](QList<Json> page) {
            for (Json& row : page)
                row = rowToFromMap(std::move(row), owner);
            return chat_db_messages::parseMessageMaps(page);
        };
        if (rows.size() <= chat_db_messages::kInlinePageRows) {
            out = adaptAndParse(std::move(rows));
        } else {
            auto parsing = runOnPool([adaptAndParse, rows = std::move(rows)]() mutable { return adaptAndParse(std::move(rows)); });
            QList<ChatMessage> parsed = co_await std::move(parsing);
            out = std::move(parsed);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("reading a message page failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<QList<ChatMessage>> ChatMessageStore::getMessages(QString roomId, int limit)
{
    QList<SqlValue> params{SqlValue(roomId), SqlValue(roomId), SqlValue(limit)};
    QList<ChatMessage> page = co_await readMessagePage(chat_db_messages::roomPageSql(), params);
    co_return page;
}

QCoro::Task<QList<ChatMessage>> ChatMessageStore::getMessagesBefore(QString roomId, Instant before)
{
    const QString sql = QStringLiteral("SELECT * FROM messages WHERE room_id = ? AND is_deleted = 0 AND created_at < ?")
        + chat_db_messages::kClearedAtFilter + chat_db_messages::kPageOrder + QStringLiteral(" LIMIT 50");
    QList<SqlValue> params{SqlValue(roomId), SqlValue(formatWireTime(before)), SqlValue(roomId)};
    QList<ChatMessage> page = co_await readMessagePage(sql, params);
    co_return page;
}

QCoro::Task<QMap<QString, QList<ChatMessage>>> ChatMessageStore::getMessagesForRooms(QStringList roomIds, int limit)
{
    QMap<QString, QList<ChatMessage>> out;
    roomIds.removeDuplicates();
    if (roomIds.isEmpty())
        co_return out;
    try {
        // Each room's page through the room index, all in one job: ranking
        // every row of every room would sort whole rows to keep a few.
        QList<QList<SqlValue>> sets;
        sets.reserve(roomIds.size());
        for (const QString& id : roomIds)
            sets.append({SqlValue(id), SqlValue(id), SqlValue(limit)});
        StoredPages stored = co_await readStoredPages(chat_db_messages::roomPageSql(), sets, true);
        QList<Json> maps;
        if (stored.pages) {
            for (QList<Json>& page : *stored.pages)
                maps.append(std::move(page));
        }
        // The rows are adapted where they are parsed, on the pool for a large read: a group of
        // rooms' pages adapted on the event loop held it for milliseconds at a time.
        auto adaptAndParse = [owner = std::move(stored.owner)](QList<Json> rows) {
            for (Json& row : rows)
                row = rowToFromMap(std::move(row), owner);
            return chat_db_messages::parseMessageMaps(rows);
        };
        QList<ChatMessage> messages;
        if (maps.size() <= chat_db_messages::kInlineParseRows) {
            messages = adaptAndParse(std::move(maps));
        } else {
            auto parsing = runOnPool([adaptAndParse, maps = std::move(maps)]() mutable { return adaptAndParse(std::move(maps)); });
            QList<ChatMessage> parsed = co_await std::move(parsing);
            messages = std::move(parsed);
        }
        // Each room's list made at its size and moved into: grown one by one
        // they would hold up to twice their messages' room for the session.
        QHash<QString, qsizetype> counts;
        for (const ChatMessage& message : messages)
            ++counts[message.roomId.value_or(QString())];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            out[it.key()].reserve(it.value());
        for (ChatMessage& message : messages)
            out[message.roomId.value_or(QString())].append(std::move(message));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("reading room pages failed: "), error);
        out.clear();
    }
    co_return out;
}

QCoro::Task<std::optional<ChatMessage>> ChatMessageStore::getMessageById(QString messageId)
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

QCoro::Task<void> ChatMessageStore::deleteMessage(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await _file.runSwallowed(QStringLiteral("UPDATE messages SET is_deleted = 1 WHERE id = ?"), params, QStringLiteral("deleteMessage"));
}

QCoro::Task<void> ChatMessageStore::restoreMessage(QString messageId)
{
    QList<SqlValue> params{SqlValue(messageId)};
    co_await _file.runSwallowed(QStringLiteral("UPDATE messages SET is_deleted = 0 WHERE id = ?"), params, QStringLiteral("restoreMessage"));
}

QCoro::Task<void> ChatMessageStore::deleteMessagesBefore(QString roomId, QString before)
{
    QList<SqlValue> params{SqlValue(roomId), SqlValue(before)};
    co_await _file.runSwallowed(QStringLiteral("DELETE FROM messages WHERE room_id = ? AND created_at < ?"), params,
                          QStringLiteral("deleteMessagesBefore"));
}

QCoro::Task<void> ChatMessageStore::hydrateChatTransaction(QString chatId, QList<ChatMessage> messages,
                                                             QList<ChatParticipant> participants, Instant syncTime)
{
    QList<SqlStatement> roster;
    for (const ChatParticipant& participant : participants) {
        QStringList columns;
        QList<SqlValue> params;
        for (const auto& [column, value] : ChatParticipantStore::participantToRow(chatId, participant)) {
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
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        auto work = db->transaction([chatId, messages = std::move(messages), roster = std::move(roster), syncMs](SqliteConnection& c) {
            if (!messages.isEmpty())
                writeMergedMessages(c, chat_db_messages::buildMessageMaps(messages));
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

QCoro::Task<QSet<QString>> ChatMessageStore::getPinnedMessageIds()
{
    QSet<QString> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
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

QCoro::Task<QMap<QString, ChatMessage>> ChatMessageStore::getLatestMessagePerRoom(QStringList roomIds)
{
    QMap<QString, ChatMessage> out;
    if (roomIds.isEmpty())
        co_return out;
    try {
        QList<QList<SqlValue>> sets;
        sets.reserve(roomIds.size());
        for (const QString& roomId : roomIds)
            sets.append({SqlValue(roomId)});
        const std::optional<QList<QList<Json>>> pages = co_await readPageRows(
            QStringLiteral("SELECT * FROM messages WHERE room_id = ? AND is_deleted = 0") + chat_db_messages::kPageOrder
                + QStringLiteral(" LIMIT 1"),
            sets, false);
        for (qsizetype i = 0; pages && i < pages->size() && i < roomIds.size(); ++i) {
            const QList<Json>& maps = pages->at(i);
            if (maps.isEmpty() || JsonRead::text(maps.first(), "id").value_or(QString()).isEmpty())
                continue;
            try {
                out.insert(roomIds.at(i), ChatMessage::fromMap(maps.first()));
            } catch (const std::exception& error) {
                chat_db::logFailure(QStringLiteral("skipping an unreadable latest message: "), error);
            }
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getLatestMessagePerRoom failed: "), error);
    }
    co_return out;
}

} // namespace tolvik

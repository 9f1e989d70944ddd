#include "store.h"

#include "store_sql.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace tolvik::devbackend {

namespace {

// The SQL form of storedMessageReaches over a messages row, binding the viewer twice.
constexpr const char* kStoreMessageReachesSql =
    "(json_extract(body, '$.audience') IS NOT 'private' OR sender_id = ? OR "
    "(json_type(body, '$.private_to') = 'array' AND "
    "EXISTS (SELECT 1 FROM json_each(body, '$.private_to') WHERE json_each.value = ?)))";

UserRecord storeUserRow(SQLite::Statement& q)
{
    UserRecord user;
    user.id = storeText(q, 0);
    user.email = storeText(q, 1);
    user.passwordHash = storeText(q, 2);
    user.metadata = storeJson(q, 3);
    if (!user.metadata.is_object())
        user.metadata = Json::object();
    user.createdAt = storeInt(q, 4);
    user.updatedAt = storeInt(q, 5);
    user.lastSignInAt = storeInt(q, 6);
    return user;
}

TeamRecord storeTeamRow(SQLite::Statement& q)
{
    return TeamRecord{storeText(q, 0), storeText(q, 1), storeText(q, 2), storeText(q, 3), storeText(q, 4), storeInt(q, 5)};
}

RoomRecord storeRoomRow(SQLite::Statement& q)
{
    return RoomRecord{storeText(q, 0), storeText(q, 1), storeText(q, 2), storeText(q, 3),
                      storeText(q, 4), storeInt(q, 5), storeInt(q, 6), storeInt(q, 7)};
}

constexpr const char* kStoreUserColumns =
    "SELECT id, email, password_hash, user_metadata, created_at, updated_at, last_sign_in_at FROM users ";
constexpr const char* kStoreTeamColumns = "SELECT t.id, t.name, t.team_type, t.parent_id, t.created_by, t.created_at FROM teams t ";
constexpr const char* kStoreRoomColumns =
    "SELECT r.id, r.type, r.name, r.team_id, r.created_by, r.created_at, r.updated_at, r.last_seq FROM rooms r ";

} // namespace

bool storedMessageReaches(const Json& body, const QString& userId)
{
    if (!body.is_object())
        return true;
    const auto audience = body.find("audience");
    if (audience == body.end() || !audience->is_string() || audience->get<std::string>() != "private")
        return true;
    const std::string user = userId.toStdString();
    if (body.value("sender_id", std::string()) == user)
        return true;
    const auto to = body.find("private_to");
    return to != body.end() && to->is_array()
           && std::any_of(to->begin(), to->end(), [&user](const Json& id) { return id.is_string() && id.get<std::string>() == user; });
}

bool storedMessageCountsUnread(const Json& body)
{
    if (!body.is_object())
        return true;
    auto text = [&body](const char* key, const Json* from = nullptr) -> std::string {
        const Json& map = from ? *from : body;
        const auto it = map.find(key);
        return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto flag = [&body](const char* key) -> std::optional<bool> {
        const auto it = body.find(key);
        if (it == body.end())
            return std::nullopt;
        if (it->is_boolean())
            return it->get<bool>();
        if (it->is_number_integer())
            return it->get<int>() != 0;
        return std::nullopt;
    };
    std::string status = text("generation_status");
    if (status.empty()) {
        const auto run = body.find("agent_run");
        if (run != body.end() && run->is_object())
            status = text("status", &*run);
    }
    const bool agent = text("actor_kind") == "agent" || text("sender_actor_kind") == "agent"
                       || text("message_type") == "aiResponse";
    const bool deleted = flag("is_deleted").value_or(false) || flag("deleted_for_all").value_or(false);
    if (deleted && agent && status == "cancelled" && QString::fromStdString(text("content")).trimmed().isEmpty())
        return false;
    if (const std::optional<bool> suppress = flag("suppress_unread"))
        return !*suppress;
    static const std::string kKnown[] = {"queued", "streaming", "needs_input", "complete", "failed", "cancelled"};
    if (std::find(std::begin(kKnown), std::end(kKnown), status) != std::end(kKnown))
        return status != "queued" && status != "streaming";
    return text("message_type") != "aiResponse";
}

Store::Store(const QString& path)
    : _db(std::make_unique<SQLite::Database>(path.isEmpty() ? std::string(":memory:") : path.toStdString(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE))
{
    _db->exec("PRAGMA foreign_keys = ON");
    _db->exec("PRAGMA journal_mode = WAL");
    createSchema();
    createShareSchema();
    createEmbedSchema();
    createTaskSchema();
    createTerminalSchema();
    createTimeSchema();
    createWalletSchema();
    createOnboardingSchema();
}

Store::~Store() = default;

void Store::createSchema()
{
    SQLite::Statement version(*_db, "PRAGMA user_version");
    version.executeStep();
    const int current = version.getColumn(0).getInt();
    if (current >= 1)
        return;
    transaction([this] {
        _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
  user_metadata TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,
  last_sign_in_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), created_at INTEGER NOT NULL,
  ended_at INTEGER);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash BLOB PRIMARY KEY, user_id TEXT NOT NULL, session_id TEXT NOT NULL,
  created_at INTEGER NOT NULL, used_at INTEGER);
CREATE TABLE IF NOT EXISTS teams (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, team_type TEXT NOT NULL, parent_id TEXT,
  created_by TEXT, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS team_members (
  team_id TEXT NOT NULL REFERENCES teams(id), user_id TEXT NOT NULL, role TEXT NOT NULL,
  joined_at INTEGER NOT NULL, PRIMARY KEY (team_id, user_id));
CREATE TABLE IF NOT EXISTS rooms (
  id TEXT PRIMARY KEY, type TEXT NOT NULL, name TEXT, team_id TEXT, created_by TEXT,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, last_seq INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS room_participants (
  room_id TEXT NOT NULL REFERENCES rooms(id), user_id TEXT NOT NULL, role TEXT NOT NULL,
  joined_at INTEGER NOT NULL, PRIMARY KEY (room_id, user_id));
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY, room_id TEXT NOT NULL REFERENCES rooms(id), seq INTEGER NOT NULL,
  sender_id TEXT NOT NULL, idempotency_key TEXT, received_at INTEGER NOT NULL, body TEXT NOT NULL,
  UNIQUE (room_id, seq));
CREATE UNIQUE INDEX IF NOT EXISTS messages_idempotency ON messages (sender_id, idempotency_key)
  WHERE idempotency_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS messages_received ON messages (received_at);
CREATE TABLE IF NOT EXISTS receipts (
  room_id TEXT NOT NULL, user_id TEXT NOT NULL, kind TEXT NOT NULL, seq INTEGER NOT NULL,
  at INTEGER NOT NULL, PRIMARY KEY (room_id, user_id, kind));
CREATE TABLE IF NOT EXISTS preferences (
  user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, key));
CREATE TABLE IF NOT EXISTS inbox (
  user_id TEXT NOT NULL, ms INTEGER NOT NULL, seq INTEGER NOT NULL, entry TEXT NOT NULL,
  PRIMARY KEY (user_id, ms, seq));
CREATE TABLE IF NOT EXISTS onboarding (user_id TEXT PRIMARY KEY, status TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS user_profiles (user_id TEXT PRIMARY KEY, profile TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS storage_objects (
  bucket TEXT NOT NULL, path TEXT NOT NULL, owner_id TEXT, content_type TEXT, data BLOB NOT NULL,
  created_at INTEGER NOT NULL, PRIMARY KEY (bucket, path));
CREATE TABLE IF NOT EXISTS room_seats (
  room_id TEXT NOT NULL, user_id TEXT NOT NULL, seat TEXT NOT NULL, updated_at INTEGER NOT NULL,
  PRIMARY KEY (room_id, user_id));
CREATE TABLE IF NOT EXISTS room_extras (room_id TEXT PRIMARY KEY, extras TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS analytics_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT, endpoint TEXT NOT NULL, event TEXT NOT NULL,
  received_at INTEGER NOT NULL);
PRAGMA user_version = 1;
)SQL");
    });
}

void Store::transaction(const std::function<void()>& work)
{
    if (_transactionDepth > 0) {
        work();
        return;
    }
    SQLite::Transaction transaction(*_db);
    ++_transactionDepth;
    try {
        work();
    } catch (...) {
        --_transactionDepth;
        throw; // the transaction rolls back on destruction
    }
    --_transactionDepth;
    transaction.commit();
}

std::optional<QString> Store::meta(const QString& key)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT value FROM meta WHERE key = ?", key);
    if (!q.executeStep())
        return std::nullopt;
    return storeText(q, 0);
}

void Store::setMeta(const QString& key, const QString& value)
{
    storeExec(*_db, "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              key, value);
}

Json Store::metaJson(const QString& key, const Json& fallback)
{
    const std::optional<QString> text = meta(key);
    if (!text)
        return fallback;
    std::optional<Json> json = parseJson(text->toUtf8());
    return json ? *json : fallback;
}

void Store::setMetaJson(const QString& key, const Json& value)
{
    setMeta(key, QString::fromUtf8(dumpJson(value)));
}

std::optional<UserRecord> Store::userById(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, std::string(kStoreUserColumns) + "WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeUserRow(q);
}

std::optional<UserRecord> Store::userByEmail(const QString& email)
{
    SQLite::Statement q = storeStatement(*_db, std::string(kStoreUserColumns) + "WHERE email = ?", email.trimmed());
    if (!q.executeStep())
        return std::nullopt;
    return storeUserRow(q);
}

void Store::insertUser(const UserRecord& user)
{
    storeExec(*_db,
              "INSERT INTO users (id, email, password_hash, user_metadata, created_at, updated_at, "
              "last_sign_in_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
              user.id, user.email, user.passwordHash,
              StoreJsonText{user.metadata.is_object() ? user.metadata : Json::object()}, user.createdAt, user.updatedAt,
              user.lastSignInAt);
}

void Store::updateUser(const UserRecord& user)
{
    storeExec(*_db,
              "UPDATE users SET email = ?, password_hash = ?, user_metadata = ?, updated_at = ?, "
              "last_sign_in_at = ? WHERE id = ?",
              user.email, user.passwordHash, StoreJsonText{user.metadata.is_object() ? user.metadata : Json::object()},
              user.updatedAt, user.lastSignInAt, user.id);
}

void Store::deleteUser(const QString& id)
{
    // Fixed table names; the id is always bound.
    static const char* const perUserTables[] = {"refresh_tokens", "sessions", "team_members", "room_participants",
                                                "receipts",       "preferences", "inbox",      "onboarding",
                                                "user_profiles",  "room_seats", "onboarding_records"};
    transaction([&] {
        for (const char* table : perUserTables) {
            storeExec(*_db, std::string("DELETE FROM ") + table + " WHERE user_id = ?", id);
        }
        storeExec(*_db, "DELETE FROM users WHERE id = ?", id);
    });
}

QList<UserRecord> Store::users()
{
    SQLite::Statement q(*_db, std::string(kStoreUserColumns) + "ORDER BY created_at, id");
    QList<UserRecord> result;
    while (q.executeStep())
        result.append(storeUserRow(q));
    return result;
}

void Store::insertSession(const QString& sessionId, const QString& userId, qint64 now)
{
    storeExec(*_db, "INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)", sessionId, userId, now);
}

bool Store::sessionActive(const QString& sessionId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT 1 FROM sessions WHERE id = ? AND ended_at IS NULL", sessionId);
    return q.executeStep();
}

void Store::endSession(const QString& sessionId, qint64 now)
{
    storeExec(*_db, "UPDATE sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL", now, sessionId);
}

void Store::endUserSessions(const QString& userId, qint64 now, const QString& exceptSessionId)
{
    storeExec(*_db, "UPDATE sessions SET ended_at = ? WHERE user_id = ? AND id != ? AND ended_at IS NULL", now, userId,
              exceptSessionId);
}

void Store::insertRefreshToken(const QByteArray& tokenHash, const QString& userId, const QString& sessionId, qint64 now)
{
    storeExec(*_db, "INSERT INTO refresh_tokens (token_hash, user_id, session_id, created_at) VALUES (?, ?, ?, ?)",
              StoreBlob{tokenHash}, userId, sessionId, now);
}

std::optional<RefreshTokenRecord> Store::refreshToken(const QByteArray& tokenHash)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT user_id, session_id, used_at IS NOT NULL, COALESCE(used_at, 0) FROM refresh_tokens "
                             "WHERE token_hash = ?",
                       StoreBlob{tokenHash});
    if (!q.executeStep())
        return std::nullopt;
    return RefreshTokenRecord{storeText(q, 0), storeText(q, 1), q.getColumn(2).getInt() != 0, q.getColumn(3).getInt64()};
}

bool Store::consumeRefreshToken(const QByteArray& tokenHash, qint64 now)
{
    return storeExec(*_db, "UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ? AND used_at IS NULL", now,
                     StoreBlob{tokenHash}) == 1;
}

void Store::insertTeam(const TeamRecord& team)
{
    storeExec(*_db,
              "INSERT INTO teams (id, name, team_type, parent_id, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              team.id, team.name, team.teamType, StoreOptionalText{team.parentId}, StoreOptionalText{team.createdBy},
              team.createdAt);
}

std::optional<TeamRecord> Store::team(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, std::string(kStoreTeamColumns) + "WHERE t.id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeTeamRow(q);
}

QList<TeamRecord> Store::childTeams(const QString& parentId)
{
    SQLite::Statement q = storeStatement(
        *_db, std::string(kStoreTeamColumns) + "WHERE t.parent_id = ? ORDER BY t.created_at, t.id", parentId);
    QList<TeamRecord> result;
    while (q.executeStep())
        result.append(storeTeamRow(q));
    return result;
}

void Store::setTeamMember(const QString& teamId, const QString& userId, const QString& role, qint64 now)
{
    storeExec(*_db,
              "INSERT INTO team_members (team_id, user_id, role, joined_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(team_id, user_id) DO UPDATE SET role = excluded.role",
              teamId, userId, role, now);
}

QList<QPair<TeamRecord, QString>> Store::teamsOfUser(const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db,
                       std::string("SELECT t.id, t.name, t.team_type, t.parent_id, t.created_by, t.created_at, m.role "
                                   "FROM teams t JOIN team_members m ON m.team_id = t.id "
                                   "WHERE m.user_id = ? ORDER BY t.created_at, t.id"),
                       userId);
    QList<QPair<TeamRecord, QString>> result;
    while (q.executeStep())
        result.append({storeTeamRow(q), storeText(q, 6)});
    return result;
}

QList<QPair<QString, QString>> Store::teamMembers(const QString& teamId)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT user_id, role FROM team_members WHERE team_id = ? ORDER BY joined_at, user_id", teamId);
    QList<QPair<QString, QString>> result;
    while (q.executeStep())
        result.append({storeText(q, 0), storeText(q, 1)});
    return result;
}

std::optional<QString> Store::teamRole(const QString& teamId, const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT role FROM team_members WHERE team_id = ? AND user_id = ?", teamId, userId);
    if (!q.executeStep())
        return std::nullopt;
    return storeText(q, 0);
}

bool Store::isTeamMember(const QString& teamId, const QString& userId)
{
    return teamRole(teamId, userId).has_value();
}

bool Store::removeTeamMember(const QString& teamId, const QString& userId)
{
    return storeExec(*_db, "DELETE FROM team_members WHERE team_id = ? AND user_id = ?", teamId, userId) == 1;
}

void Store::renameTeam(const QString& teamId, const QString& name)
{
    storeExec(*_db, "UPDATE teams SET name = ? WHERE id = ?", name, teamId);
}

void Store::insertRoom(const RoomRecord& room)
{
    storeExec(*_db,
              "INSERT INTO rooms (id, type, name, team_id, created_by, created_at, updated_at, last_seq) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              room.id, room.type, StoreOptionalText{room.name}, StoreOptionalText{room.teamId},
              StoreOptionalText{room.createdBy}, room.createdAt, room.updatedAt, room.lastSeq);
}

std::optional<RoomRecord> Store::room(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, std::string(kStoreRoomColumns) + "WHERE r.id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeRoomRow(q);
}

void Store::addParticipant(const QString& roomId, const QString& userId, const QString& role, qint64 now)
{
    storeExec(*_db,
              "INSERT INTO room_participants (room_id, user_id, role, joined_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(room_id, user_id) DO UPDATE SET role = excluded.role",
              roomId, userId, role, now);
}

QStringList Store::participants(const QString& roomId)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT user_id FROM room_participants WHERE room_id = ? ORDER BY joined_at, user_id", roomId);
    QStringList result;
    while (q.executeStep())
        result.append(storeText(q, 0));
    return result;
}

bool Store::isParticipant(const QString& roomId, const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT 1 FROM room_participants WHERE room_id = ? AND user_id = ?", roomId, userId);
    return q.executeStep();
}

std::optional<QString> Store::participantRole(const QString& roomId, const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT role FROM room_participants WHERE room_id = ? AND user_id = ?", roomId, userId);
    if (!q.executeStep())
        return std::nullopt;
    return storeText(q, 0);
}

bool Store::removeParticipant(const QString& roomId, const QString& userId)
{
    return storeExec(*_db, "DELETE FROM room_participants WHERE room_id = ? AND user_id = ?", roomId, userId) > 0;
}

void Store::renameRoom(const QString& roomId, const QString& name)
{
    storeExec(*_db, "UPDATE rooms SET name = ? WHERE id = ?", name, roomId);
}

QList<RoomRecord> Store::roomsOfUser(const QString& userId)
{
    SQLite::Statement q = storeStatement(*_db,
                                         std::string(kStoreRoomColumns) +
                                             "JOIN room_participants p ON p.room_id = r.id WHERE p.user_id = ? "
                                             "ORDER BY r.updated_at DESC, r.id",
                                         userId);
    QList<RoomRecord> result;
    while (q.executeStep())
        result.append(storeRoomRow(q));
    return result;
}

std::optional<Json> Store::messageById(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT body FROM messages WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

std::optional<QString> Store::messageIdForKey(const QString& senderId, const QString& idempotencyKey)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT id FROM messages WHERE sender_id = ? AND idempotency_key = ?",
                                         senderId, idempotencyKey);
    if (!q.executeStep())
        return std::nullopt;
    return storeText(q, 0);
}

Json Store::insertMessage(const QString& roomId, Json row, const QString& senderId, const QString& idempotencyKey,
                          qint64 receivedAt)
{
    transaction([&] {
        SQLite::Statement bump = storeStatement(
            *_db, "UPDATE rooms SET last_seq = last_seq + 1, updated_at = ? WHERE id = ? RETURNING last_seq",
            receivedAt, roomId);
        if (!bump.executeStep())
            throw std::runtime_error("unknown room");
        const qint64 seq = storeInt(bump, 0);
        bump.reset();
        row["server_seq_id"] = seq;
        storeExec(*_db,
                  "INSERT INTO messages (id, room_id, seq, sender_id, idempotency_key, received_at, body) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)",
                  jsonString(row, "id"), roomId, seq, senderId, StoreOptionalText{idempotencyKey}, receivedAt,
                  StoreJsonText{row});
    });
    return row;
}

bool Store::replaceMessage(const Json& row)
{
    return storeExec(*_db, "UPDATE messages SET body = ? WHERE id = ?", StoreJsonText{row}, jsonString(row, "id")) > 0;
}

Json Store::moveMessage(const QString& roomId, Json row, qint64 at)
{
    transaction([&] {
        SQLite::Statement bump = storeStatement(
            *_db, "UPDATE rooms SET last_seq = last_seq + 1, updated_at = ? WHERE id = ? RETURNING last_seq", at,
            roomId);
        if (!bump.executeStep())
            throw std::runtime_error("unknown room");
        const qint64 seq = storeInt(bump, 0);
        bump.reset();
        row["room_id"] = toStd(roomId);
        row["server_seq_id"] = seq;
        storeExec(*_db, "UPDATE messages SET room_id = ?, seq = ?, body = ? WHERE id = ?", roomId, seq,
                  StoreJsonText{row}, jsonString(row, "id"));
    });
    return row;
}

QList<Json> Store::roomMessages(const QString& roomId, qint64 afterSeq, qint64 beforeSeq, int limit, bool newest,
                               const QString& viewerId)
{
    const std::string order = newest ? "DESC" : "ASC";
    // Filtered in the query, so a page of `limit` is a page of what the viewer may read.
    SQLite::Statement q =
        storeStatement(*_db,
                       std::string("SELECT body FROM messages WHERE room_id = ? AND seq > ? AND (? <= 0 OR seq < ?) AND (? = '' OR ")
                           + kStoreMessageReachesSql + ") ORDER BY seq " + order + " LIMIT ?",
                       roomId, afterSeq, beforeSeq, beforeSeq, viewerId, viewerId, viewerId, qint64(limit));
    QList<Json> result;
    while (q.executeStep())
        result.append(storeJson(q, 0));
    if (newest)
        std::reverse(result.begin(), result.end());
    return result;
}

QList<Json> Store::messagesReceivedAfter(const QString& userId, qint64 afterMicros, int limit)
{
    SQLite::Statement q =
        storeStatement(*_db,
                       std::string("SELECT m.body AS body FROM messages m JOIN room_participants p ON p.room_id = m.room_id "
                                   "WHERE p.user_id = ? AND m.received_at > ? AND ")
                           + kStoreMessageReachesSql + " ORDER BY m.received_at, m.rowid LIMIT ?",
                       userId, afterMicros, userId, userId, qint64(limit));
    QList<Json> result;
    while (q.executeStep())
        result.append(storeJson(q, 0));
    return result;
}

QList<Json> Store::unfinishedAgentReplies()
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT body FROM messages WHERE json_valid(body) "
              "AND json_extract(body, '$.generation_status') IN ('queued', 'streaming') "
              "ORDER BY received_at, rowid");
    QList<Json> result;
    while (q.executeStep())
        result.append(storeJson(q, 0));
    return result;
}

void Store::setReceipt(const QString& roomId, const QString& userId, const QString& kind, qint64 seq, qint64 at)
{
    // A receipt never moves back.
    storeExec(*_db,
              "INSERT INTO receipts (room_id, user_id, kind, seq, at) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(room_id, user_id, kind) DO UPDATE SET seq = MAX(seq, excluded.seq), at = excluded.at",
              roomId, userId, kind, seq, at);
}

qint64 Store::receiptSeq(const QString& roomId, const QString& userId, const QString& kind)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT seq FROM receipts WHERE room_id = ? AND user_id = ? AND kind = ?", roomId, userId, kind);
    return q.executeStep() ? storeInt(q, 0) : 0;
}

std::optional<qint64> Store::receiptAt(const QString& roomId, const QString& userId, const QString& kind)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT at FROM receipts WHERE room_id = ? AND user_id = ? AND kind = ?",
                                         roomId, userId, kind);
    if (!q.executeStep())
        return std::nullopt;
    return storeInt(q, 0);
}

int Store::countMessagesAfter(const QString& roomId, qint64 afterSeq, const QString& viewerId)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT body FROM messages WHERE room_id = ? AND seq > ? AND sender_id != ?", roomId, afterSeq,
        viewerId);
    int count = 0;
    while (q.executeStep()) {
        const Json body = storeJson(q, 0);
        if (storedMessageReaches(body, viewerId) && storedMessageCountsUnread(body))
            ++count;
    }
    return count;
}

Json Store::preferences(const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT key, value, updated_at FROM preferences WHERE user_id = ? ORDER BY key", userId);
    Json result = Json::object();
    while (q.executeStep())
        result[toStd(storeText(q, 0))] = Json{{"value", storeJson(q, 1)}, {"updated_at", storeInt(q, 2)}};
    return result;
}

void Store::setPreference(const QString& userId, const QString& key, const Json& value, qint64 now)
{
    storeExec(*_db,
              "INSERT INTO preferences (user_id, key, value, updated_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(user_id, key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
              userId, key, StoreJsonText{value}, now);
}

void Store::removePreference(const QString& userId, const QString& key)
{
    storeExec(*_db, "DELETE FROM preferences WHERE user_id = ? AND key = ?", userId, key);
}

QString Store::appendInbox(const QString& userId, const Json& entry, qint64 nowMs)
{
    qint64 ms = nowMs;
    qint64 seq = 0;
    transaction([&] {
        SQLite::Statement last = storeStatement(
            *_db, "SELECT ms, seq FROM inbox WHERE user_id = ? ORDER BY ms DESC, seq DESC LIMIT 1", userId);
        if (last.executeStep()) {
            const qint64 lastMs = storeInt(last, 0);
            if (lastMs >= ms) {
                ms = lastMs;
                seq = storeInt(last, 1) + 1;
            }
        }
        const QString id = QStringLiteral("%1-%2").arg(ms).arg(seq);
        Json stored = entry;
        stored["inbox_id"] = toStd(id);
        storeExec(*_db, "INSERT INTO inbox (user_id, ms, seq, entry) VALUES (?, ?, ?, ?)", userId, ms, seq,
                  StoreJsonText{stored});
    });
    return QStringLiteral("%1-%2").arg(ms).arg(seq);
}

QList<QPair<QString, Json>> Store::inboxAfter(const QString& userId, qint64 ms, qint64 seq, int limit)
{
    SQLite::Statement q =
        storeStatement(*_db,
                       "SELECT ms, seq, entry FROM inbox WHERE user_id = ? AND (ms > ? OR (ms = ? AND seq > ?)) "
                       "ORDER BY ms, seq LIMIT ?",
                       userId, ms, ms, seq, qint64(limit));
    QList<QPair<QString, Json>> result;
    while (q.executeStep())
        result.append({QStringLiteral("%1-%2").arg(storeInt(q, 0)).arg(storeInt(q, 1)), storeJson(q, 2)});
    return result;
}

QString Store::onboardingStatus(const QString& userId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT status FROM onboarding WHERE user_id = ?", userId);
    return q.executeStep() ? storeText(q, 0) : QStringLiteral("not_started");
}

Json Store::profile(const QString& userId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT profile FROM user_profiles WHERE user_id = ?", userId);
    if (!q.executeStep())
        return Json::object();
    return storeJson(q, 0);
}

void Store::setProfile(const QString& userId, const Json& profile)
{
    storeExec(*_db,
              "INSERT INTO user_profiles (user_id, profile) VALUES (?, ?) "
              "ON CONFLICT(user_id) DO UPDATE SET profile = excluded.profile",
              userId, StoreJsonText{profile});
}

Json Store::roomSeat(const QString& roomId, const QString& userId)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT seat FROM room_seats WHERE room_id = ? AND user_id = ?", roomId, userId);
    if (!q.executeStep())
        return Json::object();
    return storeJson(q, 0);
}

void Store::setRoomSeat(const QString& roomId, const QString& userId, const Json& seat, qint64 now)
{
    storeExec(*_db,
              "INSERT INTO room_seats (room_id, user_id, seat, updated_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(room_id, user_id) DO UPDATE SET seat = excluded.seat, updated_at = excluded.updated_at",
              roomId, userId, StoreJsonText{seat}, now);
}

QList<SeatRecord> Store::seatsOfUser(const QString& userId)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT room_id, seat, updated_at FROM room_seats WHERE user_id = ? ORDER BY room_id", userId);
    QList<SeatRecord> result;
    while (q.executeStep())
        result.append(SeatRecord{QString::fromStdString(q.getColumn(0).getString()), storeJson(q, 1), q.getColumn(2).getInt64()});
    return result;
}

Json Store::roomExtras(const QString& roomId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT extras FROM room_extras WHERE room_id = ?", roomId);
    if (!q.executeStep())
        return Json::object();
    return storeJson(q, 0);
}

void Store::setRoomExtras(const QString& roomId, const Json& extras)
{
    storeExec(*_db,
              "INSERT INTO room_extras (room_id, extras) VALUES (?, ?) "
              "ON CONFLICT(room_id) DO UPDATE SET extras = excluded.extras",
              roomId, StoreJsonText{extras});
}

void Store::setOnboardingStatus(const QString& userId, const QString& status)
{
    storeExec(*_db,
              "INSERT INTO onboarding (user_id, status) VALUES (?, ?) "
              "ON CONFLICT(user_id) DO UPDATE SET status = excluded.status",
              userId, status);
}

void Store::createOnboardingSchema()
{
    _db->exec("CREATE TABLE IF NOT EXISTS onboarding_records (user_id TEXT PRIMARY KEY, record TEXT NOT NULL)");
}

Json Store::onboardingRecord(const QString& userId)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT record FROM onboarding_records WHERE user_id = ?", userId);
    return q.executeStep() ? storeJson(q, 0) : Json();
}

void Store::setOnboardingRecord(const QString& userId, const Json& record)
{
    storeExec(*_db,
              "INSERT INTO onboarding_records (user_id, record) VALUES (?, ?) "
              "ON CONFLICT(user_id) DO UPDATE SET record = excluded.record",
              userId, StoreJsonText{record});
}

bool Store::objectExists(const QString& bucket, const QString& path)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT 1 FROM storage_objects WHERE bucket = ? AND path = ?", bucket, path);
    return q.executeStep();
}

void Store::putObject(const QString& bucket, const QString& path, const StoredObject& object)
{
    storeExec(*_db,
              "INSERT INTO storage_objects (bucket, path, owner_id, content_type, data, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(bucket, path) DO UPDATE SET owner_id = excluded.owner_id, "
              "content_type = excluded.content_type, data = excluded.data, created_at = excluded.created_at",
              bucket, path, StoreOptionalText{object.ownerId}, StoreOptionalText{object.contentType},
              StoreBlob{object.data}, object.createdAt);
}

std::optional<StoredObject> Store::object(const QString& bucket, const QString& path)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT owner_id, content_type, data, created_at FROM storage_objects WHERE bucket = ? AND path = ?",
        bucket, path);
    if (!q.executeStep())
        return std::nullopt;
    const auto blob = q.getColumn(2);
    return StoredObject{storeText(q, 0), storeText(q, 1),
                        QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes()), storeInt(q, 3)};
}

bool Store::removeObject(const QString& bucket, const QString& path)
{
    return storeExec(*_db, "DELETE FROM storage_objects WHERE bucket = ? AND path = ?", bucket, path) > 0;
}

void Store::insertAnalyticsEvent(const QString& endpoint, const Json& event, qint64 now)
{
    storeExec(*_db, "INSERT INTO analytics_events (endpoint, event, received_at) VALUES (?, ?, ?)", endpoint,
              StoreJsonText{event}, now);
}

QList<Json> Store::analyticsEvents()
{
    SQLite::Statement q(*_db, "SELECT endpoint, event, received_at FROM analytics_events ORDER BY id");
    QList<Json> result;
    while (q.executeStep())
        result.append(Json{{"endpoint", toStd(storeText(q, 0))}, {"event", storeJson(q, 1)}, {"received_at", storeInt(q, 2)}});
    return result;
}

} // namespace tolvik::devbackend

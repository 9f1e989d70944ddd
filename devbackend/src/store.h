#pragma once

#include "json_util.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace SQLite {
class Database;
}

namespace tolvik::devbackend {

// Whether a stored message raises its room's unread count, by the rule the app
// applies to its transcript: not a discarded agent placeholder; an explicit
// "suppress_unread" decides; an agent reply counts once it is no longer queued or
// being written; an "aiResponse" without a generation status never counts.
bool storedMessageCountsUnread(const Json& body);

// Whether a stored message may reach this person: a message with the audience "private"
// reaches only its sender and the ids its "private_to" lists; every other audience reaches
// the whole room.
bool storedMessageReaches(const Json& body, const QString& userId);

struct UserRecord
{
    QString id;
    QString email;
    QString passwordHash;
    Json metadata;            // the hosted service's user_metadata
    qint64 createdAt = 0;     // UTC microseconds
    qint64 updatedAt = 0;
    qint64 lastSignInAt = 0;  // 0 = never
};

struct RefreshTokenRecord
{
    QString userId;
    QString sessionId;
    bool used = false;
    qint64 usedAt = 0; // UTC microseconds of its first use; 0 while unused
};

struct TeamRecord
{
    QString id;
    QString name;
    QString teamType;   // "personal", "company", ...
    QString parentId;
    QString createdBy;
    qint64 createdAt = 0;
};

struct RoomRecord
{
    QString id;
    QString type;       // "direct", "group", ...
    QString name;
    QString teamId;
    QString createdBy;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 lastSeq = 0;
};

// One member's own settings of a room (mute, pin, sections, floors, ...).
struct SeatRecord
{
    QString roomId;
    Json seat;
    qint64 updatedAt = 0; // UTC microseconds of the last change
};

// Something that can be shared (a task, document or entity) until those
// features keep their own records: who owns it, where it lives, what is above it.
struct ShareResourceRecord
{
    QString type;        // "task", "document", "entity"
    QString id;
    QString ownerId;
    QString workspaceId; // a team id, empty when none
    QString title;
    QString locked;      // "draft", "proposal" or empty
    QString parentType;  // the item above, empty when none
    QString parentId;
    QString parentRole;  // "task", "goal", "page"
    bool isMemory = false;
};

// A task as the task routes keep it: its wire row and the version its ETag names.
struct TaskRecord
{
    Json row;
    qint64 version = 1;
};

struct StoredObject
{
    QString ownerId;
    QString contentType;
    QByteArray data;
    qint64 createdAt = 0;
};

// The stand-in's state in one SQLite database (a file, or ":memory:").
// Single-threaded: the server runs on one event loop. Every value is bound.
class Store
{
public:
    explicit Store(const QString& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs work inside one transaction (nested calls join the outer one).
    void transaction(const std::function<void()>& work);

    std::optional<QString> meta(const QString& key);
    void setMeta(const QString& key, const QString& value);
    // A meta value kept as JSON; `fallback` when absent or unreadable.
    Json metaJson(const QString& key, const Json& fallback);
    void setMetaJson(const QString& key, const Json& value);

    // Users and sessions.
    std::optional<UserRecord> userById(const QString& id);
    std::optional<UserRecord> userByEmail(const QString& email);
    void insertUser(const UserRecord& user);
    void updateUser(const UserRecord& user);
    QList<UserRecord> users();
    // Removes the account with its sessions, memberships and per-user rows
    // (the messages it sent stay in their rooms).
    void deleteUser(const QString& id);

    void insertSession(const QString& sessionId, const QString& userId, qint64 now);
    bool sessionActive(const QString& sessionId);
    void endSession(const QString& sessionId, qint64 now);
    void endUserSessions(const QString& userId, qint64 now, const QString& exceptSessionId);

    // Refresh tokens are kept only as hashes.
    void insertRefreshToken(const QByteArray& tokenHash, const QString& userId, const QString& sessionId, qint64 now);
    std::optional<RefreshTokenRecord> refreshToken(const QByteArray& tokenHash);
    // Marks an unused token used; false when it was unknown or used already.
    bool consumeRefreshToken(const QByteArray& tokenHash, qint64 now);

    // Teams.
    void insertTeam(const TeamRecord& team);
    std::optional<TeamRecord> team(const QString& id);
    // The teams directly under a team (its groups), oldest first.
    QList<TeamRecord> childTeams(const QString& parentId);
    void setTeamMember(const QString& teamId, const QString& userId, const QString& role, qint64 now);
    // The user's teams with the user's role in each, oldest first.
    QList<QPair<TeamRecord, QString>> teamsOfUser(const QString& userId);
    QList<QPair<QString, QString>> teamMembers(const QString& teamId);
    // The user's role in the team; none when not a member.
    std::optional<QString> teamRole(const QString& teamId, const QString& userId);
    bool isTeamMember(const QString& teamId, const QString& userId);
    // False when the user was not a member.
    bool removeTeamMember(const QString& teamId, const QString& userId);
    void renameTeam(const QString& teamId, const QString& name);

    // Rooms and messages.
    void insertRoom(const RoomRecord& room);
    std::optional<RoomRecord> room(const QString& id);
    void addParticipant(const QString& roomId, const QString& userId, const QString& role, qint64 now);
    QStringList participants(const QString& roomId);
    bool isParticipant(const QString& roomId, const QString& userId);
    QList<RoomRecord> roomsOfUser(const QString& userId);
    // Room membership changes.
    std::optional<QString> participantRole(const QString& roomId, const QString& userId);
    bool removeParticipant(const QString& roomId, const QString& userId);
    void renameRoom(const QString& roomId, const QString& name);

    std::optional<Json> messageById(const QString& id);
    std::optional<QString> messageIdForKey(const QString& senderId, const QString& idempotencyKey);
    // Gives the message the room's next sequence (in "server_seq_id") and stores it.
    Json insertMessage(const QString& roomId, Json row, const QString& senderId, const QString& idempotencyKey,
                       qint64 receivedAt);
    // Replaces a stored message's row (same id, room and sequence); false when unknown.
    bool replaceMessage(const Json& row);
    // Moves a stored message into another room at that room's next sequence
    // (in "server_seq_id"); answers the row as stored.
    Json moveMessage(const QString& roomId, Json row, qint64 at);
    // Messages of a room with afterSeq < seq < beforeSeq (beforeSeq <= 0: no upper bound),
    // in ascending order; newest = take the last `limit` of that range instead of the first.
    // With a viewer, only the messages that reach that person (storedMessageReaches), so a
    // page or a preview never holds another audience's private message; without one, all
    // (the stand-in's own reads: agents, seeds, receipts).
    QList<Json> roomMessages(const QString& roomId, qint64 afterSeq, qint64 beforeSeq, int limit, bool newest,
                             const QString& viewerId = QString());
    // Messages of the user's rooms received after a time that reach the user, oldest first.
    QList<Json> messagesReceivedAfter(const QString& userId, qint64 afterMicros, int limit);
    // Agent replies still "queued" or "streaming", oldest first.
    QList<Json> unfinishedAgentReplies();

    void setReceipt(const QString& roomId, const QString& userId, const QString& kind, qint64 seq, qint64 at);
    qint64 receiptSeq(const QString& roomId, const QString& userId, const QString& kind);
    // The time the receipt last moved (microseconds); none without one.
    std::optional<qint64> receiptAt(const QString& roomId, const QString& userId, const QString& kind);
    // The viewer's unread messages after a sequence: not the viewer's own, only those that reach the viewer.
    int countMessagesAfter(const QString& roomId, qint64 afterSeq, const QString& viewerId);

    // Synced preferences: key -> {"value", "updated_at" (micros)}.
    Json preferences(const QString& userId);
    void setPreference(const QString& userId, const QString& key, const Json& value, qint64 now);
    void removePreference(const QString& userId, const QString& key);

    // The durable per-user inbox. Ids are "<ms>-<seq>", increasing per user.
    QString appendInbox(const QString& userId, const Json& entry, qint64 nowMs);
    QList<QPair<QString, Json>> inboxAfter(const QString& userId, qint64 ms, qint64 seq, int limit);

    // Product profile fields the client wrote with PUT /api/v1/users/me (e.g. "theme_pack").
    Json profile(const QString& userId);
    void setProfile(const QString& userId, const Json& profile);

    // Seats: a member's own settings of a room, kept as one object.
    Json roomSeat(const QString& roomId, const QString& userId);
    void setRoomSeat(const QString& roomId, const QString& userId, const Json& seat, qint64 now);
    QList<SeatRecord> seatsOfUser(const QString& userId);
    // Room fields beyond the rooms table (thread links, mail fields, ...).
    Json roomExtras(const QString& roomId);
    void setRoomExtras(const QString& roomId, const Json& extras);

    QString onboardingStatus(const QString& userId);
    void setOnboardingStatus(const QString& userId, const QString& status);
    // The first-run record of a user ("state" of the onboarding endpoints); null when none.
    Json onboardingRecord(const QString& userId);
    void setOnboardingRecord(const QString& userId, const Json& record);

    // Storage objects.
    bool objectExists(const QString& bucket, const QString& path);
    void putObject(const QString& bucket, const QString& path, const StoredObject& object);
    std::optional<StoredObject> object(const QString& bucket, const QString& path);
    bool removeObject(const QString& bucket, const QString& path);

    // Analytics capture.
    void insertAnalyticsEvent(const QString& endpoint, const Json& event, qint64 now);
    QList<Json> analyticsEvents();

    // Shares: resources, grants (stored as their wire objects) and access requests.
    void putShareResource(const ShareResourceRecord& resource);
    std::optional<ShareResourceRecord> shareResource(const QString& type, const QString& id);
    void putShareGrant(const Json& grant);
    std::optional<Json> shareGrant(const QString& id);
    std::optional<Json> shareGrantByLinkToken(const QString& token);
    QList<Json> shareGrants(const QString& type, const QString& id);
    QList<Json> allShareGrants();
    bool removeShareGrant(const QString& id);
    // False when the user had already asked.
    bool addAccessRequest(const QString& type, const QString& id, const QString& userId, qint64 now);

    // Website embeds, kept as their wire objects under their "team_id", oldest first.
    void putEmbed(const Json& embed);
    QList<Json> embedsOfTeam(const QString& teamId);
    std::optional<Json> embed(const QString& id);

    // Tasks, kept as their wire rows in creation order; a changed task keeps its place.
    void putTask(const TaskRecord& task);
    std::optional<TaskRecord> task(const QString& id);
    QList<TaskRecord> tasks();
    // Links between tasks and chat rooms, as their wire objects, oldest first.
    void putTaskChatLink(const Json& link);
    bool removeTaskChatLink(const QString& taskId, const QString& roomId);
    QList<Json> taskChatLinks(const QString& taskId);
    QList<Json> taskChatLinksOfRoom(const QString& roomId);
    // The first answer of a keyed task write, per user and key.
    std::optional<Json> taskWriteAnswer(const QString& userId, const QString& key);
    void putTaskWriteAnswer(const QString& userId, const QString& key, const Json& answer);

    // Terminal sessions: each run as its wire object (its executions inside) under the user who
    // started it, every execution's output frames in stream order, its timeline, and the files
    // sent into it.
    void putTerminalRun(const QString& userId, const Json& run);
    std::optional<Json> terminalRun(const QString& runId);
    // The run holding the execution, and whose it is.
    std::optional<std::pair<QString, Json>> terminalRunOfExecution(const QString& executionId);
    QList<Json> terminalRunsOf(const QString& userId);
    // The frame's sequence number (1, 2, ...); ids are "<seq>-0".
    qint64 appendTerminalFrame(const QString& executionId, const QString& kind, const QByteArray& bytes);
    struct TerminalFrameRow
    {
        qint64 seq = 0;
        QString kind;
        QByteArray bytes;
    };
    QList<TerminalFrameRow> terminalFramesAfter(const QString& executionId, qint64 seq);
    // Wall-clock ms when the frame was stored; 0 when unknown.
    qint64 terminalFrameTime(const QString& executionId, qint64 seq);
    // The gzip files a transcript answer names, fetched by token without credentials.
    void putTerminalRecordingFile(const QString& token, const QString& executionId, const QByteArray& bytes);
    std::optional<QByteArray> terminalRecordingFile(const QString& token);
    void appendTerminalEvent(const QString& executionId, const QString& type, const Json& payload, qint64 nowMs);
    QList<Json> terminalEventsAfter(const QString& executionId, qint64 sequence);
    void putTerminalFile(const QString& executionId, const QString& path, const QByteArray& bytes);
    std::optional<QByteArray> terminalFile(const QString& executionId, const QString& path);
    QStringList terminalFilePaths(const QString& executionId);

    // Time entries: each as its wire object under its user, in insertion order; a keyed record
    // (an undo, a logged block's idempotency key, a rate, a draft) per kind and key.
    void putTimeEntry(const QString& userId, const Json& entry);
    std::optional<Json> timeEntry(const QString& id);
    QList<Json> timeEntriesOf(const QString& userId);
    bool removeTimeEntry(const QString& id);
    void putTimeRecord(const QString& kind, const QString& key, const Json& record);
    std::optional<Json> timeRecord(const QString& kind, const QString& key);
    QList<Json> timeRecords(const QString& kind);
    void removeTimeRecord(const QString& kind, const QString& key);

    // The wallet's ledger: one row per movement (its wire object) under the holder, in insertion
    // order; balances are the sums of the rows. Beside it the answers of idempotent writes.
    void appendWalletRow(const QString& userId, const Json& row);
    std::optional<Json> walletRow(const QString& id);
    void replaceWalletRow(const Json& row);
    qint64 walletBalance(const QString& userId, const QString& currency);
    // Every currency the user's rows name with its sum, by first appearance.
    QList<QPair<QString, qint64>> walletBalances(const QString& userId);
    // Newest first, at most `limit`, only rows older than `beforeSeq` (0: from the newest): the
    // user's own rows, or (teamId set) the team's awards. Each with its sequence number.
    QList<QPair<qint64, Json>> walletRows(const QString& userId, const QString& teamAwardsOf, qint64 beforeSeq, int limit);
    std::optional<Json> walletReplay(const QString& userId, const QString& key);
    void putWalletReplay(const QString& userId, const QString& key, const Json& record);

private:
    void createSchema();
    void createShareSchema();
    void createEmbedSchema();
    void createTaskSchema();
    void createTerminalSchema();
    void createTimeSchema();
    void createWalletSchema();
    void createOnboardingSchema();
    std::optional<ShareResourceRecord> taskShareResource(const QString& id);
    std::optional<ShareResourceRecord> documentShareResource(const QString& id);

    std::unique_ptr<SQLite::Database> _db;
    int _transactionDepth = 0;
};

} // namespace tolvik::devbackend

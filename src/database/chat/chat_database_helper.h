#pragma once

#include "core/chat/seat_floors.h"
#include "database/sql_rows.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class SqliteDb;
template<typename T>
class SharedResult;
struct ChatMessage;
struct ChatParticipant;
struct ChatRoom;

// The process's chat cache, "brisko_chat.db": the one open file, whose rows
// belong to one account at a time, and the room, roster and per-user room
// state operations on it. Row operations swallow database failures and answer
// their empty value unless their comment says otherwise.
class ChatDatabaseHelper
{
public:
    static constexpr int kSchemaVersion = 60;

    static ChatDatabaseHelper& instance();
    // "brisko_chat.db" in the application's data folder.
    static QString defaultPath();

    // `path` is asked at the first open; tests pass a file in a temporary folder.
    explicit ChatDatabaseHelper(std::function<QString()> path = defaultPath);
    ChatDatabaseHelper(const ChatDatabaseHelper&) = delete;
    ChatDatabaseHelper& operator=(const ChatDatabaseHelper&) = delete;
    ~ChatDatabaseHelper();

    // The open file; opened (created or upgraded) at the first call. A failed
    // open is passed on and tried again at the next call.
    QCoro::Task<std::shared_ptr<SqliteDb>> database();

    // --- ownership ---
    // The sign-in state's steps: binding an account (active owner, then a claim
    // whose failure is only logged), sign-out (forget the signed-in account,
    // then the sign-out clear, failure logged), and an account switch (clearAll).
    QCoro::Task<void> bindOwner(QString userId);
    QCoro::Task<void> signOut();

    void setActiveOwner(const QString& userId);
    void clearSignedInUser();
    // Records the account as the file's owner and removes other accounts'
    // unsent messages and their queue rows, in one transaction. Throws on failure.
    QCoro::Task<void> claimCacheForOwner(QString userId);
    QCoro::Task<std::optional<QString>> cacheOwnerId();
    QCoro::Task<bool> cacheBelongsTo(QString userId);
    // May the cache be read now for the active owner.
    QCoro::Task<bool> cacheReadableNow();
    bool mayStoreUnsentFrom(const QString& senderId) const;
    // A pending or failed message only from a sender that may store unsent work.
    bool storableNow(const ChatMessage& message) const;
    // The signed-in account while it is the confirmed owner of the file.
    std::optional<QString> unsentRowsOwner() const;
    void refuseUnsentFrom(const QString& userId);

    // Empties every table, one statement each; the first failure is rethrown
    // only with reportErrors.
    QCoro::Task<void> clearAll(bool reportErrors = false);
    // Empties what the signed-out account leaves behind but keeps unsent work,
    // drafts, the queues and the owner markers. One transaction; throws on failure.
    QCoro::Task<void> clearForSignOut();
    // Sent messages, group receipts and sync marks, in one transaction; throws on failure.
    QCoro::Task<void> clearSyncedCache();
    QCoro::Task<void> clearAllSyncStatus();

    std::optional<QString> activeOwnerId() const { return _activeOwnerId; }
    std::optional<QString> signedInUserId() const { return _signedInUserId; }
    std::optional<QString> confirmedOwnerId() const { return _confirmedOwnerId; }
    bool clearFailed() const { return _clearFailed; }

    // --- rooms ---
    QCoro::Task<void> saveChatRooms(QList<ChatRoom> rooms);
    // The scope's rooms, newest first, without rooms deleted for the user
    // unless a message newer than the deletion arrived.
    QCoro::Task<QList<ChatRoom>> getChatRooms(QStringList teamIds = {}, bool includeNullTeam = false);
    // Throws on a database failure.
    QCoro::Task<std::optional<ChatRoom>> getCachedChatRoom(QString roomId);
    // Removes the scope's rooms outside keepIds with everything cached for them,
    // in one transaction.
    QCoro::Task<void> pruneStaleChatRooms(bool includeNullTeam, QStringList keepIds, QStringList teamIds);
    QCoro::Task<void> deleteMessagesInRoom(QString roomId, QStringList messageIds);
    QCoro::Task<void> markRoomDeleted(QString roomId, QString at);
    QCoro::Task<void> setRoomClearedAt(QString roomId, QString at);

    // --- per-user room state ---
    struct RoomUserStateFields
    {
        std::optional<QString> deletedAt;
        std::optional<QString> clearedAt;
        std::optional<bool> isPinned;
        std::optional<bool> isMuted;
    };
    QCoro::Task<void> upsertRoomUserState(QString roomId, RoomUserStateFields fields);
    QCoro::Task<QMap<QString, QString>> getDeletedRoomIds();
    QCoro::Task<std::optional<QString>> getRoomClearedAt(QString roomId);
    QCoro::Task<void> setRoomFlag(QString roomId, std::optional<bool> isPinned, std::optional<bool> isMuted);
    QCoro::Task<void> clearDirectChatDeletedWith(QString userId);

    // --- participants ---
    // Replaces the room's roster (delete and inserts in one transaction).
    QCoro::Task<void> saveParticipants(QString roomId, QList<ChatParticipant> participants);
    QCoro::Task<void> saveParticipantsForRooms(QList<QPair<QString, QList<ChatParticipant>>> rosters);
    QCoro::Task<QList<ChatParticipant>> getParticipants(QString roomId);
    QCoro::Task<QMap<QString, QList<ChatParticipant>>> getParticipantsForRooms(QStringList roomIds);
    QCoro::Task<void> setParticipantIdentity(QString userId, QString displayName, std::optional<QString> avatarUrl);
    QCoro::Task<void> renameParticipantActor(QString actorId, QString name);
    QCoro::Task<QMap<QString, SeatFloors>> getViewerSeatFloors(QString viewerId);

    // Column and value pairs of one roster row.
    static QList<QPair<QString, SqlValue>> participantToRow(const QString& roomId, const ChatParticipant& participant);
    static ChatParticipant rowToParticipant(const SqlRow& row);
    static QList<QPair<QString, SqlValue>> chatRoomToRow(const ChatRoom& room);
    // Throws ChatFormatError when the row does not make a room.
    static ChatRoom rowToChatRoom(const SqlRow& row);

    // --- seat floors ---
    // Deletes the room's cached messages the seat may not see; answers their ids.
    QCoro::Task<QSet<QString>> pruneMessagesToSeat(QString roomId, SeatFloors floors);
    static bool seatCanViewRow(const SeatFloors& floors, const SqlRow& row);

private:
    QCoro::Task<std::shared_ptr<SqliteDb>> openDatabase();

    std::function<QString()> _path;
    std::shared_ptr<SqliteDb> _db;
    std::unique_ptr<SharedResult<std::shared_ptr<SqliteDb>>> _opening;
    std::optional<QString> _activeOwnerId;
    std::optional<QString> _signedInUserId;
    std::optional<QString> _confirmedOwnerId;
    bool _clearFailed = false;
    QSet<QString> _refusedUnsentSenders;
};

} // namespace tolvik

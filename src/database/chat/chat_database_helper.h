#pragma once

#include "core/chat/seat_floors.h"
#include "database/sql_rows.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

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

namespace chat_db_owner {
struct ChatOwnerRecord;
}
class SqliteConnection;
class SqliteDb;
struct MediaRecord;
enum class MediaDownloadStatus;
enum class MediaGalleryState;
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
    static constexpr int kSchemaVersion = 61;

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

    // --- messages ---
    // Merges with the stored rows: read and delivered marks are sticky, local
    // and sender-identity columns survive, unchanged rows are not written and a
    // message deleted on this device stays deleted. Unsent messages pass the
    // store gate. One transaction.
    QCoro::Task<void> saveMessages(QList<ChatMessage> messages);
    // Newest first, from the room's cleared-at time on; pages over 50 rows are
    // parsed on a background thread.
    QCoro::Task<QList<ChatMessage>> getMessages(QString roomId, int limit = 100);
    QCoro::Task<QList<ChatMessage>> getMessagesBefore(QString roomId, Instant before);
    // getMessages for many rooms in one call (a cold start's hydration).
    QCoro::Task<QMap<QString, QList<ChatMessage>>> getMessagesForRooms(QStringList roomIds, int limit = 50);
    // Deleted rows too; no read gate.
    QCoro::Task<std::optional<ChatMessage>> getMessageById(QString messageId);
    // Marks the row deleted on this device; saves keep it so until restoreMessage.
    QCoro::Task<void> deleteMessage(QString messageId);
    QCoro::Task<void> restoreMessage(QString messageId);
    QCoro::Task<void> deleteMessagesBefore(QString roomId, QString before);
    // Messages (merged), the roster and the fully-synced mark of one chat, in one transaction.
    QCoro::Task<void> hydrateChatTransaction(QString chatId, QList<ChatMessage> messages,
                                             QList<ChatParticipant> participants, Instant syncTime);
    // Of every room, deleted rows included.
    QCoro::Task<QSet<QString>> getPinnedMessageIds();
    QCoro::Task<QMap<QString, ChatMessage>> getLatestMessagePerRoom(QStringList roomIds);

    // A stored message row as ChatMessage::fromMap reads it. Another sender's
    // file address is reduced to a fetchable one when an owner is given.
    static Json rowToFromMap(Json row, const std::optional<QString>& owner);
    // The merge write of saveMessages and the hydration, on the worker.
    static void writeMergedMessages(SqliteConnection& connection, const QList<Json>& maps);

    // --- send queues ---
    QCoro::Task<void> updateMessageStatus(QString messageId, QString status);
    QCoro::Task<void> incrementMessageRetryCount(QString messageId);
    // These three pass database failures on.
    QCoro::Task<bool> isMessageUnsent(QString messageId);
    QCoro::Task<bool> isMessageQueued(QString messageId);
    QCoro::Task<bool> isUploadQueued(QString messageId);
    QCoro::Task<QList<Json>> getPendingSyncMessages();
    QCoro::Task<QList<Json>> getOrphanedPendingMessages();
    QCoro::Task<int> resetStuckMessagesForRetry();
    QCoro::Task<int> deleteCompletedOptimisticMessages();
    // Settles the row (sent when landed, else deleted) and drops both queue
    // copies in one transaction; passes failures on.
    QCoro::Task<void> dropUnsentCopies(QString messageId, bool landed);
    QCoro::Task<bool> hasRetryExhaustedWork();

    struct QueuedMessage
    {
        QString id;
        QString chatId;
        QString content;
        QString messageType;
        std::optional<QString> fileUrl;
        std::optional<QString> fileName;
        std::optional<qint64> fileSize;
        std::optional<QString> replyToId;
        QString senderId;
        QString senderName;
        std::optional<QString> senderAvatar;
    };
    QCoro::Task<void> queueMessageForRetry(QueuedMessage message);
    QCoro::Task<QList<Json>> getPendingMessages();
    QCoro::Task<void> incrementMessageQueueRetry(QString messageId);
    QCoro::Task<void> removeFromMessageQueue(QString messageId);

    QCoro::Task<void> queueUpload(QString id, QString chatId, QString filePath, QString fileName, QString fileType,
                                  std::optional<QString> messageContent);
    QCoro::Task<QList<Json>> getPendingUploads();
    QCoro::Task<void> markUploadComplete(QString id);
    QCoro::Task<void> markUploadFailed(QString id);
    QCoro::Task<void> resetUploadForRetry(QString id);
    QCoro::Task<int> resetStuckUploadsForRetry();

    QCoro::Task<void> queueChatAction(QString action, QString actionTs, QString chatId,
                                      std::optional<QString> blockedUserId = std::nullopt);
    QCoro::Task<QList<Json>> getPendingChatActions();
    QCoro::Task<void> markChatActionComplete(QString id);
    QCoro::Task<void> markChatActionFailed(QString id);
    QCoro::Task<void> resetStuckChatActionsForRetry();

    // --- read cursors, receipts, sync status, watermarks ---
    // The sequence only moves forward.
    QCoro::Task<void> saveReadCursor(QString roomId, qint64 lastReadSeq, std::optional<Instant> readAt);
    QCoro::Task<QMap<QString, qint64>> getReadCursors();
    QCoro::Task<void> upsertGroupReceipts(QString roomId, QString messageId, QString kind, QStringList userIds);
    QCoro::Task<QMap<QString, QStringList>> getGroupReceiptsForMessages(QString roomId, QString kind, QStringList messageIds);
    QCoro::Task<void> deleteGroupReceiptsForRoom(QString roomId);
    // Records a sync and clears the fully-synced mark.
    QCoro::Task<void> updateSyncStatus(QString roomId, Instant at);
    QCoro::Task<std::optional<Instant>> getLastSyncTime(QString roomId);
    QCoro::Task<bool> isChatFullySynced(QString roomId);
    QCoro::Task<void> markChatFullySynced(QString roomId);
    // Passes database failures on.
    QCoro::Task<qint64> getMaxServerSeq(QString roomId);

    struct Watermarks
    {
        std::optional<QString> clearedAt;
        std::optional<QString> deletedAt;
    };
    // Moves the stored deleted and cleared times forward only.
    QCoro::Task<void> reconcileServerWatermarks(QList<QPair<QString, Watermarks>> watermarks);

    struct KeysetCursor
    {
        QString after;
        std::optional<QString> afterId;
        friend bool operator==(const KeysetCursor&, const KeysetCursor&) = default;
    };
    QCoro::Task<std::optional<KeysetCursor>> roomListCursor(QString userId);
    QCoro::Task<void> setRoomListCursor(QString userId, QString after, std::optional<QString> afterId);
    QCoro::Task<std::optional<KeysetCursor>> roomReconcileCursor(QString roomId);
    QCoro::Task<void> setRoomReconcileCursor(QString roomId, QString after, std::optional<QString> afterId);
    static std::optional<KeysetCursor> parseKeysetCursor(const std::optional<QString>& value);

    // --- media records ---
    QCoro::Task<void> upsertMedia(MediaRecord record);
    // Exact address first, then the same stored file under a re-signed address.
    QCoro::Task<std::optional<MediaRecord>> getMediaByUrl(QString remoteUrl);
    QCoro::Task<std::optional<MediaRecord>> getMediaByMessageId(QString messageId);
    QCoro::Task<QList<MediaRecord>> getAllMediaByMessageId(QString messageId);
    QCoro::Task<QList<MediaRecord>> getCachedMediaRecords();
    QCoro::Task<void> updateMediaStatus(QString id, MediaDownloadStatus status, std::optional<QString> localPath = std::nullopt,
                                        std::optional<Instant> downloadedAt = std::nullopt);
    QCoro::Task<void> updateGalleryState(QString id, MediaGalleryState state);
    QCoro::Task<void> deleteMedia(QString id);

    // --- drafts ---
    struct Draft
    {
        std::optional<QString> draftText;
        std::optional<QString> replyToId;
        std::optional<QString> draftAttachments;
        std::optional<QString> draftMentions;
    };
    QCoro::Task<void> saveDraft(QString chatId, QString text, std::optional<QString> replyToId = std::nullopt,
                                std::optional<QString> attachmentsJson = std::nullopt,
                                std::optional<QString> mentionsJson = std::nullopt);
    QCoro::Task<std::optional<Draft>> getDraft(QString chatId);
    QCoro::Task<void> deleteDraft(QString chatId);
    // Every draft: text and attachments (mentions and reply left empty).
    QCoro::Task<QMap<QString, Draft>> getAllDraftsWithAttachments();

private:
    QCoro::Task<std::shared_ptr<SqliteDb>> openDatabase();
    void applyOwnerRecord(const chat_db_owner::ChatOwnerRecord& record);
    QCoro::Task<QList<ChatMessage>> readMessagePage(QString sql, QList<SqlValue> params);
    // One statement run once per parameter set in one job, its rows adapted by
    // rowToFromMap. Behind the read gate when `gated`: the owner record is read
    // in the same job, and a refused read answers nothing.
    QCoro::Task<std::optional<QList<QList<Json>>>> readPageRows(QString sql, QList<QList<SqlValue>> paramSets, bool gated);
    QCoro::Task<QList<Json>> readMessageRows(QString sql, QList<SqlValue> params);
    QCoro::Task<QList<Json>> readQueueRows(QString sql, QList<SqlValue> params, QString what);
    QCoro::Task<int> changeCount(QList<SqlStatement> statements, QString what);
    QCoro::Task<void> runSwallowed(QString sql, QList<SqlValue> params, QString what);
    // Writes the room's user-state fields, then drops its messages older than
    // `at` and its cached group receipts; failures are logged under `what`.
    QCoro::Task<void> clearRoomBefore(QString roomId, QString at, RoomUserStateFields fields, QString what);
    // Replaces each room's roster in one transaction; failures are logged under `what`.
    QCoro::Task<void> replaceRosters(QList<QPair<QString, QList<ChatParticipant>>> rosters, QString what);
    QCoro::Task<std::optional<KeysetCursor>> keysetCursor(QString key);
    QCoro::Task<void> setKeysetCursor(QString key, QString after, std::optional<QString> afterId);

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

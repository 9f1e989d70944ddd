#pragma once

#include "database/sql_value.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class ChatCacheFile;
class ChatCacheOwnership;
class SqliteConnection;
struct ChatMessage;
struct ChatParticipant;

// Message rows ("messages"): the merging save, room pages behind the read
// gate, and the few lookups the chat views need.
class ChatMessageStore
{
public:
    ChatMessageStore(ChatCacheFile& file, ChatCacheOwnership& ownership);

    // A save merges and writes this many messages at a time, all in its one transaction.
    static constexpr qsizetype kSaveSliceMessages = 4000;

    // Merges with the stored rows: read and delivered marks are sticky, local
    // and sender-identity columns survive, unchanged rows are not written and a
    // message deleted on this device stays deleted. Unsent messages pass the
    // store gate. One transaction; a message listed twice keeps its last copy.
    [[nodiscard]] QCoro::Task<void> saveMessages(QList<ChatMessage> messages);
    // Newest first, from the room's cleared-at time on; pages over 50 rows are
    // parsed on the CPU pool.
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> getMessages(QString roomId, int limit = 100);
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> getMessagesBefore(QString roomId, Instant before);
    // getMessages for many rooms in one call (a cold start's hydration).
    [[nodiscard]] QCoro::Task<QMap<QString, QList<ChatMessage>>> getMessagesForRooms(QStringList roomIds, int limit = 50);
    // Deleted rows too; no read gate.
    [[nodiscard]] QCoro::Task<std::optional<ChatMessage>> getMessageById(QString messageId);
    // Marks the row deleted on this device; saves keep it so until restoreMessage.
    [[nodiscard]] QCoro::Task<void> deleteMessage(QString messageId);
    [[nodiscard]] QCoro::Task<void> restoreMessage(QString messageId);
    [[nodiscard]] QCoro::Task<void> deleteMessagesBefore(QString roomId, QString before);
    // Messages (merged), the roster and the fully-synced mark of one chat, in one transaction.
    [[nodiscard]] QCoro::Task<void> hydrateChatTransaction(QString chatId, QList<ChatMessage> messages,
                                                           QList<ChatParticipant> participants, Instant syncTime);
    // Of every room, deleted rows included.
    [[nodiscard]] QCoro::Task<QSet<QString>> getPinnedMessageIds();
    [[nodiscard]] QCoro::Task<QMap<QString, ChatMessage>> getLatestMessagePerRoom(QStringList roomIds);

    // A stored message row as ChatMessage::fromMap reads it. Another sender's
    // file address is reduced to a fetchable one when an owner is given.
    static Json rowToFromMap(Json row, const std::optional<QString>& owner);
    // The merge write of saveMessages and the hydration, on the worker.
    static void writeMergedMessages(SqliteConnection& connection, const QList<Json>& maps);

private:
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> readMessagePage(QString sql, QList<SqlValue> params);
    // One statement run once per parameter set in one job, its rows adapted by
    // rowToFromMap. Behind the read gate when `gated`: the owner record is read
    // in the same job, and a refused read answers nothing.
    [[nodiscard]] QCoro::Task<std::optional<QList<QList<Json>>>> readPageRows(QString sql, QList<QList<SqlValue>> paramSets,
                                                                            bool gated);
    // The same rows as stored, with the owner rowToFromMap is to adapt them for.
    struct StoredPages
    {
        std::optional<QList<QList<Json>>> pages;
        std::optional<QString> owner;
    };
    [[nodiscard]] QCoro::Task<StoredPages> readStoredPages(QString sql, QList<QList<SqlValue>> paramSets, bool gated);
    [[nodiscard]] QCoro::Task<QList<Json>> readMessageRows(QString sql, QList<SqlValue> params);

    ChatCacheFile& _file;
    ChatCacheOwnership& _ownership;
    AliveToken _alive;
};

} // namespace tolvik

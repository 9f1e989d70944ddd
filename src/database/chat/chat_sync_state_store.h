#pragma once

#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class ChatCacheFile;
class ChatRoomStore;

// How far each room is known: read cursors, group receipts, sync status,
// the server's cleared and deleted watermarks, and keyset cursors.
class ChatSyncStateStore
{
public:
    ChatSyncStateStore(ChatCacheFile& file, ChatRoomStore& rooms);

    // The sequence only moves forward.
    [[nodiscard]] QCoro::Task<void> saveReadCursor(QString roomId, qint64 lastReadSeq, std::optional<Instant> readAt);
    [[nodiscard]] QCoro::Task<QMap<QString, qint64>> getReadCursors();
    [[nodiscard]] QCoro::Task<void> upsertGroupReceipts(QString roomId, QString messageId, QString kind, QStringList userIds);
    // Message id -> user ids, each joined with what is stored, in one
    // transaction. A message whose stored value is unreadable keeps it; that
    // and any other failure is logged.
    [[nodiscard]] QCoro::Task<void> upsertGroupReceiptsBatch(QString roomId, QString kind, QMap<QString, QStringList> byMessage);
    [[nodiscard]] QCoro::Task<QMap<QString, QStringList>> getGroupReceiptsForMessages(QString roomId, QString kind,
                                                                                    QStringList messageIds);
    [[nodiscard]] QCoro::Task<void> deleteGroupReceiptsForRoom(QString roomId);
    // Records a sync and clears the fully-synced mark.
    [[nodiscard]] QCoro::Task<void> updateSyncStatus(QString roomId, Instant at);
    [[nodiscard]] QCoro::Task<std::optional<Instant>> getLastSyncTime(QString roomId);
    [[nodiscard]] QCoro::Task<bool> isChatFullySynced(QString roomId);
    [[nodiscard]] QCoro::Task<void> markChatFullySynced(QString roomId);
    // Every room's sync status; a failure is logged.
    [[nodiscard]] QCoro::Task<void> clearAllSyncStatus();
    // Passes database failures on.
    [[nodiscard]] QCoro::Task<qint64> getMaxServerSeq(QString roomId);
    // getMaxServerSeq of each room (0 for one without messages), in one read of the file.
    [[nodiscard]] QCoro::Task<QHash<QString, qint64>> getMaxServerSeqs(QStringList roomIds);

    struct Watermarks
    {
        std::optional<QString> clearedAt;
        std::optional<QString> deletedAt;
    };
    // Moves the stored deleted and cleared times forward only.
    [[nodiscard]] QCoro::Task<void> reconcileServerWatermarks(QList<QPair<QString, Watermarks>> watermarks);

    struct KeysetCursor
    {
        QString after;
        std::optional<QString> afterId;
        friend bool operator==(const KeysetCursor&, const KeysetCursor&) = default;
    };
    [[nodiscard]] QCoro::Task<std::optional<KeysetCursor>> roomListCursor(QString userId);
    [[nodiscard]] QCoro::Task<void> setRoomListCursor(QString userId, QString after, std::optional<QString> afterId);
    [[nodiscard]] QCoro::Task<std::optional<KeysetCursor>> roomReconcileCursor(QString roomId);
    [[nodiscard]] QCoro::Task<void> setRoomReconcileCursor(QString roomId, QString after, std::optional<QString> afterId);
    // Stored as "after|afterId".
    static std::optional<KeysetCursor> parseKeysetCursor(const std::optional<QString>& value);

private:
    [[nodiscard]] QCoro::Task<std::optional<KeysetCursor>> keysetCursor(QString key);
    [[nodiscard]] QCoro::Task<void> setKeysetCursor(QString key, QString after, std::optional<QString> afterId);

    ChatCacheFile& _file;
    ChatRoomStore& _rooms;
    AliveToken _alive;
};

} // namespace tolvik

#pragma once

#include "database/sql_rows.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class ChatCacheFile;
class ChatCacheOwnership;
class ChatRoomRowMemo;
struct ChatRoom;

// Room rows, room listings and pruning ("chat_rooms"), and the signed-in
// user's state of each room ("chat_room_user_state").
class ChatRoomStore
{
public:
    ChatRoomStore(ChatCacheFile& file, ChatCacheOwnership& ownership);
    ~ChatRoomStore();

    [[nodiscard]] QCoro::Task<void> saveChatRooms(QList<ChatRoom> rooms);
    // The scope's rooms, newest first, without rooms deleted for the user
    // unless a message newer than the deletion arrived.
    [[nodiscard]] QCoro::Task<QList<ChatRoom>> getChatRooms(QStringList teamIds = {}, bool includeNullTeam = false);
    // Throws on a database failure.
    [[nodiscard]] QCoro::Task<std::optional<ChatRoom>> getCachedChatRoom(QString roomId);
    // Removes the scope's rooms outside keepIds with everything cached for them,
    // in one transaction.
    [[nodiscard]] QCoro::Task<void> pruneStaleChatRooms(bool includeNullTeam, QStringList keepIds, QStringList teamIds);
    [[nodiscard]] QCoro::Task<void> deleteMessagesInRoom(QString roomId, QStringList messageIds);
    [[nodiscard]] QCoro::Task<void> markRoomDeleted(QString roomId, QString at);
    [[nodiscard]] QCoro::Task<void> setRoomClearedAt(QString roomId, QString at);

    // --- per-user room state ---
    struct RoomUserStateFields
    {
        std::optional<QString> deletedAt;
        std::optional<QString> clearedAt;
        std::optional<bool> isPinned;
        std::optional<bool> isMuted;
    };
    [[nodiscard]] QCoro::Task<void> upsertRoomUserState(QString roomId, RoomUserStateFields fields);
    [[nodiscard]] QCoro::Task<QMap<QString, QString>> getDeletedRoomIds();
    [[nodiscard]] QCoro::Task<std::optional<QString>> getRoomClearedAt(QString roomId);
    // The cleared-at marks of many rooms in one read; a room without one is absent.
    [[nodiscard]] QCoro::Task<QHash<QString, QString>> getRoomsClearedAt(QStringList roomIds);
    [[nodiscard]] QCoro::Task<void> setRoomFlag(QString roomId, std::optional<bool> isPinned, std::optional<bool> isMuted);
    [[nodiscard]] QCoro::Task<void> clearDirectChatDeletedWith(QString userId);

    // Column and value pairs of one room row.
    static QList<QPair<QString, SqlValue>> chatRoomToRow(const ChatRoom& room);
    // Throws ChatFormatError when the row does not make a room.
    static ChatRoom rowToChatRoom(const SqlRow& row);

private:
    // Writes the room's user-state fields, then drops its messages older than
    // `at` and its cached group receipts; failures are logged under `what`.
    [[nodiscard]] QCoro::Task<void> clearRoomBefore(QString roomId, QString at, RoomUserStateFields fields, QString what);

    ChatCacheFile& _file;
    ChatCacheOwnership& _ownership;
    // Shared with the reads running on the database's thread.
    std::shared_ptr<ChatRoomRowMemo> _memo;
    AliveToken _alive;
};

} // namespace tolvik

#pragma once

#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class ChatDatabaseHelper;
class ChatService;
struct ChatRoom;

// Fills the local chat database right after a sign-in: the room list, then
// the latest messages and members of the most recently active rooms, so the
// recent conversations open with their messages even offline. One per sign-in.
class InitialSyncService
{
public:
    using Progress = std::function<void(double fraction, const QString& status)>;

    static constexpr int kMaxRooms = 50;
    static constexpr int kRoomsPerGroup = 10;
    static constexpr int kMessagesPerRoom = 100;

    InitialSyncService(ChatService& chat, ChatDatabaseHelper& database);

    // A failure of the room list reaches the caller; saving and single rooms
    // never fail it.
    [[nodiscard]] QCoro::Task<void> syncAfterLogin(Progress progress, QString userId);

    // The later of the last message and the viewer's last activity, else the creation time.
    static Instant activityTime(const ChatRoom& room);
    // The most recently active rooms first, at most kMaxRooms.
    static QList<ChatRoom> recentRooms(QList<ChatRoom> rooms);

private:
    [[nodiscard]] QCoro::Task<void> restoreRoom(QString roomId);

    ChatService& _chat;
    ChatDatabaseHelper& _database;
};

} // namespace tolvik

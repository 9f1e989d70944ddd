#pragma once

#include "utils/async/alive_token.h"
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
// recent conversations open with their messages even offline. One per sign-in;
// a sync whose service or chat service ends (the account left) stops at its
// next step and reports no more progress.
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
    // Both the service and the session's chat service still exist.
    struct Live;
    Live live() const;

    ChatService& _chat;
    ChatDatabaseHelper& _database;
    AliveToken _alive;
};

} // namespace tolvik

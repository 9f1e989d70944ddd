#include "services/sync/initial_sync_service.h"

#include "core/startup/initial_sync_progress.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "services/chat/chat_service.h"
#include "utils/time/clock.h"

#include <QLoggingCategory>

#include <algorithm>
#include <vector>

namespace tolvik {

Q_LOGGING_CATEGORY(lcInitialSync, "tolvik.sync.initial")

namespace {

// Logging stays out of the coroutine frames (the macros' holders have internal linkage).
void initialSyncWarn(const QString& what, const char* error)
{
    qCWarning(lcInitialSync).noquote() << what << error;
}

} // namespace

// Taken before an await, tested after it.
struct InitialSyncService::Live
{
    AliveGuard service;
    AliveGuard chat;
    explicit operator bool() const { return service && chat; }
};

InitialSyncService::Live InitialSyncService::live() const
{
    return Live{_alive.guard(), AliveGuard(&_chat)};
}

InitialSyncService::InitialSyncService(ChatService& chat, ChatDatabaseHelper& database)
    : _chat(chat), _database(database)
{
}

Instant InitialSyncService::activityTime(const ChatRoom& room)
{
    if (room.lastMessageAt && room.viewerLastActivityAt)
        return std::max(*room.lastMessageAt, *room.viewerLastActivityAt);
    if (room.lastMessageAt)
        return *room.lastMessageAt;
    if (room.viewerLastActivityAt)
        return *room.viewerLastActivityAt;
    return room.createdAt;
}

QList<ChatRoom> InitialSyncService::recentRooms(QList<ChatRoom> rooms)
{
    std::stable_sort(rooms.begin(), rooms.end(), [](const ChatRoom& a, const ChatRoom& b) {
        return activityTime(a) > activityTime(b);
    });
    if (rooms.size() > kMaxRooms)
        rooms.resize(kMaxRooms);
    return rooms;
}

QCoro::Task<void> InitialSyncService::syncAfterLogin(Progress progress, QString userId)
{
    const Live alive = live();
    progress(InitialSyncProgress::kChatsFetched, InitialSyncProgress::syncingChats());
    QList<ChatRoom> rooms = co_await _chat.getChatRooms(userId);
    if (!alive)
        co_return;
    if (!rooms.isEmpty()) {
        try {
            co_await _database.rooms().saveChatRooms(rooms);
        } catch (const std::exception& error) {
            initialSyncWarn(QStringLiteral("saving the rooms failed:"), error.what());
        }
        if (!alive)
            co_return;
        const QList<ChatRoom> kept = recentRooms(std::move(rooms));
        progress(InitialSyncProgress::kRoomsStored, InitialSyncProgress::restoringMessages());
        const int total = int(kept.size());
        for (int start = 0; start < total; start += kRoomsPerGroup) {
            const int end = std::min(total, start + kRoomsPerGroup);
            // Tasks start on creation: the group's rooms restore at once.
            std::vector<QCoro::Task<void>> group;
            for (int i = start; i < end; ++i)
                group.push_back(restoreRoom(kept.at(i).id));
            for (QCoro::Task<void>& room : group)
                co_await std::move(room);
            if (!alive)
                co_return;
            progress(InitialSyncProgress::batchFraction(end, total), InitialSyncProgress::batchText(end, total));
        }
    }
    progress(1.0, InitialSyncProgress::allSet());
}

QCoro::Task<void> InitialSyncService::restoreRoom(QString roomId)
{
    const Live alive = live();
    try {
        const std::optional<QList<ChatMessage>> messages = co_await _chat.getMessages(roomId, kMessagesPerRoom);
        if (!alive || !messages || messages->isEmpty())
            co_return;
        QList<ChatParticipant> members = co_await _chat.getParticipants(roomId);
        if (!alive)
            co_return;
        co_await _database.messages().hydrateChatTransaction(roomId, *messages, std::move(members),
                                                             Clock::instance().now());
    } catch (const std::exception& error) {
        initialSyncWarn(QStringLiteral("room %1 not restored:").arg(roomId), error.what());
    }
}

} // namespace tolvik

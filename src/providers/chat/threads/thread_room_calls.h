#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace tolvik {

class AccountSession;
class ChatDatabaseHelper;
class ChatService;

// The server and cache writes a thread's header makes on its room: delete it, let the parent room
// in, rename it, mark it deleted in the cache. Made over one account's chat service and cache;
// signed out (none given) every call throws std::invalid_argument, so a header's failure path runs.
class ThreadRoomCalls
{
public:
    ThreadRoomCalls(ChatService* chat, ChatDatabaseHelper* cache);
    // Over the session's chat service and cache; none signed out.
    static std::shared_ptr<const ThreadRoomCalls> over(AccountSession* session);

    [[nodiscard]] QCoro::Task<void> deleteRoom(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> openToParent(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> rename(QString roomId, QString name) const;
    // The room stays in the cache, marked deleted at `at` (a wire time).
    [[nodiscard]] QCoro::Task<void> markDeleted(QString roomId, QString at) const;

private:
    ChatService* _chat = nullptr;
    ChatDatabaseHelper* _cache = nullptr;
};

} // namespace tolvik

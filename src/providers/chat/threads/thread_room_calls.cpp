#include "providers/chat/threads/thread_room_calls.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/holder/chat_required.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

namespace tolvik {

ThreadRoomCalls::ThreadRoomCalls(ChatService* chat, ChatDatabaseHelper* cache) : _chat(chat), _cache(cache) {}

std::shared_ptr<const ThreadRoomCalls> ThreadRoomCalls::over(AccountSession* session)
{
    if (!session)
        return std::make_shared<const ThreadRoomCalls>(nullptr, nullptr);
    return std::make_shared<const ThreadRoomCalls>(&session->chat(), &session->chatDatabase());
}

QCoro::Task<void> ThreadRoomCalls::deleteRoom(QString roomId) const
{
    co_await chatRequired(_chat, "chat service").deleteRoom(std::move(roomId));
}

QCoro::Task<void> ThreadRoomCalls::openToParent(QString roomId) const
{
    co_await chatRequired(_chat, "chat service").openThreadToParent(std::move(roomId));
}

QCoro::Task<void> ThreadRoomCalls::rename(QString roomId, QString name) const
{
    ChatService::RoomUpdate update;
    update.name = std::move(name);
    co_await chatRequired(_chat, "chat service").updateChatRoom(std::move(roomId), update);
}

QCoro::Task<void> ThreadRoomCalls::markDeleted(QString roomId, QString at) const
{
    co_await chatRequired(_cache, "chat cache").rooms().markRoomDeleted(std::move(roomId), std::move(at));
}

} // namespace tolvik

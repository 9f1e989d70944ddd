#include "providers/chat/rooms/chat_row_calls.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

namespace tolvik {

ChatRowCalls::ChatRowCalls(ChatService& chat, ChatDatabaseHelper& cache, SyncEngine& sync)
    : _chat(&chat), _cache(&cache), _sync(&sync)
{
}

std::shared_ptr<const ChatRowCalls> ChatRowCalls::over(AccountSession* session)
{
    if (!session)
        return nullptr;
    return std::make_shared<const ChatRowCalls>(session->chat(), session->chatDatabase(), session->syncEngine());
}

QCoro::Task<void> ChatRowCalls::cacheRoomFlags(QString roomId, std::optional<bool> pinned,
                                               std::optional<bool> muted) const
{
    co_await _cache->rooms().setRoomFlag(std::move(roomId), pinned, muted);
}

QCoro::Task<void> ChatRowCalls::setMuted(QString roomId, bool muted) const
{
    co_await _chat->updateMuteStatus(std::move(roomId), muted);
}

QCoro::Task<void> ChatRowCalls::exitGroup(QString roomId, QString userId) const
{
    co_await _chat->exitGroup(std::move(roomId), std::move(userId));
}

ChatRemovalPorts ChatRowCalls::removalPorts(QPointer<StateContainer> state) const
{
    ChatRemovalPorts ports;
    ports.state = std::move(state);
    ports.chat = _chat;
    ports.db = _cache;
    ports.sync = _sync;
    return ports;
}

} // namespace tolvik

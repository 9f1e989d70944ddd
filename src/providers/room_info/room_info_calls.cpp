#include "providers/room_info/room_info_calls.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "services/auth_http/api_error_message.h"

namespace tolvik {

RoomInfoCalls::RoomInfoCalls(StateContainer* state, ChatService* chat, ChatDatabaseHelper* db)
    : _state(state), _chat(chat), _db(db)
{
}

ChatService& RoomInfoCalls::chat() const
{
    if (_chat)
        return *_chat;
    if (!_state)
        throw NotSignedInException();
    return requireSession(*_state).chat();
}

ChatDatabaseHelper& RoomInfoCalls::db() const
{
    if (_db)
        return *_db;
    if (!_state)
        throw NotSignedInException();
    return requireSession(*_state).chatDatabase();
}

QCoro::Task<void> RoomInfoCalls::setNotificationLevel(QString roomId, QString level) const
{
    return chat().updateNotificationLevel(std::move(roomId), std::move(level));
}

QCoro::Task<void> RoomInfoCalls::setMuted(QString roomId, bool muted) const
{
    return chat().updateMuteStatus(std::move(roomId), muted);
}

QCoro::Task<QStringList> RoomInfoCalls::starredMessageIds(QString roomId) const
{
    return chat().getStarredMessageIds(std::move(roomId));
}

QCoro::Task<QString> RoomInfoCalls::uploadAvatar(QString roomId, QString filePath) const
{
    return chat().uploadRoomAvatar(std::move(roomId), std::move(filePath));
}

QCoro::Task<void> RoomInfoCalls::rename(QString roomId, QString name) const
{
    ChatService::RoomUpdate update;
    update.name = std::move(name);
    return chat().updateChatRoom(std::move(roomId), std::move(update));
}

QCoro::Task<void> RoomInfoCalls::leave(QString roomId, QString userId) const
{
    return chat().exitGroup(std::move(roomId), std::move(userId));
}

QCoro::Task<void> RoomInfoCalls::deleteRoom(QString roomId) const
{
    return chat().deleteRoom(std::move(roomId));
}

QCoro::Task<void> RoomInfoCalls::markStoredRoomDeleted(QString roomId, QString at) const
{
    return db().rooms().markRoomDeleted(std::move(roomId), std::move(at));
}

QString RoomInfoCalls::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik

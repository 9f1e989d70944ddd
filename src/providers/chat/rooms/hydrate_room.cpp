#include "providers/chat/rooms/hydrate_room.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

QCoro::Task<std::optional<ChatRoom>> hydrateRoom(StateContainer& state, QString roomId, ChatService* service)
{
    if (roomId.isEmpty())
        co_return std::nullopt;
    QPointer<StateContainer> guarded(&state);
    const AccountCheck sameAccount = accountCheck(state);
    if (!service) {
        AccountSession* session = state.session();
        if (!session)
            co_return std::nullopt;
        service = &session->chat();
    }
    const std::optional<ChatRoom> fetched = co_await service->getChatRoom(roomId);
    if (!fetched || !guarded || !sameAccount())
        co_return std::nullopt;
    RoomsNotifier& rooms = guarded->read(roomsNotifierProvider);
    if (listedRoom(rooms.state().chatRooms, fetched->id))
        rooms.updateRoomBy(fetched->id, [room = *fetched](const ChatRoom&) { return room; });
    else
        rooms.addRoom(*fetched);
    co_return fetched;
}

} // namespace tolvik

#include "providers/chat/rooms/hydrate_room.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

const Provider<ValueNotifier<LinkedRoomRead>> linkedRoomReadProvider{
    "linkedRoomReadProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        ChatService* chat = session ? &session->chat() : nullptr;
        LinkedRoomRead read;
        read.read = [chat](QString roomId) -> QCoro::Task<std::optional<ChatRoom>> {
            if (!chat)
                co_return std::nullopt;
            co_return co_await chat->getChatRoom(std::move(roomId));
        };
        return std::make_unique<ValueNotifier<LinkedRoomRead>>(std::move(read));
    }};

QCoro::Task<std::optional<ChatRoom>> hydrateRoom(StateContainer& state, QString roomId, ChatService* service)
{
    if (roomId.isEmpty())
        co_return std::nullopt;
    QPointer<StateContainer> guarded(&state);
    const AccountCheck sameAccount = accountCheck(state);
    std::optional<ChatRoom> fetched;
    if (service) {
        fetched = co_await service->getChatRoom(roomId);
    } else {
        const LinkedRoomRead read = state.read(linkedRoomReadProvider).state();
        fetched = co_await read.read(roomId);
    }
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

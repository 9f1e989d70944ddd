// Holders declared by areas the chat state sits above, defined here because what they do
// ends in the window's chat state: those areas' folders never include it.
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/auth/signed_in_user.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/contacts/blocked_people_notifier.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/users/blocked_people_service.h"

#include <QPointer>

namespace tolvik {

const Provider<BlockedPeopleNotifier> blockedPeopleProvider{"blockedPeopleProvider", [](StateContainer& container) {
    auto& owner = container.read(ownUserIdProvider);
    QPointer<StateContainer> state(&container);
    // Brings back the deleted direct chat with the person, then reloads the room list.
    BlockedPeopleNotifier::RestoreDirectChat restore = [state](QString userId) -> QCoro::Task<void> {
        // The signed-in account's rooms; with no session open there is none to bring back.
        AccountSession* session = state ? sessionOf(*state) : nullptr;
        if (!session)
            co_return;
        co_await session->chatDatabase().rooms().clearDirectChatDeletedWith(userId);
        if (state)
            co_await state->read(chatProvider).roomList().loadChatRooms();
    };
    // The window's account's token: the holder is made again for the next account.
    auto notifier = std::make_unique<BlockedPeopleNotifier>(
        owner.state(), std::make_unique<BlockedPeopleService>(sessionTokensOf(container)), std::move(restore));
    QPointer<StateNotifierBase> guard(&owner);
    QObject::connect(&owner, &StateNotifierBase::changed, notifier.get(), [raw = notifier.get(), guard, &owner] {
        if (guard && !guard->isDisposed())
            raw->setOwner(owner.state());
    });
    return notifier;
}};

namespace {

// The holder's callable may go while a refresh waits: the coroutine holds its own copies.
QCoro::Task<void> lentHoldersRefreshParticipants(QPointer<ChatNotifier> chat, QString roomId)
{
    if (chat && !chat->isDisposed())
        co_await chat->rosters().refreshParticipantsForChat(std::move(roomId));
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const RoomParticipantsRefresher>>> roomParticipantsRefresherProvider{
    "roomParticipantsRefresherProvider", [](StateContainer& container) {
        QPointer<ChatNotifier> chat = &container.read(chatProvider);
        return std::make_unique<ValueNotifier<std::shared_ptr<const RoomParticipantsRefresher>>>(
            std::make_shared<const RoomParticipantsRefresher>(
                [chat](QString roomId) { return lentHoldersRefreshParticipants(chat, std::move(roomId)); }));
    }};

} // namespace tolvik

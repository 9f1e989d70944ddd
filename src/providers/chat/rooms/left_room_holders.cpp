#include "providers/chat/rooms/left_room_holders.h"

#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/features/release_card_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/state_container.h"

namespace tolvik {

namespace {

// A value holder goes only while it holds nothing.
template <typename N>
void releaseIfEmpty(StateContainer& state, const FamilyMember<N, QString>& member)
{
    if (state.contains(member) && !state.read(member).state())
        state.releaseIfUnheld(member);
}

} // namespace

void releaseLeftRoomHolders(StateContainer& state, const QString& roomId)
{
    if (roomId.isEmpty())
        return;
    state.releaseIfUnheld(composerHintProvider(roomId));
    state.releaseIfUnheld(roomBlockReasonProvider(roomId));
    state.releaseIfUnheld(viewerIsInternalInRoomProvider(roomId));
    state.releaseIfUnheld(typingUsersProvider(roomId));
    state.releaseIfUnheld(externalDeliveryProvider(roomId));
    releaseIfEmpty(state, composerAudienceProvider(roomId));
    releaseIfEmpty(state, beginThreadRequestProvider(roomId));
}

} // namespace tolvik

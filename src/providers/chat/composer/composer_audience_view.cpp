#include "providers/chat/composer/composer_audience_view.h"

#include "core/features/app_feature.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"

#include <exception>

namespace tolvik {

ComposerAudienceFacts readComposerAudienceFacts(StateContainer& state)
{
    ComposerAudienceFacts facts;
    try {
        facts.room = state.read(selectedChatProvider).state();
    } catch (const std::exception&) {
        // An unreadable open room is no room.
        facts.room.reset();
    }
    if (!facts.room)
        return facts;
    const QString roomId = facts.room->id;
    facts.viewerInternal = state.read(viewerIsInternalInRoomProvider(roomId)).state();
    facts.privateFeatureAvailable = state.read(featurePolicyDecisionProvider(AppFeature::privateCompose)).state().available;
    facts.roomParticipants = state.read(chatParticipantsByRoomProvider(roomId)).state();
    facts.ownAgentIds = state.read(ownAgentIdsProvider).state();
    facts.viewerId = state.read(chatViewerIdProvider).state();
    facts.pick = state.read(composerAudienceProvider(roomId)).state();
    return facts;
}

} // namespace tolvik

#include "providers/chat/composer/composer_mention_people.h"

#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"

namespace tolvik {

ComposerMentionPeople readComposerMentionPeople(StateContainer& container)
{
    ComposerMentionPeople people;
    people.participants = container.read(chatParticipantsProvider).state();
    // A cache not built yet holds no names; building it here would only start its fill.
    if (container.contains(userCacheProvider)) {
        const UserCacheState& cache = container.read(userCacheProvider).state();
        for (ChatParticipant& p : people.participants) {
            const std::optional<User> user = cache.find(p.id);
            if (user && !user->displayName.isEmpty())
                p.name = user->displayName;
        }
    }
    people.ownAssistant = container.read(ownAssistantParticipantProvider).state();
    people.sharedAssistantName = container.read(ownAssistantSharedNameProvider).state();
    return people;
}

std::function<ComposerMentionPeople()> composerMentionPeopleReader(StateContainer& container)
{
    return [&container] { return readComposerMentionPeople(container); };
}

} // namespace tolvik

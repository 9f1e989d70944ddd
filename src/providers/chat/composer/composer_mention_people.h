#pragma once

#include "models/chat/composer/people_mentions.h"

#include <functional>

namespace tolvik {

class StateContainer;

// The open room's members under their cached display names, and the own
// assistant with its shared name, as the window's state holds them now.
ComposerMentionPeople readComposerMentionPeople(StateContainer& container);
// For a composer's `Deps::mentionPeople`: reads at each send. The container outlives the composer.
std::function<ComposerMentionPeople()> composerMentionPeopleReader(StateContainer& container);

} // namespace tolvik

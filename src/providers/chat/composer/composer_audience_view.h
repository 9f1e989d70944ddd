#pragma once

#include "models/chat/composer/composer_audience_view.h"

namespace tolvik {

class StateContainer;

// The facts of the open room as the window's state has them; a read that fails is no room.
ComposerAudienceFacts readComposerAudienceFacts(StateContainer& state);

} // namespace tolvik

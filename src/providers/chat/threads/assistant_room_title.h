#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QString>

#include <optional>

namespace tolvik {

// The name the viewer sees their own assistant under, as the title of its home
// room and of the viewer's private rooms with it; none elsewhere (the screen
// keeps its usual title).
extern const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> ownAssistantRoomTitleProvider;

} // namespace tolvik

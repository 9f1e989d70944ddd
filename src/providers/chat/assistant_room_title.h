#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QString>

#include <optional>

namespace tolvik {

// The name the viewer gave their own assistant when the room is the
// assistant's home room or the viewer's own room with it; else none.
extern const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> ownAssistantRoomTitleProvider;

} // namespace tolvik

#pragma once

#include "models/chat/chat_room.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// The signed-in user's assistant home room in the active workspace. The
// assistant feature fills it once it exists; until then it stays none.
inline const Provider<ValueNotifier<std::optional<ChatRoom>>> assistantHomeRoomProvider{
    "assistantHomeRoomProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(std::nullopt); }};

// The home room id this device remembers for the active workspace; filled by
// the assistant feature, none until then.
inline const Provider<ValueNotifier<std::optional<QString>>> rememberedAssistantHomeIdProvider{
    "rememberedAssistantHomeIdProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

} // namespace tolvik

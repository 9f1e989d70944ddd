#pragma once

#include "core/chat/seat_floors.h"
#include "providers/chat/sends/chat_list_ticks_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"

#include <vector>

namespace tolvik::test {

// Chat list rows without ticks, members, seat floors or typing, which list
// tests do not look at: added to a scope's own overrides.
inline std::vector<ProviderOverride> withQuietChatListRows(std::vector<ProviderOverride> overrides)
{
    overrides.push_back(chatListTickForRoomProvider.overrideWith([](StateContainer& c, const QString&) {
        return ComputedNotifier<std::optional<ChatListTick>>::create(c, [](Watch&) { return std::optional<ChatListTick>(); });
    }));
    overrides.push_back(chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString&) {
        return ComputedNotifier<QList<ChatParticipant>>::create(c, [](Watch&) { return QList<ChatParticipant>(); });
    }));
    overrides.push_back(viewerSeatFloorsInRoomProvider.overrideWith([](StateContainer& c, const QString&) {
        return ComputedNotifier<std::optional<SeatFloors>>::create(c, [](Watch&) { return std::optional<SeatFloors>(); });
    }));
    overrides.push_back(typingInRoomProvider.overrideWith(
        [](StateContainer&, const QString&) { return std::make_unique<TypingInRoomHolder>(QStringList()); }));
    return overrides;
}

} // namespace tolvik::test

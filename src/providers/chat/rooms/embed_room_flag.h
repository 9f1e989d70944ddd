#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QString>

namespace tolvik {

class StateContainer;
struct ChatMessage;

// Room id -> whether that room, as the room list (else the chat cache) holds
// it, is an embed room. Changes only when that flag changes, so a bubble
// watching it is not rebuilt on other changes of the room.
extern const FamilyProvider<ComputedNotifier<bool>, QString> inEmbedRoomProvider;

// The message's room is a known embed room; false without a room id.
bool inEmbedRoom(StateContainer& state, const ChatMessage& message);

} // namespace tolvik

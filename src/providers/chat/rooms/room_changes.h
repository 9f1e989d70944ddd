#pragma once

// The fields a change set of the room list (RoomsNotifier) names per room.
//
//     auto& rooms = state.read(roomsNotifierProvider);
//     listenKeys(rooms, this, RoomChange::listRow, [this](const KeyChanges& c) {
//         if (c.everything() || c.touchesAny(RoomChange::listOrder)) { reorder(); }
//         for (const QString& id : c.ids(RoomChange::rowLooks)) updateRowInPlace(id);
//     });

#include "providers/state/key_changes.h"

namespace tolvik {

struct ChatRoom;

namespace RoomChange {
inline constexpr ChangeFields added = 1u << 0;       // now listed
inline constexpr ChangeFields removed = 1u << 1;     // no longer listed
inline constexpr ChangeFields activity = 1u << 2;    // activityAt / createdAt: the list order
inline constexpr ChangeFields lastMessage = 1u << 3; // last message id, text, sender, time, audience
inline constexpr ChangeFields unread = 1u << 4;      // unread and mention counts, marked unread
inline constexpr ChangeFields identity = 1u << 5;    // name, avatar, type, members, workspace, parent
inline constexpr ChangeFields pinned = 1u << 6;      // in or out of the pinned set
inline constexpr ChangeFields archived = 1u << 7;    // archived or brought back
inline constexpr ChangeFields other = 1u << 8;       // anything else the room holds

// What decides where a room sits in the chat list (or whether it is there).
inline constexpr ChangeFields listOrder = added | removed | activity | pinned | archived | identity;
// What a chat list row shows.
inline constexpr ChangeFields rowLooks = lastMessage | unread | identity | pinned | activity | other;
// Everything a chat list cares about.
inline constexpr ChangeFields listRow = listOrder | rowLooks;
} // namespace RoomChange

// The fields that differ between two versions of one room (0 when equal).
ChangeFields roomChangeFields(const ChatRoom& before, const ChatRoom& after);

} // namespace tolvik

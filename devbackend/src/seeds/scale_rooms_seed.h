#pragma once

#include <QString>

namespace tolvik::devbackend {

class Store;

// Who the measuring rooms are made for: the demo user, a colleague who writes in them, and
// the workspace that holds them.
struct ScaleRoomsPeople
{
    QString demoUser;
    QString colleague;
    QString workspaceId;
};

// How many measuring rooms, of how many messages each. Zero rooms: none are made.
struct ScaleRoomsSize
{
    int rooms = 0;
    int messagesPerRoom = 10;
};

// The size TOLVIK_DEV_SCALE_ROOMS and TOLVIK_DEV_SCALE_MESSAGES ask for (none unset; values
// past kScaleRoomsMax or kScaleMessagesMax are cut to them).
ScaleRoomsSize scaleRoomsFromEnvironment();
inline constexpr int kScaleRoomsMax = 50000;
inline constexpr int kScaleMessagesMax = 1000;

// The id of measuring room `index` (0 the newest) and of its message `index`, the same in
// every run, so a measuring tool names them without asking.
QString scaleRoomId(int index);
QString scaleMessageId(int room, int index);

// Adds `size.rooms` group rooms of the workspace, both people in each, every one read to its
// end by the demo user, room 0 the newest and each a little older than the one before, all
// older than the demo rooms' own talk. A store that holds them already is left as it is.
// Answers the rooms made.
int seedScaleRooms(Store& store, const ScaleRoomsPeople& people, const ScaleRoomsSize& size);

} // namespace tolvik::devbackend

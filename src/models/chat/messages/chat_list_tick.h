#pragma once

namespace tolvik {

// The tick a room shows for its latest message when the viewer sent it, lowest first.
// Stored by position (0, 1, 2).
enum class ChatListTick
{
    single,
    delivered,
    read,
};

} // namespace tolvik

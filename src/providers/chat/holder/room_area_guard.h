#pragma once

#include "utils/async/alive_token.h"

#include <optional>

namespace tolvik {

// Alive while a part of the chat state and, when it has one, the holder that
// owns it both are: the holder's end stops the part's work too.
struct RoomAreaGuard
{
    AliveGuard own;
    std::optional<AliveGuard> owner;

    explicit operator bool() const { return own && (!owner || *owner); }
};

} // namespace tolvik

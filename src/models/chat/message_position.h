#pragma once

#include "utils/time/instant.h"

namespace tolvik {

struct ChatMessage;

// Where a message sits in time: its placement time, else its move time, else
// its created time. Order, previews and watermarks all use it.
Instant messagePositionTime(const ChatMessage& message);

} // namespace tolvik

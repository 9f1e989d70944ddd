#pragma once

#include "utils/time/instant.h"

#include <QString>

namespace tolvik {

// Rooms that exist only on this device carry one of three id forms. Nothing
// else starts with these prefixes, and no such id is ever sent to the backend:
// every path that talks to the server about a room asks isPendingRoomId first.
inline constexpr const char* kPendingDraftRoomPrefix = "pending-room:";
inline constexpr const char* kPendingThreadRoomPrefix = "pending-thread:";
inline constexpr const char* kPendingStandaloneRoomPrefix = "pending-standalone:";

// A new-chat draft before its first message: the prefix and `now` in microseconds.
QString pendingDraftRoomId(Instant now);
// A thread opened on a message before its first reply.
QString pendingThreadRoomId(const QString& sourceMessageId);
// A standalone thread opened in a room before its first message.
QString pendingStandaloneRoomId(Instant now);

// Any of the three forms; the prefixes compare case-sensitively.
bool isPendingRoomId(const QString& roomId);
// A new-chat draft only.
bool isDraftRoomId(const QString& roomId);

} // namespace tolvik

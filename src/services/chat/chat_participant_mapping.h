#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "utils/json/json_fwd.h"

namespace tolvik {

// A roster entry of the backend as a participant. "last_seen" must be a valid
// time when present (ChatFormatError otherwise); "joined_at" is none when it
// does not parse. Both read a zone-less time as local time, then hold UTC.
ChatParticipant mapToChatParticipant(const Json& entry);

} // namespace tolvik

#pragma once

namespace tolvik {

// Whether the server has a room for the signed-in user: found, missing
// (404 or 403: no such room for them) or unknown (any other answer, no answer).
enum class RoomLookup { found, missing, unknown };

} // namespace tolvik

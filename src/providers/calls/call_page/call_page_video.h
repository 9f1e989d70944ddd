#pragma once

#include "core/calls/call_video_source.h"

namespace tolvik {

class CallPageState;

// The page's video for a person: the engine's view of this user's own media identity (the
// identity of the engine's credentials) for this user, else of the person's identity; the screen
// share for the screen feed, the camera otherwise. The engine is read at each call: none yet (or
// any more) answers nullptr.
CallVideoFor callPageVideoFor(CallPageState& state);

} // namespace tolvik

#pragma once

#include "platform/linux/meeting_host/meeting_recorder.h"

namespace tolvik {

// The product's natives: the GStreamer recorder, the libpulse stream watch it asks whether a sound
// server is there, and on X11 the window-title reader (none on Wayland, where browsers cannot be
// told apart and ask for accessibility instead).
MeetingHostNativesMaker meetingHostNativesMaker();

} // namespace tolvik

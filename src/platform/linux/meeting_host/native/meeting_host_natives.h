#pragma once

#include "platform/linux/meeting_host/meeting_recorder.h"

#include <functional>
#include <memory>

namespace tolvik {

// Makes the recorder of calls; `soundServer` says whether a sound server answers now.
using SoundServerRecorderMaker = std::function<std::unique_ptr<MeetingRecorder>(std::function<bool()> soundServer)>;

// The product's natives: the recorder `recorder` makes (the program's GStreamer one), the libpulse
// stream watch it asks whether a sound server is there, and on X11 the window-title reader (none on
// Wayland, where browsers cannot be told apart and ask for accessibility instead).
MeetingHostNativesMaker meetingHostNativesMaker(SoundServerRecorderMaker recorder);

} // namespace tolvik

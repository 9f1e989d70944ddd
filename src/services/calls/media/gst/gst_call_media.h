#pragma once

#include "services/calls/media/call_media_maker.h"

namespace tolvik {

// The product's maker of call media: a GstLiveKitClient on the system's capture and playback
// devices (the user's picks first) when GStreamer's webrtcbin and the call codecs are installed;
// none, with the missing piece named, when they are not. GStreamer starts at the first call.
CallMediaClientMaker gstCallMediaMaker();

} // namespace tolvik

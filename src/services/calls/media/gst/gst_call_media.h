#pragma once

#include "services/calls/media/call_media_maker.h"
#include "services/calls/media/gst/gst_livekit_client.h"

#include <functional>

namespace tolvik {

// The product's maker of call media: a GstLiveKitClient on the system's capture and playback
// devices (the user's picks first) when GStreamer's webrtcbin and the call codecs are installed;
// none, with the missing piece named, when they are not. GStreamer starts at the first call.
// `adjust` changes each client's options before it is made (a tour's tone and level probe).
CallMediaClientMaker gstCallMediaMaker(std::function<void(GstLiveKitClient::Options&)> adjust = {});

} // namespace tolvik

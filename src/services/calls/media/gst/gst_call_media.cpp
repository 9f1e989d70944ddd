#include "services/calls/media/gst/gst_call_media.h"

#include "services/calls/media/gst/gst_livekit_client.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"

namespace tolvik {

CallMediaClientMaker gstCallMediaMaker()
{
    return [](MediaDevicePicks picks, QString& whyNot) -> std::unique_ptr<CallMediaClient> {
        const QString missing = GstWebRtcPeer::missingElement();
        if (!missing.isEmpty()) {
            whyNot = QStringLiteral("GStreamer element %1 is not installed").arg(missing);
            return nullptr;
        }
        GstLiveKitClient::Options options;
        options.devicePicks = std::move(picks);
        return std::make_unique<GstLiveKitClient>(std::move(options));
    };
}

} // namespace tolvik

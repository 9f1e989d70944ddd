#include "services/calls/media/gst/gst_call_media.h"

#include "services/calls/media/gst/gst_webrtc_peer.h"

namespace tolvik {

CallMediaClientMaker gstCallMediaMaker(std::function<void(GstLiveKitClient::Options&)> adjust)
{
    return [adjust = std::move(adjust)](MediaDevicePicks picks, QString& whyNot) -> std::unique_ptr<CallMediaClient> {
        const QString missing = GstWebRtcPeer::missingElement();
        if (!missing.isEmpty()) {
            whyNot = QStringLiteral("GStreamer element %1 is not installed").arg(missing);
            return nullptr;
        }
        GstLiveKitClient::Options options;
        options.devicePicks = std::move(picks);
        if (adjust)
            adjust(options);
        return std::make_unique<GstLiveKitClient>(std::move(options));
    };
}

} // namespace tolvik

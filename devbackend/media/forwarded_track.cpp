#include "media/forwarded_track.h"

namespace tolvik::devbackend {

std::optional<QString> forwardedTrackSid(const std::vector<livekit::TrackInfo>& tracks,
                                         const std::map<QString, QString>& cidBySid,
                                         const std::optional<SdpMsid>& msid, livekit::TrackType kind,
                                         const std::function<bool(const QString& sid)>& taken)
{
    if (msid) {
        for (const QString SdpMsid::*part : {&SdpMsid::track, &SdpMsid::stream}) {
            for (const livekit::TrackInfo& each : tracks) {
                const auto named = cidBySid.find(each.sid);
                if (each.type == kind && named != cidBySid.end() && !named->second.isEmpty()
                    && named->second == (*msid).*part)
                    return each.sid;
            }
        }
    }
    for (const livekit::TrackInfo& each : tracks) {
        if (each.type == kind && !(taken && taken(each.sid)))
            return each.sid;
    }
    return std::nullopt;
}

} // namespace tolvik::devbackend

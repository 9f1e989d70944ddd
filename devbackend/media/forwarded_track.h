#pragma once

#include "services/calls/media/gst/livekit_signal.h"
#include "services/calls/media/gst/sdp_streams.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tolvik::devbackend {

// Which of a participant's published tracks a pad of `kind` carries: the one whose client id
// (`cidBySid`) the offer's msid for the pad's mid names (the service's clients by the msid's
// track id, ours by its stream id); failing that, the first of its kind not `taken` yet. A named
// track of the other kind is not the pad's: webrtcbin may give a bundled pad the first
// transceiver's mid before it has sorted its stream out. None when no track fits.
std::optional<QString> forwardedTrackSid(const std::vector<livekit::TrackInfo>& tracks,
                                         const std::map<QString, QString>& cidBySid,
                                         const std::optional<SdpMsid>& msid, livekit::TrackType kind,
                                         const std::function<bool(const QString& sid)>& taken);

} // namespace tolvik::devbackend

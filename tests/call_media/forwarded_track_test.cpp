#include "media/forwarded_track.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tolvik {
namespace {

livekit::TrackInfo forwardedTrackOf(const char* sid, livekit::TrackType type)
{
    livekit::TrackInfo track;
    track.sid = QString::fromLatin1(sid);
    track.type = type;
    return track;
}

// A participant publishing a microphone, a camera and a screen, as our client names them (by
// the msid's stream id) and as the service's clients do (by its track id).
TEST(ForwardedTrack, APadGetsTheNamedTrackOfItsOwnKindElseTheFirstFreeOne)
{
    const std::vector<livekit::TrackInfo> tracks{forwardedTrackOf("TR_mic", livekit::TrackType::audio),
                                            forwardedTrackOf("TR_cam", livekit::TrackType::video),
                                            forwardedTrackOf("TR_scr", livekit::TrackType::video)};
    const std::map<QString, QString> cidBySid{{QStringLiteral("TR_mic"), QStringLiteral("microphone")},
                                              {QStringLiteral("TR_cam"), QStringLiteral("camera")},
                                              {QStringLiteral("TR_scr"), QStringLiteral("screen")}};
    const auto msid = [](const char* stream, const char* track) {
        return std::optional<SdpMsid>(SdpMsid{QString::fromLatin1(stream), QString::fromLatin1(track)});
    };
    struct Case
    {
        const char* what;
        std::optional<SdpMsid> msid;
        livekit::TrackType kind;
        QSet<QString> taken;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"audio named by its stream id", msid("microphone", "webrtctransceiver0"), livekit::TrackType::audio, {},
         QStringLiteral("TR_mic")},
        {"video named by its stream id", msid("camera", "webrtctransceiver1"), livekit::TrackType::video, {},
         QStringLiteral("TR_cam")},
        {"the screen, not the first video", msid("screen", "webrtctransceiver2"), livekit::TrackType::video,
         {}, QStringLiteral("TR_scr")},
        {"named by the msid's track id", msid("PA_x", "screen"), livekit::TrackType::video, {}, QStringLiteral("TR_scr")},
        // The video pad told the microphone's mid: the camera, never the microphone's track.
        {"video under the audio's mid", msid("microphone", "webrtctransceiver3"), livekit::TrackType::video,
         {}, QStringLiteral("TR_cam")},
        {"no msid: the first free of the kind", std::nullopt, livekit::TrackType::video, {QStringLiteral("TR_cam")},
         QStringLiteral("TR_scr")},
        {"an unknown name: the first free of the kind", msid("other", "other"), livekit::TrackType::audio, {},
         QStringLiteral("TR_mic")},
        {"every track of the kind taken", std::nullopt, livekit::TrackType::audio, {QStringLiteral("TR_mic")},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const QSet<QString> taken = c.taken;
        EXPECT_EQ(devbackend::forwardedTrackSid(tracks, cidBySid, c.msid, c.kind,
                                                [&taken](const QString& sid) { return taken.contains(sid); }),
                  c.expected)
            << c.what;
    }
}

} // namespace
} // namespace tolvik

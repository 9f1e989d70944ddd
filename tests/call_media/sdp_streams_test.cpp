#include "services/calls/media/gst/sdp_streams.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using Streams = std::map<QString, QString>;

struct Case
{
    const char* what;
    const char* sdp;
    Streams expected;
};

TEST(SdpStreams, ReadsTheStreamIdOfEachMid)
{
    const Case cases[] = {
        {"msid lines, CRLF, the forwarder's \"<participant>|<track>\" kept whole",
         "v=0\r\na=group:BUNDLE 0 1\r\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=msid:PA_1|TR_a TR_a\r\n"
         "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=msid:PA_1|TR_v TR_v\r\n",
         {{"0", "PA_1|TR_a"}, {"1", "PA_1|TR_v"}}},
        {"an ssrc line's msid when the section has no msid line (LF only)",
         "v=0\nm=audio 9 RTP/AVP 111\na=mid:audio\na=ssrc:1 cname:c\na=ssrc:1 msid:microphone m\n",
         {{"audio", "microphone"}}},
        {"the first stream of a section wins; the mid may come after it",
         "v=0\r\nm=audio 9 RTP/AVP 111\r\na=msid:first t\r\na=ssrc:1 msid:second t\r\na=msid:third t\r\na=mid:0\r\n",
         {{"0", "first"}}},
        {"a session-level msid names no section's stream",
         "v=0\r\na=msid:session t\r\nm=audio 9 RTP/AVP 111\r\na=mid:0\r\n", {}},
        {"sections without a mid or a stream, or with empty ones, are left out",
         "v=0\r\nm=audio 9 RTP/AVP 111\r\na=msid:orphan t\r\n"
         "m=audio 9 RTP/AVP 111\r\na=mid:1\r\n"
         "m=audio 9 RTP/AVP 111\r\na=mid:\r\na=msid:nomid t\r\n"
         "m=audio 9 RTP/AVP 111\r\na=mid:3\r\na=msid: t\r\na=ssrc:9\r\n"
         "m=video 9 RTP/AVP 96\r\na=mid:4\r\na=msid:camera c\r\n",
         {{"4", "camera"}}},
        {"a mid repeated in a later section keeps the first section's stream",
         "v=0\r\nm=audio 9 RTP/AVP 111\r\na=mid:0\r\na=msid:one t\r\n"
         "m=audio 9 RTP/AVP 111\r\na=mid:0\r\na=msid:two t\r\n",
         {{"0", "one"}}},
        {"text that is not SDP", "{\"type\":\"offer\"}\nmid:0 msid:x", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdpStreamIdsByMid(QString::fromUtf8(c.sdp)), c.expected) << c.what;
}

// The service's own clients name a track by the msid's second part (its track id); the stream
// id before it is theirs to choose. Both parts are read, from either line.
TEST(SdpStreams, ReadsBothPartsOfEachMsid)
{
    const QString sdp = QStringLiteral("v=0\r\n"
                                       "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=msid:stream-a TR_cid_a\r\n"
                                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=ssrc:2 msid:stream-v TR_cid_v\r\n"
                                       "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:2\r\na=msid:alone\r\n");
    const std::map<QString, SdpMsid> expected{{QStringLiteral("0"), {QStringLiteral("stream-a"), QStringLiteral("TR_cid_a")}},
                                              {QStringLiteral("1"), {QStringLiteral("stream-v"), QStringLiteral("TR_cid_v")}},
                                              {QStringLiteral("2"), {QStringLiteral("alone"), QString()}}};
    EXPECT_EQ(sdpMsidsByMid(sdp), expected);
}

} // namespace
} // namespace tolvik

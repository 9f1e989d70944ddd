// The stream ids by mid read from a session description (a far side's offer or a client's offer at
// the forwarding stand-in). Reading never fails; every entry has a mid and a one-word stream id;
// a description written from what was read reads back to the same entries; both parts of each
// msid are one word. The same bytes read as a trickled candidate's JSON give one with text and a
// line in range, or none.
#include "support/fuzz_support.h"

#include "services/calls/media/gst/sdp_streams.h"
#include "services/calls/media/gst/webrtc_candidates.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sdp = tolvik::fuzz::text(data, size);
    const std::map<QString, QString> streams = tolvik::sdpStreamIdsByMid(sdp);
    QString written = QStringLiteral("v=0\r\n");
    for (const auto& [mid, stream] : streams) {
        if (mid.isEmpty() || stream.isEmpty())
            tolvik::fuzz::fail("an entry has a mid and a stream id", sdp);
        if (stream.contains(QLatin1Char(' ')) || stream.contains(QLatin1Char('\n')) || mid.contains(QLatin1Char('\n')))
            tolvik::fuzz::fail("a stream id is one word of one line", stream);
        written += QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:%1\r\na=msid:%2 track\r\n").arg(mid, stream);
    }
    if (tolvik::sdpStreamIdsByMid(written) != streams)
        tolvik::fuzz::fail("what was read reads back the same", written);
    for (const auto& [mid, msid] : tolvik::sdpMsidsByMid(sdp)) {
        if (msid.track.contains(QLatin1Char(' ')) || msid.track.contains(QLatin1Char('\n')))
            tolvik::fuzz::fail("a track id is one word of one line", msid.track);
        if (streams.at(mid) != msid.stream)
            tolvik::fuzz::fail("both readings name the same stream", mid);
    }
    // The same text as a trickled candidate: it reads as one with a line in range, or as none.
    if (const std::optional<tolvik::CandidateInit> init = tolvik::readCandidateInit(sdp)) {
        if (init->candidate.isEmpty() || init->mlineIndex < 0 || init->mlineIndex > 1024)
            tolvik::fuzz::fail("a candidate read has text and a line in range", sdp);
    }
    return 0;
}

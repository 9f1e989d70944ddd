// The stream ids by mid read from a session description (a far side's offer or a client's offer at
// the forwarding stand-in). Reading never fails; every entry has a mid and a one-word stream id;
// a description written from what was read reads back to the same entries.
#include "support/fuzz_support.h"

#include "services/calls/media/gst/sdp_streams.h"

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
    return 0;
}

// The media service's signalling messages, both directions. A message either reads or is refused;
// one that reads writes back to bytes that read to the same message, and writing that again gives
// the same bytes (nothing read is lost or made up between the two forms).
#include "support/fuzz_support.h"

#include "services/calls/media/gst/livekit_signal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik::livekit;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<SignalRequest> request = decodeRequest(bytes)) {
        const QByteArray once = encodeRequest(*request);
        const std::optional<SignalRequest> again = decodeRequest(once);
        if (!again || encodeRequest(*again) != once)
            std::abort();
    }
    if (const std::optional<SignalResponse> response = decodeResponse(bytes)) {
        const QByteArray once = encodeResponse(*response);
        const std::optional<SignalResponse> again = decodeResponse(once);
        if (!again || encodeResponse(*again) != once)
            std::abort();
    }
    return 0;
}

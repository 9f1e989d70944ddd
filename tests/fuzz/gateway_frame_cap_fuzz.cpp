// The gateway's frame reader at its size cap: the input, padded with white space to within a
// few hundred bytes either side of the limit, is taken exactly when its UTF-8 form fits, and
// then reads as the input alone would. The reader is run at a cap of 8 KiB: the same counting as
// at 16 MiB, at a cost that lets the fuzzer try thousands of inputs a second.
#include "support/fuzz_support.h"

#include "services/gateway/gateway_protocol.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // The first byte puts the padded frame from 128 bytes under the limit to 127 over it.
    const QString text = tolvik::fuzz::text(data + 1, size - 1);
    const qsizetype bytes = text.toUtf8().size();
    constexpr qsizetype kLimit = 8 * 1024;
    const qsizetype target = kLimit - 128 + data[0];
    const QString frame = text + QString(std::max<qsizetype>(0, target - bytes), QLatin1Char(' '));
    const bool fits = frame.toUtf8().size() <= kLimit;
    if (tolvik::gatewayFrameFits(frame, kLimit) != fits)
        tolvik::fuzz::fail("the size check counts UTF-8 bytes", text);
    const std::optional<tolvik::Json> read = tolvik::readGatewayFrame(frame, kLimit);
    if (read && (!fits || !read->is_object()))
        tolvik::fuzz::fail("a frame over the limit or not an object was read", text);
    if (fits && read != tolvik::readGatewayFrame(text, kLimit))
        tolvik::fuzz::fail("padding changed what a frame reads as", text);
    return 0;
}

// Timestamps as the backend and the cache write them, read strictly and
// leniently; a time written for the wire reads back as itself.
#include "support/fuzz_support.h"

#include "utils/time/iso_time.h"

#include <QDateTime>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    for (const tolvik::ZonelessAs zoneless : {tolvik::ZonelessAs::Utc, tolvik::ZonelessAs::Local}) {
        const std::optional<tolvik::Instant> strict = tolvik::parseIsoStrict(text, zoneless);
        const std::optional<tolvik::Instant> lenient = tolvik::parseIsoLenient(text, zoneless);
        for (const std::optional<tolvik::Instant>& read : {strict, lenient}) {
            if (!read)
                continue;
            const QString wire = tolvik::formatWireTime(*read);
            if (tolvik::parseIsoStrict(wire) != read)
                tolvik::fuzz::fail("a time written for the wire reads back as itself", text + QStringLiteral(" -> ") + wire);
            (void)tolvik::toLocalDateTime(*read);
        }
    }
    return 0;
}

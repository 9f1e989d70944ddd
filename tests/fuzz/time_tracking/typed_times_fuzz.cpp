// Durations and times of day as the user types them.
#include "support/fuzz_support.h"

#include "core/formatting/tracked_time_format.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    if (const auto minutes = tolvik::parseTrackedDuration(text);
        minutes && (*minutes <= 0 || *minutes > tolvik::kMaxTypedDurationMinutes))
        tolvik::fuzz::fail("a duration is above 0 and at most a year", text);
    if (const auto minutes = tolvik::parseTimeOfDay(text); minutes && (*minutes < 0 || *minutes >= 24 * 60))
        tolvik::fuzz::fail("a time of day lies within the day", text);
    return 0;
}

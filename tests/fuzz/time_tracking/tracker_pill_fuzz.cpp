// What the pill reads: the update text from the main window and its saved position. Reading never
// throws, an unknown dot is "none", and a position read back from its own text is the same point.
#include "support/fuzz_support.h"

#include "models/time_tracking/tracker_pill_state.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<TrackerPillState> state = TrackerPillState::fromJson(text)) {
        if (state->dot != u"none" && state->dot != u"tracking" && state->dot != u"needsYou")
            fuzz::fail("the dot is one of the three", text);
    }
    (void)trackerPillThemeOf(text);
    if (const std::optional<QPointF> at = trackerPillPositionOf(text)) {
        const QString written = trackerPillPositionText(*at);
        if (trackerPillPositionOf(written) != at)
            fuzz::fail("a written position reads back as itself", written);
    }
    return 0;
}

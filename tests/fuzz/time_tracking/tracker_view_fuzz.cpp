// The tracker window's view as the main window sends it, and the chips the window sends back.
// Reading never throws anything but RecordFormatError, and a view read once writes a text that
// reads back to the same text.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/time_tracking/tracker_view.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "utils/json/json.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Json> json = parseJson(text);
    if (!json)
        return 0;
    const Instant readAt = Instant::fromSeconds(1765800000);
    std::optional<TrackerView> view;
    try {
        view = TrackerView::fromJson(*json, readAt);
    } catch (const RecordFormatError&) {
        // An unreadable view: the window keeps the one it has.
    }
    if (view) {
        const QByteArray written = toJsonBytes(view->toJson());
        const std::optional<Json> reread = parseJson(QByteArrayView(written));
        if (!reread)
            fuzz::fail("a written view is JSON", QString::fromUtf8(written));
        const QByteArray again = toJsonBytes(TrackerView::fromJson(*reread, readAt).toJson());
        if (again != written)
            fuzz::fail("a written view reads back as itself", QString::fromUtf8(written));
    }
    try {
        const TrackerChip chip = TrackerChip::fromJson(*json);
        if (TrackerChip::fromJson(chip.toJson()) != chip)
            fuzz::fail("a written chip reads back as itself", QString::fromUtf8(text));
        (void)chip.identity();
    } catch (const RecordFormatError&) {
        // A chip with a mistyped text is no chip.
    }
    const Json lines = json->is_array() ? *json : Json::array({*json});
    for (const Json& one : lines) {
        try {
            // Times are written to the millisecond: once written, a line writes the same again.
            const Json written = TrackerWendoLine::fromJson(one).toJson();
            if (TrackerWendoLine::fromJson(written).toJson() != written)
                fuzz::fail("an assistant line written back reads back as itself", QString::fromStdString(one.dump()));
        } catch (const RecordFormatError&) {
            // A mistyped line is dropped from the thread.
        }
    }
    return 0;
}

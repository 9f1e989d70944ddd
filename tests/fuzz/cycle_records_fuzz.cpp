// The cycle endpoints' rows (cycles, settings, progress reports, move and close answers). Any JSON
// reads or fails with CycleFormatError only; a cycle or report that reads writes back as itself, a
// label is never empty, days remaining are never negative, and a list keeps at most its objects.
#include "support/fuzz_support.h"

#include "models/cycles/cycle.h"
#include "models/cycles/cycle_progress.h"

namespace {

const tolvik::Instant kCycleFuzzNow = tolvik::Instant::fromSeconds(1'772'000'000);

template <typename Read>
void cycleFuzzRead(Read read)
{
    try {
        read();
    } catch (const tolvik::CycleFormatError&) {
        // an unreadable row is allowed to say so
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    const tolvik::Json& value = *json;
    cycleFuzzRead([&] {
        const tolvik::Cycle cycle = tolvik::Cycle::fromJson(value, kCycleFuzzNow);
        if (cycle.label().isEmpty())
            tolvik::fuzz::fail("an empty label", cycle.id);
        if (cycle.daysRemaining(kCycleFuzzNow) < 0)
            tolvik::fuzz::fail("negative days remaining", cycle.id);
        if (tolvik::Cycle::fromJson(cycle.toJson(), kCycleFuzzNow) != cycle)
            tolvik::fuzz::fail("a cycle that does not read back as itself", QString::fromStdString(cycle.toJson().dump()));
    });
    cycleFuzzRead([&] {
        const tolvik::CycleSettings settings = tolvik::CycleSettings::fromJson(value);
        if (tolvik::CycleSettings::fromJson(settings.toJson()) != settings)
            tolvik::fuzz::fail("settings that do not read back", QString::fromStdString(settings.toJson().dump()));
    });
    cycleFuzzRead([&] {
        const tolvik::CycleProgressReport report = tolvik::CycleProgressReport::fromJson(value, kCycleFuzzNow);
        if (tolvik::CycleProgressReport::fromJson(report.toJson(), kCycleFuzzNow) != report)
            tolvik::fuzz::fail("a report that does not read back", QString::fromStdString(report.toJson().dump()));
    });
    cycleFuzzRead([&] { (void)tolvik::CycleBurndownPoint::fromJson(value); });
    cycleFuzzRead([&] { (void)tolvik::CycleCloseResult::fromJson(value); });
    cycleFuzzRead([&] { (void)tolvik::CycleAssignResult::fromJson(value); });
    int skipped = 0;
    const QList<tolvik::Cycle> rows = tolvik::cyclesFromRows(value, kCycleFuzzNow, &skipped);
    const qsizetype listed = value.is_array() ? qsizetype(value.size()) : 0;
    if (rows.size() + skipped != listed)
        tolvik::fuzz::fail("rows kept and skipped do not add up to the list", QString::number(rows.size()));
    return 0;
}

// Time entries as the backend and the local snapshots give them. A reading either fails with the
// record's format error or gives an entry that writes and reads back as itself.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/time_run.h"
#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/week_report.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    try {
        const TimeEntry entry = TimeEntry::fromJson(*input);
        if (entry.minutes < 0 || (entry.endedAt && *entry.endedAt < entry.startedAt))
            fuzz::fail("an entry counts no negative time", entry.id);
        const Json written = entry.toJson();
        if (written.size() != 25)
            fuzz::fail("an entry writes its 25 keys", QString::fromStdString(written.dump()));
        if (!(TimeEntry::fromJson(written) == entry))
            fuzz::fail("an entry reads back as itself", QString::fromStdString(written.dump()));
        (void)entry.spanMinutes(entry.startedAt);
        (void)entry.clockMinutes(entry.startedAt);
        (void)runPaidSeconds(entry, {entry});
        for (const TimeRun& run : groupTimeRuns({entry, entry}))
            if (run.entries().empty() || !run.holds(entry))
                fuzz::fail("an entry's run holds it", entry.id);
    } catch (const RecordFormatError&) {
    }
    // The same input as each answer the client reads; each fails only with the format error.
    const auto answer = [&input](auto read) {
        try {
            read(*input);
        } catch (const RecordFormatError&) {
        }
    };
    answer([](const Json& json) { (void)timeEntriesFromJson(json, "data"); });
    answer([](const Json& json) {
        const TrackerStatus status = TrackerStatus::fromJson(json);
        if (!(TrackerStatus::fromJson(status.toJson()).drafts == status.drafts))
            fuzz::fail("a tracker status reads back its drafts", QString());
    });
    answer([](const Json& json) { (void)TrackerConfig::fromJson(TrackerConfig::fromJson(json).toJson()); });
    answer([](const Json& json) { (void)TrackerMatchAnswer::fromJson(json); });
    answer([](const Json& json) { (void)TrackerDraftAnswer::fromJson(json); });
    answer([](const Json& json) { (void)TrackerJudgeAnswer::fromJson(json); });
    answer([](const Json& json) { (void)TrackerBlockResult::fromJson(json); });
    answer([](const Json& json) {
        for (const ReassignUndo& undo : ReassignResult::fromAnswer(json).undo)
            if (!undo.toJson().is_object())
                fuzz::fail("an undo record writes an object", QString());
    });
    answer([](const Json& json) { (void)DeleteResult::fromData(json); });
    answer([](const Json& json) { (void)WeekReport::fromJson(WeekReport::fromJson(json).toJson()); });
    answer([](const Json& json) { (void)TaskEarnings::fromJson(json); });
    answer([](const Json& json) { (void)TrackerJudgements::fromJson(json, {}); });
    return 0;
}

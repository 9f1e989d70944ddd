// The timer Starts kept on this device while their answer is out, read back at the next start
// from a file that may be damaged: nothing throws, every record names a task once, no start lies
// in the future, and a record written back reads as itself.
#include "support/fuzz_support.h"

#include "models/time_tracking/time_start_record.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> json = fuzz::json(data, size);
    if (!json)
        return 0;
    const Instant now = Instant::fromSeconds(1798588800);
    const std::vector<TimeStartRecord> records = timeStartRecords(*json, now);
    QSet<QString> tasks;
    Json written = Json::array();
    for (const TimeStartRecord& record : records) {
        if (record.taskId.isEmpty())
            fuzz::fail("a record without a task", QString());
        if (tasks.contains(record.taskId))
            fuzz::fail("a task kept twice", record.taskId);
        tasks.insert(record.taskId);
        if (record.startedAt && (record.startedAt->micros() <= 0 || now.microsSince(*record.startedAt) < 0))
            fuzz::fail("a start not in the past", record.taskId);
        written.push_back(record.toJson());
    }
    if (timeStartRecords(written, now) != records)
        fuzz::fail("records written back read otherwise", QString::fromStdString(written.dump()));
    return 0;
}

// Task records from the server or the task cache: the backend's row mapping, the
// record form read back, and the input's entries taken as an edit of the task.
// A task that reads writes a record form that reads back as the same task.
#include "support/fuzz_support.h"

#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_api_row.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

void taskRecordsFuzzRoundTrip(const tolvik::Task& task, const char* reader)
{
    const tolvik::Json form = task.toJson();
    try {
        const tolvik::Task back = tolvik::Task::fromJson(form);
        if (!(back == task) || back.toJson() != form)
            tolvik::fuzz::fail(reader, QString::fromStdString(form.dump()));
    } catch (const tolvik::TaskFormatError& error) {
        tolvik::fuzz::fail(reader, QString::fromUtf8(error.what()) + QStringLiteral(": ")
                                       + QString::fromStdString(form.dump()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> record = tolvik::fuzz::json(data, size);
    if (!record)
        return 0;
    // TaskFormatError is how the readers refuse a record; anything else escaping is a finding.
    std::optional<tolvik::Task> task;
    try {
        task = tolvik::taskFromApiRow(*record, tolvik::Instant::fromSeconds(1767225600));
        taskRecordsFuzzRoundTrip(*task, "a mapped row's record form reads back as the same task");
    } catch (const tolvik::TaskFormatError&) {
    }
    try {
        const tolvik::Task cached = tolvik::Task::fromJson(*record);
        taskRecordsFuzzRoundTrip(cached, "a cached record's form reads back as the same task");
        if (!task)
            task = cached;
    } catch (const tolvik::TaskFormatError&) {
    }
    (void)tolvik::assignmentsFromEmbed(*record, tolvik::Instant::fromSeconds(0));
    if (!record->is_object() || !task)
        return 0;
    tolvik::TaskPatchMap patch;
    for (auto it = record->begin(); it != record->end(); ++it)
        patch.set(QString::fromStdString(it.key()), *it);
    const tolvik::Task edited = tolvik::applyTaskPatch(*task, patch);
    (void)tolvik::taskPatchBefore(*task, patch);
    const tolvik::Json body = tolvik::taskPatchToJson(patch);
    if (qsizetype(body.size()) != tolvik::canonicalTaskPatch(patch).size())
        tolvik::fuzz::fail("a patch body holds each canonical key once", QString::fromStdString(body.dump()));
    taskRecordsFuzzRoundTrip(edited, "an edited task's record form reads back as the same task");
    return 0;
}

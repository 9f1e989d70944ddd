// The tasks the model answers for a document's text: any JSON reads without throwing, a
// value that is not a map reads as the defaults, and a read due date is a valid date.
#include "support/fuzz_support.h"

#include "models/documents/detected_task.h"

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
    const tolvik::DetectedTask task = tolvik::DetectedTask::fromMap(*json);
    if (!json->is_object() && (task.title != QLatin1String("Untitled Task") || task.priority != QLatin1String("medium")))
        tolvik::fuzz::fail("a task read from something that is not a map", task.title);
    if (task.dueDate && !task.dueDate->isValid())
        tolvik::fuzz::fail("an invalid due date", task.title);
    if (json->is_array()) {
        for (const tolvik::Json& entry : *json)
            (void)tolvik::DetectedTask::fromMap(entry);
    }
    return 0;
}

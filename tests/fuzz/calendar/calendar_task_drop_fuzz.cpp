// Task cards dropped onto the calendar's time grid, as any program may put them on the drag.
// Reading never throws; only a payload naming this process and a task id is a task, and a task
// written out reads back the same.
#include "support/fuzz_support.h"

#include "models/calendar/calendar_task_drop.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr qint64 kProcess = 4242;
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<tolvik::CalendarTaskRef> task = tolvik::calendarTaskFromDropPayload(payload, kProcess);
    if (!task)
        return 0;
    if (task->id.isEmpty())
        tolvik::fuzz::fail("a dropped task has an id", task->title);
    if (tolvik::calendarTaskFromDropPayload(payload, kProcess + 1))
        tolvik::fuzz::fail("another process's payload is refused", task->id);
    if (tolvik::calendarTaskFromDropPayload(tolvik::calendarTaskDropPayload(*task, kProcess), kProcess) != task)
        tolvik::fuzz::fail("a task written out reads back the same", task->id);
    return 0;
}

#include "models/tasks/records/task_status.h"
#include "models/work/work_ref.h"

namespace tolvik {

std::optional<TaskStatus> WorkRef::taskStatus() const
{
    if (kind != WorkRefKind::task)
        return std::nullopt;
    return taskStatusFromWire(status);
}

} // namespace tolvik

#include "models/tasks/task_status.h"

#include <array>

namespace tolvik {
namespace {

constexpr std::array<const char*, 6> kTaskStatusWireNames = {"backlog", "todo", "in_progress",
                                                              "testing", "done", "cancelled"};

} // namespace

QString taskStatusWireName(TaskStatus status)
{
    return QString::fromLatin1(kTaskStatusWireNames[static_cast<std::size_t>(status)]);
}

std::optional<TaskStatus> taskStatusFromWire(const QString& wire)
{
    for (std::size_t i = 0; i < kTaskStatusWireNames.size(); ++i)
        if (wire == QLatin1String(kTaskStatusWireNames[i]))
            return static_cast<TaskStatus>(i);
    return std::nullopt;
}

} // namespace tolvik

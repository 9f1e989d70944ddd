#include "models/tasks/records/new_task.h"

#include <array>

namespace tolvik {
namespace {

struct NewTaskEnumName
{
    const char* wire;
    const char* display;
};

constexpr std::array<NewTaskEnumName, 6> kNewTaskStatusNames = {{{"backlog", "Backlog"},
                                                                 {"todo", "To Do"},
                                                                 {"in_progress", "In Progress"},
                                                                 {"testing", "Testing"},
                                                                 {"done", "Done"},
                                                                 {"cancelled", "Cancelled"}}};
constexpr std::array<NewTaskEnumName, 5> kNewTaskPriorityNames = {
    {{"urgent", "Urgent"}, {"high", "High"}, {"medium", "Medium"}, {"low", "Low"}, {"none", "None"}}};

template<typename E, std::size_t N>
std::optional<E> newTaskEnumFromWire(const std::array<NewTaskEnumName, N>& names, QStringView wire)
{
    for (std::size_t i = 0; i < N; ++i)
        if (wire == QLatin1String(names[i].wire))
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace

QString wireValue(TaskStatus status)
{
    return QString::fromLatin1(kNewTaskStatusNames[static_cast<std::size_t>(status)].wire);
}

QString wireValue(TaskPriority priority)
{
    return QString::fromLatin1(kNewTaskPriorityNames[static_cast<std::size_t>(priority)].wire);
}

QString displayName(TaskStatus status)
{
    return QString::fromLatin1(kNewTaskStatusNames[static_cast<std::size_t>(status)].display);
}

QString displayName(TaskPriority priority)
{
    return QString::fromLatin1(kNewTaskPriorityNames[static_cast<std::size_t>(priority)].display);
}

TaskStatus taskStatusFromString(QStringView wire)
{
    return taskStatusFromWire(wire).value_or(TaskStatus::backlog);
}

TaskPriority taskPriorityFromString(QStringView wire)
{
    return taskPriorityFromWire(wire).value_or(TaskPriority::medium);
}

QString taskStatusWireName(TaskStatus status)
{
    return wireValue(status);
}

std::optional<TaskStatus> taskStatusFromWire(QStringView wire)
{
    return newTaskEnumFromWire<TaskStatus>(kNewTaskStatusNames, wire);
}

std::optional<TaskPriority> taskPriorityFromWire(QStringView wire)
{
    return newTaskEnumFromWire<TaskPriority>(kNewTaskPriorityNames, wire);
}

} // namespace tolvik

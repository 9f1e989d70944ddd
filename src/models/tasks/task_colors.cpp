#include "models/tasks/task_colors.h"

#include <array>
#include <cstddef>

namespace tolvik {

namespace {

// Indexed by the enumerations' declared order.
const std::array<TaskColorConfig, 6>& taskStatusConfigRows()
{
    static const std::array<TaskColorConfig, 6> rows{{
        {QStringLiteral("Backlog"), StatusHue::gray, 0xE0F7},
        {QStringLiteral("To Do"), StatusHue::blue, 0xE076},
        {QStringLiteral("In Progress"), StatusHue::orange, 0xE087},
        {QStringLiteral("Testing"), StatusHue::amber, 0xE0BA},
        {QStringLiteral("Done"), StatusHue::green, 0xE07C},
        {QStringLiteral("Cancelled"), StatusHue::red, 0xE084},
    }};
    return rows;
}

// Medium and none share a glyph and differ by hue.
const std::array<TaskColorConfig, 5>& taskPriorityConfigRows()
{
    static const std::array<TaskColorConfig, 5> rows{{
        {QStringLiteral("Urgent"), StatusHue::red, 0xE193},
        {QStringLiteral("High"), StatusHue::orange, 0xE070},
        {QStringLiteral("Medium"), StatusHue::yellow, 0xE11C},
        {QStringLiteral("Low"), StatusHue::blue, 0xE06D},
        {QStringLiteral("None"), StatusHue::gray, 0xE11C},
    }};
    return rows;
}

} // namespace

const TaskColorConfig& statusConfigOf(TaskStatus status)
{
    const auto& rows = taskStatusConfigRows();
    const auto index = static_cast<std::size_t>(status);
    return index < rows.size() ? rows[index] : rows[static_cast<std::size_t>(TaskStatus::backlog)];
}

const TaskColorConfig& priorityConfigOf(TaskPriority priority)
{
    const auto& rows = taskPriorityConfigRows();
    const auto index = static_cast<std::size_t>(priority);
    return index < rows.size() ? rows[index] : rows[static_cast<std::size_t>(TaskPriority::none)];
}

QColor taskStatusColor(TaskStatus status, Brightness brightness)
{
    return statusConfigOf(status).color(brightness);
}

QColor taskPriorityColor(TaskPriority priority, Brightness brightness)
{
    return priorityConfigOf(priority).color(brightness);
}

} // namespace tolvik

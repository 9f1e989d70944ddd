#include "models/tasks/list/task_colors.h"

#include <array>
#include <cstddef>

namespace tolvik {

namespace {

// Indexed by the enumerations' declared order; the labels are the display names.
const std::array<TaskColorConfig, 6>& taskStatusConfigRows()
{
    static const std::array<TaskColorConfig, 6> rows{{
        {displayName(TaskStatus::backlog), StatusHue::gray, 0xE0F7},
        {displayName(TaskStatus::todo), StatusHue::blue, 0xE076},
        {displayName(TaskStatus::inProgress), StatusHue::orange, 0xE087},
        {displayName(TaskStatus::testing), StatusHue::amber, 0xE0BA},
        {displayName(TaskStatus::done), StatusHue::green, 0xE07C},
        {displayName(TaskStatus::cancelled), StatusHue::red, 0xE084},
    }};
    return rows;
}

// Medium and none share a glyph and differ by hue.
const std::array<TaskColorConfig, 5>& taskPriorityConfigRows()
{
    static const std::array<TaskColorConfig, 5> rows{{
        {displayName(TaskPriority::urgent), StatusHue::red, 0xE193},
        {displayName(TaskPriority::high), StatusHue::orange, 0xE070},
        {displayName(TaskPriority::medium), StatusHue::yellow, 0xE11C},
        {displayName(TaskPriority::low), StatusHue::blue, 0xE06D},
        {displayName(TaskPriority::none), StatusHue::gray, 0xE11C},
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

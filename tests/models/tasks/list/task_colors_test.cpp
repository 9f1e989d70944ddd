#include "models/tasks/list/task_colors.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct TaskColorRow
{
    const char* label;
    StatusHue hue;
    char32_t icon;
};

void expectTaskColorRow(const TaskColorConfig& config, const TaskColorRow& row)
{
    EXPECT_EQ(config.label, QString::fromUtf8(row.label));
    EXPECT_EQ(config.hue, row.hue) << row.label;
    EXPECT_EQ(config.icon, row.icon) << row.label;
}

TEST(TaskColors, EveryStatusHasItsLabelHueAndGlyph)
{
    const std::pair<TaskStatus, TaskColorRow> rows[] = {
        {TaskStatus::backlog, {"Backlog", StatusHue::gray, 0xE0F7}},
        {TaskStatus::todo, {"To Do", StatusHue::blue, 0xE076}},
        {TaskStatus::inProgress, {"In Progress", StatusHue::orange, 0xE087}},
        {TaskStatus::testing, {"Testing", StatusHue::amber, 0xE0BA}},
        {TaskStatus::done, {"Done", StatusHue::green, 0xE07C}},
        {TaskStatus::cancelled, {"Cancelled", StatusHue::red, 0xE084}},
    };
    for (const auto& [status, row] : rows)
        expectTaskColorRow(statusConfigOf(status), row);
    // A value the table does not know reads as backlog.
    expectTaskColorRow(statusConfigOf(static_cast<TaskStatus>(42)), rows[0].second);
}

TEST(TaskColors, EveryPriorityHasItsLabelHueAndGlyph)
{
    const std::pair<TaskPriority, TaskColorRow> rows[] = {
        {TaskPriority::urgent, {"Urgent", StatusHue::red, 0xE193}},
        {TaskPriority::high, {"High", StatusHue::orange, 0xE070}},
        {TaskPriority::medium, {"Medium", StatusHue::yellow, 0xE11C}},
        {TaskPriority::low, {"Low", StatusHue::blue, 0xE06D}},
        {TaskPriority::none, {"None", StatusHue::gray, 0xE11C}},
    };
    for (const auto& [priority, row] : rows)
        expectTaskColorRow(priorityConfigOf(priority), row);
    // A value the table does not know reads as none.
    expectTaskColorRow(priorityConfigOf(static_cast<TaskPriority>(42)), rows[4].second);
}

TEST(TaskColors, ColourFollowsTheBrightness)
{
    for (const TaskStatus status : {TaskStatus::backlog, TaskStatus::todo, TaskStatus::inProgress,
                                    TaskStatus::testing, TaskStatus::done, TaskStatus::cancelled}) {
        const StatusHue hue = statusConfigOf(status).hue;
        EXPECT_EQ(taskStatusColor(status, Brightness::Dark), statusHueDark(hue));
        EXPECT_EQ(taskStatusColor(status, Brightness::Light), statusHueLight(hue));
        EXPECT_NE(taskStatusColor(status, Brightness::Dark), taskStatusColor(status, Brightness::Light));
    }
    for (const TaskPriority priority :
         {TaskPriority::urgent, TaskPriority::high, TaskPriority::medium, TaskPriority::low, TaskPriority::none}) {
        const StatusHue hue = priorityConfigOf(priority).hue;
        EXPECT_EQ(taskPriorityColor(priority, Brightness::Dark), statusHueDark(hue));
        EXPECT_EQ(taskPriorityColor(priority, Brightness::Light), statusHueLight(hue));
    }
}

} // namespace
} // namespace tolvik

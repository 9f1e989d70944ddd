#include "models/goals/task_goal_links.h"

#include "models/tasks/records/task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task taskOf(const QString& id, std::optional<TaskPlanningRole> role = std::nullopt, QString title = {})
{
    TaskData data;
    data.id = id;
    data.planningRole = role;
    data.title = std::move(title);
    return Task(std::move(data));
}

TEST(TaskGoalLinks, LinksWithoutRoleOrTitleAskTheLoadedParent)
{
    TaskData data;
    data.id = QStringLiteral("t");
    data.parentLinkIds = {QStringLiteral("described"), QStringLiteral("loaded"), QStringLiteral("project"),
                          QStringLiteral("unknown"), QStringLiteral("untitled")};
    data.parentLinks = {
        {QStringLiteral("described"), QStringLiteral("Grow"), TaskPlanningRole::goal, {}, {}},
        {QStringLiteral("loaded"), std::nullopt, std::nullopt, {}, {}},
        {QStringLiteral("project"), QStringLiteral("P"), TaskPlanningRole::project, {}, {}},
        {QStringLiteral("untitled"), std::nullopt, TaskPlanningRole::goal, {}, {}},
    };
    const Task task(std::move(data));
    const Task loaded = taskOf(QStringLiteral("loaded"), TaskPlanningRole::goal, QStringLiteral("Ship"));
    const Task loadedProject = taskOf(QStringLiteral("project"), TaskPlanningRole::goal, QStringLiteral("X"));
    const TaskLookup lookup = [&](const QString& id) -> const Task* {
        if (id == loaded->id)
            return &loaded;
        if (id == loadedProject->id)
            return &loadedProject;
        return nullptr;
    };

    const QList<TaskGoalLink> goals = taskGoals(task, lookup);
    // The stored role wins over the loaded parent's; an undescribed, unloaded parent is no goal.
    EXPECT_EQ(goals, (QList<TaskGoalLink>{{QStringLiteral("described"), QStringLiteral("Grow")},
                                          {QStringLiteral("loaded"), QStringLiteral("Ship")},
                                          {QStringLiteral("untitled"), std::nullopt}}));
}

TEST(TaskGoalLinks, ChipTexts)
{
    EXPECT_EQ(taskGoalChipLabel({}), QStringLiteral("Add to a goal"));
    EXPECT_EQ(taskGoalChipLabel({{QStringLiteral("g"), QStringLiteral("   ")}}), QStringLiteral("Untitled goal"));
    EXPECT_EQ(taskGoalChipLabel({{QStringLiteral("g"), QStringLiteral(" Grow ")}}), QStringLiteral("Grow"));
    const QList<TaskGoalLink> two{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), std::nullopt}};
    EXPECT_EQ(taskGoalChipLabel(two), QStringLiteral("2 goals"));
    EXPECT_EQ(taskGoalNamesText(two), QStringLiteral("A\nUntitled goal"));
}

} // namespace
} // namespace tolvik

#include "models/tasks/list/task_lens_pill.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TaskFilters restingLensFilters()
{
    TaskFilters filters;
    filters.assignee = TaskAssigneeFilter::all;
    return filters;
}

TEST(TaskLensPill, TheActivePillFollowsPathLensAndFiltersInThatOrder)
{
    TaskFilters mine = restingLensFilters();
    mine.assignee = TaskAssigneeFilter::myIssues;
    TaskFilters mineAndSearch = mine;
    mineAndSearch.search = QStringLiteral("deploy");
    TaskFilters searchOnly = restingLensFilters();
    searchOnly.search = QStringLiteral("deploy");
    TaskFilters blankSearch = restingLensFilters();
    blankSearch.search = QStringLiteral("   ");
    TaskFilters high = restingLensFilters();
    high.priority = TaskPriority::high;
    TaskFilters person = restingLensFilters();
    person.assigneeUserId = QStringLiteral("u2");
    TaskFilters cycle = restingLensFilters();
    cycle.cycleId = QStringLiteral("c1");

    struct Case
    {
        const char* what;
        TaskFilters filters;
        TaskLens lens;
        const char* path;
        std::optional<TaskLensPill> active;
    };
    const Case cases[] = {
        {"resting filters", restingLensFilters(), TaskLens::tasks, "/tasks", TaskLensPill::all},
        {"a blank search is no filter", blankSearch, TaskLens::tasks, "/tasks", TaskLensPill::all},
        {"a cycle page whatever the filters", mineAndSearch, TaskLens::tasks, "/tasks/cycles/c1", TaskLensPill::cycles},
        {"the cycle list", high, TaskLens::templates, "/tasks/cycles", TaskLensPill::cycles},
        {"the templates lens", high, TaskLens::templates, "/tasks/templates", TaskLensPill::templates},
        {"the trash", high, TaskLens::tasks, "/tasks/trash", TaskLensPill::trash},
        {"below the trash is not the trash", restingLensFilters(), TaskLens::tasks, "/tasks/trash/x", TaskLensPill::all},
        {"my issues", mine, TaskLens::tasks, "/tasks", TaskLensPill::mine},
        {"my issues beside a search", mineAndSearch, TaskLens::tasks, "/tasks", TaskLensPill::mine},
        {"a search alone marks nothing", searchOnly, TaskLens::tasks, "/tasks", std::nullopt},
        {"a priority alone marks nothing", high, TaskLens::tasks, "/tasks/t1", std::nullopt},
        {"a chosen person marks nothing", person, TaskLens::tasks, "/tasks", std::nullopt},
        {"a cycle filter marks nothing", cycle, TaskLens::tasks, "/tasks/boards/release", std::nullopt},
        {"the templates lens on a board", cycle, TaskLens::templates, "/tasks/boards/release", TaskLensPill::templates},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activeTaskLensPill(c.filters, c.lens, QString::fromLatin1(c.path)), c.active) << c.what;
}

} // namespace
} // namespace tolvik

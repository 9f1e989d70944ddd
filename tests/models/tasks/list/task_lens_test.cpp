#include "models/tasks/list/task_lens.h"

#include "core/routing/route_table.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskLens, EachLensHasItsRow)
{
    const TaskLensConfig& tasks = lensConfig(TaskLens::tasks);
    EXPECT_EQ(tasks.lens, TaskLens::tasks);
    EXPECT_EQ(tasks.route, QStringLiteral("/tasks"));
    EXPECT_EQ(tasks.source, TaskLensSource::tasks);
    EXPECT_TRUE(tasks.hiddenFilters.isEmpty());
    EXPECT_TRUE(tasks.hiddenGroupings.isEmpty());
    EXPECT_TRUE(tasks.hiddenControls.isEmpty());
    EXPECT_EQ(tasks.sections, QList<TaskLensSection>{TaskLensSection::subtasks});
    EXPECT_EQ(tasks.newItemLabel, QStringLiteral("New task"));
    EXPECT_EQ(tasks.emptyTitle, QStringLiteral("No tasks yet"));
    EXPECT_EQ(tasks.emptyMessage, QStringLiteral("Create one to get started."));

    const TaskLensConfig& templates = lensConfig(TaskLens::templates);
    EXPECT_EQ(templates.lens, TaskLens::templates);
    EXPECT_EQ(templates.route, QStringLiteral("/tasks/templates"));
    EXPECT_EQ(templates.source, TaskLensSource::templates);
    EXPECT_EQ(templates.hiddenFilters,
              (QList<TaskFilterKey>{TaskFilterKey::assignee, TaskFilterKey::status, TaskFilterKey::cycle}));
    EXPECT_EQ(templates.hiddenGroupings, (QList<TaskGroupBy>{TaskGroupBy::status, TaskGroupBy::assignee}));
    EXPECT_EQ(templates.hiddenControls.size(), 6);
    EXPECT_EQ(templates.sections, (QList<TaskLensSection>{TaskLensSection::subtasks, TaskLensSection::rewards}));
    EXPECT_EQ(templates.newItemLabel, QStringLiteral("New template"));
    EXPECT_EQ(templates.emptyTitle, QStringLiteral("No templates yet"));
    EXPECT_TRUE(templates.emptyMessage.startsWith(QStringLiteral("A template is a quest saved once and reused \u2014")));

    // Each lens's route reads back as that lens.
    for (const TaskLens lens : {TaskLens::tasks, TaskLens::templates})
        EXPECT_EQ(lensForPath(lensConfig(lens).route), lens);
}

TaskFilters taskLensBusyFilters()
{
    TaskFilters filters;
    filters.search = QStringLiteral("launch");
    filters.status = TaskStatus::done;
    filters.priority = TaskPriority::high;
    filters.assignee = TaskAssigneeFilter::myIssues;
    filters.visibility = TaskVisibilityFilter::team;
    filters.cycleId = QStringLiteral("c1");
    filters.sortField = TaskSortField::title;
    filters.sortDirection = TaskSortDirection::asc;
    return filters;
}

TEST(TaskLens, TemplatesSwitchOffAssigneeStatusAndCycleOnly)
{
    const TaskFilters stored = taskLensBusyFilters();
    const TaskFilters narrowed = filtersForLens(stored, TaskLens::templates);
    EXPECT_EQ(narrowed.assignee, TaskAssigneeFilter::all);
    EXPECT_FALSE(narrowed.status.has_value());
    EXPECT_EQ(narrowed.priority, TaskPriority::high);
    EXPECT_EQ(narrowed.cycleId, QStringLiteral("all"));
    EXPECT_EQ(narrowed.search, QStringLiteral("launch"));
    EXPECT_EQ(narrowed.visibility, TaskVisibilityFilter::team);
    EXPECT_EQ(narrowed.sortField, TaskSortField::title);
    EXPECT_EQ(narrowed.sortDirection, TaskSortDirection::asc);
    // The stored filters are left as they were, and the tasks lens applies them whole.
    EXPECT_EQ(stored, taskLensBusyFilters());
    EXPECT_EQ(filtersForLens(stored, TaskLens::tasks), stored);

    // A person filter is part of the assignee filter and goes with it.
    TaskFilters person = stored;
    person.assignee = TaskAssigneeFilter::all;
    person.assigneeUserId = QStringLiteral("u2");
    EXPECT_FALSE(filtersForLens(person, TaskLens::templates).assigneeUserId.has_value());
    EXPECT_EQ(filtersForLens(person, TaskLens::tasks).assigneeUserId, QStringLiteral("u2"));
}

TEST(TaskLens, ActiveFilterCountLeavesOutWhatTheLensHides)
{
    const TaskFilters filters = taskLensBusyFilters();
    // Search, status, priority, assignee, cycle and visibility.
    EXPECT_EQ(activeTaskFilterCount(filters, TaskLens::tasks), 6);
    // Search, priority and visibility.
    EXPECT_EQ(activeTaskFilterCount(filters, TaskLens::templates), 3);
    EXPECT_EQ(activeTaskFilterCount(TaskFilters{}, TaskLens::templates), 0);
}

TEST(TaskLens, PathsOfTheWorkspace)
{
    struct Case
    {
        const char* path;
        std::optional<TaskLens> lens;
        bool board;
        bool detail;
        bool pipeline;
    };
    const Case cases[] = {
        {"/tasks", TaskLens::tasks, false, false, false},
        {"/tasks/templates", TaskLens::templates, false, false, false},
        {"/tasks/", std::nullopt, false, false, false},
        {"/tasks/templates/", std::nullopt, false, false, false},
        {"/tasks/trash", std::nullopt, true, false, false},
        {"/tasks/trash/x", std::nullopt, false, false, false},
        {"/tasks/cycles", std::nullopt, true, false, false},
        {"/tasks/cycles/c1", std::nullopt, true, false, false},
        {"/tasks/goals", std::nullopt, true, false, false},
        {"/tasks/goals/g1", std::nullopt, true, false, false},
        {"/tasks/boards/x", std::nullopt, true, false, true},
        {"/tasks/boards", std::nullopt, false, true, false},
        {"/tasks/t1", std::nullopt, false, true, false},
        {"/tasks/t1/x", std::nullopt, false, false, false},
        {"/tasksx", std::nullopt, false, false, false},
        {"/chats/t1", std::nullopt, false, false, false},
        {"", std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(lensForPath(path), c.lens) << c.path;
        EXPECT_EQ(isBoardLensPath(path), c.board) << c.path;
        EXPECT_EQ(isTaskDetailPath(path), c.detail) << c.path;
        EXPECT_EQ(isPipelineBoardPath(path), c.pipeline) << c.path;
    }
}

TEST(TaskLens, PipelineBoardLocationEncodesKeyAndParent)
{
    EXPECT_EQ(pipelineBoardLocation(QStringLiteral("a b"), QStringLiteral("p&q")),
              QStringLiteral("/tasks/boards/a%20b?parent=p%26q"));
    EXPECT_EQ(pipelineBoardLocation(QStringLiteral("release")), QStringLiteral("/tasks/boards/release"));

    // Keys and parents that could add a segment or a query read back whole through the app's routes.
    const std::pair<const char*, const char*> hostile[] = {
        {"a/b", "p?x=1#y"},
        {"..", "a=b&parent=c"},
        {"caf\u00e9 board", "p q+r"},
    };
    for (const auto& [key, parent] : hostile) {
        const QString location = pipelineBoardLocation(QString::fromUtf8(key), QString::fromUtf8(parent));
        EXPECT_TRUE(isPipelineBoardPath(location)) << location.toStdString();
        const auto match = RouteTable::app().match(location);
        ASSERT_TRUE(match.has_value()) << location.toStdString();
        EXPECT_EQ(match->route->pattern, QStringLiteral("/tasks/boards/:group"));
        EXPECT_EQ(match->param(QStringLiteral("group")), QString::fromUtf8(key));
        EXPECT_EQ(match->queryValue(QStringLiteral("parent")), QString::fromUtf8(parent));
    }
}

} // namespace
} // namespace tolvik

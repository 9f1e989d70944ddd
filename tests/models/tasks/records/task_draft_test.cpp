#include "models/tasks/records/task_draft.h"

#include "models/linked_work/entity_draft.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task draftBaseTask()
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.title = QStringLiteral("Stored title");
    data.description = QStringLiteral("Stored body");
    data.status = TaskStatus::todo;
    data.priority = TaskPriority::high;
    data.planningRole = TaskPlanningRole::goal;
    data.estimatedHours = 3.0;
    data.dueDate = parseIsoStrict(u"2025-03-05T10:00:00Z");
    data.startDate = parseIsoStrict(u"2025-03-01T10:00:00Z");
    data.dependsOn = QStringList{QStringLiteral("a")};
    return Task(std::move(data));
}

Task withSnapshot(const char* snapshot)
{
    return taskWithDraft(draftBaseTask(), EntityDraft{QStringLiteral("d1"), Json::parse(snapshot)});
}

TEST(TaskWithDraft, ATitleAloneChangesOnlyTheTitle)
{
    const Task base = draftBaseTask();
    const Task drafted = withSnapshot(R"({"title": "Drafted"})");
    EXPECT_EQ(drafted->title, QStringLiteral("Drafted"));
    EXPECT_EQ(base->title, QStringLiteral("Stored title")) << "the task passed in is not changed";
    TaskData expected = *base;
    expected.title = QStringLiteral("Drafted");
    EXPECT_TRUE(drafted == Task(std::move(expected)));
}

TEST(TaskWithDraft, ClearableFieldsClearOnNullAndKeepOnMissingOrUnreadable)
{
    const std::optional<Instant> due = draftBaseTask()->dueDate;
    EXPECT_FALSE(withSnapshot(R"({"due_date": null})")->dueDate);
    EXPECT_EQ(withSnapshot(R"({})")->dueDate, due);
    EXPECT_EQ(withSnapshot(R"({"due_date": "soon"})")->dueDate, due);
    EXPECT_EQ(withSnapshot(R"({"due_date": "2025-04-01T00:00:00Z"})")->dueDate,
              parseIsoStrict(u"2025-04-01T00:00:00Z"));
    EXPECT_FALSE(withSnapshot(R"({"start_date": null})")->startDate);
    EXPECT_FALSE(withSnapshot(R"({"estimated_hours": null})")->estimatedHours);
    EXPECT_EQ(withSnapshot(R"({"estimated_hours": 2})")->estimatedHours, 2.0);
    EXPECT_FALSE(withSnapshot(R"({"planning_role": null})")->planningRole);
    EXPECT_EQ(withSnapshot(R"({"planning_role": "milestone"})")->planningRole, TaskPlanningRole::milestone);
    // Texts and lists have no clear flag: null keeps them.
    EXPECT_EQ(withSnapshot(R"({"title": null, "depends_on": null})")->title, QStringLiteral("Stored title"));
    EXPECT_EQ(withSnapshot(R"({"depends_on": null})")->dependsOn, QStringList{QStringLiteral("a")});
}

TEST(TaskWithDraft, EnumerationsReadTextOnlyWithTheirFallbacks)
{
    struct Case
    {
        const char* snapshot;
        TaskStatus status;
        TaskPriority priority;
    };
    const Case cases[] = {
        {R"({"status": "in_progress"})", TaskStatus::inProgress, TaskPriority::high},
        {R"({"status": "bogus"})", TaskStatus::backlog, TaskPriority::high},
        {R"({"status": 3})", TaskStatus::todo, TaskPriority::high},
        {R"({"priority": "bogus"})", TaskStatus::todo, TaskPriority::medium},
        {R"({"priority": ["low"]})", TaskStatus::todo, TaskPriority::high},
    };
    for (const Case& c : cases) {
        const Task drafted = withSnapshot(c.snapshot);
        EXPECT_EQ(drafted->status, c.status) << c.snapshot;
        EXPECT_EQ(drafted->priority, c.priority) << c.snapshot;
    }
}

TEST(TaskWithDraft, IdListsTakeEveryElementAsText)
{
    const Task drafted = withSnapshot(R"({"depends_on": [1, 2], "blocks": ["x", true], "attached_document_ids": {"a": 1}})");
    EXPECT_EQ(drafted->dependsOn, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(drafted->blocks, (QStringList{QStringLiteral("x"), QStringLiteral("true")}));
    EXPECT_TRUE(drafted->attachedDocumentIds.isEmpty()) << "a map where a list is read keeps the task's value";
}

TEST(TaskDraftChanges, KeepsDraftableKeysInOrderWithWireForms)
{
    TaskPatchMap changes;
    changes.set(QStringLiteral("due_date"), *parseIsoStrict(u"2025-03-05T10:00:00Z"));
    changes.set(QStringLiteral("assignees"), Json::array({"u1"}));
    changes.set(QStringLiteral("title"), Json("New"));
    changes.set(QStringLiteral("status"), TaskStatus::inProgress);
    changes.set(QStringLiteral("estimated_hours"), Json(nullptr));
    const Json out = taskDraftChanges(changes);
    EXPECT_EQ(out.dump(), R"({"due_date":"2025-03-05T10:00:00.000Z","title":"New","status":"in_progress","estimated_hours":null})");
    EXPECT_EQ(parseIsoStrict(QString::fromStdString(out["due_date"].get<std::string>())),
              parseIsoStrict(u"2025-03-05T10:00:00Z"));
}

TEST(TaskDraftChanges, OnlyOtherKeysGiveAnEmptyMap)
{
    TaskPatchMap changes;
    changes.set(QStringLiteral("assignees"), Json::array());
    changes.set(QStringLiteral("visibility"), TaskVisibility{});
    EXPECT_EQ(taskDraftChanges(changes), Json::object());
}

} // namespace
} // namespace tolvik

#include "models/tasks/records/task_api_row.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kTaskApiRowMappedAt = Instant::fromSeconds(1767225600); // 2026-01-01T00:00:00Z

Task taskApiRowMap(Json row)
{
    return taskFromApiRow(row, kTaskApiRowMappedAt);
}

Json taskApiRowWith(const char* key, Json value)
{
    return Json{{"id", "t1"}, {key, std::move(value)}};
}

TEST(TaskApiRow, ARowWithOnlyAnIdTakesTheDefaults)
{
    const Task task = taskApiRowMap(Json{{"id", "t1"}});
    EXPECT_EQ(task->id, QStringLiteral("t1"));
    EXPECT_EQ(task->title, QStringLiteral("Untitled Task"));
    EXPECT_EQ(task->status, TaskStatus::todo);
    EXPECT_EQ(task->priority, TaskPriority::medium);
    EXPECT_EQ(task->visibility, TaskVisibility::private_);
    EXPECT_EQ(task->zoomLevel, MissionZoomLevel::day);
    EXPECT_EQ(task->createdBy, QStringLiteral("unknown"));
    EXPECT_EQ(task->knowledgeReward, 10);
    EXPECT_EQ(task->confirmationState, QStringLiteral("confirmed"));
    EXPECT_EQ(task->createdAt, kTaskApiRowMappedAt);
    EXPECT_EQ(task->updatedAt, kTaskApiRowMappedAt);
    EXPECT_FALSE(task->canEdit);
    EXPECT_FALSE(task->blockers);
    EXPECT_FALSE(task->stages);
    EXPECT_FALSE(task->isTemplate);
}

TEST(TaskApiRow, KeysFillTheirFields)
{
    const Json row{{"id", "t1"},
                   {"title", "Write"},
                   {"status", "in_progress"},
                   {"priority", "urgent"},
                   {"quest_document", "doc"},
                   {"estimated_hours", 3},
                   {"time_spent", 1.5},
                   {"planning_role", "milestone"},
                   {"knowledge_reward", 20},
                   {"input_costs", Json{{"credits", 2.7}}},
                   {"due_date", "2026-02-01T10:00:00+02:00"},
                   {"created_at", "2025-12-01T00:00:00Z"},
                   {"user_id", "owner"},
                   {"team_id", "w"},
                   {"sub_team_id", "s"},
                   {"subtask_count", 4.0},
                   {"visibility", "team"},
                   {"can_edit", true},
                   {"confirmation_state", "pending"},
                   {"confirmed_at", "2026-01-02T00:00:00Z"},
                   {"skill_tags", Json::array({"a"})},
                   {"attachments", Json::array({Json{{"url", "u"}, {"name", "n"}, {"mime_type", "m"}, {"source", "s"}}, 5})},
                   {"metadata", "{\"x\":1}"},
                   {"following", false},
                   {"follow_locked_by", "owner"},
                   {"source", Json{{"vendor", "linear"}}},
                   {"is_template", true},
                   {"unknown_key", 1}};
    const Task task = taskApiRowMap(row);
    EXPECT_EQ(task->status, TaskStatus::inProgress);
    EXPECT_EQ(task->priority, TaskPriority::urgent);
    EXPECT_EQ(task->questDocument, QStringLiteral("doc"));
    EXPECT_EQ(task->estimatedHours, 3.0);
    EXPECT_EQ(task->planningRole, TaskPlanningRole::milestone);
    EXPECT_EQ(task->knowledgeReward, 20);
    EXPECT_EQ(task->inputCosts.value(QStringLiteral("credits")), 2);
    EXPECT_EQ(task->dueDate, parseIsoStrict(u"2026-02-01T08:00:00Z"));
    EXPECT_EQ(task->createdAt, parseIsoStrict(u"2025-12-01T00:00:00Z"));
    EXPECT_EQ(task->updatedAt, kTaskApiRowMappedAt);
    EXPECT_EQ(task->ownerUserId, QStringLiteral("owner"));
    EXPECT_EQ(task->teamId, QStringLiteral("w"));
    EXPECT_EQ(task->subtaskCount, 4);
    EXPECT_EQ(task->visibility, TaskVisibility::team);
    EXPECT_EQ(task->canEdit, true);
    EXPECT_EQ(task->confirmationState, QStringLiteral("pending"));
    EXPECT_TRUE(task->confirmedAt);
    EXPECT_EQ(task->attachments.size(), 1) << "a non-object attachment is dropped";
    EXPECT_EQ(task.metadataJson(), (Json{{"x", 1}}));
    EXPECT_EQ(task->following, false);
    EXPECT_EQ(task->followLockedBy, FollowLock::owner);
    EXPECT_EQ(task->source->vendor, QStringLiteral("linear"));
    EXPECT_FALSE(task->isTemplate) << "rows never mark templates";
}

TEST(TaskApiRow, StatusReadsExactly)
{
    EXPECT_EQ(taskApiRowMap(taskApiRowWith("status", "in_progress"))->status, TaskStatus::inProgress);
    EXPECT_EQ(taskApiRowMap(taskApiRowWith("status", "waiting"))->status, TaskStatus::backlog);
    EXPECT_EQ(taskApiRowMap(taskApiRowWith("status", nullptr))->status, TaskStatus::todo);
}

TEST(TaskApiRow, TextListsComeAsListsOrAsJsonText)
{
    EXPECT_EQ(taskApiRowMap(taskApiRowWith("parent_link_ids", "[\"p1\",\"p2\"]"))->parentLinkIds,
              (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_TRUE(taskApiRowMap(taskApiRowWith("parent_link_ids", "p1,p2"))->parentLinkIds.isEmpty());
    EXPECT_TRUE(taskApiRowMap(taskApiRowWith("parent_link_ids", ""))->parentLinkIds.isEmpty());
    EXPECT_TRUE(taskApiRowMap(taskApiRowWith("parent_link_ids", 4))->parentLinkIds.isEmpty());
    EXPECT_EQ(taskApiRowMap(taskApiRowWith("parent_link_ids", Json::array({"p3"})))->parentLinkIds,
              QStringList{QStringLiteral("p3")});
}

TEST(TaskApiRow, BlockersAreReadOnlyWhenTheKeyIsThere)
{
    const Task nullBlockers = taskApiRowMap(taskApiRowWith("blockers", nullptr));
    ASSERT_TRUE(nullBlockers->blockers);
    EXPECT_TRUE(nullBlockers->blockers->isEmpty());
    const Task listed = taskApiRowMap(
        taskApiRowWith("blockers", Json::array({Json{{"id", "b"}, {"task_id", "t1"}, {"reason", "  wait  "}}, 3})));
    ASSERT_TRUE(listed->blockers);
    ASSERT_EQ(listed->blockers->size(), 1);
    EXPECT_EQ(listed->blockers->first().reason, QStringLiteral("wait"));
}

TEST(TaskApiRow, StrictDatesFailTheRowLenientOnesGoAbsent)
{
    EXPECT_FALSE(taskApiRowMap(taskApiRowWith("deleted_at", "x"))->deletedAt);
    EXPECT_FALSE(taskApiRowMap(taskApiRowWith("confirmed_at", "x"))->confirmedAt);
    EXPECT_TRUE(taskApiRowMap(taskApiRowWith("deleted_at", "2026-01-03T00:00:00Z"))->deletedAt);

    struct Case
    {
        const char* key;
        Json value;
    };
    const Case failing[] = {
        {"due_date", "x"},
        {"created_at", "x"},
        {"last_activity", "2026-13-01T00:00:00Z"},
        {"due_date", 5},
        {"deleted_at", 5},
        {"title", 7},
        {"is_blocked", "yes"},
        {"knowledge_reward", 2.5},
        {"subtask_ids", "s1"},
        {"skill_tags", Json::array({1})},
        {"attachments", Json::array({Json{{"url", "u"}}})},
    };
    for (const Case& c : failing)
        EXPECT_THROW(taskApiRowMap(taskApiRowWith(c.key, c.value)), TaskFormatError) << c.key << " " << c.value.dump();
    EXPECT_THROW(taskApiRowMap(Json::array()), TaskFormatError);
    EXPECT_THROW(tasksFromApiRows(Json::array({Json{{"id", "a"}}, Json{{"id", 5}}}), kTaskApiRowMappedAt), TaskFormatError)
        << "one bad row fails the read that holds it";
}

TEST(TaskApiRow, EmbeddedAssignmentsTakeTheirDefaults)
{
    const QList<TaskAssignment> team = assignmentsFromEmbed(
        Json::array({Json{{"id", "a1"}, {"task_id", "t1"}, {"actor_id", "u1"}},
                     Json{{"id", ""}, {"actor_id", "u2"}},
                     Json{{"actor_id", "u3"}},
                     "junk",
                     Json{{"id", "a4"}, {"assigned_at", "nope"}, {"is_admin", true}, {"user_name", "Ann"}},
                     Json{{"id", "a5"}, {"assigned_at", "2026-01-02T00:00:00Z"}}}),
        kTaskApiRowMappedAt);
    ASSERT_EQ(team.size(), 3);
    EXPECT_EQ(team[0].assignedAt, kTaskApiRowMappedAt);
    EXPECT_EQ(team[0].userName, QStringLiteral("Unknown"));
    EXPECT_EQ(team[0].userAvatar, QString());
    EXPECT_EQ(team[1].assignedAt, kTaskApiRowMappedAt) << "a time that does not parse";
    EXPECT_TRUE(team[1].isAdmin);
    EXPECT_EQ(team[1].userName, QStringLiteral("Ann"));
    EXPECT_EQ(team[2].assignedAt, parseIsoStrict(u"2026-01-02T00:00:00Z"));
    EXPECT_TRUE(assignmentsFromEmbed(Json{{"id", "a"}}, kTaskApiRowMappedAt).isEmpty());
}

TEST(TaskApiRow, ARowMapsAloneAsInsideAList)
{
    const Json row{{"id", "t7"},
                   {"title", "Same"},
                   {"created_at", "2025-11-01T00:00:00Z"},
                   {"updated_at", "2025-11-02T00:00:00Z"},
                   {"can_edit", false},
                   {"confirmation_state", "pending"},
                   {"confirmed_by_user_id", "u2"},
                   {"confirmed_at", "2025-11-03T00:00:00Z"},
                   {"task_assignments", Json::array({Json{{"id", "a"}, {"assigned_at", "2025-11-01T00:00:00Z"}}})},
                   {"blockers", Json::array()}};
    Json rows = Json::array();
    for (int i = 0; i < 30; ++i) {
        Json other = row;
        other["id"] = "t" + std::to_string(100 + i);
        rows.push_back(i == 17 ? row : other);
    }
    const Task alone = taskFromApiRow(row, kTaskApiRowMappedAt);
    const QList<Task> listed = tasksFromApiRows(rows, Instant::fromSeconds(1));
    ASSERT_EQ(listed.size(), 30);
    EXPECT_EQ(listed[17], alone);
    // toJson carries the fields that equality leaves out (canEdit among them).
    EXPECT_EQ(listed[17].toJson(), alone.toJson());
    EXPECT_EQ(listed[17]->canEdit, false);
    EXPECT_TRUE(tasksFromApiRows(Json{{"id", "t"}}, kTaskApiRowMappedAt).isEmpty());
}

} // namespace
} // namespace tolvik

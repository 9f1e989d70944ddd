#include "models/tasks/records/task_patch.h"

#include "models/tasks/records/task_api_row.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace tolvik {
namespace {

Task taskPatchTask()
{
    return taskFromApiRow(Json{{"id", "t1"},
                               {"title", "Old"},
                               {"status", "todo"},
                               {"due_date", "2026-03-01T09:00:00Z"},
                               {"estimated_hours", 2},
                               {"position", 4},
                               {"sub_team_id", "s"},
                               {"skill_tags", Json::array({"a"})},
                               {"input_costs", Json{{"time", 1}}},
                               {"created_at", "2026-01-01T00:00:00Z"},
                               {"updated_at", "2026-01-01T00:00:00Z"}},
                          Instant::fromSeconds(0));
}

TEST(TaskPatch, BothKeyFormsFoldIntoOneCanonicalKey)
{
    const TaskPatchMap patch{{QStringLiteral("dueDate"), Json("2026-01-01T00:00:00Z")},
                             {QStringLiteral("title"), Json("T")},
                             {QStringLiteral("due_date"), Json("2026-02-02T00:00:00Z")},
                             {QStringLiteral("skillTags"), Json::array()}};
    const TaskPatchMap canonical = canonicalTaskPatch(patch);
    EXPECT_EQ(canonical.keys(),
              (QStringList{QStringLiteral("due_date"), QStringLiteral("title"), QStringLiteral("skill_tags")}));
    EXPECT_EQ(*canonical.find(QStringLiteral("due_date")), TaskPatchValue(Json("2026-02-02T00:00:00Z")));
    EXPECT_EQ(canonicalTaskField(QStringLiteral("position")), QStringLiteral("position"));
    EXPECT_EQ(canonicalTaskField(QStringLiteral("rewardConfig")), QStringLiteral("reward_config"));
    EXPECT_EQ(taskPatchToJson(patch).dump(), R"({"due_date":"2026-02-02T00:00:00Z","title":"T","skill_tags":[]})");
}

TEST(TaskPatch, ANullDateClearsItLocallyAndOnTheServer)
{
    const TaskPatchMap patch{{QStringLiteral("dueDate"), Json()}};
    EXPECT_FALSE(applyTaskPatch(taskPatchTask(), patch)->dueDate);
    EXPECT_EQ(taskPatchToJson(patch), (Json{{"due_date", nullptr}}));
}

TEST(TaskPatch, ATextThatIsNoDateLeavesTheLocalDateAndGoesOutUntouched)
{
    const Task task = taskPatchTask();
    const TaskPatchMap patch{{QStringLiteral("due_date"), Json("someday")}};
    EXPECT_EQ(applyTaskPatch(task, patch)->dueDate, task->dueDate);
    EXPECT_EQ(taskPatchToJson(patch), (Json{{"due_date", "someday"}}));
    EXPECT_EQ(applyTaskPatch(task, {{QStringLiteral("start_date"), Json("2026-04-01T00:00:00Z")}})->startDate,
              parseIsoStrict(u"2026-04-01T00:00:00Z"));
}

TEST(TaskPatch, TextAndEnumerationValuesAgree)
{
    const Task task = taskPatchTask();
    const TaskPatchMap asText{{QStringLiteral("status"), Json("done")}, {QStringLiteral("visibility"), Json("team")}};
    const TaskPatchMap asEnum{{QStringLiteral("status"), TaskStatus::done},
                              {QStringLiteral("visibility"), TaskVisibility::team}};
    EXPECT_EQ(applyTaskPatch(task, asText), applyTaskPatch(task, asEnum));
    EXPECT_EQ(applyTaskPatch(task, asEnum)->status, TaskStatus::done);
    EXPECT_EQ(taskPatchToJson(asText), taskPatchToJson(asEnum));
    EXPECT_EQ(taskPatchToJson(asEnum), (Json{{"status", "done"}, {"visibility", "team"}}));

    const TaskPatchMap odd{{QStringLiteral("priority"), Json("Critical")}};
    EXPECT_EQ(applyTaskPatch(task, odd)->priority, TaskPriority::medium);
    EXPECT_EQ(taskPatchToJson(odd), (Json{{"priority", "Critical"}}));
    EXPECT_EQ(applyTaskPatch(applyTaskPatch(task, asEnum), {{QStringLiteral("visibility"), Json()}})->visibility,
              TaskVisibility::private_);
}

TEST(TaskPatch, ALocalTimeGoesOutAsUtcWithZ)
{
    const QTimeZone plusTwo(2 * 3600);
    setLocalTimeZoneForTesting(plusTwo);
    const QDateTime local(QDate(2026, 5, 1), QTime(14, 30), plusTwo);
    const TaskPatchMap patch{{QStringLiteral("dueDate"), *instantFromDateTime(local)}};
    const Json body = taskPatchToJson(patch);
    // A zone-less local text is read as local time too.
    const Task fromText = applyTaskPatch(taskPatchTask(), {{QStringLiteral("due_date"), Json("2026-05-01T14:30:00")}});
    setLocalTimeZoneForTesting(QTimeZone());
    EXPECT_EQ(body, (Json{{"due_date", "2026-05-01T12:30:00.000Z"}}));
    EXPECT_EQ(fromText->dueDate, parseIsoStrict(u"2026-05-01T12:30:00Z"));
}

TEST(TaskPatch, ValuesOfEachFieldAreTakenByItsRule)
{
    const Task task = taskPatchTask();
    const Task next = applyTaskPatch(task, {{QStringLiteral("skillTags"), Json("solo")},
                                            {QStringLiteral("depends_on"), Json::array({"x", 2})},
                                            {QStringLiteral("inputCosts"), Json{{"credits", 2.7}, {"time", nullptr}}},
                                            {QStringLiteral("estimatedHours"), Json("1.5")},
                                            {QStringLiteral("position"), Json()},
                                            {QStringLiteral("subTeamId"), Json()},
                                            {QStringLiteral("title"), Json()},
                                            {QStringLiteral("isTemplate"), Json(true)},
                                            {QStringLiteral("rewardConfig"), Json{{"time", Json{{"start", 2}}}}}});
    EXPECT_TRUE(next->skillTags.isEmpty()) << "a single text is no list";
    EXPECT_EQ(next->dependsOn, (QStringList{QStringLiteral("x"), QStringLiteral("2")}));
    EXPECT_EQ(next->inputCosts, (TaskIntMap{{QStringLiteral("credits"), 2}, {QStringLiteral("time"), 0}}));
    EXPECT_EQ(next->estimatedHours, 1.5);
    EXPECT_EQ(next->position, task->position) << "a null position leaves it";
    EXPECT_FALSE(next->subTeamId);
    EXPECT_EQ(next->title, task->title) << "a null title leaves it";
    EXPECT_TRUE(next->isTemplate);
    EXPECT_EQ(next->rewardConfig.value(QStringLiteral("time")).start, 2.0);
    EXPECT_EQ(applyTaskPatch(task, {{QStringLiteral("estimated_hours"), Json()}})->estimatedHours, std::nullopt);
}

TEST(TaskPatch, AKeyWithoutLocalMeaningIsOnlySent)
{
    const Task task = taskPatchTask();
    const TaskPatchMap patch{{QStringLiteral("parent_link_ids"), Json::array({"p"})}};
    EXPECT_EQ(applyTaskPatch(task, patch).toJson(), task.toJson());
    const TaskPatchMap before = taskPatchBefore(task, patch);
    EXPECT_EQ(before.keys(), QStringList{QStringLiteral("parent_link_ids")});
    EXPECT_EQ(*before.find(QStringLiteral("parent_link_ids")), TaskPatchValue(Json()));
    EXPECT_EQ(taskPatchToJson(patch), (Json{{"parent_link_ids", {"p"}}}));
}

TEST(TaskPatch, TheBeforeMapUndoesThePatch)
{
    const Task task = taskPatchTask();
    const QList<RewardEffect> effects{
        RewardEffect{QStringLiteral("time"), RewardEffectType::absolute, 2, RewardTarget::self}};
    const TaskPatchMap patch{{QStringLiteral("title"), Json("New")},
                             {QStringLiteral("status"), TaskStatus::inProgress},
                             {QStringLiteral("dueDate"), Json()},
                             {QStringLiteral("startDate"), Instant::fromSeconds(1767225600)},
                             {QStringLiteral("estimatedHours"), Json(5)},
                             {QStringLiteral("subTeamId"), Json("other")},
                             {QStringLiteral("cycle_id"), Json("c")},
                             {QStringLiteral("skillTags"), Json::array({"b", "c"})},
                             {QStringLiteral("inputCosts"), Json{{"credits", 9}}},
                             {QStringLiteral("rewardEffects"), effects},
                             {QStringLiteral("confirmationState"), Json("pending")}};
    const TaskPatchMap before = taskPatchBefore(task, patch);
    EXPECT_EQ(before.keys(), canonicalTaskPatch(patch).keys());
    EXPECT_EQ(*before.find(QStringLiteral("status")), TaskPatchValue(TaskStatus::todo));
    EXPECT_EQ(*before.find(QStringLiteral("due_date")), TaskPatchValue(*task->dueDate));

    const Task edited = applyTaskPatch(task, patch);
    EXPECT_EQ(edited->rewardEffects, effects);
    EXPECT_NE(edited, task);
    EXPECT_EQ(applyTaskPatch(edited, before), task);
    EXPECT_EQ(taskPatchToJson(patch)["reward_effects"], Json::array({effects[0].toJson()}));
    EXPECT_EQ(taskPatchToJson(patch)["start_date"], "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(taskFieldValue(task, QStringLiteral("questDocument")), TaskPatchValue(Json("")));
}

} // namespace
} // namespace tolvik

#include "models/tasks/records/task_link_option.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskLinkOptionJson, ReadsTheSearchAnswerLeniently)
{
    const TaskLinkOption full = taskLinkOptionFromJson(Json{{"id", "t1"}, {"title", "Spec"}, {"badge", "Now"},
                                                            {"status", "in_progress"}, {"detail", "Project"}, {"section", "Suggested"}});
    EXPECT_EQ(full.id, QStringLiteral("t1"));
    EXPECT_EQ(full.badge, QStringLiteral("Now"));
    EXPECT_EQ(full.status, TaskStatus::inProgress);
    EXPECT_EQ(full.detail, QStringLiteral("Project"));
    EXPECT_EQ(full.section, QStringLiteral("Suggested"));

    EXPECT_EQ(taskLinkOptionFromJson(Json{{"status", "someday"}}).status, TaskStatus::backlog);
    const TaskLinkOption bare = taskLinkOptionFromJson(Json{{"status", 3}, {"id", 9}});
    EXPECT_FALSE(bare.status);
    EXPECT_TRUE(bare.id.isEmpty());
    EXPECT_FALSE(bare.detail);
}

} // namespace
} // namespace tolvik

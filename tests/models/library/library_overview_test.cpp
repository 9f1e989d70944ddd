#include "models/library/library_overview.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json overviewJson()
{
    return Json::parse(R"({
        "document_id": "c1", "team_id": "t1",
        "processes": {"items": [{"id": "p1", "title": "Onboarding", "parent": {"id": "c2", "title": "People"}},
                                7, "x", {"id": "p2", "label": "Weekly"}], "more": 5},
        "in_progress": {"items": [{"id": "w1", "title": "Launch plan", "kind": "plan", "ready_to_wrap_up": true,
                                   "tasks": {"total": 4, "done": 2.9,
                                             "first": {"id": "k1", "title": "Write copy", "status": "todo"}}},
                                  {"id": "w2", "ready_to_wrap_up": "yes", "tasks": [1]}]},
        "decisions": {"items": [{"id": "d1", "title": "Pricing", "parent": {"id": "c2", "title": "People"}}]},
        "meetings": [{"id": "m1"}],
        "collections": [{"id": "c2", "title": "People", "locked": 1, "pages": 3, "owner_name": "Ada"}],
        "linked_goals": [{"id": "g1", "title": "Grow", "kind": "goal", "done": 1, "total": 3},
                         {"id": "k2", "title": "Ship", "kind": "task"}],
        "recent": [{"document_id": "c2", "title": "People", "actor_name": "Ada", "at": "2026-12-30T08:00:00Z"}],
        "archived_count": 1.7,
        "group": {"id": "g", "name": "Design", "people": 3, "agents": 1}
    })");
}

TEST(LibraryOverviewTest, ReadsLenientlySkippingWhatIsNotAnObject)
{
    const LibraryOverview overview = LibraryOverview::fromJson(overviewJson());
    EXPECT_EQ(overview.documentId, QStringLiteral("c1"));
    ASSERT_EQ(overview.processes.items.size(), 2); // the number and the text among the items are skipped
    EXPECT_EQ(overview.processes.more, 5);
    EXPECT_EQ(overview.processes.items[0].parent, (OverviewParent{QStringLiteral("c2"), QStringLiteral("People")}));
    EXPECT_EQ(overview.processes.items[1].label, QStringLiteral("Weekly"));
    ASSERT_EQ(overview.inProgress.items.size(), 2);
    const OverviewWork& work = overview.inProgress.items[0];
    EXPECT_TRUE(work.readyToWrapUp);
    EXPECT_EQ(work.tasksTotal, 4);
    EXPECT_EQ(work.tasksDone, 2);
    ASSERT_TRUE(work.firstTask);
    EXPECT_EQ(work.firstTask->status, QStringLiteral("todo"));
    EXPECT_FALSE(overview.inProgress.items[1].readyToWrapUp); // only the JSON true
    EXPECT_EQ(overview.inProgress.items[1].tasksTotal, 0);
    EXPECT_TRUE(overview.meetings.items.isEmpty()); // an array where an object belongs
    EXPECT_FALSE(overview.collections[0].locked);
    EXPECT_EQ(overview.collections[0].ownerName, QStringLiteral("Ada"));
    EXPECT_TRUE(overview.linkedGoals[0].isGoal);
    EXPECT_FALSE(overview.linkedGoals[1].isGoal);
    EXPECT_EQ(overview.archivedCount, 1);
    ASSERT_TRUE(overview.group);
    EXPECT_EQ(overview.group->agents, 1);

    // The least answer: everything at its default.
    const LibraryOverview bare = LibraryOverview::fromJson(Json::parse(R"({"document_id": "c9", "processes": "none",
                                                                          "group": 4, "recent": {}})"));
    EXPECT_TRUE(bare.processes.items.isEmpty());
    EXPECT_EQ(bare.processes.more, 0);
    EXPECT_FALSE(bare.group);
    EXPECT_TRUE(bare.recent.isEmpty());
    EXPECT_EQ(bare.archivedCount, 0);
}

TEST(LibraryOverviewTest, AWrongTextOrNumberOrAMissingIdMakesTheAnswerUnreadable)
{
    const std::vector<const char*> answers{
        R"({"team_id": "t1"})",
        R"({"document_id": 5})",
        R"({"document_id": "c1", "archived_count": "2"})",
        R"({"document_id": "c1", "processes": {"items": [{"title": "No id"}]}})",
        R"({"document_id": "c1", "collections": [{"id": "c2", "pages": "3"}]})",
        R"({"document_id": "c1", "recent": [{"document_id": "c2", "at": 17}]})",
        R"({"document_id": "c1", "in_progress": {"items": [{"id": "w", "tasks": {"first": {"title": "x"}}}]}})",
        R"([1, 2])",
    };
    for (const char* answer : answers)
        EXPECT_THROW(LibraryOverview::fromJson(Json::parse(answer)), RecordFormatError) << answer;
}

TEST(LibraryOverviewTest, RetitlingRenamesThePageWhereverItIsNamedAndNothingElse)
{
    const LibraryOverview before = LibraryOverview::fromJson(overviewJson());
    const LibraryOverview after = retitleOverview(before, QStringLiteral("c2"), QStringLiteral("Team"));
    EXPECT_EQ(after.collections[0].title, QStringLiteral("Team"));
    EXPECT_EQ(after.collections[0].pages, 3);
    EXPECT_EQ(after.processes.items[0].parent->title, QStringLiteral("Team"));
    EXPECT_EQ(after.processes.items[0].title, QStringLiteral("Onboarding"));
    EXPECT_EQ(after.decisions.items[0].parent->title, QStringLiteral("Team"));
    EXPECT_EQ(after.recent[0].title, QStringLiteral("Team"));
    EXPECT_EQ(after.recent[0].actorName, QStringLiteral("Ada"));
    EXPECT_EQ(after.linkedGoals, before.linkedGoals);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.processes.more, 5);

    const LibraryOverview work = retitleOverview(before, QStringLiteral("w1"), QStringLiteral("Launch"));
    EXPECT_EQ(work.inProgress.items[0].page.title, QStringLiteral("Launch"));
    EXPECT_EQ(work.inProgress.items[0].tasksTotal, 4);
    EXPECT_EQ(retitleOverview(before, QStringLiteral("nobody"), QStringLiteral("x")), before);
}

} // namespace
} // namespace tolvik

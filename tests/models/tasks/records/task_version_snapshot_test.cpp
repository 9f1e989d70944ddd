#include "models/tasks/records/task_version_snapshot.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct SnapshotCase
{
    const char* name;
    const char* snapshot;
    QString content;
    QStringList relations;
    bool empty;
};

TEST(TaskVersionSnapshotTest, ReadsEachKeyWithItsFallbackAndOnlyListsAsLists)
{
    const SnapshotCase cases[] = {
        {"the task body wins over content", R"({"quest_document":"Plan A","content":"Old"})", QStringLiteral("Plan A"), {}, false},
        {"content when there is no task body", R"({"content":"Old"})", QStringLiteral("Old"), {}, false},
        {"camel-case depends on", R"({"dependsOn":["a","b"]})", {}, {QStringLiteral("Depends on: a, b")}, false},
        {"blocks as a text is no list", R"({"blocks":"x"})", {}, {}, true},
        {"numbers show as text", R"({"blocks":[7,"y"],"attachedDocumentIds":["d1"]})", {},
         {QStringLiteral("Blocks: 7, y"), QStringLiteral("Linked docs: d1")}, false},
        {"an empty list shows nothing", R"({"depends_on":[],"blocks":[]})", {}, {}, true},
        {"the snake-case list wins", R"({"depends_on":["s"],"dependsOn":["c"]})", {}, {QStringLiteral("Depends on: s")}, false},
        {"no status and priority none", R"({"priority":"none"})", {}, {}, true},
        {"a status that is no text", R"({"status":3})", {}, {}, true},
        {"nothing at all", R"({})", {}, {}, true},
        {"not even an object", R"([1,2])", {}, {}, true},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskVersionSnapshot read = TaskVersionSnapshot::read(Json::parse(c.snapshot));
        EXPECT_EQ(read.content, c.content);
        EXPECT_EQ(read.relationLines(), c.relations);
        EXPECT_EQ(read.isEmpty(), c.empty);
    }
}

TEST(TaskVersionSnapshotTest, StatusAndPriorityReadThroughTheirWireNames)
{
    const TaskVersionSnapshot read =
        TaskVersionSnapshot::read(Json::parse(R"({"status":"in_progress","priority":"high","description":"Why"})"));
    EXPECT_EQ(read.status, TaskStatus::inProgress);
    EXPECT_EQ(read.priority, TaskPriority::high);
    EXPECT_EQ(read.description, QStringLiteral("Why"));
    EXPECT_TRUE(read.hasStatusLine());
}

TEST(TaskVersionSnapshotTest, TheViewingTextDropsTheBlankWithoutANumber)
{
    EXPECT_EQ(taskVersionViewingText(4), QStringLiteral("Viewing version 4"));
    EXPECT_EQ(taskVersionViewingText(std::nullopt), QStringLiteral("Viewing version"));
}

} // namespace
} // namespace tolvik

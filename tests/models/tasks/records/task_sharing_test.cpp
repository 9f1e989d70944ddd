#include "models/tasks/records/task.h"

#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <utility>

namespace tolvik {
namespace {

Task taskSharingSample()
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.title = QStringLiteral("Ship it");
    data.questTeam = {TaskAssignment{QStringLiteral("a1"), QStringLiteral("t1"), QStringLiteral("u1")}};
    data.position = 2;
    return Task(std::move(data));
}

TEST(TaskSharing, AWriteOnACopyLeavesEveryOtherHolderUnchanged)
{
    const Task original = taskSharingSample();
    Task copy = original;
    const Task third = original;
    ASSERT_TRUE(copy.sharesRecordWith(original));

    copy.edit().title = QStringLiteral("Changed");
    copy.edit().questTeam.clear();

    EXPECT_EQ(original->title, QStringLiteral("Ship it"));
    EXPECT_EQ(original->questTeam.size(), 1);
    EXPECT_EQ(copy->title, QStringLiteral("Changed"));
    EXPECT_FALSE(copy.sharesRecordWith(original));
    EXPECT_TRUE(third.sharesRecordWith(original));
    EXPECT_NE(copy, original);

    // A record held once is written in place, not copied again.
    const TaskData* before = &*copy;
    copy.edit().priority = TaskPriority::urgent;
    EXPECT_EQ(&*copy, before);
}

TEST(TaskSharing, DerivedValuesNeverChangeTheirSource)
{
    const Task source = taskSharingSample();
    const Task holder = source;

    TaskChanges changes;
    changes.title = QStringLiteral("Renamed");
    changes.clearDueDate = true;
    const Task renamed = source.copyWith(changes);

    TaskData olderData;
    olderData.ownerUserId = QStringLiteral("u9");
    olderData.subtaskCount = 4;
    const Task counted = source.withCountsFrom(Task(olderData));

    EXPECT_EQ(renamed->title, QStringLiteral("Renamed"));
    EXPECT_EQ(counted->subtaskCount, 4);
    for (const Task& kept : {source, holder}) {
        EXPECT_EQ(kept->title, QStringLiteral("Ship it"));
        EXPECT_FALSE(kept->ownerUserId.has_value());
        EXPECT_FALSE(kept->subtaskCount.has_value());
    }
    EXPECT_TRUE(holder.sharesRecordWith(source));
}

TEST(TaskSharing, DefaultHandlesShareOneEmptyRecordThatNoWriteReaches)
{
    Task first;
    const Task second;
    EXPECT_TRUE(first.sharesRecordWith(second));
    EXPECT_EQ(second->status, TaskStatus::backlog);
    EXPECT_EQ(second->knowledgeReward, 10);
    EXPECT_EQ(second->confirmationState, QStringLiteral("confirmed"));

    first.edit().title = QStringLiteral("Own record");
    first.edit().knowledgeReward = 1;
    EXPECT_TRUE(second->title.isEmpty());
    EXPECT_EQ(second->knowledgeReward, 10);
    EXPECT_EQ(Task()->knowledgeReward, 10);

    // A moved-from handle still reads as the empty record.
    Task moved = taskSharingSample();
    const Task target = std::move(moved);
    EXPECT_TRUE(moved->id.isEmpty()); // NOLINT(bugprone-use-after-move): a moved-from task stays readable
    EXPECT_EQ(target->id, QStringLiteral("t1"));
}

TEST(TaskSharing, EqualityHoldsForOneRecordAndForEqualRecords)
{
    const Task a = taskSharingSample();
    const Task sameRecord = a;
    const Task equalRecord = taskSharingSample();
    EXPECT_EQ(a, sameRecord);
    EXPECT_EQ(a, equalRecord);
    EXPECT_FALSE(a.sharesRecordWith(equalRecord));
    EXPECT_EQ(qHash(a), qHash(equalRecord));
    EXPECT_NE(a, a.copyWith(TaskChanges{.title = QStringLiteral("Other")}));

    // One record is equal to itself even where a field is not (a NaN position),
    // while two records only compare their fields.
    TaskData nan;
    nan.position = std::nan("");
    const Task odd(nan);
    const Task oddCopy = odd;
    EXPECT_EQ(odd, oddCopy);
    EXPECT_NE(odd, Task(nan));
}

TEST(TaskSharing, ListsOfTasksDetachPerTask)
{
    const QList<Task> shown = {taskSharingSample(), taskSharingSample()};
    QList<Task> edited = shown;
    edited[1].edit().title = QStringLiteral("Second");
    EXPECT_EQ(shown[1]->title, QStringLiteral("Ship it"));
    EXPECT_EQ(edited[1]->title, QStringLiteral("Second"));
    EXPECT_TRUE(edited[0].sharesRecordWith(shown[0]));
}

static_assert(sizeof(Task) == sizeof(void*));

} // namespace
} // namespace tolvik

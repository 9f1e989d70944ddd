#include "providers/tasks/store/task_mirrors.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json mirrorsFeedRow(const char* id, const QString& creator, bool mirrored)
{
    Json row{{"id", id}, {"title", id}, {"created_by", creator.toStdString()}};
    if (mirrored)
        row["source"] = Json{{"vendor", "linear"}, {"reference", "ENG-7"}, {"writable", Json::array({"title"})}};
    return row;
}

// Ada's personal tasks: m1 mirrored from the tracker, p1 not; the window's store has read them.
class TaskMirrorsFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me = ada.account().userId;
        devbackend::standInPutTask(store(), mirrorsFeedRow("m1", me, true));
        devbackend::standInPutTask(store(), mirrorsFeedRow("p1", me, false));
    }
    devbackend::Store& store() { return process.backend()->store(); }
    TaskNotifier& tasks() { return window.state().read(taskProvider); }
    TaskMirrorsNotifier& mirrors() { return window.state().read(taskMirrorsProvider); }
    qsizetype taskReads(const QString& id)
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/") + id, "GET").size();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString me;
};

TEST_F(TaskMirrorsFeedTest, SignedOutARequestIsDropped)
{
    mirrors().loadTaskDetail(QStringLiteral("m1"));
    test::drainEvents();
    EXPECT_FALSE(mirrors().taskById(QStringLiteral("m1")));
}

TEST_F(TaskMirrorsFeedTest, RecordsComeFromTheStoreElseFromOneReadAndFollowTheStore)
{
    window.signIn(ada);
    ASSERT_TRUE(test::waitForTask(tasks().list().loadTasks(true)));
    ASSERT_EQ(tasks().state().tasks.size(), 2);

    // Held by the store: put at once, nothing read.
    mirrors().loadTaskDetail(QStringLiteral("m1"));
    mirrors().loadTaskDetail(QStringLiteral("p1"));
    const std::optional<TaskMirrorRecord> m1 = mirrors().taskById(QStringLiteral("m1"));
    ASSERT_TRUE(m1);
    ASSERT_TRUE(m1->source);
    EXPECT_EQ(m1->source->reference, QStringLiteral("ENG-7"));
    EXPECT_FALSE(m1->postsAsUser) << "no account of the tracker is connected";
    ASSERT_TRUE(mirrors().taskById(QStringLiteral("p1")));
    EXPECT_FALSE(mirrors().taskById(QStringLiteral("p1"))->source);
    EXPECT_EQ(taskReads(QStringLiteral("m1")), 0);

    // Not held: read once from the backend; a task the backend lacks stays absent.
    devbackend::standInPutTask(store(), mirrorsFeedRow("m2", me, true));
    mirrors().loadTaskDetail(QStringLiteral("m2"));
    mirrors().loadTaskDetail(QStringLiteral("gone"));
    ASSERT_TRUE(test::pumpUntil([&] { return mirrors().taskById(QStringLiteral("m2")).has_value(); }));
    EXPECT_TRUE(mirrors().taskById(QStringLiteral("m2"))->source);
    EXPECT_EQ(taskReads(QStringLiteral("m2")), 1);
    ASSERT_TRUE(test::pumpUntil([&] { return taskReads(QStringLiteral("gone")) == 1; }));
    test::drainEvents();
    EXPECT_FALSE(mirrors().taskById(QStringLiteral("gone")));

    // The store's next copy of a held task replaces its record.
    devbackend::standInPutTask(store(), mirrorsFeedRow("m1", me, false));
    ASSERT_TRUE(test::waitForTask(tasks().list().loadTasks(true, true)));
    ASSERT_TRUE(test::pumpUntil([&] { return !mirrors().taskById(QStringLiteral("m1"))->source; }));
    EXPECT_TRUE(mirrors().taskById(QStringLiteral("m2"))->source) << "a task the store does not hold keeps its record";
}

} // namespace
} // namespace tolvik

#include "models/tasks/records/task_write_chain.h"

#include "dev_backend.h"
#include "http_message.h"
#include "models/tasks/records/task_patch.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// The chain over the account's real task client and the stand-in: a write that meets someone
// else's change reloads, lays the edit over the fresh copy and lands with the fresh ETag.
class TaskWriteChainServiceTest : public ::testing::Test
{
protected:
    TaskWriteChainServiceTest()
    {
        devbackend::standInPutTask(process.backend()->store(),
                                   Json{{"id", "t1"}, {"title", "First"}, {"description", "Ours"},
                                        {"created_by", ada.account().userId.toStdString()}, {"status", "todo"}});
        local = *test::waitForTask(tasks.getTaskById(QStringLiteral("t1")));
        chain = std::make_unique<TaskWriteChain>(
            taskSchedulerDelay(process.clock()), tasks, [](const QString&) { return false; },
            [](TaskSyncFailure) -> QCoro::Task<void> { co_return; },
            [this](const QString& id) { return reload(id); },
            [this](const QString& id, const TaskPatchMap& fields, const std::optional<QString>& etag) {
                return tasks.sendTaskPatch(id, fields, etag);
            });
        chain->setScopeKey(ada.account().userId + QStringLiteral(":personal"));
    }

    QCoro::Task<void> reload(QString id)
    {
        ++reloads;
        if (std::optional<Task> fresh = co_await tasks.getTaskById(id))
            local = *fresh;
    }

    TaskWriteResult edit(const QString& title)
    {
        const TaskPatchMap fields = canonicalTaskPatch(TaskPatchMap{{QStringLiteral("title"), Json(title)}});
        const TaskPatchMap before = taskPatchBefore(local, fields);
        local = applyTaskPatch(local, fields);
        return test::waitForTask(chain->enqueueUpdate(QStringLiteral("t1"), fields, before, [this](const TaskPatchMap& again) {
            TaskPatchMap replaced = taskPatchBefore(local, again);
            local = applyTaskPatch(local, again);
            return replaced;
        }));
    }

    QList<devbackend::HttpRequest> puts() { return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1"), "PUT"); }
    devbackend::Store& store() { return process.backend()->store(); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TaskService& tasks = TaskService::of(ada.session());
    Task local;
    int reloads = 0;
    std::unique_ptr<TaskWriteChain> chain;
};

TEST_F(TaskWriteChainServiceTest, AStaleEtagReloadsAndLandsTheEditOverTheOtherChange)
{
    ASSERT_EQ(edit(QStringLiteral("One")).status, TaskWriteStatus::ok);
    const QString afterOurs = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    EXPECT_EQ(tasks.etagFor(QStringLiteral("t1")), afterOurs);

    // Someone else rewrites the description; our ETag is now stale.
    devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "One"}, {"description", "Theirs"},
                                             {"created_by", ada.account().userId.toStdString()}, {"status", "todo"}});
    const QString theirs = devbackend::standInTaskEtag(store(), QStringLiteral("t1"));
    ASSERT_NE(theirs, afterOurs);

    const TaskWriteResult result = edit(QStringLiteral("Mine"));
    EXPECT_EQ(result.status, TaskWriteStatus::ok);
    EXPECT_FALSE(result.rollback);
    EXPECT_EQ(reloads, 1);

    const QList<devbackend::HttpRequest> sent = puts();
    ASSERT_EQ(sent.size(), 3) << "one send, one 412, one replay";
    EXPECT_EQ(sent[1].header("If-Match"), afterOurs.toUtf8());
    EXPECT_EQ(sent[2].header("If-Match"), theirs.toUtf8());
    EXPECT_NE(sent[1].header("Idempotency-Key"), sent[2].header("Idempotency-Key"));

    const Json row = *devbackend::standInTaskRow(store(), QStringLiteral("t1"));
    EXPECT_EQ(row["title"], "Mine");
    EXPECT_EQ(row["description"], "Theirs") << "the replay sends only the edit";
    EXPECT_EQ(local->title, QStringLiteral("Mine"));
    EXPECT_EQ(local->description, QStringLiteral("Theirs"));
    EXPECT_EQ(tasks.etagFor(QStringLiteral("t1")), devbackend::standInTaskEtag(store(), QStringLiteral("t1")));
    EXPECT_FALSE(chain->writers().hasWriter(QStringLiteral("t1"), QStringLiteral("title")));
}

} // namespace
} // namespace tolvik

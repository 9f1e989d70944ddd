#include "services/desktop_tracker/tracker_queue.h"
#include "services/time_tracking/time_entries_service.h"

#include "dev_backend.h"
#include "store.h"
#include "time/time_entry_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The tracker's queue posting through the time-entry service to the stand-in's scripted upload.
class TrackerUploadStandInTest : public ::testing::Test
{
protected:
    std::vector<Json> wire(const TrackerBatch& batch)
    {
        std::vector<Json> blocks;
        for (const TrackerBlock& block : batch.blocks)
            blocks.push_back(block.toJson());
        return blocks;
    }
    TrackerBlock block(const char* id, qint64 minutesAgo, qint64 minutes)
    {
        const Instant now = process.clock().now();
        TrackerBlock made;
        made.clientId = QString::fromLatin1(id);
        made.startedAt = now.plusMicros(-minutesAgo * 60'000'000);
        made.endedAt = made.startedAt.plusMicros(minutes * 60'000'000);
        made.lastActiveAt = *made.endedAt;
        made.taskId = QStringLiteral("t1");
        return made;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TimeEntriesService service{TimeEntriesService::clientWith(ada.session().credentials().currentToken),
                               [] { return QStringLiteral("Europe/Berlin"); }};
};

TEST_F(TrackerUploadStandInTest, ScriptedAnswersSettleTheQueue)
{
    devbackend::Store& store = process.backend()->store();
    const TrackerBlock closing = block("closing", 30, 20);
    const Instant serverEnd = closing.startedAt.plusMicros(10 * 60'000'000);
    devbackend::standInScriptTrackerBlock(store, QStringLiteral("closing"),
                                          Json{{"status", "closed"}, {"ended_at", formatWireTime(serverEnd).toStdString()}});
    devbackend::standInScriptTrackerBlock(store, QStringLiteral("dropped"), Json{{"status", "discarded"}});
    devbackend::standInScriptTrackerBlock(store, QStringLiteral("refusedTask"), Json{{"task_refused", true}});
    TrackerQueue queue;
    for (const TrackerBlock& queued : {closing, block("dropped", 60, 5), block("refusedTask", 90, 5)})
        queue.upsert(queued);
    const TrackerBatch batch = *queue.take(process.clock().now());
    const std::vector<TrackerBlockResult> results =
        test::waitForTask(service.activity(wire(batch), QStringLiteral("d1"), QStringLiteral("Laptop"), true));
    const TrackerSettled settled = queue.settle(batch, results);
    EXPECT_EQ(settled.dropped, QStringList{QStringLiteral("dropped")});
    EXPECT_EQ(settled.refusedTasks.value(QStringLiteral("refusedTask")), QStringLiteral("t1"));
    ASSERT_TRUE(settled.continued.contains(QStringLiteral("closing")));
    EXPECT_EQ(settled.continued.value(QStringLiteral("closing")).from, serverEnd);
    EXPECT_TRUE(settled.entryIds.contains(QStringLiteral("closing")));
    EXPECT_EQ(queue.length(), 1) << "only the remainder is still owed";
    EXPECT_TRUE(queue.isPending(QStringLiteral("closing+")));
}

TEST_F(TrackerUploadStandInTest, RefusedPostsIsolateTheBlockTheServerRefuses)
{
    devbackend::standInRefuseTrackerPostsHolding(process.backend()->store(), QStringLiteral("bad"), true);
    TrackerQueue queue;
    queue.upsert(block("bad", 50, 5));
    queue.upsert(block("good", 40, 5));
    const Instant now = process.clock().now();
    TrackerBatch batch = *queue.take(now);
    EXPECT_THROW((void)test::waitForTask(service.activity(wire(batch), QStringLiteral("d1"), QStringLiteral("Laptop"), true)),
                 BackendApiException);
    queue.refuse(batch, now);
    batch = *queue.take(now);
    ASSERT_EQ(batch.blocks.size(), 1u);
    EXPECT_THROW((void)test::waitForTask(service.activity(wire(batch), QStringLiteral("d1"), QStringLiteral("Laptop"), true)),
                 BackendApiException);
    queue.refuse(batch, now);
    EXPECT_EQ(queue.refused(), 1);
    batch = *queue.take(now);
    ASSERT_EQ(batch.blocks.size(), 1u);
    EXPECT_EQ(batch.blocks[0].clientId, QStringLiteral("good")) << "the refused block waits while the other passes";
    queue.settle(batch, test::waitForTask(service.activity(wire(batch), QStringLiteral("d1"), QStringLiteral("Laptop"), true)));
    EXPECT_FALSE(queue.contains(QStringLiteral("good")));
}

TEST_F(TrackerUploadStandInTest, MatchByTaskTitleWordsAndScriptedJudging)
{
    process.backend()->store().putTask(devbackend::TaskRecord{Json{{"id", "t-launch"}, {"title", "Prepare the Rocket launch"},
                                                                            {"created_by", ada.account().userId.toStdString()}}});
    const TrackerResource window{TrackerResourceKind::Window, QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("/src/rocket"),
                                 QStringLiteral("rocket"), QStringLiteral("engine.cpp — rocket — Visual Studio Code")};
    TrackerMatchQuery query;
    query.resource = window.toWire();
    EXPECT_EQ(test::waitForTask(service.match(query)).taskId, QStringLiteral("t-launch"));
    query.resource = TrackerResource{TrackerResourceKind::Site, {}, QStringLiteral("Browser"), QStringLiteral("news.example")}.toWire();
    EXPECT_FALSE(test::waitForTask(service.match(query)).taskId);

    devbackend::standInScriptTrackerJudge(process.backend()->store(), false);
    EXPECT_FALSE(test::waitForTask(service.judgeChange(Json::object(), query.resource)).ended) << "scripted once";
    EXPECT_TRUE(test::waitForTask(service.judgeChange(Json::object(), query.resource)).ended);
}

} // namespace
} // namespace tolvik

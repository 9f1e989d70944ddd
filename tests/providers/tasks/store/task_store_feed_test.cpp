#include "providers/tasks/store/task_notifier.h"

#include "dev_backend.h"
#include "http_message.h"
#include "services/tasks/task_events_service.h"
#include "services/tasks/task_service.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace tolvik {

namespace {

const QString kFeedListPath = QStringLiteral("/api/v1/tasks/");

// Lets requests already sent land, without waiting for anything in particular.
void taskFeedSettle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool taskFeedIsFullRead(const devbackend::HttpRequest& request)
{
    return request.queryValue(QStringLiteral("include_parent_links")) == QLatin1String("true")
           && !request.hasQueryValue(QStringLiteral("updated_since"));
}

QStringList taskFeedIds(const QList<Task>& tasks)
{
    QStringList ids;
    for (const Task& task : tasks)
        ids.append(task->id);
    return ids;
}

} // namespace

// Ada's store over the stand-in in her workspace Acme, following a feed whose inbox the test feeds.
class TaskStoreFeedTest : public ::testing::Test
{
protected:
    TaskStoreFeedTest()
    {
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob")).userId;
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    QString at(qint64 seconds) const { return formatWireTime(start.plusMillis(seconds * 1000)); }

    void seed(const QString& id, Json more = Json::object())
    {
        Json row = Json{{"id", id.toStdString()},
                        {"title", QString(QStringLiteral("Task ") + id).toStdString()},
                        {"created_by", ada.account().userId.toStdString()},
                        {"team_id", acme.toStdString()},
                        {"visibility", "team"},
                        {"status", "todo"},
                        {"created_at", at(-60).toStdString()},
                        {"updated_at", at(-30).toStdString()}};
        row.update(more);
        devbackend::standInPutTask(store(), row);
    }

    // Makes the store and waits for its first catch-up (a full read at once).
    void makeStore()
    {
        TaskNotifierDeps deps;
        deps.clock = &process.clock();
        deps.scheduler = &process.clock();
        deps.slots = &process.context().slots;
        deps.service = &TaskService::of(ada.session());
        deps.cache = &ada.session().taskCache();
        deps.workspaceId = [this] { return std::optional<QString>(acme); };
        deps.signedInUserId = [this] { return std::optional<QString>(ada.account().userId); };
        deps.isOnline = [] { return true; };
        deps.events = &events;
        deps.onGatewayOpen = [this](std::function<void()> hook) -> std::function<void()> {
            const int index = int(openHooks.size());
            openHooks.append(std::move(hook));
            return [this, index] { openHooks[index] = nullptr; };
        };
        tasks = std::make_unique<TaskNotifier>(std::move(deps));
        ASSERT_TRUE(test::pumpUntil([this] { return !tasks->feed().isCatchingUp(); }));
        ASSERT_FALSE(tasks->state().tasks.isEmpty());
        ASSERT_EQ(fullReads(), 1) << "the feed's first catch-up";
        backend()->clearRequestLog();
    }

    void push(const QString& taskId, const char* action, const std::optional<QString>& actor,
              const std::optional<QString>& updatedAt = std::nullopt)
    {
        ASSERT_TRUE(inbox) << "the store follows the inbox";
        Json data{{"task_id", taskId.toStdString()}, {"action", action}, {"team_id", acme.toStdString()}};
        if (actor)
            data["actor_id"] = actor->toStdString();
        if (updatedAt)
            data["updated_at"] = updatedAt->toStdString();
        inbox(QString::fromLatin1(TaskEventsService::kEventType), QString(), data);
    }

    int singleReads(const QString& taskId) { return int(backend()->requestsTo(kFeedListPath + taskId, "GET").size()); }
    int allSingleReads()
    {
        int count = 0;
        for (const devbackend::HttpRequest& request : backend()->requestLog())
            count += request.method == "GET" && request.path.startsWith(kFeedListPath) && request.path != kFeedListPath;
        return count;
    }
    int fullReads()
    {
        const QList<devbackend::HttpRequest> reads = backend()->requestsTo(kFeedListPath, "GET");
        return int(std::count_if(reads.begin(), reads.end(), taskFeedIsFullRead));
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    Instant start = process.clock().now();
    QString acme;
    QString bob;
    TaskEventsService::InboxHandler inbox;
    QList<std::function<void()>> openHooks;
    TaskEventsService events{[this](const QString&, TaskEventsService::InboxHandler handler) {
        inbox = std::move(handler);
        return TaskEventsService::Remover([this] { inbox = nullptr; });
    }};
    std::unique_ptr<TaskNotifier> tasks;
};

TEST_F(TaskStoreFeedTest, ABurstOfAnotherUsersEventsForOneTaskCausesOneRead)
{
    seed("t1");
    makeStore();
    seed("t1", Json{{"title", "Renamed by Bob"}, {"updated_at", at(0).toStdString()}});
    for (int i = 0; i < 3; ++i) {
        push("t1", "updated", bob, at(0));
        process.clock().advanceMs(40);
    }
    EXPECT_EQ(singleReads("t1"), 0) << "nothing is read before the batch closes";
    process.clock().advanceMs(30); // 150 ms after the first event
    ASSERT_TRUE(test::pumpUntil([this] { return tasks->state().tasks.value(0)->title == "Renamed by Bob"; }));
    taskFeedSettle();
    EXPECT_EQ(singleReads("t1"), 1);
    EXPECT_EQ(fullReads(), 0);
}

TEST_F(TaskStoreFeedTest, MoreThanTwentyChangedTasksCauseOneFullReadInsteadOfSingleReads)
{
    for (int i = 0; i < 21; ++i)
        seed(QStringLiteral("t%1").arg(i));
    makeStore();
    for (int i = 0; i < 21; ++i)
        push(QStringLiteral("t%1").arg(i), "updated", bob, at(0));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    taskFeedSettle();
    EXPECT_EQ(fullReads(), 0) << "the catch-up waits out its 30 s since the first one";
    process.clock().advanceMs(TaskFeed::kCatchUpMinIntervalMs);
    ASSERT_TRUE(test::pumpUntil([this] { return fullReads() == 1; }));
    taskFeedSettle();
    EXPECT_EQ(allSingleReads(), 0);
    EXPECT_EQ(fullReads(), 1);
}

TEST_F(TaskStoreFeedTest, TwentyChangedTasksAreEachReadOnce)
{
    for (int i = 0; i < 20; ++i)
        seed(QStringLiteral("t%1").arg(i));
    makeStore();
    for (int i = 0; i < 20; ++i)
        push(QStringLiteral("t%1").arg(i), "updated", bob, at(0));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    ASSERT_TRUE(test::pumpUntil([this] { return allSingleReads() == 20; }));
    taskFeedSettle();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(singleReads(QStringLiteral("t%1").arg(i)), 1) << i;
    EXPECT_EQ(fullReads(), 0);
}

// The reads of one batch go out four at a time: the stand-in holds their answers, and each answer
// lets exactly one more read go out until every task is read once.
TEST_F(TaskStoreFeedTest, NoMoreThanFourTaskReadsAreInFlightAtOnce)
{
    for (int i = 0; i < 10; ++i)
        seed(QStringLiteral("t%1").arg(i));
    makeStore();
    for (int i = 0; i < 10; ++i)
        seed(QStringLiteral("t%1").arg(i), Json{{"title", "Renamed by Bob"}, {"updated_at", at(0).toStdString()}});
    backend()->holdAnswers("GET", kFeedListPath + QStringLiteral("t"));
    for (int i = 0; i < 10; ++i)
        push(QStringLiteral("t%1").arg(i), "updated", bob, at(0));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);

    for (qsizetype left = 10; left > 0;) {
        const qsizetype expected = std::min<qsizetype>(4, left);
        ASSERT_TRUE(test::pumpUntil([&] { return backend()->heldCount() >= expected; })) << left << " left";
        taskFeedSettle();
        ASSERT_EQ(backend()->heldCount(), expected) << left << " left";
        EXPECT_EQ(allSingleReads(), 10 - left + expected);
        backend()->releaseHeld(1);
        --left;
    }
    backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([this] {
        return std::all_of(tasks->state().tasks.cbegin(), tasks->state().tasks.cend(),
                           [](const Task& task) { return task->title == "Renamed by Bob"; });
    }));
    taskFeedSettle();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(singleReads(QStringLiteral("t%1").arg(i)), 1) << i;
    EXPECT_EQ(fullReads(), 0);
}

TEST_F(TaskStoreFeedTest, OwnEchoesAreReadOnlyWhenTheLocalCopyMayBeOlder)
{
    seed("echo");
    seed("untimed");
    seed("newer");
    makeStore();
    const QString& me = ada.account().userId;
    push("echo", "updated", me, at(-30));   // the local copy carries this very time
    push("untimed", "updated", me);         // no time: cannot tell
    push("newer", "updated", me, at(5));    // a later change of one's own elsewhere
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    ASSERT_TRUE(test::pumpUntil([this] { return allSingleReads() == 2; }));
    taskFeedSettle();
    EXPECT_EQ(singleReads("echo"), 0);
    EXPECT_EQ(singleReads("untimed"), 1);
    EXPECT_EQ(singleReads("newer"), 1);
}

TEST_F(TaskStoreFeedTest, DeletionsRemoveTheSubtreeWithoutAReadUnlessTheTaskCameBack)
{
    seed("p");
    seed("c", Json{{"parent_ids", Json::array({"p"})}});
    seed("back");
    makeStore();
    ASSERT_TRUE(tasks->state().subtasksByParent.contains("p"));

    // The service has put p and its child in the trash: the read a restore brings lists neither.
    seed("p", Json{{"deleted_at", at(1).toStdString()}});
    seed("c", Json{{"parent_ids", Json::array({"p"})}, {"deleted_at", at(1).toStdString()}});
    push("p", "updated", bob, at(0));
    push("p", "deleted", bob, at(1));
    push("back", "deleted", bob, at(0));
    push("back", "restored", bob, at(1));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    ASSERT_TRUE(test::pumpUntil([this] { return singleReads("back") == 1; }));
    taskFeedSettle();
    EXPECT_EQ(singleReads("p"), 0);
    EXPECT_EQ(taskFeedIds(tasks->state().tasks), QStringList{"back"});
    EXPECT_FALSE(tasks->state().subtasksByParent.contains("p"));
}

TEST_F(TaskStoreFeedTest, ATaskTheServerNoLongerShowsGoesWithItsSubtree)
{
    seed("p");
    seed("c", Json{{"parent_ids", Json::array({"p"})}});
    seed("other");
    makeStore();
    seed("p", Json{{"deleted_at", at(0).toStdString()}, {"updated_at", at(0).toStdString()}});
    push("p", "updated", bob, at(0));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    ASSERT_TRUE(test::pumpUntil([this] { return taskFeedIds(tasks->state().tasks) == QStringList{"other"}; }));
}

TEST_F(TaskStoreFeedTest, AGatewayOpeningCatchesUpNoSoonerThanThirtySecondsAfterTheLastCatchUp)
{
    seed("t1");
    makeStore();
    process.clock().advanceMs(10000);
    for (const std::function<void()>& hook : openHooks)
        if (hook)
            hook();
    process.clock().advanceMs(19900);
    taskFeedSettle();
    EXPECT_TRUE(backend()->requestsTo(kFeedListPath, "GET").isEmpty()) << "30 s have not passed";
    process.clock().advanceMs(TaskFeed::kCatchUpSpreadMs + 100);
    ASSERT_TRUE(test::pumpUntil([this] { return !tasks->feed().isCatchingUp(); }));
    const QList<devbackend::HttpRequest> reads = backend()->requestsTo(kFeedListPath, "GET");
    EXPECT_EQ(std::count_if(reads.begin(), reads.end(),
                            [](const devbackend::HttpRequest& r) { return r.hasQueryValue(QStringLiteral("updated_since")); }),
              1)
        << "one catch-up (a delta read) within the spread";
}

TEST_F(TaskStoreFeedTest, AConfirmationSeenInTheFeedGivesTheCompleterTheirDeferredRewards)
{
    const std::string me = ada.account().userId.toStdString();
    seed("t1", Json{{"status", "done"}, {"completed_by", me}, {"confirmation_state", "pending"}});
    makeStore();
    ASSERT_EQ(tasks->state().tasks.value(0)->confirmationState, "pending");
    int rewardRefreshes = 0;
    TaskEditLinks links;
    links.refreshRewards = [&rewardRefreshes] { ++rewardRefreshes; };
    tasks->edits().setEditLinks(links);

    seed("t1", Json{{"status", "done"}, {"completed_by", me}, {"confirmation_state", "confirmed"},
                    {"confirmed_by_user_id", bob.toStdString()}, {"updated_at", at(0).toStdString()}});
    push("t1", "updated", bob, at(0));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    ASSERT_TRUE(test::pumpUntil([this] { return tasks->state().tasks.value(0)->confirmationState == "confirmed"; }));
    EXPECT_EQ(rewardRefreshes, 1);

    // A later change of the confirmed task is no new confirmation.
    push("t1", "updated", bob, at(1));
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    ASSERT_TRUE(test::pumpUntil([this] { return singleReads("t1") == 2; }));
    taskFeedSettle();
    EXPECT_EQ(rewardRefreshes, 1);
}

TEST_F(TaskStoreFeedTest, StoppingDropsTheOpenBatchAndLeavesTheInbox)
{
    seed("t1");
    makeStore();
    push("t1", "updated", bob, at(0));
    tasks->clearState();
    EXPECT_FALSE(inbox) << "the inbox handler goes with the last holder";
    process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    taskFeedSettle();
    EXPECT_EQ(singleReads("t1"), 0);
}

// Another person adds a child under a task this list shows, then moves one out: the parent's
// children and counts follow without a navigation (the children read again, the counts from them).
TEST_F(TaskStoreFeedTest, AChildMadeOrMovedElsewhereUpdatesItsParentsTreeAndCounts)
{
    seed("p");
    seed("q");
    seed("c1", Json{{"parent_ids", Json::array({"p"})}, {"status", "done"}});
    makeStore();
    const auto parentOf = [this](const char* id) { return *tasks->state().taskById(QString::fromLatin1(id)); };
    ASSERT_EQ(parentOf("p")->subtaskCount, 1);
    const auto told = [this](const char* id, const char* action, Json parents) {
        inbox(QString::fromLatin1(TaskEventsService::kEventType), QString(),
              Json{{"task_id", id}, {"action", action}, {"team_id", acme.toStdString()},
                   {"actor_id", bob.toStdString()}, {"updated_at", at(0).toStdString()},
                   {"parent_link_ids", std::move(parents)}});
        process.clock().advanceMs(TaskFeed::kTaskEventBatchMs);
    };

    seed("c2", Json{{"parent_ids", Json::array({"p"})}, {"created_by", bob.toStdString()}, {"updated_at", at(0).toStdString()}});
    told("c2", "created", Json::array({"p"}));
    ASSERT_TRUE(test::pumpUntil([&] { return parentOf("p")->subtaskCount == 2; }));
    EXPECT_EQ(parentOf("p")->subtaskDoneCount, 1);
    EXPECT_EQ(taskFeedIds(tasks->state().subtasksByParent.value("p")), (QStringList{"c1", "c2"}));

    // Moved under q: both the parent it left and the one it joined follow.
    seed("c1", Json{{"parent_ids", Json::array({"q"})}, {"status", "done"}, {"updated_at", at(1).toStdString()}});
    told("c1", "moved", Json::array({"q"}));
    ASSERT_TRUE(test::pumpUntil([&] { return parentOf("p")->subtaskCount == 1 && parentOf("q")->subtaskCount == 1; }));
    EXPECT_EQ(parentOf("p")->subtaskDoneCount, 0);
    EXPECT_EQ(parentOf("q")->subtaskDoneCount, 1);
    EXPECT_EQ(taskFeedIds(tasks->state().subtasksByParent.value("p")), QStringList{"c2"});
}

} // namespace tolvik

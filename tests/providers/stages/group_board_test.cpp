#include "providers/stages/group_board_state.h"

#include "dev_backend.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

QStringList groupBoardIds(const QList<Task>* cards)
{
    QStringList ids;
    if (cards)
        for (const Task& task : *cards)
            ids.append(task->id);
    return ids;
}

// Ada's workspace with its "delivery" pipeline (plan, build, review, done): 35 tasks planned,
// b1 and b2 in build.
class GroupBoardTest : public ::testing::Test
{
protected:
    GroupBoardTest()
    {
        session = &window.signIn(ada);
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me());
        devbackend::standInSeedStagePipelines(store(), acme);
        for (int i = 0; i < 35; ++i)
            put(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), "plan");
        put("b1", "build");
        put("b2", "build");
        for (const StageGroup& group : test::waitForTask(service().listGroups(acme)))
            if (group.key == QLatin1String("delivery"))
                delivery = group;
        process.backend()->clearRequestLog();
    }

    QString me() const { return ada.account().userId; }
    void put(const QString& id, const char* stage)
    {
        devbackend::standInPutTask(store(), Json{{"id", id.toStdString()}, {"title", id.toStdString()},
                                                 {"created_by", me().toStdString()}, {"team_id", acme.toStdString()},
                                                 {"status", "todo"}});
        devbackend::standInPlaceTaskStage(store(), id, acme, "delivery", stage);
    }
    devbackend::Store& store() { return process.backend()->store(); }
    StagesService& service() { return sessionStagesService(*session); }
    GroupBoardKey key() const { return GroupBoardKey(delivery, false, std::nullopt); }
    GroupBoardNotifier& board() { return window.state().read(groupBoardProvider(key())); }
    GroupBoardNotifier& loadedBoard()
    {
        GroupBoardNotifier& b = board();
        EXPECT_TRUE(test::pumpUntil([&] { return !b.state().loading; }));
        return b;
    }
    std::optional<TaskColumns> cached()
    {
        return test::waitForTask(
            service().readBoardCache(StagesService::boardCacheKey(me(), acme, "delivery", false, std::nullopt)));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    QString acme;
    StageGroup delivery;
};

TEST_F(GroupBoardTest, EveryColumnsFirstPageLoadsAtOnceAndLoadMoreAppendsTheNext)
{
    GroupBoardNotifier& b = board();
    EXPECT_TRUE(b.state().loading);
    ASSERT_EQ(b.state().columns.size(), 4) << "an empty column per stage at once";
    ASSERT_TRUE(test::pumpUntil([&] { return !b.state().loading; }));
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/stage-groups/delivery/board").size(), 4);
    EXPECT_EQ(b.state().column("plan")->size(), 30);
    EXPECT_EQ(groupBoardIds(b.state().column("plan")).first(), QStringLiteral("p00")) << "in the board's order";
    EXPECT_EQ(groupBoardIds(b.state().column("build")), (QStringList{"b1", "b2"}));
    EXPECT_TRUE(b.state().column("done")->isEmpty());
    EXPECT_EQ(b.state().cursors.keys(), QStringList{"plan"});

    // Without a cursor: true at once, nothing sent.
    process.backend()->clearRequestLog();
    QCoro::Task<bool> none = b.loadMore("build");
    EXPECT_TRUE(none.isReady());
    EXPECT_TRUE(test::waitForTask(std::move(none)));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    QCoro::Task<bool> more = b.loadMore("plan");
    EXPECT_TRUE(b.state().loadingMore.contains("plan"));
    EXPECT_TRUE(test::waitForTask(std::move(more)));
    EXPECT_EQ(b.state().column("plan")->size(), 35);
    EXPECT_FALSE(b.state().cursors.contains("plan"));
    EXPECT_TRUE(b.state().loadingMore.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<TaskColumns> stored = cached();
        return stored && groupBoardIds(columnCards(*stored, "plan")).size() == 35;
    })) << "every change of the columns goes to the cache";
}

TEST_F(GroupBoardTest, ARefusedMoveGoesBackToTheTopOfItsColumnMarkedFailed)
{
    GroupBoardNotifier& b = loadedBoard();
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/stages"),
                                     devbackend::ScriptedAnswer::json(422, Json{{"detail", "Not now"}}));
    QCoro::Task<bool> moving = b.move("b2", "build", "review");
    EXPECT_EQ(groupBoardIds(b.state().column("review")), QStringList{"b2"}) << "shown at once";
    EXPECT_FALSE(test::waitForTask(std::move(moving)));
    EXPECT_EQ(groupBoardIds(b.state().column("build")), (QStringList{"b2", "b1"}));
    EXPECT_TRUE(b.state().column("review")->isEmpty());
    EXPECT_EQ(b.state().failed, QSet<QString>{"b2"});

    // Accepted into the end of the pipeline: the answer's status reaches the card.
    EXPECT_TRUE(test::waitForTask(b.move("b2", "build", "done")));
    EXPECT_TRUE(b.state().failed.isEmpty());
    ASSERT_EQ(b.state().column("done")->size(), 1);
    EXPECT_EQ(b.state().column("done")->first()->status, TaskStatus::done);
}

TEST_F(GroupBoardTest, AColumnWhoseFirstReadFailedIsMarkedAndItsRetryClearsTheMark)
{
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stage-groups/delivery/board"),
                                     devbackend::ScriptedAnswer::json(422, Json::object()),
                                     QStringLiteral("limit=30&stage=build&team_id=") + acme);
    GroupBoardNotifier& b = loadedBoard();
    EXPECT_EQ(b.state().failedColumns, QSet<QString>{"build"});
    EXPECT_TRUE(b.state().column("build")->isEmpty());
    EXPECT_EQ(b.state().column("plan")->size(), 30) << "the other columns load";

    EXPECT_TRUE(test::waitForTask(b.reloadColumn("build")));
    EXPECT_TRUE(b.state().failedColumns.isEmpty());
    EXPECT_EQ(b.state().column("build")->size(), 2);
}

TEST_F(GroupBoardTest, ANewHolderPaintsTheCachedColumnsBeforeTheBoardAnswers)
{
    {
        GroupBoardNotifier& first = loadedBoard();
        ASSERT_TRUE(test::pumpUntil([&] { return cached().has_value(); }));
        Q_UNUSED(first);
    }
    GroupBoardNotifier fresh(key(), GroupBoardCalls{
                                        [](QString, std::optional<QString>) -> QCoro::Task<StageBoardPage> {
                                            throw std::runtime_error("offline");
                                            co_return StageBoardPage{};
                                        },
                                        {},
                                        {},
                                        [this] { return service().readBoardCache(StagesService::boardCacheKey(
                                                     me(), acme, "delivery", false, std::nullopt)); },
                                        {}});
    test::waitForTask(fresh.load());
    EXPECT_FALSE(fresh.state().loading);
    EXPECT_EQ(groupBoardIds(fresh.state().column("build")), (QStringList{"b1", "b2"}));
    EXPECT_EQ(fresh.state().failedColumns.size(), 4) << "cached cards stay, each column says it was not read";
}

} // namespace
} // namespace tolvik

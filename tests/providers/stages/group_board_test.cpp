#include "providers/stages/group_board_state.h"

#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "services/tasks/task_events_service.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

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

TEST_F(GroupBoardTest, APageKeepsOnlyLiveTasksInItsOrderAndReadsNoTasksForDocuments)
{
    // Two of the first page's tasks are in the trash: the board still names them, the batch read
    // does not give them.
    for (const char* id : {"p03", "p17"}) {
        Json row = *devbackend::standInTaskRow(store(), QString::fromLatin1(id));
        row["deleted_at"] = "2026-12-30T10:00:00Z";
        devbackend::standInPutTask(store(), row);
    }
    // A document in review, placed through the stand-in's own route.
    const QString doc = QStringLiteral("doc-review");
    store().transaction([&] {
        devbackend::documentRoutesWrite(store(), Json{{"id", doc.toStdString()}, {"title", "Spec"},
                                                      {"team_id", acme.toStdString()},
                                                      {"created_by", me().toStdString()}});
        devbackend::documentRoutesIndex(store(), acme, doc);
    });
    devbackend::standInPlaceDocumentStage(store(), doc, acme, "delivery", "review");
    process.backend()->clearRequestLog();

    GroupBoardNotifier& b = loadedBoard();
    QStringList expected;
    for (int i = 0; i < 30; ++i)
        if (i != 3 && i != 17)
            expected.append(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(groupBoardIds(b.state().column("plan")), expected) << "28 cards in the page's order";
    EXPECT_TRUE(b.state().column("review")->isEmpty()) << "a document is not a card";
    EXPECT_TRUE(b.state().failedColumns.isEmpty());
    // plan and build ask for their tasks; review (documents only) and done (empty) ask nothing.
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/tasks/batch").size(), 2);

    // The next page repeats a card the column holds: it is added once.
    process.backend()->overrideRoute(
        "GET", QStringLiteral("/api/v1/stage-groups/delivery/board"),
        devbackend::ScriptedAnswer::json(200, Json{{"items", Json::array({
                                                        Json{{"subject_type", "task"}, {"subject_id", "p00"},
                                                             {"stage", "plan"}, {"is_terminal", false}},
                                                        Json{{"subject_type", "task"}, {"subject_id", "p31"},
                                                             {"stage", "plan"}, {"is_terminal", false}}})},
                                                   {"next_cursor", nullptr}}));
    EXPECT_TRUE(test::waitForTask(b.loadMore("plan")));
    const QStringList plan = groupBoardIds(b.state().column("plan"));
    EXPECT_EQ(plan.count(QStringLiteral("p00")), 1);
    EXPECT_EQ(plan.last(), QStringLiteral("p31"));
}

TEST_F(GroupBoardTest, AMoveToItsOwnColumnChangesNoColumnButStillSetsTheStage)
{
    GroupBoardNotifier& b = loadedBoard();
    const TaskColumns before = b.state().columns;
    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(b.move("b1", "build", "build")));
    EXPECT_EQ(b.state().columns, before);
    const QList<devbackend::HttpRequest> sets = process.backend()->requestsTo("/api/v1/stages", "POST");
    ASSERT_EQ(sets.size(), 1);
    const Json body = tolvik::parseJson(QByteArrayView(sets.first().body)).value_or(Json::object());
    EXPECT_EQ(JsonRead::text(body, "subject_id"), QStringLiteral("b1"));
    EXPECT_EQ(JsonRead::text(body, "stage"), QStringLiteral("build"));
}

// A board over calls the test answers by hand: t1 cached in plan, every page read failing.
struct GroupBoardHandCalls
{
    std::vector<Completer<std::optional<StageSetResult>>> moves;
    std::vector<Completer<StageBoardPage>> pages;
    int cacheWrites = 0;

    GroupBoardCalls calls(bool pagesAnswerByHand)
    {
        GroupBoardCalls calls;
        calls.page = [this, pagesAnswerByHand](QString, std::optional<QString>) -> QCoro::Task<StageBoardPage> {
            if (!pagesAnswerByHand)
                throw std::runtime_error("offline");
            pages.emplace_back();
            Completer<StageBoardPage> page = pages.back();
            co_return co_await page.task();
        };
        calls.tasksByIds = [](QStringList) -> QCoro::Task<std::optional<QList<Task>>> { co_return QList<Task>{}; };
        calls.setStage = [this](QString, QString) -> QCoro::Task<std::optional<StageSetResult>> {
            moves.emplace_back();
            Completer<std::optional<StageSetResult>> answer = moves.back();
            co_return co_await answer.task();
        };
        calls.readCache = []() -> QCoro::Task<std::optional<TaskColumns>> {
            TaskData data;
            data.id = QStringLiteral("t1");
            data.title = QStringLiteral("T1");
            co_return TaskColumns{StageColumn<Task>{QStringLiteral("plan"), {Task(std::move(data))}}};
        };
        calls.writeCache = [this](TaskColumns) { ++cacheWrites; };
        return calls;
    }
};

TEST_F(GroupBoardTest, OnlyTheLatestMoveOfACardPutsItBack)
{
    GroupBoardHandCalls hand;
    GroupBoardNotifier b(key(), hand.calls(false));
    test::waitForTask(b.load());
    ASSERT_EQ(groupBoardIds(b.state().column("plan")), QStringList{"t1"});

    QCoro::Task<bool> first = b.move("t1", "plan", "build");
    QCoro::Task<bool> second = b.move("t1", "build", "review");
    ASSERT_EQ(hand.moves.size(), 2u);
    hand.moves[1].complete(StageSetResult{QStringLiteral("build"), std::nullopt});
    EXPECT_TRUE(test::waitForTask(std::move(second)));
    hand.moves[0].complete(std::nullopt); // the older move's refusal, late
    EXPECT_FALSE(test::waitForTask(std::move(first)));
    EXPECT_EQ(groupBoardIds(b.state().column("review")), QStringList{"t1"}) << "the newer move stands";
    EXPECT_TRUE(b.state().column("plan")->isEmpty());
    EXPECT_TRUE(b.state().failed.isEmpty());

    // The newest move refused: back at the top of the column it left, marked.
    QCoro::Task<bool> third = b.move("t1", "review", "done");
    hand.moves[2].complete(std::nullopt);
    EXPECT_FALSE(test::waitForTask(std::move(third)));
    EXPECT_EQ(groupBoardIds(b.state().column("review")), QStringList{"t1"});
    EXPECT_EQ(b.state().failed, QSet<QString>{"t1"});

    // An answer that arrives after the board was left changes nothing, and still tells the caller.
    QCoro::Task<bool> fourth = b.move("t1", "review", "done");
    b.dispose();
    hand.moves[3].complete(StageSetResult{QStringLiteral("review"), QStringLiteral("done")});
    EXPECT_TRUE(test::waitForTask(std::move(fourth)));
}

TEST_F(GroupBoardTest, AKeptMoveSetsItsCardsStatusWhenItLandsAndADroppedOneReadsTheBoardAgain)
{
    GroupBoardHandCalls hand;
    GroupBoardCalls calls = hand.calls(false);
    StagesNotifier::KeptMoveSettled settled;
    int reads = 0;
    calls.keptMoves = [&settled](StagesNotifier::KeptMoveSettled sink) {
        settled = std::move(sink);
        return std::function<void()>([] {});
    };
    calls.page = [&reads](QString, std::optional<QString>) -> QCoro::Task<StageBoardPage> {
        ++reads;
        throw std::runtime_error("offline");
    };
    GroupBoardNotifier b(key(), std::move(calls));
    test::waitForTask(b.load());
    ASSERT_TRUE(settled);
    ASSERT_EQ(groupBoardIds(b.state().column("plan")), QStringList{"t1"});
    const TaskStatus before = b.state().column("plan")->value(0)->status;

    settled(QStringLiteral("t1"), true, Json{{"from_stage", "plan"}});
    EXPECT_EQ(b.state().column("plan")->value(0)->status, before) << "an answer without a status";
    settled(QStringLiteral("t1"), true, Json{{"from_stage", "plan"}, {"status", "done"}});
    EXPECT_EQ(b.state().column("plan")->value(0)->status, TaskStatus::done);

    const int readsBefore = reads;
    settled(QStringLiteral("t1"), false, Json());
    EXPECT_TRUE(test::pumpUntil([&] { return reads > readsBefore; }));
}

TEST_F(GroupBoardTest, ABoardLeftWhileLoadingWritesNoCache)
{
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "left while loading" : "loaded");
        GroupBoardHandCalls hand;
        auto b = std::make_unique<GroupBoardNotifier>(key(), hand.calls(true));
        QCoro::Task<void> loading = b->load();
        ASSERT_TRUE(test::pumpUntil([&] { return hand.pages.size() == 4; })) << "every stage at once";
        EXPECT_TRUE(b->state().loading);
        if (leave)
            b->dispose();
        for (Completer<StageBoardPage>& page : hand.pages)
            page.complete(StageBoardPage{});
        test::waitForTask(std::move(loading));
        test::drainEvents();
        EXPECT_EQ(hand.cacheWrites, leave ? 0 : 1);
    }
}

TEST_F(GroupBoardTest, MineAndAllKeepTheirOwnCacheEntries)
{
    const QString mineKey = StagesService::boardCacheKey(me(), acme, "delivery", true, std::nullopt);
    const QString allKey = StagesService::boardCacheKey(me(), acme, "delivery", false, std::nullopt);
    EXPECT_TRUE(mineKey.endsWith(QLatin1String("_mine")));
    EXPECT_TRUE(allKey.endsWith(QLatin1String("_all")));
    // b1 is Ada's own task; b2 is somebody else's.
    Json b2 = *devbackend::standInTaskRow(store(), QStringLiteral("b2"));
    b2["created_by"] = "someone-else";
    devbackend::standInPutTask(store(), b2);

    GroupBoardNotifier& all = loadedBoard();
    GroupBoardNotifier& own = window.state().read(groupBoardProvider(GroupBoardKey(delivery, true, std::nullopt)));
    ASSERT_TRUE(test::pumpUntil([&] { return !own.state().loading; }));
    EXPECT_EQ(groupBoardIds(all.state().column("build")), (QStringList{"b1", "b2"}));
    EXPECT_EQ(groupBoardIds(own.state().column("build")), QStringList{"b1"});
    std::optional<TaskColumns> mineCached, allCached;
    ASSERT_TRUE(test::pumpUntil([&] {
        mineCached = test::waitForTask(service().readBoardCache(mineKey));
        allCached = test::waitForTask(service().readBoardCache(allKey));
        return mineCached && allCached;
    }));
    EXPECT_EQ(groupBoardIds(columnCards(*allCached, "build")), (QStringList{"b1", "b2"}));
    EXPECT_EQ(groupBoardIds(columnCards(*mineCached, "build")), QStringList{"b1"});
}

// Another client moves a card: the change the inbox tells reads the columns again, once for a
// burst; while a move of this board's own is on its way the read waits for its answer.
TEST_F(GroupBoardTest, AMoveMadeElsewhereReachesTheColumnsAndWaitsForAMoveOfItsOwn)
{
    GroupBoardNotifier& b = loadedBoard();
    TaskEventsService& events = TaskEventsService::of(*session);
    const auto told = [&](const char* id) {
        TaskChangedEvent event;
        event.action = QStringLiteral("updated");
        event.taskId = QString::fromLatin1(id);
        event.actorId = QStringLiteral("someone-else");
        Q_EMIT events.taskChanged(event);
    };
    process.backend()->clearRequestLog();
    devbackend::standInPlaceTaskStage(store(), "b1", acme, "delivery", "review");
    told("b1");
    told("b1");
    ASSERT_TRUE(test::pumpUntil([&] { return groupBoardIds(b.state().column("review")) == QStringList{"b1"}; }));
    EXPECT_EQ(groupBoardIds(b.state().column("build")), QStringList{"b2"});
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(process.backend()->requestsTo("/api/v1/stage-groups/delivery/board").size(), 4)
        << "a burst reads every column once";

    // Its own move is held at the stand-in; a change heard meanwhile does not read the columns
    // (which could still show the card where it was) until the move is answered.
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/stages"));
    process.backend()->clearRequestLog();
    QCoro::Task<bool> moving = b.move("b2", "build", "done");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    devbackend::standInPlaceTaskStage(store(), "b1", acme, "delivery", "build");
    told("b1");
    test::pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(process.backend()->requestsTo("/api/v1/stage-groups/delivery/board").isEmpty());
    EXPECT_EQ(groupBoardIds(b.state().column("done")), QStringList{"b2"});
    process.backend()->stopHolding();
    EXPECT_TRUE(test::waitForTask(std::move(moving)));
    ASSERT_TRUE(test::pumpUntil([&] { return groupBoardIds(b.state().column("build")) == QStringList{"b1"}; }));
    EXPECT_EQ(groupBoardIds(b.state().column("done")), QStringList{"b2"});
    EXPECT_TRUE(b.state().column("review")->isEmpty());
}

} // namespace
} // namespace tolvik

#include "screens/stages/stage_board_view.h"

#include "dev_backend.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/stages/group_board_state.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_view_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/stages/stage_board.h"
#include "providers/tasks/list/task_list_providers.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada in Acme, which has the "release" and "delivery" task pipelines and a "docs" one for
// documents; Other, her second workspace, has "ops". b1 stands in delivery's build.
class StageBoardViewTest : public ::testing::Test
{
protected:
    StageBoardViewTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        other = process.backend()->createTeam(QStringLiteral("Other"), QStringLiteral("company"), me);
        devbackend::standInSeedStagePipelines(store(), acme);
        Json groups = devbackend::standInStageGroups(store(), acme);
        groups.push_back(Json{{"id", "docs-id"}, {"team_id", acme.toStdString()}, {"key", "docs"}, {"name", "Docs"},
                              {"applies_to", Json::array({"document"})},
                              {"stages", Json::array({Json{{"key", "draft"}, {"name", "Draft"}}})},
                              {"terminal_stages", Json::array()}, {"is_system", false}});
        store().setMetaJson(QStringLiteral("stage_groups:team:") + acme, groups);
        Json ops = Json::array({Json{{"id", "ops-id"}, {"team_id", other.toStdString()}, {"key", "ops"}, {"name", "Ops"},
                                     {"applies_to", Json::array({"task"})},
                                     {"stages", Json::array({Json{{"key", "on"}, {"name", "On"}}})},
                                     {"terminal_stages", Json::array()}, {"is_system", false}}});
        store().setMetaJson(QStringLiteral("stage_groups:team:") + other, ops);
        devbackend::standInPutTask(store(), Json{{"id", "b1"}, {"title", "Wire it"}, {"created_by", me.toStdString()},
                                                 {"team_id", acme.toStdString()}, {"status", "todo"}});
        devbackend::standInPlaceTaskStage(store(), "b1", acme, "delivery", "build");
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
    }
    ~StageBoardViewTest() override
    {
        view.reset();
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    StageBoardView& open(const char* key, std::optional<QString> parent = std::nullopt)
    {
        StageBoardViewHooks hooks;
        hooks.navigate = [this](const QString& location) { visited.append(location); };
        hooks.report = [this](const QString& text) { reported.append(text); };
        view = std::make_unique<StageBoardView>(window.state(), QString::fromLatin1(key), std::move(parent), hooks);
        view->resize(1000, 700);
        view->show();
        return *view;
    }
    bool loaded() { return window.state().read(stagesProvider).state().groupsOf(acme).has_value(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString acme;
    QString other;
    std::unique_ptr<StageBoardView> view;
    QStringList visited;
    QStringList reported;
};

TEST_F(StageBoardViewTest, AKeyThatNamesNoTaskPipelineOfTheActiveWorkspaceShowsNoSuchBoard)
{
    for (const char* key : {"ops", "docs", "nothing"}) {
        StageBoardView& board = open(key);
        if (!loaded())
            EXPECT_TRUE(board.showsSkeleton()) << key << ": nothing loaded yet";
        ASSERT_TRUE(test::pumpUntil([&] { return board.showsNoSuchBoard(); })) << key;
        EXPECT_EQ(board.titleText(), QStringLiteral("Board"));
        EXPECT_FALSE(board.hasPicker());
    }
}

TEST_F(StageBoardViewTest, TheBoardShowsItsPipelinesColumnsAndRemembersItOnce)
{
    SyncedPreferencesNotifier& synced = window.state().read(syncedPreferencesProvider);
    QStringList written;
    QObject counter;
    listen(synced, &counter, [&](const auto&) {
        const QString now = synced.read(taskBoardPipelinePreference());
        if (written.isEmpty() || written.last() != now)
            written.append(now);
    });
    StageBoardView& board = open("delivery");
    ASSERT_TRUE(test::pumpUntil([&] { return board.showsBoard() && board.board()->columnOf("b1"); }));
    EXPECT_EQ(board.titleText(), QStringLiteral("Delivery"));
    EXPECT_TRUE(board.hasPicker()) << "two task pipelines";
    EXPECT_EQ(board.taskPipelines().size(), 2) << "docs serves documents";
    EXPECT_EQ(board.board()->columnOf("b1"), QStringLiteral("build"));
    ASSERT_TRUE(test::pumpUntil([&] { return synced.read(taskBoardPipelinePreference()) == QLatin1String("delivery"); }));

    // Reloading the pipelines rebuilds the screen without writing again.
    test::waitForTask(window.state().read(stagesProvider).loadGroups(acme));
    test::drainEvents();
    EXPECT_EQ(written, QStringList{"delivery"});
}

TEST_F(StageBoardViewTest, ChoosingAnotherPipelineKeepsTheParentAndThePillNamesAnUnknownParent)
{
    StageBoardView& board = open("delivery", QStringLiteral("p 1"));
    ASSERT_TRUE(test::pumpUntil([&] { return board.hasPicker(); }));
    EXPECT_EQ(board.parentPillLabel(), QStringLiteral("A task"));
    board.choosePipeline("delivery");
    EXPECT_TRUE(visited.isEmpty()) << "the current one does nothing";
    board.choosePipeline("release");
    board.clearParent();
    EXPECT_EQ(visited, (QStringList{"/tasks/boards/release?parent=p+1", "/tasks/boards/delivery"}));
}

// In the board view "/tasks" would open the board again, so back leaves that view for the list;
// a board reached from the list goes back to it as it is.
TEST_F(StageBoardViewTest, BackToTasksLeavesTheBoard)
{
    TaskNotifier& tasks = window.state().read(taskProvider);
    for (const TaskViewMode mode : {TaskViewMode::kanban, TaskViewMode::tabs}) {
        tasks.view().setViewMode(mode);
        visited.clear();
        StageBoardView& board = open("delivery");
        ASSERT_TRUE(test::pumpUntil([&] { return board.showsBoard(); }));
        auto* back = board.findChild<AppInteraction*>(QStringLiteral("stage-board-back"));
        ASSERT_TRUE(back);
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        test::drainEvents();
        EXPECT_EQ(visited, QStringList{"/tasks"}) << wireValue(mode).toStdString();
        EXPECT_EQ(window.state().read(taskViewModeProvider).state(),
                  mode == TaskViewMode::kanban ? TaskViewMode::list : mode);
    }
}

TEST_F(StageBoardViewTest, ARefusedMoveIsToldAndTheCardComesBackMarked)
{
    StageBoardView& board = open("delivery");
    ASSERT_TRUE(test::pumpUntil([&] { return board.showsBoard() && board.board()->columnOf("b1"); }));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/stages"),
                                     devbackend::ScriptedAnswer::json(422, Json{{"detail", "No"}}));
    ASSERT_TRUE(board.board()->drop("review", "b1"));
    ASSERT_TRUE(test::pumpUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QStringList{"Couldn't move \"Wire it\" to Review. It is back where it was."});
    EXPECT_EQ(board.board()->columnOf("b1"), QStringLiteral("build"));
    EXPECT_TRUE(board.board()->inputs().highlighted.contains("b1"));
}

TEST_F(StageBoardViewTest, APipelinesReadThatFailedWithNothingShownOffersARetry)
{
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/stage-groups"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed"}}));
    StageBoardView& board = open("delivery");
    ASSERT_TRUE(test::pumpUntil([&] { return board.showsLoadError(); }));
    process.backend()->clearOverrides();
    test::waitForTask(window.state().read(stagesProvider).loadGroups(acme));
    ASSERT_TRUE(test::pumpUntil([&] { return board.showsBoard(); }));
}

TEST_F(StageBoardViewTest, ABoardOpenedWhileTheBackendIsAwaySaysSoAndFillsOnTheReconnect)
{
    AccountSession& session = *sessionOf(window.state());
    session.inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected(); }));
    process.backend().stop();
    StageBoardView& board = open("release");
    const auto spendUntil = [&](const std::function<bool()>& done) {
        for (int spent = 0; !done() && spent < 60000; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil(done, 200);
        }
        return done();
    };
    ASSERT_TRUE(spendUntil([&] { return board.showsNotLoadedOffline(); })) << "not placeholders that never fill";
    EXPECT_FALSE(board.showsLoadError());

    process.backend().startAgain();
    ASSERT_TRUE(spendUntil([&] { return board.showsBoard() && board.boardHolder() && !board.boardHolder()->state().loading; }))
        << "the reconnect reads the pipelines and the board by itself";
    EXPECT_EQ(board.titleText(), QStringLiteral("Release"));
}

TEST_F(StageBoardViewTest, SwitchingTheWorkspaceLoadsItsPipelines)
{
    StageBoardView& board = open("ops");
    ASSERT_TRUE(test::pumpUntil([&] { return board.showsNoSuchBoard(); }));
    test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(other));
    ASSERT_TRUE(test::pumpUntil([&] { return board.showsBoard(); }));
    EXPECT_EQ(board.titleText(), QStringLiteral("Ops"));
    EXPECT_FALSE(board.hasPicker()) << "one task pipeline";
}

} // namespace
} // namespace tolvik

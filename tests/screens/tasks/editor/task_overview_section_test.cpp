#include "screens/tasks/editor/sections/task_overview_section.h"

#include "core/features/feature_policy.h"
#include "dev_backend.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/stages/stages_state.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/session/account_session.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/editor/task_overview.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's task t1 stands at "review", the second of the four stages of Acme's "release" pipeline.
class TaskOverviewSectionTest : public ::testing::Test
{
protected:
    TaskOverviewSectionTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        devbackend::standInSeedStagePipelines(store(), acme);
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "Ship it"}, {"created_by", me.toStdString()},
                                                 {"team_id", acme.toStdString()}, {"status", "todo"}});
        devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "review");
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Ship it");
        data.teamId = acme;
        data.createdBy = me;
        data.status = TaskStatus::todo;
        // The store's first read of the list lands before the task is put in.
        TaskNotifier& tasks = window.state().read(taskProvider);
        test::waitForTask(tasks.list().loadTasks(true));
        EXPECT_TRUE(test::pumpUntil([&tasks] { return !tasks.state().isLoading; }));
        tasks.put({Task(std::move(data))});
        process.backend()->clearRequestLog();
    }
    ~TaskOverviewSectionTest() override
    {
        shown.clear();
        scopes.clear();
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    StateContainer& scope(bool phase3)
    {
        scopes.push_back(std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{featurePolicyDecisionProvider.overrideWith(
                                [phase3](StateContainer& c, const AppFeature& feature) {
                                    const bool open = feature != AppFeature::phase3Work || phase3;
                                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [open](Watch&) {
                                        return open ? FeaturePolicyDecision::open()
                                                    : FeaturePolicyDecision::closedByRelease();
                                    });
                                })}));
        return *scopes.back();
    }
    TaskOverviewSection& show(StateContainer& in)
    {
        auto view = std::make_unique<TaskOverviewSection>(in, QStringLiteral("t1"), true);
        view->resize(700, 400);
        view->show();
        shown.push_back(std::move(view));
        return static_cast<TaskOverviewSection&>(*shown.back());
    }
    qsizetype stageReads() { return process.backend()->requestsTo("/api/v1/stages/task/t1").size(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString acme;
    std::vector<std::unique_ptr<StateContainer>> scopes;
    std::vector<std::unique_ptr<QWidget>> shown;
};

TEST_F(TaskOverviewSectionTest, TheStagesAreAskedForOnceAndNameThePlaceAndTheNextStage)
{
    TaskOverviewSection& view = show(scope(true));
    ASSERT_TRUE(test::pumpUntil([&] { return view.overview()->plan().stage.has_value(); }));
    EXPECT_EQ(view.overview()->valueOf(QStringLiteral("Latest update")), QStringLiteral("Release: Review"));
    EXPECT_EQ(view.overview()->valueOf(QStringLiteral("Next step")), QStringLiteral("Move to QA"));
    ASSERT_TRUE(view.overview()->stageBar());
    EXPECT_EQ(view.overview()->stageBar()->progress().size(), 4);
    EXPECT_TRUE(view.overview()->stageBar()->findChild<QWidget*>(QStringLiteral("task-stage-bar-qa")));

    // Redraws from the store ask nothing more.
    Task changed = *window.state().read(taskProvider).state().taskById(QStringLiteral("t1"));
    changed.edit().title = QStringLiteral("Ship it now");
    window.state().read(taskProvider).put({changed});
    test::drainEvents();
    EXPECT_EQ(stageReads(), 1);
    EXPECT_TRUE(view.stagesRequested());
}

TEST_F(TaskOverviewSectionTest, WithoutThePipelinesFeatureNothingIsAskedAndTheStatusSpeaks)
{
    TaskOverviewSection& view = show(scope(false));
    test::drainEvents();
    EXPECT_FALSE(view.stagesRequested());
    EXPECT_EQ(stageReads(), 0);
    EXPECT_EQ(view.overview()->valueOf(QStringLiteral("Latest update")), QStringLiteral("Status: To Do"));
    EXPECT_EQ(view.overview()->valueOf(QStringLiteral("Next step")), QStringLiteral("Continue this task"));
    EXPECT_FALSE(view.overview()->stageBar());
    EXPECT_FALSE(view.pipelinesSummary());
}

} // namespace
} // namespace tolvik

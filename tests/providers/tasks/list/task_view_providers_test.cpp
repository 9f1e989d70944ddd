#include "providers/tasks/list/task_view_providers.h"

#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "dev_backend.h"
#include "providers/cycles/cycles_state.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

StageGroup taskViewsGroup(const QString& key, bool forTasks = true)
{
    StageGroup group;
    group.key = key;
    group.name = key;
    if (forTasks)
        group.appliesTo = {QStringLiteral("task")};
    else
        group.appliesTo = {QStringLiteral("document")};
    return group;
}

TEST(TaskViewProviders, TheOfferedViewsCarryTheGraphOnlyWhileItIsAvailable)
{
    for (const bool graph : {false, true}) {
        StateContainer root;
        StateContainer state(root, {isGraphViewAvailableProvider.overrideWithValue(graph),
                                    availableTaskViewsProvider.inScope()});
        QList<TaskViewMode> expected{TaskViewMode::list, TaskViewMode::tabs, TaskViewMode::kanban};
        if (graph)
            expected.append(TaskViewMode::graph);
        EXPECT_EQ(state.read(availableTaskViewsProvider).state(), expected) << graph;
    }
}

TEST(TaskViewProviders, TheBoardIsThePreferredTaskPipelineElseTheFirst)
{
    const QList<StageGroup> groups{taskViewsGroup(QStringLiteral("docs"), false), taskViewsGroup(QStringLiteral("release")),
                                   taskViewsGroup(QStringLiteral("review flow"))};
    struct Case
    {
        const char* what;
        QList<StageGroup> groups;
        const char* preferred;
        std::optional<QString> location;
    };
    const Case cases[] = {
        {"no preference", groups, "", QStringLiteral("/tasks/boards/release")},
        {"the preferred one, its key encoded", groups, "review flow", QStringLiteral("/tasks/boards/review%20flow")},
        {"a preferred key that no longer exists", groups, "gone", QStringLiteral("/tasks/boards/release")},
        {"a preferred pipeline that is not for tasks", groups, "docs", QStringLiteral("/tasks/boards/release")},
        {"no task pipeline", {taskViewsGroup(QStringLiteral("docs"), false)}, "docs", std::nullopt},
        {"no pipelines", {}, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseTaskBoardLocation(c.groups, QString::fromLatin1(c.preferred)), c.location) << c.what;
}

// Ada's window over the stand-in, with a workspace whose pipelines another window of hers defined.
class TaskBoardLocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        other.signIn(ada);
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        for (const char* key : {"release", "review"}) {
            const QString name = QString::fromLatin1(key);
            test::waitForTask(other.state().read(stagesProvider).defineGroup(
                name, name, {StageDefinition{QStringLiteral("todo"), QStringLiteral("To do")}}, team, {}, false));
        }
    }

    std::unique_ptr<StateContainer> scope(bool phase3Work)
    {
        const FeaturePolicyDecision decision =
            phase3Work ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
        return std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                featurePolicyDecisionProvider.overrideWith([decision](StateContainer& c, const AppFeature& feature) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [decision, feature](Watch&) {
                        return feature == AppFeature::phase3Work ? decision : FeaturePolicyDecision::open();
                    });
                }),
                activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(team)),
                // The window's user as the workspace source would give it once the teams are read.
                signedInUserIdProvider.overrideWithValue(std::optional<QString>(ada.account().userId)),
                stagesProvider.inScope(), taskStageGroupsReadProvider.inScope(), taskBoardLocationProvider.inScope()});
    }

    qsizetype pipelineReads() { return process.backend()->requestsTo(QStringLiteral("/api/v1/stage-groups"), "GET").size(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::TestWindow other{process};
    QString team;
};

TEST_F(TaskBoardLocationTest, WatchingTheLocationLoadsTheWorkspacePipelinesOnceAndFollowsThePreference)
{
    auto state = scope(true);
    auto& location = state->read(taskBoardLocationProvider);
    EXPECT_EQ(location.state(), std::nullopt) << "nothing is known before the pipelines load";
    const qsizetype before = pipelineReads();
    // An earlier test's snapshot of the same user's pipelines may answer first: wait for the read.
    ASSERT_TRUE(test::pumpUntil([&] { return location.state().has_value() && pipelineReads() == before + 1; }));
    EXPECT_EQ(location.state(), QStringLiteral("/tasks/boards/release"));

    // The read may be sent and the snapshot shown before its answer lists "review": the location
    // follows once the pipeline is known.
    window.state().read(syncedPreferencesProvider).set(taskBoardPipelinePreference().key(), Json("review"));
    EXPECT_TRUE(test::pumpUntil([&] { return location.state() == QStringLiteral("/tasks/boards/review"); }))
        << qPrintable(location.state().value_or(QStringLiteral("none")));
    window.state().read(syncedPreferencesProvider).set(taskBoardPipelinePreference().key(), Json("gone"));
    EXPECT_EQ(location.state(), QStringLiteral("/tasks/boards/release"));
    test::drainEvents();
    EXPECT_EQ(pipelineReads(), before + 1) << "the pipelines are read once while watched";
}

TEST_F(TaskBoardLocationTest, WithoutTheAlphaWorkFeatureThereIsNoBoardAndNothingIsRead)
{
    auto state = scope(false);
    const qsizetype before = pipelineReads();
    EXPECT_EQ(state->read(taskBoardLocationProvider).state(), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(state->read(taskBoardLocationProvider).state(), std::nullopt);
    EXPECT_EQ(pipelineReads(), before);
}

const Provider<ValueNotifier<bool>> taskViewsCyclesOnProvider{
    "taskViewsCyclesOnProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

TEST(TaskViewProvidersCycles, HiddenCyclesResetACycleFilterToAll)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    window.signIn(ada);
    StateContainer state(window.state(), {taskViewsCyclesOnProvider.inScope(), cyclesShownProvider.overrideWith([](Watch& w) {
                                              return w.watch(taskViewsCyclesOnProvider);
                                          })});
    TaskNotifier& store = state.read(taskProvider);
    store.view().setCycleFilter(QStringLiteral("c1"));
    QObject context;
    clearCycleFilterWhileCyclesHidden(state, &context);
    EXPECT_EQ(store.state().filters.cycleId, "all") << "cycles already hidden when the shell comes";

    state.read(taskViewsCyclesOnProvider).setState(true);
    store.view().setCycleFilter(QStringLiteral("c2"));
    test::drainEvents();
    EXPECT_EQ(store.state().filters.cycleId, "c2") << "shown cycles keep the filter";

    state.read(taskViewsCyclesOnProvider).setState(false);
    test::drainEvents();
    EXPECT_EQ(store.state().filters.cycleId, "all");
}

} // namespace
} // namespace tolvik

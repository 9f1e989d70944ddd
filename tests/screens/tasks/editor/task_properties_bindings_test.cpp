#include "screens/tasks/editor/properties/task_goal_chip_binding.h"
#include "screens/tasks/editor/properties/task_properties_binding.h"
#include "screens/tasks/editor/properties/task_relations_binding.h"
#include "screens/tasks/editor/properties/task_stage_bindings.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "models/tasks/records/task_patch.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/tasks/properties/task_goal_chip.h"
#include "widgets/tasks/properties/task_hours_field.h"
#include "widgets/tasks/properties/task_pipelines_summary.h"
#include "widgets/tasks/properties/task_properties_row.h"
#include "widgets/tasks/properties/task_relations_strip.h"
#include "widgets/tasks/properties/task_stage_chips.h"
#include "widgets/tasks/row/relation_chip.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/task_editor/task_section_error.h"

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <QLineEdit>
#include <QPromise>

namespace tolvik {
namespace {

// Ada's window over the stand-in, every feature open, her workspace Acme.
class TaskPropertiesBindingsTest : public ::testing::Test
{
protected:
    TaskPropertiesBindingsTest()
    {
        window.signIn(ada);
        // The store's first read of the list is over before anything is put in it.
        store();
        test::pumpUntil([&] { return !store().state().isLoading; });
        test::drainEvents(20);
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->clearRequestLog();
    }

    Json row(const QString& id, const QString& title, Json extra = Json::object())
    {
        Json data{{"id", id.toStdString()},
                  {"title", title.toStdString()},
                  {"created_by", ada.account().userId.toStdString()},
                  {"team_id", acme.toStdString()},
                  {"status", "todo"}};
        data.update(extra);
        return devbackend::standInPutTask(process.backend()->store(), data);
    }
    Task hold(const QString& id, const QString& title, Json extra = Json::object())
    {
        const Task task = taskFromApiRow(row(id, title, std::move(extra)), process.clock().now());
        store().put({task});
        return task;
    }
    Task linking(QStringList dependsOn, QStringList blocks)
    {
        TaskData data;
        data.id = QStringLiteral("t1");
        data.teamId = acme;
        data.dependsOn = std::move(dependsOn);
        data.blocks = std::move(blocks);
        return Task(std::move(data));
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    QStringList chipTexts(TaskRelationsStrip& strip, const char* key)
    {
        QStringList texts;
        for (RelationChip* chip : strip.chips(QString::fromLatin1(key)))
            texts.append(chip->label());
        return texts;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString acme;
    StateContainer scope{
        window.state(),
        std::vector<ProviderOverride>{
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
            })}};
};

TEST_F(TaskPropertiesBindingsTest, LinkedTitlesComeFromTheStoreAndMissingOnesAreFetchedOncePerSet)
{
    // t2 is known as a subtask in the store (a list the store's reads of the workspace leave alone).
    TaskData known;
    known.id = QStringLiteral("t2");
    known.title = QStringLiteral("In the store");
    store().setSubtasks(QStringLiteral("p"), {Task(std::move(known))});
    row(QStringLiteral("t3"), QStringLiteral("On the server"));
    TaskRelationsStrip strip;
    QList<TaskPatchMap> writes;
    // The window's calls, with each fetch's ids noted.
    TaskPropertyCalls calls = TaskPropertyCalls::forWindow(scope);
    QList<QStringList> fetched;
    calls.tasksByIds = [&fetched, read = calls.tasksByIds](QStringList ids) {
        fetched.append(ids);
        return read(ids);
    };
    TaskRelationsBinding binding(scope, &strip,
                                 {.onChanged = [&](const TaskPatchMap& p) { writes.append(p); }, .calls = calls});

    // Every linked task in the store: nothing is asked.
    binding.setTask(linking({QStringLiteral("t2")}, {}), true);
    test::drainEvents();
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_EQ(chipTexts(strip, "depends_on"), QStringList{QStringLiteral("In the store")});

    // t3 is in both lists and fetched once; "gone" is left out by the server.
    binding.setTask(linking({QStringLiteral("t2"), QStringLiteral("t3")}, {QStringLiteral("t3"), QStringLiteral("gone")}),
                    true);
    EXPECT_EQ(chipTexts(strip, "blocks"), (QStringList{QStringLiteral("Loading\u2026"), QStringLiteral("Loading\u2026")}));
    ASSERT_TRUE(test::pumpUntil([&] { return chipTexts(strip, "blocks").first() == QStringLiteral("On the server"); }));
    ASSERT_EQ(fetched.size(), 1);
    QStringList asked = fetched.first();
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("gone"), QStringLiteral("t3")}));
    EXPECT_EQ(chipTexts(strip, "blocks"), (QStringList{QStringLiteral("On the server"), QStringLiteral("Unavailable task")}));
    EXPECT_FALSE(strip.errorLine()) << "ids the server leaves out are no failure";

    // The same set again: no second fetch.
    binding.setTask(linking({QStringLiteral("t2"), QStringLiteral("t3")}, {QStringLiteral("gone"), QStringLiteral("t3")}),
                    true);
    test::drainEvents();
    EXPECT_EQ(fetched.size(), 1);

    // Removing the last id of a relation writes an empty list; a pick of a held id writes nothing.
    binding.setTask(linking({QStringLiteral("t2")}, {}), true);
    strip.chips(QStringLiteral("depends_on")).first()->removeButton()->activate();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(std::get<Json>(*writes.first().find(QStringLiteral("depends_on"))), Json::array());
    writes.clear();
    binding.pick(QStringLiteral("depends_on"), QStringLiteral("t2")); // the working copy starts empty here
    binding.pick(QStringLiteral("depends_on"), QStringLiteral("t2"));
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(std::get<Json>(*writes.first().find(QStringLiteral("depends_on"))), Json::array({"t2"}));
}

TEST_F(TaskPropertiesBindingsTest, AFailedTitleFetchShowsTheErrorLineAndTheRetryFetchesAgain)
{
    row(QStringLiteral("t3"), QStringLiteral("On the server"));
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/tasks/batch"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    TaskRelationsStrip strip;
    TaskRelationsBinding binding(scope, &strip, {});
    binding.setTask(linking({QStringLiteral("t3")}, {}), false);
    ASSERT_TRUE(test::pumpUntil([&] { return strip.errorLine() != nullptr; }));
    EXPECT_EQ(chipTexts(strip, "depends_on"), QStringList{QStringLiteral("Unavailable task")});

    // Rebuilt with the same ids: no new fetch on its own.
    binding.setTask(linking({QStringLiteral("t3")}, {}), false);
    test::drainEvents();
    EXPECT_EQ(binding.fetchesStarted(), 1);

    Q_EMIT strip.errorLine()->retryRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return chipTexts(strip, "depends_on").value(0) == QStringLiteral("On the server"); }));
    EXPECT_EQ(binding.fetchesStarted(), 2);
    EXPECT_FALSE(strip.errorLine());
}

class TaskStageChipsBindingTest : public TaskPropertiesBindingsTest
{
protected:
    TaskStageChipsBindingTest()
    {
        hold(QStringLiteral("t1"), QStringLiteral("One"));
        QList<StageDefinition> stages;
        for (const char* key : {"todo", "review", "done"})
            stages.append(StageDefinition{key, key});
        release = test::waitForTask(scope.read(stagesProvider)
                                        .defineGroup(QStringLiteral("release"), QStringLiteral("Release"), stages, acme,
                                                     {QStringLiteral("done")}, false));
    }
    StageGroup release;
};

TEST_F(TaskStageChipsBindingTest, ARefusedAddLeavesNoChipNoRetryAndOffersThePipelineAgain)
{
    TaskStageChips chips;
    TaskStageChipsBinding binding(scope, &chips);
    binding.setTask(QStringLiteral("t1"), acme, true);
    ASSERT_TRUE(test::pumpUntil([&] { return chips.addPicker() != nullptr; }));
    EXPECT_FALSE(chips.chip(QStringLiteral("release")));

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/stages"),
                                     devbackend::ScriptedAnswer::json(422, Json{{"detail", "Not now"}}));
    chips.chooseGroup(QStringLiteral("release"));
    test::drainEvents(1);
    ASSERT_TRUE(test::pumpUntil([&] { return scope.read(stagesProvider).state().pending.isEmpty(); }));
    test::drainEvents();
    EXPECT_TRUE(scope.read(stagesProvider).state().failures.contains(stageFailureKey("t1", "release")));
    EXPECT_FALSE(chips.chip(QStringLiteral("release")));
    EXPECT_FALSE(chips.retry(QStringLiteral("release")));
    ASSERT_TRUE(chips.addPicker());
    EXPECT_EQ(chips.addPicker()->options().value(0).id.toString(), QStringLiteral("release"));

    // Accepted: a chip; choosing its own stage sends nothing.
    chips.chooseGroup(QStringLiteral("release"));
    ASSERT_TRUE(test::pumpUntil([&] { return chips.chip(QStringLiteral("release")) != nullptr
                                             && scope.read(stagesProvider).state().pending.isEmpty(); }));
    const qsizetype sent = process.backend()->requestsTo(QStringLiteral("/api/v1/stages"), "POST").size();
    chips.chooseStage(QStringLiteral("release"), QStringLiteral("todo"));
    test::drainEvents();
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/stages"), "POST").size(), sent);
}

TEST_F(TaskStageChipsBindingTest, TheSummaryCountsSubtasksAndAsksNoLoadWhenTheGroupsAreKnown)
{
    hold(QStringLiteral("a"), QStringLiteral("A"));
    hold(QStringLiteral("b"), QStringLiteral("B"));
    hold(QStringLiteral("c"), QStringLiteral("C"));
    StagesNotifier& stages = scope.read(stagesProvider);
    stages.noteTaskStage(QStringLiteral("a"), release, QStringLiteral("review"));
    stages.noteTaskStage(QStringLiteral("b"), release, QStringLiteral("review"));
    stages.noteTaskStage(QStringLiteral("c"), release, QStringLiteral("done"));
    const TaskState& state = store().state();
    store().setSubtasks(QStringLiteral("p"), {*state.taskById(QStringLiteral("a")), *state.taskById(QStringLiteral("b")),
                                              *state.taskById(QStringLiteral("c"))});
    process.backend()->clearRequestLog();

    TaskPipelinesSummary summary;
    QStringList opened;
    TaskPipelinesSummaryBinding binding(scope, &summary, [&](const QString& to) { opened.append(to); });
    binding.setParent(QStringLiteral("p"), acme);
    test::drainEvents();
    ASSERT_EQ(summary.rows().size(), 1);
    EXPECT_EQ(summary.rows().first().counts, (QList<int>{0, 2, 1}));
    EXPECT_EQ(TaskPipelinesSummary::cardSideText(summary.rows().first()), QStringLiteral("3"));
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/stage-groups"), "GET").isEmpty())
        << "the team's pipelines are known";
    summary.card(QStringLiteral("release"))->activate();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tasks/boards/release?parent=p")});
}

Task goalChild(const QString& teamId, QList<TaskParentLink> links)
{
    TaskData data;
    data.id = QStringLiteral("child");
    data.teamId = teamId.isEmpty() ? std::nullopt : std::optional<QString>(teamId);
    for (const TaskParentLink& link : links)
        data.parentLinkIds.append(link.parentId);
    data.parentLinks = std::move(links);
    return Task(std::move(data));
}

TEST_F(TaskPropertiesBindingsTest, AReaderSeesTheGoalChipOnlyWithGoalsAndCannotChangeThem)
{
    hold(QStringLiteral("g1"), QStringLiteral("Grow"), Json{{"planning_role", "goal"}});
    TaskGoalChip chip;
    TaskGoalChipBinding binding(scope, &chip, {.calls = TaskPropertyCalls::forWindow(scope), .navigate = [](const QString&) {}});

    binding.setTask(goalChild(acme, {}), false);
    EXPECT_TRUE(chip.isHidden());

    // The link stores no role: the loaded parent is a goal.
    binding.setTask(goalChild(acme, {{QStringLiteral("g1"), std::nullopt, std::nullopt, {}, {}},
                                     {QStringLiteral("nobody"), std::nullopt, std::nullopt, {}, {}}}),
                    false);
    EXPECT_FALSE(chip.isHidden());
    EXPECT_EQ(chip.trigger()->label(), QStringLiteral("Grow"));
    EXPECT_FALSE(chip.canLink());
    EXPECT_FALSE(chip.addButton());

    // An editor of a task without a workspace cannot link either.
    binding.setTask(goalChild(QString(), {{QStringLiteral("g1"), std::nullopt, std::nullopt, {}, {}}}), true);
    EXPECT_FALSE(chip.canLink());
    binding.setTask(goalChild(QString(), {}), true);
    EXPECT_TRUE(chip.isHidden());

    // A template shows no chip.
    TaskData templ = *goalChild(acme, {{QStringLiteral("g1"), QStringLiteral("Grow"), TaskPlanningRole::goal, {}, {}}});
    templ.isTemplate = true;
    binding.setTask(Task(std::move(templ)), true);
    EXPECT_TRUE(chip.isHidden());
}

TEST_F(TaskPropertiesBindingsTest, ASecondNewGoalWhileOneIsRunningDoesNothing)
{
    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    int creates = 0;
    QStringList linked;
    QStringList opened;
    TaskPropertyCalls calls;
    calls.createGoalNow = [&creates, released](QString) -> QCoro::Task<Goal> {
        ++creates;
        co_await released;
        Goal goal;
        TaskData data;
        data.id = QStringLiteral("new-goal");
        data.title = QStringLiteral("New goal");
        goal.task = Task(std::move(data));
        co_return goal;
    };
    calls.setChildLinked = [&linked](QString goalId, Task, bool, QString) -> QCoro::Task<std::optional<QString>> {
        linked.append(goalId);
        co_return std::nullopt;
    };
    TaskGoalChip chip;
    TaskGoalChipBinding binding(scope, &chip, {.calls = calls, .navigate = [&](const QString& to) { opened.append(to); }});
    binding.setTask(goalChild(acme, {}), true);

    QCoro::Task<void> first = binding.createGoal();
    EXPECT_TRUE(chip.loading());
    test::waitForTask(binding.createGoal());
    EXPECT_EQ(creates, 1);
    release.finish();
    test::waitForTask(std::move(first));
    EXPECT_EQ(linked, QStringList{QStringLiteral("new-goal")});
    EXPECT_EQ(opened, QStringList{QStringLiteral("/goals/new-goal")});
    EXPECT_FALSE(chip.loading());
}

TEST_F(TaskPropertiesBindingsTest, JoiningAndLeavingAGoalWritesTheTasksParentLink)
{
    hold(QStringLiteral("g1"), QStringLiteral("Grow"), Json{{"planning_role", "goal"}});
    const Task task = hold(QStringLiteral("t1"), QStringLiteral("One"));
    const TaskPropertyCalls calls = TaskPropertyCalls::forWindow(scope);
    const auto parentsOf = [&] {
        const std::optional<Json> stored = devbackend::standInTaskRow(process.backend()->store(), QStringLiteral("t1"));
        return stored && stored->contains("parent_ids") ? (*stored)["parent_ids"] : Json::array();
    };
    EXPECT_EQ(test::waitForTask(calls.setChildLinked(QStringLiteral("g1"), task, true, QStringLiteral("Grow"))),
              std::nullopt);
    EXPECT_EQ(parentsOf(), Json::array({"g1"}));
    const Task joined = *store().state().taskById(QStringLiteral("t1"));
    EXPECT_EQ(test::waitForTask(calls.setChildLinked(QStringLiteral("g1"), joined, false, QStringLiteral("Grow"))),
              std::nullopt);
    EXPECT_EQ(parentsOf(), Json::array());

    // Refused: the sentence names the goal.
    process.backend()->overrideRoute("PATCH", QStringLiteral("/api/v1/tasks/t1/hierarchy"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "No"}}));
    EXPECT_EQ(test::waitForTask(calls.setChildLinked(QStringLiteral("g1"), joined, true, QString())),
              QStringLiteral("Couldn't add this task to \"Untitled goal\"."));
}

TEST_F(TaskPropertiesBindingsTest, TheBoundRowWritesThroughThePageAndHoldsTheBoundControls)
{
    const Task task = hold(QStringLiteral("t1"), QStringLiteral("One"), Json{{"estimated_hours", 2}});
    TaskPropertiesRow row;
    QList<TaskPatchMap> writes;
    TaskPropertiesBinding binding(scope, &row, {.onUpdate = [&](const TaskPatchMap& p) { writes.append(p); }});
    binding.setTask(task, true);
    test::drainEvents();
    EXPECT_EQ(row.inputs().lens, TaskLens::tasks);
    EXPECT_TRUE(row.inputs().teamPicker) << "the feature policy offers the team picker";
    EXPECT_TRUE(row.goalControl()) << "an editor of a workspace task may add it to a goal";
    EXPECT_TRUE(row.cycleControl());
    ASSERT_TRUE(row.hoursField());
    row.hoursField()->field()->setText(QStringLiteral("abc"));
    row.hoursField()->commit();
    EXPECT_TRUE(writes.isEmpty()) << "letters keep the estimate";
    row.hoursField()->field()->setText(QStringLiteral("3"));
    row.hoursField()->commit();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(std::get<Json>(*writes.first().find(QStringLiteral("estimated_hours"))), Json(3.0));

    // A template: no stage or goal control, the templates lens.
    TaskData templ = *task;
    templ.isTemplate = true;
    binding.setTask(Task(std::move(templ)), true);
    EXPECT_EQ(row.inputs().lens, TaskLens::templates);
    EXPECT_FALSE(row.goalControl());
    EXPECT_FALSE(row.stageControl());
}

// The page's status chip changes the task the page shows, for each task the reused row is given.
TEST_F(TaskPropertiesBindingsTest, ThePagesStatusChipChangesThePagesTask)
{
    const Task first = hold(QStringLiteral("t1"), QStringLiteral("One"));
    const Task second = hold(QStringLiteral("t2"), QStringLiteral("Two"));
    TaskPropertiesRow row;
    TaskPropertiesBinding binding(scope, &row, {});
    for (const Task& task : {first, second}) {
        binding.setTask(task, true);
        test::drainEvents();
        ASSERT_TRUE(row.statusControl());
        row.statusControl()->pick(TaskStatus::done);
        ASSERT_TRUE(test::pumpUntil([&] {
            const std::optional<devbackend::TaskRecord> stored = process.backend()->store().task(task->id);
            return stored && stored->row.value("status", std::string()) == "done";
        })) << task->id.toStdString();
        const std::optional<Task> held = store().state().taskById(task->id);
        ASSERT_TRUE(held);
        EXPECT_EQ((*held)->status, TaskStatus::done);
    }
}

} // namespace
} // namespace tolvik

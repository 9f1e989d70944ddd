#include "models/tasks/editor/task_editor_rules.h"

#include "core/tasks/entity_autosave.h"
#include "models/wallet/reward_config.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

TEST(TaskEditorRules, ACommitWritesOnlyWhatChangedAndPutsTheLeadImageBackInFront)
{
    const AutosaveDraft draft{QStringLiteral("t1"), QStringLiteral("Body"), QStringLiteral("Title")};
    const QString image = QStringLiteral("![shot](https://x/a.png)");

    TaskPatchMap both = taskCommitChanges(draft, {true, true}, QStringLiteral("description"), image);
    EXPECT_EQ(both.keys(), (QStringList{QStringLiteral("description"), QStringLiteral("title")}));
    EXPECT_EQ(std::get<Json>(*both.find(QStringLiteral("description"))),
              Json("![shot](https://x/a.png)\n\nBody"));

    TaskPatchMap bodyOnly = taskCommitChanges(draft, {true, false}, QStringLiteral("quest_document"), QString());
    EXPECT_EQ(bodyOnly.keys(), QStringList{QStringLiteral("quest_document")});
    EXPECT_EQ(std::get<Json>(*bodyOnly.find(QStringLiteral("quest_document"))), Json("Body"));

    const AutosaveDraft noContent{QStringLiteral("t1"), std::nullopt, QStringLiteral("T")};
    EXPECT_EQ(std::get<Json>(*taskCommitChanges(noContent, {true, false}, QStringLiteral("description"), QString())
                                  .find(QStringLiteral("description"))),
              Json(""));
    EXPECT_EQ(taskCommitChanges(draft, {false, true}, QStringLiteral("description"), image).keys(),
              QStringList{QStringLiteral("title")});
    EXPECT_TRUE(taskCommitChanges(draft, {false, false}, QStringLiteral("description"), image).isEmpty());
}

TEST(TaskEditorRules, DraftTargetsCarryTheDraftIdAndTaskIdsDoNot)
{
    EXPECT_EQ(draftIdOfTarget(taskDraftTarget(QStringLiteral("d9"))), QStringLiteral("d9"));
    EXPECT_EQ(draftIdOfTarget(QStringLiteral("t1")), std::nullopt);
    EXPECT_EQ(draftIdOfTarget(QStringLiteral("draft:")), QString());
}

TEST(TaskEditorRules, AFieldEditWhileADraftIsShownSplitsDraftableKeysFromTheRest)
{
    TaskPatchMap changes;
    changes.set(QStringLiteral("status"), TaskStatus::done);
    changes.set(QStringLiteral("reward_config"), RewardConfig{});
    changes.set(QStringLiteral("dueDate"), Json(nullptr));
    const TaskFieldSplit split = splitTaskFieldChanges(changes);
    EXPECT_EQ(split.draft, (Json{{"status", "done"}, {"due_date", nullptr}}));
    EXPECT_EQ(split.task.keys(), QStringList{QStringLiteral("reward_config")});

    const TaskFieldSplit draftOnly = splitTaskFieldChanges(TaskPatchMap{{QStringLiteral("key_results"), Json("KR")}});
    EXPECT_TRUE(draftOnly.task.isEmpty());
    const TaskFieldSplit taskOnly = splitTaskFieldChanges(TaskPatchMap{{QStringLiteral("reward_effects"), Json::array()}});
    EXPECT_TRUE(taskOnly.draft.empty());
}

TEST(TaskEditorRules, MergedSaveStatesPreferErrorsThenWaitingThenSavingThenSaved)
{
    const SaveState pageError = SaveState::error(QStringLiteral("Failed to save"));
    const SaveState storeError = SaveState::error(QStringLiteral("Offline"));
    struct Case
    {
        SaveState page, store, merged;
    };
    const Case cases[] = {
        {pageError, storeError, pageError},
        {SaveState::saving(), storeError, storeError},
        {SaveState::saved(), SaveState::saving(), SaveState::saving()},
        // A write kept for the backend is not an error, but it outranks a save under way.
        {SaveState::saving(), SaveState::waiting(), SaveState::waiting()},
        {SaveState::waiting(), storeError, storeError},
        {SaveState::idle(), SaveState::saved(), SaveState::saved()},
        {SaveState::idle(), SaveState::idle(), SaveState::idle()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergeSaveStates(c.page, c.store), c.merged) << c.page.toString().toStdString();
}

TaskHeaderFacts editableAt(double width)
{
    TaskHeaderFacts facts;
    facts.windowWidth = width;
    facts.canEdit = true;
    facts.canTrash = true;
    facts.offersEnrich = true;
    facts.offersCreateQuest = true;
    return facts;
}

TEST(TaskEditorRules, ANarrowFullPageMovesItsActionsIntoTheMenu)
{
    const TaskHeaderPlan plan = taskHeaderPlan(editableAt(600));
    EXPECT_TRUE(plan.compact);
    EXPECT_FALSE(plan.barEnrich);
    EXPECT_FALSE(plan.barCreateQuest);
    EXPECT_FALSE(plan.barHistory);
    EXPECT_TRUE(plan.menu);
    EXPECT_TRUE(plan.menuEnrich);
    EXPECT_TRUE(plan.menuCreateQuest);
    EXPECT_TRUE(plan.menuHistory);
    EXPECT_EQ(plan.menuLifecycle, TaskLifecycle::trash);

    TaskHeaderFacts readOnly = editableAt(600);
    readOnly.canEdit = false;
    readOnly.offersEnrich = readOnly.offersCreateQuest = false;
    EXPECT_TRUE(taskHeaderPlan(readOnly).menu) << "version history always has the menu below desktop width";
}

TEST(TaskEditorRules, AWideWindowBelowDesktopKeepsHistoryAndTrashInTheMenu)
{
    const TaskHeaderPlan plan = taskHeaderPlan(editableAt(700));
    EXPECT_TRUE(plan.barEnrich);
    EXPECT_TRUE(plan.barCreateQuest);
    EXPECT_FALSE(plan.barHistory);
    EXPECT_TRUE(plan.menuHistory);
    EXPECT_FALSE(plan.menuEnrich);
    EXPECT_EQ(plan.menuLifecycle, TaskLifecycle::trash);
}

TEST(TaskEditorRules, ATrashedTaskOnDesktopShowsRestoreInTheBarNeverInTheMenu)
{
    TaskHeaderFacts facts = editableAt(1024);
    facts.deleted = true;
    TaskHeaderPlan plan = taskHeaderPlan(facts);
    EXPECT_TRUE(plan.barHistory);
    EXPECT_TRUE(plan.barRestore);
    EXPECT_FALSE(plan.menu);

    facts.offersBlocker = true;
    plan = taskHeaderPlan(facts);
    EXPECT_TRUE(plan.menu);
    EXPECT_TRUE(plan.menuBlocker);
    EXPECT_EQ(plan.menuLifecycle, TaskLifecycle::none);
    EXPECT_FALSE(plan.menuHistory);

    facts.canEdit = false;
    plan = taskHeaderPlan(facts);
    EXPECT_EQ(plan.lifecycle, TaskLifecycle::none);
    EXPECT_FALSE(plan.barRestore);
}

TEST(TaskEditorRules, PreviewingHidesTheEditingActions)
{
    TaskHeaderFacts facts = editableAt(1024);
    facts.previewing = true;
    facts.offersBlocker = true;
    const TaskHeaderPlan plan = taskHeaderPlan(facts);
    EXPECT_FALSE(plan.saveIndicator);
    EXPECT_FALSE(plan.barEnrich);
    EXPECT_FALSE(plan.barCreateQuest);
    EXPECT_FALSE(plan.follow);
    EXPECT_FALSE(plan.shareChip);
    EXPECT_FALSE(plan.menuBlocker);

    facts.windowWidth = 500;
    EXPECT_FALSE(taskHeaderPlan(facts).compact) << "a preview is never the compact form";
}

TEST(TaskEditorRules, ALinkedColumnItemUsesIconFormsHoweverNarrow)
{
    TaskHeaderFacts facts = editableAt(420);
    facts.inItem = true;
    const TaskHeaderPlan plan = taskHeaderPlan(facts);
    EXPECT_FALSE(plan.compact);
    EXPECT_TRUE(plan.barEnrich);
    EXPECT_TRUE(plan.iconOnlyActions);
    EXPECT_TRUE(plan.barHistory);
}

TEST(TaskEditorRules, BottomClearanceFollowsTheWindowAndTheComposer)
{
    EXPECT_EQ(taskEditorBottomClearance(1024, 30, 0), 144);
    EXPECT_EQ(taskEditorBottomClearance(700, 30, 0), 158);
    EXPECT_EQ(taskEditorBottomClearance(1024, 0, 200), 200);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TaskBodyFacts onlineTask()
{
    TaskBodyFacts facts;
    facts.onServer = true;
    facts.lensAlwaysShowsSubtasks = true;
    facts.gamificationAvailable = true;
    facts.blockersAvailable = true;
    return facts;
}

TEST(TaskBodyPlan, AnOnlineTaskShowsItsSectionsInOrder)
{
    const TaskBodyPlan plan = taskBodyPlan(onlineTask());
    EXPECT_EQ(plan.main, (QList<TaskBodyItem>{TaskBodyItem::draftBanner, TaskBodyItem::title, TaskBodyItem::blockers,
                                              TaskBodyItem::overview, TaskBodyItem::description,
                                              TaskBodyItem::properties, TaskBodyItem::stageActivity}));
    using S = TaskLinkedSection;
    EXPECT_EQ(plan.linked, (QList<S>{S::time, S::subtasks, S::threads, S::documents, S::releases, S::terminals, S::team,
                                     S::rewards, S::decisions, S::automations, S::addSection}));
    EXPECT_EQ(plan.hidden, QStringList{QStringLiteral("keyResults")});
    EXPECT_EQ(taskSectionLabel(plan.hidden.first()), QStringLiteral("Key results"));
    EXPECT_TRUE(plan.subtasksFollowsStrip);
}

TEST(TaskBodyPlan, ATaskNotYetOnTheServerShowsNothingThatNeedsTheServer)
{
    TaskBodyFacts facts = onlineTask();
    facts.onServer = false;
    const TaskBodyPlan plan = taskBodyPlan(facts);
    EXPECT_FALSE(plan.main.contains(TaskBodyItem::draftBanner));
    EXPECT_FALSE(plan.main.contains(TaskBodyItem::stageActivity));
    for (TaskLinkedSection gone : {TaskLinkedSection::releases, TaskLinkedSection::terminals,
                                   TaskLinkedSection::decisions, TaskLinkedSection::automations})
        EXPECT_FALSE(plan.linked.contains(gone));
    EXPECT_TRUE(plan.linked.contains(TaskLinkedSection::subtasks));
    EXPECT_FALSE(plan.subtasksFollowsStrip);
}

TEST(TaskBodyPlan, TemplatesGetRewardEditorsAndTheirLensHidesTimeAndTeam)
{
    TaskBodyFacts facts = onlineTask();
    facts.isTemplate = true;
    facts.lensHidesTime = true;
    facts.lensHidesAssignees = true;
    TaskBodyPlan plan = taskBodyPlan(facts);
    EXPECT_FALSE(plan.linked.contains(TaskLinkedSection::time));
    EXPECT_FALSE(plan.linked.contains(TaskLinkedSection::team));
    EXPECT_FALSE(plan.linked.contains(TaskLinkedSection::releases)) << "no stage activity for a template";
    EXPECT_FALSE(plan.linked.contains(TaskLinkedSection::rewards));
    EXPECT_TRUE(plan.linked.contains(TaskLinkedSection::rewardEffects));
    EXPECT_TRUE(plan.linked.contains(TaskLinkedSection::rewardConfig));

    facts.hasParentLinks = true;
    plan = taskBodyPlan(facts);
    EXPECT_TRUE(plan.linked.contains(TaskLinkedSection::rewardEffects));
    EXPECT_FALSE(plan.linked.contains(TaskLinkedSection::rewardConfig));

    facts.gamificationAvailable = false;
    plan = taskBodyPlan(facts);
    EXPECT_FALSE(plan.linked.contains(TaskLinkedSection::rewardEffects));
}

TEST(TaskBodyPlan, SubtasksAndKeyResultsShowWhenTheyHoldSomethingOrWereAdded)
{
    struct Case
    {
        const char* what;
        std::function<void(TaskBodyFacts&)> set;
        bool subtasks;
        bool keyResults;
    };
    const QList<Case> cases{
        {"nothing", [](TaskBodyFacts&) {}, false, false},
        {"subtasks added", [](TaskBodyFacts& f) { f.revealed = {QStringLiteral("subtasks")}; }, true, false},
        {"suggestions", [](TaskBodyFacts& f) { f.hasSuggestions = true; }, true, false},
        {"a subtask count", [](TaskBodyFacts& f) { f.subtaskCount = 1; }, true, false},
        {"a child in the store", [](TaskBodyFacts& f) { f.storeHoldsChild = true; }, true, false},
        {"key results text", [](TaskBodyFacts& f) { f.keyResultsBlank = false; }, false, true},
        {"key results added", [](TaskBodyFacts& f) { f.revealed = {QStringLiteral("keyResults")}; }, false, true},
    };
    for (const Case& c : cases) {
        TaskBodyFacts facts = onlineTask();
        facts.lensAlwaysShowsSubtasks = false;
        c.set(facts);
        const TaskBodyPlan plan = taskBodyPlan(facts);
        EXPECT_EQ(plan.linked.contains(TaskLinkedSection::subtasks), c.subtasks) << c.what;
        EXPECT_EQ(plan.linked.contains(TaskLinkedSection::keyResults), c.keyResults) << c.what;
        EXPECT_EQ(plan.hidden.contains(QStringLiteral("subtasks")), !c.subtasks) << c.what;
        EXPECT_EQ(plan.linked.contains(TaskLinkedSection::addSection), !(c.subtasks && c.keyResults)) << c.what;
    }
    TaskBodyFacts both = onlineTask();
    both.keyResultsBlank = false;
    EXPECT_FALSE(taskBodyPlan(both).linked.contains(TaskLinkedSection::addSection)) << "nothing left to add";
}

TEST(TaskBodyPlan, APreviewReplacesTheListsAndAMirroredTaskLeadsWithItsSource)
{
    TaskBodyFacts facts = onlineTask();
    facts.mirrored = true;
    facts.descriptionHasImage = true;
    TaskBodyPlan plan = taskBodyPlan(facts);
    EXPECT_EQ(plan.main.first(), TaskBodyItem::sourceLabel);
    EXPECT_TRUE(plan.linked.contains(TaskLinkedSection::screenshot));

    facts.previewing = true;
    plan = taskBodyPlan(facts);
    EXPECT_EQ(plan.main, QList<TaskBodyItem>{TaskBodyItem::versionPreviewBar});
    EXPECT_TRUE(plan.linked.isEmpty());
}

} // namespace
} // namespace tolvik

// The suggestion list, the automations section and the reward editors as their pages drive them.
#include "widgets/tasks/sections/task_automations_section.h"
#include "widgets/tasks/sections/task_reward_effects_editor.h"
#include "widgets/tasks/sections/task_suggestion_list.h"
#include "widgets/task_editor/task_section_error.h"

#include "models/wallet/reward_effect_edits.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>

namespace tolvik {
namespace {

TaskSuggestion suggestion(const QString& id, QList<RewardEffect> rewards = {})
{
    TaskSuggestion s;
    s.suggestionId = id;
    s.title = QStringLiteral("Step ") + id;
    s.rewardEffects = std::move(rewards);
    return s;
}

TEST(TaskSuggestionList, OneAcceptanceAtATimeAndDismissalsAlwaysWork)
{
    TaskSuggestionList list;
    list.setSuggestions({suggestion(QStringLiteral("a")), suggestion(QStringLiteral("b"))}, false);
    EXPECT_EQ(list.headerText(), QStringLiteral("SUGGESTED  2 · not added yet"));
    QList<QList<TaskSuggestion>> asked;
    QStringList dismissed;
    int dismissedAll = 0;
    QObject::connect(&list, &TaskSuggestionList::acceptRequested, &list,
                     [&](const QList<TaskSuggestion>& chosen) { asked.append(chosen); });
    QObject::connect(&list, &TaskSuggestionList::dismissRequested, &list,
                     [&](const TaskSuggestion& s) { dismissed.append(s.suggestionId); });
    QObject::connect(&list, &TaskSuggestionList::dismissAllRequested, &list, [&] { ++dismissedAll; });

    list.acceptOne(QStringLiteral("a"));
    EXPECT_EQ(list.acceptingId(), QStringLiteral("a"));
    EXPECT_TRUE(list.rowFacts()[0].adding);
    list.acceptAll();
    list.acceptOne(QStringLiteral("b"));
    EXPECT_EQ(asked.size(), 1) << "\"Add all\" and another \"Add\" do nothing during an acceptance";
    list.dismissOne(QStringLiteral("b"));
    EXPECT_EQ(dismissed, QStringList{QStringLiteral("b")});
    list.acceptFinished();
    list.acceptAll();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].size(), 2);
    EXPECT_TRUE(list.acceptingAll());
    list.dismissAll();
    EXPECT_EQ(dismissedAll, 1);
}

TEST(TaskSuggestionList, RewardChipsOnlyWithGamification)
{
    TaskSuggestionList list;
    const RewardEffect knowledge{QStringLiteral("knowledge"), RewardEffectType::absolute, 25, RewardTarget::self};
    const RewardEffect influence{QStringLiteral("influence"), RewardEffectType::absolute, 5, RewardTarget::parent};
    list.setSuggestions({suggestion(QStringLiteral("a"), {knowledge, influence}), suggestion(QStringLiteral("b")),
                         suggestion(QStringLiteral("c"), {bestPracticeEffect()})},
                        true);
    const auto facts = list.rowFacts();
    EXPECT_EQ(facts[0].chips, (QStringList{QStringLiteral("+25 Knowledge"), QStringLiteral("+5 Influence on quest")}));
    EXPECT_EQ(facts[1].chips, QStringList{QStringLiteral("No reward")});
    EXPECT_EQ(facts[2].chips, QStringList{QStringLiteral("+0.1× Credits")});
    list.setSuggestions(list.suggestions(), false);
    for (const auto& row : list.rowFacts())
        EXPECT_TRUE(row.chips.isEmpty());
    list.setSuggestions({}, true);
    EXPECT_TRUE(list.isHidden());
}

AgentTrigger automation(const char* id, const char* owner, Json more = Json::object())
{
    Json json{{"id", id},         {"user_id", owner},  {"name", std::string("Auto ") + id}, {"trigger_type", "cron"},
              {"is_active", true}, {"run_threads", true}, {"room_id", "room-1"},              {"owning_task_id", "t"},
              {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
    json.update(more);
    return AgentTrigger::fromJson(json);
}

QStringList labels(const QList<TaskAutomationsSection::ButtonFacts>& buttons)
{
    QStringList out;
    for (const auto& b : buttons)
        out.append(b.label);
    return out;
}

TEST(TaskAutomationsSection, WhoMayDoWhat)
{
    TaskAutomationsSectionInputs inputs;
    inputs.triggers = {automation("theirs", "bob"), automation("hidden", "bob", Json{{"room_id", ""}}),
                       automation("mine", "ada", Json{{"webhook_secret_version", 2}})};
    inputs.userId = QStringLiteral("ada");
    TaskAutomationsSection section(inputs);

    EXPECT_FALSE(section.switchOf(QStringLiteral("theirs")).first) << "a non-admin cannot switch another's automation";
    const auto theirs = section.buttonsOf(QStringLiteral("theirs"));
    EXPECT_EQ(labels(theirs), (QStringList{QStringLiteral("Run in Chat"), QStringLiteral("Open thread")}));
    EXPECT_FALSE(theirs[0].enabled);
    EXPECT_EQ(theirs[0].reason, QStringLiteral("Only the execution owner can run this automation"));
    EXPECT_EQ(section.buttonsOf(QStringLiteral("hidden"))[0].reason, QStringLiteral("Execution room is private"));
    EXPECT_EQ(labels(section.buttonsOf(QStringLiteral("mine"))),
              (QStringList{QStringLiteral("Run in Chat"), QStringLiteral("Open thread"), QStringLiteral("Get alert URL"),
                           QStringLiteral("Turn off alerts")}));

    inputs.isAdmin = true;
    section.setInputs(inputs);
    EXPECT_TRUE(section.switchOf(QStringLiteral("theirs")).first) << "an admin may switch it";
    EXPECT_EQ(labels(section.buttonsOf(QStringLiteral("theirs"))),
              (QStringList{QStringLiteral("Run in Chat"), QStringLiteral("Open thread")}))
        << "but gets no alert buttons";

    inputs.userId.reset();
    section.setInputs(inputs);
    EXPECT_FALSE(section.mayManage(inputs.triggers[2])) << "nobody signed in may manage nothing";
    EXPECT_FALSE(section.switchOf(QStringLiteral("mine")).first);

    inputs.triggers = {automation("later", "ada", Json{{"trigger_type", "wait"}})};
    inputs.userId = QStringLiteral("ada");
    section.setInputs(inputs);
    EXPECT_TRUE(section.buttonsOf(QStringLiteral("later")).isEmpty());
}

TEST(TaskAutomationsSection, AListNeverReadIsNotShownAsHavingNone)
{
    struct Case
    {
        AutomationListRead read;
        const char* text;
        bool offersRetry;
    };
    const Case cases[] = {
        {AutomationListRead::known, "No automations on this task yet.", false},
        {AutomationListRead::loading, "Loading automations\u2026", false},
        {AutomationListRead::failed, "Couldn't load automations", true},
        {AutomationListRead::offline, "Automations show once this computer is back online.", true},
    };
    for (const Case& c : cases) {
        TaskAutomationsSectionInputs inputs;
        inputs.triggersRead = c.read;
        TaskAutomationsSection section(inputs);
        EXPECT_EQ(section.emptyText(), QString::fromUtf8(c.text)) << c.text;
        auto* failed = section.findChild<TaskSectionError*>(QStringLiteral("automations-read-failed"));
        ASSERT_EQ(failed != nullptr, c.offersRetry) << c.text;
        if (!failed)
            continue;
        int asked = 0;
        QObject::connect(&section, &TaskAutomationsSection::readAgainRequested, &section, [&asked] { ++asked; });
        Q_EMIT failed->retryRequested();
        EXPECT_EQ(asked, 1) << c.text;
        EXPECT_TRUE(failed->isRetrying());
    }

    // Once there are automations, how the list was read says nothing more.
    TaskAutomationsSectionInputs shown;
    shown.triggers = {automation("mine", "ada")};
    shown.triggersRead = AutomationListRead::failed;
    EXPECT_EQ(TaskAutomationsSection(shown).emptyText(), QString());
}

TEST(TaskAutomationsSection, OneActionAtATimeWithItsErrorUnderTheRow)
{
    TaskAutomationsSectionInputs inputs;
    inputs.triggers = {automation("a", "ada"), automation("b", "ada")};
    inputs.userId = QStringLiteral("ada");
    TaskAutomationsSection section(inputs);
    QStringList toggled;
    QStringList threads;
    QObject::connect(&section, &TaskAutomationsSection::toggleRequested, &section,
                     [&](const QString& id, bool) { toggled.append(id); });
    QObject::connect(&section, &TaskAutomationsSection::openThreadRequested, &section,
                     [&](const QString& room) { threads.append(room); });

    section.pressToggle(QStringLiteral("a"));
    EXPECT_EQ(toggled, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(section.switchOf(QStringLiteral("a")).second);
    section.pressToggle(QStringLiteral("b"));
    EXPECT_EQ(toggled.size(), 1);
    const auto b = section.buttonsOf(QStringLiteral("b"));
    EXPECT_FALSE(b[0].enabled) << "Run in Chat waits";
    EXPECT_TRUE(b[1].enabled) << "Open thread stays usable";
    section.pressButton(QStringLiteral("b"), QStringLiteral("Open thread"));
    EXPECT_EQ(threads, QStringList{QStringLiteral("room-1")});

    section.finish(QStringLiteral("a"), QStringLiteral("Not allowed here"));
    EXPECT_TRUE(section.isIdle());
    EXPECT_EQ(section.errorOf(QStringLiteral("a")), QStringLiteral("Not allowed here"));
    ASSERT_TRUE(section.begin(AutomationRowAction::run, QStringLiteral("a")));
    EXPECT_FALSE(section.errorOf(QStringLiteral("a"))) << "the next action clears the text";
}

TEST(TaskAutomationsSection, RecentActivityShowsFiveThenAll)
{
    TaskAutomationsSectionInputs inputs;
    for (int i = 0; i < 7; ++i)
        inputs.runs.append(AgentTask::fromJson(Json{{"id", "r" + std::to_string(i)},
                                                    {"user_id", "ada"},
                                                    {"prompt", "Run " + std::to_string(i)},
                                                    {"status", "completed"},
                                                    {"created_at", "2026-01-01T00:00:00Z"}}));
    TaskAutomationsSection section(inputs);
    EXPECT_EQ(section.emptyText(), QStringLiteral("No automations on this task yet."));
    EXPECT_EQ(section.runRows().size(), 5);
    EXPECT_EQ(section.runRows()[0], std::make_pair(QStringLiteral("Run 0"), QStringLiteral("completed")));
    EXPECT_EQ(section.activityLinkText(), QStringLiteral("Show all activity"));
    section.setShowAllRuns(true);
    EXPECT_EQ(section.runRows().size(), 7);
    EXPECT_EQ(section.activityLinkText(), QStringLiteral("Show recent activity"));
    QStringList opened;
    QObject::connect(&section, &TaskAutomationsSection::runOpenRequested, &section,
                     [&](const AgentTask& run) { opened.append(run.id()); });
    section.pressRun(QStringLiteral("r1"));
    section.pressRun(QStringLiteral("r2"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("r1")}) << "one run opens at a time";
    section.finishRunOpen();
    EXPECT_FALSE(section.openingRunId());
}

TEST(TaskRewardEffectsEditor, RetypingFollowsDefaultsAndATypedValueStays)
{
    const RewardEffect fresh{QStringLiteral("knowledge"), RewardEffectType::absolute, 25, RewardTarget::self};
    TaskRewardEffectsEditor editor({fresh}, false, true);
    QList<QList<RewardEffect>> handed;
    QObject::connect(&editor, &TaskRewardEffectsEditor::changed, &editor,
                     [&](const QList<RewardEffect>& effects) { handed.append(effects); });
    editor.chooseKind(0, RewardEffectType::multiplier);
    editor.chooseCurrency(0, QStringLiteral("time"));
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[0][0].value, 0.1);
    EXPECT_EQ(handed[1][0].value, 20);

    editor.setEffects({RewardEffect{QStringLiteral("knowledge"), RewardEffectType::absolute, 30, RewardTarget::self}});
    editor.chooseKind(0, RewardEffectType::multiplier);
    EXPECT_EQ(handed.last()[0].value, 30);

    auto* value = editor.rowViews().first()->findChild<RewardNumberField*>();
    ASSERT_NE(value, nullptr);
    const qsizetype before = handed.size();
    value->setText(QStringLiteral("lots"));
    value->commit();
    EXPECT_EQ(value->text(), QStringLiteral("30")) << "text that is no number brings the value back";
    EXPECT_EQ(handed.size(), before) << "and writes nothing";
    value->setText(QString());
    value->commit();
    EXPECT_EQ(handed.last()[0].value, 0) << "an emptied value means 0";
}

TEST(TaskRewardEffectsEditor, LeavingAFieldWhoseCommitRedrawsTheEditorIsSafe)
{
    const RewardEffect fresh{QStringLiteral("knowledge"), RewardEffectType::absolute, 25, RewardTarget::self};
    TaskRewardEffectsEditor editor({fresh}, false, true);
    // As the page does: the new list comes straight back into the editor.
    QObject::connect(&editor, &TaskRewardEffectsEditor::changed, &editor,
                     [&editor](const QList<RewardEffect>& effects) { editor.setEffects(effects); });
    auto* value = editor.rowViews().first()->findChild<RewardNumberField*>();
    ASSERT_NE(value, nullptr);
    value->setText(QStringLiteral("40"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(value, &out);
    EXPECT_EQ(editor.effects().first().value, 40);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(editor.rowViews().size(), 1);
    EXPECT_EQ(editor.rowViews().first()->findChild<RewardNumberField*>()->text(), QStringLiteral("40"));
}

TEST(TaskRewardEffectsEditor, TheSwitchShowsOnlyForEditableSteps)
{
    TaskRewardEffectsEditor step({bestPracticeEffect()}, false, true);
    EXPECT_NE(step.practiceToggle(), nullptr);
    EXPECT_EQ(step.emptyText(), QStringLiteral("Nothing yet — add what completing this step earns."));
    TaskRewardEffectsEditor quest({}, true, true);
    EXPECT_EQ(quest.practiceToggle(), nullptr);
    TaskRewardEffectsEditor reader({bestPracticeEffect()}, false, false);
    EXPECT_EQ(reader.practiceToggle(), nullptr);
    EXPECT_EQ(reader.addEffect(), nullptr);
    EXPECT_EQ(reader.emptyText(), QStringLiteral("Completing this step earns nothing."));
}

TEST(TaskRewardConfigEditor, AddsCreditsFirstAndHoldsBackAMaximumBelowTheStart)
{
    RewardConfig config;
    config.insert(QStringLiteral("credits"), CurrencyMultiplierConfig{1.0, 1.2});
    TaskRewardConfigEditor editor(config, true);
    QList<RewardConfig> handed;
    QObject::connect(&editor, &TaskRewardConfigEditor::changed, &editor,
                     [&](const RewardConfig& next) { handed.append(next); });
    ASSERT_NE(editor.addCurrency(), nullptr);
    editor.addOne();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].value(QStringLiteral("time")), (CurrencyMultiplierConfig{0.8, 1.1}));

    RewardNumberField* max = editor.maxField(QStringLiteral("credits"));
    max->setText(QStringLiteral("0.9"));
    max->commit();
    EXPECT_TRUE(editor.showsRangeError(QStringLiteral("credits")));
    EXPECT_EQ(handed.size(), 1) << "not written while below the start";
    RewardNumberField* start = editor.startField(QStringLiteral("credits"));
    start->setText(QStringLiteral("0.85"));
    start->commit();
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[1].value(QStringLiteral("credits")), (CurrencyMultiplierConfig{0.85, 0.9}));
    EXPECT_FALSE(editor.showsRangeError(QStringLiteral("credits")));

    start->setText(QStringLiteral("abc"));
    start->commit();
    EXPECT_EQ(start->text(), QStringLiteral("1")) << "the field's last value comes back";
    EXPECT_EQ(handed.size(), 2);

    RewardConfig all;
    for (const QString& key : rewardCurrencyKeys())
        all.insert(key, defaultRewardRange());
    editor.setConfig(all);
    EXPECT_EQ(editor.addCurrency(), nullptr);
}

} // namespace
} // namespace tolvik

#include "widgets/tasks/properties/task_due_date_chip.h"
#include "widgets/tasks/properties/task_goal_chip.h"
#include "widgets/tasks/properties/task_hours_field.h"
#include "widgets/tasks/properties/task_pipelines_summary.h"
#include "widgets/tasks/properties/task_properties_row.h"
#include "widgets/tasks/properties/task_relations_strip.h"
#include "widgets/tasks/properties/task_stage_chips.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/editor/task_properties_rules.h"
#include "utils/time/local_zone.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/tasks/row/relation_chip.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimeZone>

namespace tolvik {
namespace {

Instant utcDay(int y, int m, int d)
{
    return taskDueDateOfDay(QDate(y, m, d));
}

void leave(QLineEdit* field)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field, &out);
}

TEST(TaskHoursField, WritesANumberOnLeavingAndNeverClearsForLetters)
{
    TaskHoursField hours;
    hours.setEditable(true);
    hours.setValue(2.0);
    QSignalSpy changed(&hours, &TaskHoursField::changed);
    QLineEdit* field = hours.field();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("0h"));

    field->setText(QStringLiteral("1.50"));
    EXPECT_EQ(changed.count(), 0) << "nothing is written while typing";
    leave(field);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<std::optional<double>>(), std::optional<double>(1.5));
    EXPECT_EQ(field->text(), QStringLiteral("1.5"));

    // The same number again writes nothing.
    field->setText(QStringLiteral("1.5"));
    leave(field);
    EXPECT_EQ(changed.count(), 0);

    // Letters keep the estimate and show it again.
    field->setText(QStringLiteral("abc"));
    leave(field);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("1.5"));

    // Emptied: cleared.
    field->setText(QStringLiteral("  "));
    leave(field);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).value<std::optional<double>>(), std::nullopt);

    // An outside value replaces the text of a field that is not focused.
    hours.setValue(3.25);
    EXPECT_EQ(field->text(), QStringLiteral("3.25"));

    hours.setEditable(false);
    EXPECT_FALSE(hours.field());
    EXPECT_EQ(hours.text(), QStringLiteral("3.25"));
}

TEST(TaskDueDate, PanelOffersClearOnlyWithADateAndPicksAUtcMidnight)
{
    const QDate today(2026, 12, 29);
    TaskDueDatePanel blank(std::nullopt, today);
    EXPECT_FALSE(blank.clearButton());
    EXPECT_TRUE(blank.cancelButton());
    EXPECT_EQ(blank.calendar()->selectedDate(), today);
    EXPECT_EQ(blank.calendar()->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(blank.calendar()->maximumDate(), QDate(2100, 1, 1));

    std::optional<TaskDueDatePick> answer;
    int answers = 0;
    QObject::connect(&blank, &TaskDueDatePanel::finished, [&](std::optional<TaskDueDatePick> pick) {
        answer = pick;
        ++answers;
    });
    blank.pickDay(QDate(2027, 3, 5));
    blank.pickDay(QDate(2027, 3, 6));
    ASSERT_EQ(answers, 1) << "the first pick closes the panel";
    ASSERT_TRUE(answer && answer->date);
    EXPECT_FALSE(answer->cleared);
    EXPECT_EQ(*answer->date, utcDay(2027, 3, 5));

    setLocalTimeZoneForTesting(QTimeZone("America/Los_Angeles"));
    TaskDueDatePanel set(utcDay(2026, 3, 5), today);
    setLocalTimeZoneForTesting(QTimeZone());
    EXPECT_EQ(set.calendar()->selectedDate(), QDate(2026, 3, 5)) << "the stored day, not the local one";
    ASSERT_TRUE(set.clearButton());
    std::optional<TaskDueDatePick> cleared;
    QObject::connect(&set, &TaskDueDatePanel::finished, [&](std::optional<TaskDueDatePick> pick) { cleared = pick; });
    set.clearButton()->activate();
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->cleared);
}

// The due-date calendar is drawn from the kit's tokens, light and dark: plain weekends (not the
// toolkit's red), the chosen day in the primary colour, cells on the panel's surface.
TEST(TaskDueDate, TheCalendarTakesTheKitsColoursInLightAndDark)
{
    ThemeController& theme = ThemeController::instance();
    const Brightness before = theme.brightness();
    TaskDueDatePanel panel(std::nullopt, QDate(2026, 12, 29));
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        theme.setBrightness(brightness);
        const AppTokens& tokens = currentTokens();
        QCalendarWidget* calendar = panel.calendar();
        EXPECT_EQ(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), tokens.colors.label);
        EXPECT_EQ(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), tokens.colors.label);
        EXPECT_EQ(calendar->palette().color(QPalette::Active, QPalette::Highlight), tokens.colors.mePrimary);
        EXPECT_EQ(calendar->palette().color(QPalette::Active, QPalette::Base), tokens.colors.modalBackground);
        EXPECT_TRUE(calendar->styleSheet().contains(QStringLiteral("qt_calendar_navigationbar")))
            << "the month bar is the kit's quiet header, not the toolkit's blue one";
    }
    theme.setBrightness(before);
}

TEST(TaskDueDate, ChipShowsTheDayAndWritesPicks)
{
    setLocalTimeZoneForTesting(QTimeZone("America/Los_Angeles"));
    TaskDueDateChip chip;
    EXPECT_EQ(chip.text(), QStringLiteral("Due date"));
    chip.setValue(utcDay(2026, 3, 5));
    EXPECT_EQ(chip.trigger()->label(), QStringLiteral("Mar 5"));
    setLocalTimeZoneForTesting(QTimeZone());
    EXPECT_EQ(chip.trigger()->objectName(), QStringLiteral("task-due-date"));
    EXPECT_FALSE(chip.trigger()->interactionEnabled()) << "read-only by default";

    QSignalSpy changed(&chip, &TaskDueDateChip::changed);
    chip.applyPick(TaskDueDatePick{std::nullopt, true});
    chip.applyPick(TaskDueDatePick{utcDay(2026, 4, 1), false});
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<std::optional<Instant>>(), std::nullopt);
    EXPECT_EQ(changed.at(1).at(0).value<std::optional<Instant>>(), utcDay(2026, 4, 1));
}

TEST(TaskGoalChip, ThreeFormsAndWhatTheirTapsDo)
{
    TaskGoalChip chip;
    QSignalSpy opened(&chip, &TaskGoalChip::goalOpenRequested);
    QSignalSpy picker(&chip, &TaskGoalChip::pickerRequested);

    chip.setGoals({}, true);
    EXPECT_EQ(chip.trigger()->label(), QStringLiteral("Add to a goal"));
    chip.tap();
    EXPECT_EQ(picker.count(), 1);

    chip.setGoals({{QStringLiteral("g1"), QStringLiteral(" Grow ")}}, true);
    EXPECT_EQ(chip.trigger()->label(), QStringLiteral("Grow"));
    ASSERT_TRUE(chip.addButton());
    chip.tap();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.takeFirst().at(0).toString(), QStringLiteral("g1"));
    chip.addButton()->activate();
    EXPECT_EQ(picker.count(), 2);

    // Read-only: no plus.
    chip.setGoals({{QStringLiteral("g1"), QStringLiteral("Grow")}}, false);
    EXPECT_FALSE(chip.addButton());

    chip.setGoals({{QStringLiteral("g1"), QStringLiteral("Grow")}, {QStringLiteral("g2"), std::nullopt}}, true);
    EXPECT_EQ(chip.trigger()->label(), QStringLiteral("2 goals"));
    EXPECT_FALSE(chip.addButton());
    EXPECT_EQ(chip.trigger()->accessibleDescription(), QStringLiteral("Grow\nUntitled goal"));

    // While a goal is made, taps do nothing.
    chip.setGoals({}, true);
    chip.setLoading(true);
    chip.tap();
    EXPECT_EQ(picker.count(), 2);
}

StageGroup sixStages()
{
    StageGroup group;
    group.key = QStringLiteral("release");
    group.name = QStringLiteral("Release");
    group.appliesTo = {QStringLiteral("task")};
    for (int i = 0; i < 6; ++i)
        group.stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("S%1").arg(i)});
    return group;
}

TEST(TaskStageChips, MovesLocksAndRetries)
{
    StageGroup review = sixStages();
    review.key = QStringLiteral("review");
    review.name = QStringLiteral("Review");
    TaskStageChips chips;
    QList<std::pair<QString, QString>> asked;
    QObject::connect(&chips, &TaskStageChips::stageRequested,
                     [&](const StageGroup& group, const QString& stage) { asked.append({group.key, stage}); });

    TaskStageChipsInputs inputs;
    inputs.plan = TaskStagePlan{{{review, QStringLiteral("s1")}}, {sixStages()}};
    inputs.editable = true;
    chips.setInputs(inputs);
    ASSERT_TRUE(chips.chip(QStringLiteral("review")));
    EXPECT_EQ(chips.chip(QStringLiteral("review"))->shownText(), QStringLiteral("S1"));
    ASSERT_TRUE(chips.addPicker());
    EXPECT_EQ(chips.addPicker()->options().value(0).description, QStringLiteral("S0 \u2192 S1 \u2192 S2 \u2192 S3"));

    chips.chooseStage(QStringLiteral("review"), QStringLiteral("s1"));
    EXPECT_TRUE(asked.isEmpty()) << "the shown stage sends nothing";
    chips.chooseStage(QStringLiteral("review"), QStringLiteral("s2"));
    chips.chooseGroup(QStringLiteral("release"));
    EXPECT_EQ(asked, (QList<std::pair<QString, QString>>{{QStringLiteral("review"), QStringLiteral("s2")},
                                                         {QStringLiteral("release"), QStringLiteral("s0")}}));
    asked.clear();

    // Pending: the chip is locked.
    inputs.pendingGroups = {QStringLiteral("review")};
    chips.setInputs(inputs);
    chips.chooseStage(QStringLiteral("review"), QStringLiteral("s3"));
    EXPECT_TRUE(asked.isEmpty());

    // Failed: a retry beside the chip asks for the same stage again.
    inputs.pendingGroups.clear();
    inputs.failures.insert(QStringLiteral("review"), {QStringLiteral("s4"), QStringLiteral("Gate closed")});
    chips.setInputs(inputs);
    InlineRetryButton* retry = chips.retry(QStringLiteral("review"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Moving to S4 failed: Gate closed. Retry"));
    retry->activate();
    EXPECT_EQ(asked, (QList<std::pair<QString, QString>>{{QStringLiteral("review"), QStringLiteral("s4")}}));

    // Read-only: chips that do not open and no "Add stage".
    inputs.editable = false;
    chips.setInputs(inputs);
    EXPECT_FALSE(chips.addPicker());
    EXPECT_FALSE(chips.chip(QStringLiteral("review"))->menu());

    // An empty pipeline offered in "Add stage" does nothing.
    StageGroup empty = sixStages();
    empty.key = QStringLiteral("empty");
    empty.stages.clear();
    inputs = {};
    inputs.editable = true;
    inputs.plan.unplaced = {empty};
    chips.setInputs(inputs);
    asked.clear();
    chips.chooseGroup(QStringLiteral("empty"));
    EXPECT_TRUE(asked.isEmpty());
}

TEST(TaskPipelinesSummary, ACardPerPipelineWithHighlightedCounts)
{
    StageGroup build = sixStages();
    TaskPipelineRow row{build, {0, 2, 1, 0, 0, 0}, std::nullopt};
    TaskPipelinesSummary summary;
    QSignalSpy opened(&summary, &TaskPipelinesSummary::pipelineOpened);
    summary.setRows({row});
    EXPECT_FALSE(summary.isHidden());
    AppCard* card = summary.card(QStringLiteral("release"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("task-pipeline-title"))->text(), QStringLiteral("Release"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("task-pipeline-side"))->text(), QStringLiteral("3"));
    auto* two = card->findChild<AppBadge*>(QStringLiteral("task-pipeline-stage-s1"));
    auto* one = card->findChild<AppBadge*>(QStringLiteral("task-pipeline-stage-s2"));
    auto* none = card->findChild<AppBadge*>(QStringLiteral("task-pipeline-stage-s0"));
    ASSERT_TRUE(two && one && none);
    EXPECT_EQ(two->config().label, QStringLiteral("S1 2"));
    EXPECT_EQ(one->config().label, QStringLiteral("S2 1"));
    EXPECT_EQ(none->config().label, QStringLiteral("S0"));
    EXPECT_EQ(two->config().background, one->config().background);
    EXPECT_NE(two->config().background, none->config().background) << "empty stages are dim";
    card->activate();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().at(0).toString(), QStringLiteral("release"));

    summary.setRows({});
    EXPECT_TRUE(summary.isHidden());
}

TEST(TaskRelationsStrip, ChipsTriggersAndRemovals)
{
    TaskRelationsStrip strip;
    TaskRelationsStripInputs inputs;
    strip.setInputs(inputs);
    EXPECT_TRUE(strip.isHidden()) << "a reader sees nothing without links";
    inputs.editable = true;
    strip.setInputs(inputs);
    EXPECT_FALSE(strip.isHidden());
    ASSERT_TRUE(strip.addTrigger(QStringLiteral("depends_on")));
    EXPECT_EQ(strip.addTrigger(QStringLiteral("blocks"))->accessibleName(), QStringLiteral("Add to Blocks"));

    inputs.blocks = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    inputs.titles.insert(QStringLiteral("a"), QStringLiteral("Fix"));
    inputs.titles.insert(QStringLiteral("b"), QString());
    inputs.loading = true;
    strip.setInputs(inputs);
    QStringList texts;
    for (RelationChip* chip : strip.chips(QStringLiteral("blocks")))
        texts.append(chip->label());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Fix"), QStringLiteral("Untitled"), QStringLiteral("Loading\u2026")}));
    EXPECT_TRUE(strip.chips(QStringLiteral("depends_on")).isEmpty());
    EXPECT_TRUE(strip.addTrigger(QStringLiteral("depends_on"))) << "an empty relation keeps its trigger";

    QSignalSpy changed(&strip, &TaskRelationsStrip::relationChanged);
    inputs.blocks = {QStringLiteral("a")};
    inputs.loading = false;
    inputs.failed = true;
    strip.setInputs(inputs);
    EXPECT_TRUE(strip.errorLine());
    strip.chips(QStringLiteral("blocks")).first()->removeButton()->activate();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toString(), QStringLiteral("blocks"));
    EXPECT_EQ(changed.first().at(1).toStringList(), QStringList{}) << "the last id removed leaves an empty list";
}

Task rowTask(bool isTemplate, QStringList parents = {})
{
    TaskData data;
    data.id = QStringLiteral("t1");
    data.isTemplate = isTemplate;
    data.parentLinkIds = std::move(parents);
    data.trackedMinutes = 125;
    data.skillTags = {QStringLiteral("qt"), QStringLiteral("c++")};
    return Task(std::move(data));
}

TEST(TaskPropertiesRow, ShowsByLensRightsAndMirror)
{
    TaskPropertiesRow row;
    auto stage = new QWidget;
    auto goal = new QWidget;
    row.setStageControl(stage);
    row.setGoalControl(goal);
    QSignalSpy updates(&row, &TaskPropertiesRow::updateRequested);

    TaskPropertiesRowInputs inputs;
    inputs.task = rowTask(true, {QStringLiteral("p")});
    inputs.lens = TaskLens::templates;
    inputs.gamification = true;
    inputs.editable = true;
    row.setInputs(inputs);
    ASSERT_TRUE(row.templateBadge());
    EXPECT_EQ(row.templateBadge()->config().label, QStringLiteral("Recommended practice"));
    EXPECT_FALSE(row.statusMenu());
    EXPECT_FALSE(row.dueDateChip());
    EXPECT_FALSE(row.trackedTime());
    EXPECT_FALSE(row.discussChip());
    EXPECT_FALSE(row.stageControl());
    EXPECT_FALSE(row.goalControl());
    EXPECT_EQ(row.skillTagTexts(), (QStringList{QStringLiteral("qt"), QStringLiteral("c++")}));

    inputs.task = rowTask(false);
    inputs.lens = TaskLens::tasks;
    inputs.editable = false;
    inputs.discussing = true;
    row.setInputs(inputs);
    EXPECT_FALSE(row.templateBadge());
    ASSERT_TRUE(row.trackedTime());
    EXPECT_EQ(row.trackedTime()->config().label, QStringLiteral("2h 5m"));
    EXPECT_FALSE(row.dueDateChip()) << "read-only without a due date";
    EXPECT_FALSE(row.hoursField()) << "read-only without an estimate";
    EXPECT_FALSE(row.cycleControl());
    EXPECT_TRUE(row.stageControl());
    ASSERT_TRUE(row.discussChip());
    EXPECT_TRUE(row.discussChip()->spinnerShown());
    EXPECT_DOUBLE_EQ(row.discussChip()->shownOpacity(), 0.5);
    QSignalSpy discuss(&row, &TaskPropertiesRow::discussRequested);
    row.discussChip()->tap();
    EXPECT_EQ(discuss.count(), 0) << "taps are ignored while opening";

    inputs.gamification = false;
    row.setInputs(inputs);
    EXPECT_FALSE(row.trackedTime());

    // A mirror that forbids priority changes: read-only priority, team still writable.
    inputs.editable = true;
    inputs.discussing = false;
    inputs.mirrorPriority = false;
    inputs.teamPicker = true;
    inputs.teams = {{QStringLiteral("g1"), QStringLiteral("Design")}};
    TaskData withTeam = *rowTask(false);
    withTeam.subTeamId = QStringLiteral("g1");
    inputs.task = Task(std::move(withTeam));
    row.setInputs(inputs);
    EXPECT_FALSE(row.priorityPicker()->menu());
    ASSERT_TRUE(row.teamPicker());
    EXPECT_TRUE(row.teamPicker()->menu());
    EXPECT_EQ(row.teamPicker()->options().size(), 2);
    EXPECT_EQ(row.teamPicker()->shownText(), QStringLiteral("Design"));
    row.choosePriority(TaskPriority::urgent);
    EXPECT_EQ(updates.count(), 0);
    row.chooseTeam(TaskPropertiesRow::kNoTeamId);
    ASSERT_EQ(updates.count(), 1);
    const TaskPatchMap cleared = updates.takeFirst().at(0).value<TaskPatchMap>();
    EXPECT_EQ(cleared.keys(), QStringList{QStringLiteral("sub_team_id")});
    EXPECT_EQ(std::get<Json>(*cleared.find(QStringLiteral("sub_team_id"))), Json(nullptr));

    inputs.mirrorPriority = true;
    row.setInputs(inputs);
    row.choosePriority(TaskPriority::urgent);
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(std::get<TaskPriority>(*updates.first().at(0).value<TaskPatchMap>().find(QStringLiteral("priority"))),
              TaskPriority::urgent);
    EXPECT_EQ(row.priorityPicker()->options().last().icon, char32_t(0)) << "None has no bars glyph";
}

} // namespace
} // namespace tolvik

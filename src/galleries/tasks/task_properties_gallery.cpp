#include "galleries/tasks/task_properties_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/task.h"
#include "models/tasks/editor/task_properties_rules.h"
#include "widgets/tasks/properties/task_goal_chip.h"
#include "widgets/tasks/properties/task_pipelines_summary.h"
#include "widgets/tasks/properties/task_properties_row.h"
#include "widgets/tasks/properties/task_relations_strip.h"
#include "widgets/tasks/properties/task_stage_chips.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* propertiesGalleryCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::role(AppleTypography::semibold(), AppFontSizes::caption()).toFont());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(currentTokens().ink(50).name(QColor::HexArgb)));
    return label;
}

StageGroup propertiesGalleryGroup(const QString& key, const QString& name, QStringList stages)
{
    StageGroup group;
    group.key = key;
    group.name = name;
    group.appliesTo = {QStringLiteral("task")};
    for (const QString& stage : stages)
        group.stages.append({stage.toLower(), stage});
    return group;
}

Task propertiesGalleryTask(bool isTemplate)
{
    TaskData data;
    data.id = isTemplate ? QStringLiteral("template") : QStringLiteral("task");
    data.title = QStringLiteral("Ship the onboarding flow");
    data.isTemplate = isTemplate;
    data.status = TaskStatus::inProgress;
    data.priority = TaskPriority::high;
    data.dueDate = taskDueDateOfDay(QDate(2026, 3, 5));
    data.estimatedHours = 1.5;
    data.trackedMinutes = 125;
    data.skillTags = {QStringLiteral("design"), QStringLiteral("qt")};
    data.teamId = QStringLiteral("acme");
    data.cycleId = QStringLiteral("c1");
    return Task(std::move(data));
}

} // namespace

TaskPropertiesGallery::TaskPropertiesGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-properties-gallery"));
    resize(760, 980);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    const StageGroup release =
        propertiesGalleryGroup(QStringLiteral("release"), QStringLiteral("Release"),
                               {QStringLiteral("Draft"), QStringLiteral("Review"), QStringLiteral("Shipped")});
    const StageGroup design = propertiesGalleryGroup(
        QStringLiteral("design"), QStringLiteral("Design"),
        {QStringLiteral("Brief"), QStringLiteral("Sketch"), QStringLiteral("Mock"), QStringLiteral("Test"),
         QStringLiteral("Handoff"), QStringLiteral("Done")});
    const StageGroup ops = propertiesGalleryGroup(QStringLiteral("ops"), QStringLiteral("Ops"),
                                                  {QStringLiteral("Queued"), QStringLiteral("Live")});

    // A task the user edits, with a pipeline, a goal and the team picker.
    column->addWidget(propertiesGalleryCaption(QStringLiteral("Task, editable")));
    auto* row = new TaskPropertiesRow;
    auto* stages = new TaskStageChips;
    TaskStageChipsInputs stageInputs;
    stageInputs.plan = TaskStagePlan{{{release, QStringLiteral("review")}}, {design}};
    stageInputs.editable = true;
    stages->setInputs(stageInputs);
    row->setStageControl(stages);
    auto* goal = new TaskGoalChip;
    goal->setGoals({{QStringLiteral("g1"), QStringLiteral("Grow activation")}}, true);
    row->setGoalControl(goal);
    TaskPropertiesRowInputs inputs;
    inputs.task = propertiesGalleryTask(false);
    inputs.gamification = true;
    inputs.editable = true;
    inputs.teamPicker = true;
    inputs.teams = {{QStringLiteral("g-design"), QStringLiteral("Design")}};
    row->setInputs(inputs);
    column->addWidget(row);

    column->addWidget(propertiesGalleryCaption(QStringLiteral("Template")));
    auto* templ = new TaskPropertiesRow;
    inputs.task = propertiesGalleryTask(true);
    inputs.lens = TaskLens::templates;
    templ->setInputs(inputs);
    column->addWidget(templ);

    column->addWidget(propertiesGalleryCaption(QStringLiteral("Read-only, mirrored, opening the discussion")));
    auto* readOnly = new TaskPropertiesRow;
    inputs.task = propertiesGalleryTask(false);
    inputs.lens = TaskLens::tasks;
    inputs.editable = false;
    inputs.discussing = true;
    inputs.teamPicker = false;
    readOnly->setInputs(inputs);
    column->addWidget(readOnly);

    column->addWidget(propertiesGalleryCaption(QStringLiteral("Goal chip: none, one, several, creating")));
    auto* goals = new QHBoxLayout;
    goals->setSpacing(16);
    const QList<QList<TaskGoalLink>> forms{
        {},
        {{QStringLiteral("g1"), QStringLiteral("Grow activation")}},
        {{QStringLiteral("g1"), QStringLiteral("Grow activation")}, {QStringLiteral("g2"), QStringLiteral("  ")}}};
    for (const QList<TaskGoalLink>& form : forms) {
        auto* chip = new TaskGoalChip;
        chip->setGoals(form, true);
        goals->addWidget(chip);
    }
    auto* creating = new TaskGoalChip;
    creating->setGoals({}, true);
    creating->setLoading(true);
    goals->addWidget(creating);
    goals->addStretch(1);
    column->addLayout(goals);

    column->addWidget(propertiesGalleryCaption(QStringLiteral("Stage chips: pending and failed moves")));
    auto* moving = new TaskStageChips;
    TaskStageChipsInputs movingInputs;
    movingInputs.plan = TaskStagePlan{{{release, QStringLiteral("review")}, {ops, QStringLiteral("queued")}}, {design}};
    movingInputs.editable = true;
    movingInputs.pendingGroups = {QStringLiteral("release")};
    movingInputs.failures.insert(QStringLiteral("ops"), {QStringLiteral("live"), QStringLiteral("The gate is closed")});
    moving->setInputs(movingInputs);
    column->addWidget(moving);

    column->addWidget(propertiesGalleryCaption(QStringLiteral("Pipelines of the subtasks")));
    auto* summary = new TaskPipelinesSummary;
    TaskData only;
    only.id = QStringLiteral("s1");
    only.title = QStringLiteral("Write the release notes");
    summary->setRows({TaskPipelineRow{design, {0, 2, 1, 0, 0, 0}, std::nullopt},
                      TaskPipelineRow{release, {0, 0, 1}, Task(std::move(only))}});
    column->addWidget(summary);

    column->addWidget(propertiesGalleryCaption(QStringLiteral("Relations: loading, then loaded")));
    auto* loading = new TaskRelationsStrip;
    TaskRelationsStripInputs strip;
    strip.dependsOn = {QStringLiteral("a"), QStringLiteral("b")};
    strip.blocks = {QStringLiteral("c")};
    strip.titles.insert(QStringLiteral("a"), QStringLiteral("Set up the analytics"));
    strip.loading = true;
    strip.editable = true;
    loading->setInputs(strip);
    column->addWidget(loading);
    auto* loaded = new TaskRelationsStrip;
    strip.loading = false;
    strip.titles.insert(QStringLiteral("b"), QString());
    strip.titles.insert(QStringLiteral("c"), QStringLiteral("Launch the campaign"));
    loaded->setInputs(strip);
    column->addWidget(loaded);
    auto* failed = new TaskRelationsStrip;
    strip.titles.remove(QStringLiteral("c"));
    strip.failed = true;
    strip.editable = false;
    failed->setInputs(strip);
    column->addWidget(failed);
    column->addStretch(1);
}

void TaskPropertiesGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

#include "widgets/tasks/properties/task_stage_chips.h"

#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kStageGlyph = 0xE0D1;
constexpr double kStageMenuWidth = 224;

void placeStagePicker(OptionPicker* picker)
{
    picker->setPlacement(MenuSide::bottom, MenuAlign::start);
    picker->setMenuWidth(kStageMenuWidth);
    picker->setSheetHeight(MenuSheetHeight::open);
    picker->setAlphaTag(QStringLiteral("A"));
}

} // namespace

TaskStageChips::TaskStageChips(QWidget* parent) : QWidget(parent)
{
    auto* column = new QHBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _wrap = new WrapRow(10, this);
    column->addWidget(_wrap);
    rebuild();
}

void TaskStageChips::setInputs(TaskStageChipsInputs inputs)
{
    if (_built && inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

void TaskStageChips::chooseStage(const QString& groupKey, const QString& stage)
{
    for (const PlacedStage& placed : _inputs.plan.placed) {
        if (placed.group.key != groupKey)
            continue;
        if (!_inputs.editable || _inputs.pendingGroups.contains(groupKey) || stage == placed.stage)
            return;
        Q_EMIT stageRequested(placed.group, stage);
        return;
    }
}

void TaskStageChips::chooseGroup(const QString& groupKey)
{
    if (!_inputs.editable)
        return;
    for (const StageGroup& group : _inputs.plan.unplaced) {
        if (group.key == groupKey) {
            if (!group.stages.isEmpty())
                Q_EMIT stageRequested(group, group.stages.first().key);
            return;
        }
    }
}

void TaskStageChips::rebuild()
{
    _built = true;
    // A pick may be what led here: the old chips go once their callbacks have returned.
    _wrap->hide();
    _wrap->setParent(nullptr);
    _wrap->deleteLater();
    _chips.clear();
    _retries.clear();
    _add = nullptr;
    _wrap = new WrapRow(10, this);
    layout()->addWidget(_wrap);

    for (const PlacedStage& placed : _inputs.plan.placed) {
        const QString key = placed.group.key;
        auto* cell = new QWidget;
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* picker = new OptionPicker(cell);
        picker->setObjectName(QStringLiteral("task-stage-") + key);
        placeStagePicker(picker);
        picker->setSemanticLabel(placed.group.name);
        picker->setPlaceholder(PickerPlaceholder{placed.group.name, kStageGlyph});
        QList<PickerOption> options;
        for (const StageDefinition& stage : placed.group.stages) {
            PickerOption option;
            option.id = stage.key;
            option.displayName = stage.name;
            option.icon = kStageGlyph;
            options.append(option);
        }
        picker->setOptions(std::move(options));
        picker->setValue(placed.stage);
        picker->setReadOnly(!_inputs.editable);
        picker->setDisabled(_inputs.pendingGroups.contains(key));
        picker->setOnChanged([this, key](const QVariant& value) { chooseStage(key, value.toString()); });
        row->addWidget(picker);
        _chips.insert(key, picker);
        const auto failure = _inputs.failures.constFind(key);
        if (failure != _inputs.failures.cend()) {
            auto* retry = new InlineRetryButton(failure->message,
                                                stageRetryLabel(placed.group, failure->stage, failure->message), cell);
            retry->setObjectName(QStringLiteral("task-stage-retry-") + key);
            const StageGroup group = placed.group;
            const QString stage = failure->stage;
            connect(retry, &AppInteraction::tapped, this, [this, group, stage] { Q_EMIT stageRequested(group, stage); });
            row->addWidget(retry);
            _retries.insert(key, retry);
        }
        _wrap->add(cell);
    }

    if (_inputs.editable && !_inputs.plan.unplaced.isEmpty()) {
        _add = new OptionPicker;
        _add->setObjectName(QStringLiteral("task-stage-add"));
        placeStagePicker(_add);
        _add->setSemanticLabel(QStringLiteral("Add stage"));
        _add->setPlaceholder(PickerPlaceholder{QStringLiteral("Stage"), kStageGlyph});
        QList<PickerOption> options;
        for (const StageGroup& group : _inputs.plan.unplaced) {
            PickerOption option;
            option.id = group.key;
            option.displayName = group.name;
            option.description = stageAddOptionDetail(group);
            options.append(option);
        }
        _add->setOptions(std::move(options));
        _add->setValue(QVariant());
        _add->setOnChanged([this](const QVariant& value) { chooseGroup(value.toString()); });
        _wrap->add(_add);
    }
    setVisible(!_inputs.plan.placed.isEmpty() || _add);
}

} // namespace tolvik

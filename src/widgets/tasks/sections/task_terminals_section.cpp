#include "widgets/tasks/sections/task_terminals_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/computers/computer_setup_checklist.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kTaskTerminalsGlyph = 0xE181; // terminal-square

QFont taskTerminalsFont(double size)
{
    return AppleTypography::role(AppleTypography::regular(), size).toFont();
}

} // namespace

TaskTerminalsSection::TaskTerminalsSection(TaskTerminalsSectionInputs inputs, QWidget* parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("task-section-terminals"));
    _body = new QWidget;
    _column = new QVBoxLayout(_body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(2);
    _frame = new TaskSection(QStringLiteral("Terminals"), _body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);
    rebuild();
}

void TaskTerminalsSection::setInputs(TaskTerminalsSectionInputs inputs)
{
    if (inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

std::optional<QString> TaskTerminalsSection::runStatus(const TerminalRun& run, const QSet<QString>& attention,
                                                       const std::optional<QString>& userId)
{
    const std::optional<TerminalExecution> latest = run.latest();
    if (!latest)
        return std::nullopt;
    if (attention.contains(latest->id))
        return QStringLiteral("Needs you");
    return executionStatusLabel(*latest, userId);
}

QString TaskTerminalsSection::startingStep(const std::optional<CloudComputer>& computer)
{
    if (computer && computer->isSettingUp() && computer->step && !computer->step->isEmpty())
        return *computer->step;
    return QStringLiteral("Getting this task's computer");
}

void TaskTerminalsSection::rebuild()
{
    while (QLayoutItem* item = _column->takeAt(0)) {
        // Later: the control that asked for this redraw may still be on the stack.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    _frame->setCount(int(_inputs.runs.size()));

    for (const TerminalRun& run : _inputs.runs) {
        const std::optional<TerminalExecution> latest = run.latest();
        if (!latest)
            continue;
        TaskEntityRowInputs row;
        row.title = run.label();
        row.icon = kTaskTerminalsGlyph;
        row.titleSize = 12;
        row.meta = runStatus(run, _inputs.attention, _inputs.userId);
        row.opens = true;
        row.removable = true;
        row.removeLabel = QStringLiteral("Remove ") + run.label();
        auto* entity = new TaskEntityRow(row, _body);
        entity->setObjectName(QStringLiteral("task-terminal-") + run.id);
        const QString executionId = latest->id;
        const QString runId = run.id;
        connect(entity, &TaskEntityRow::tapped, this, [this, executionId] { Q_EMIT openRequested(executionId); });
        connect(entity, &TaskEntityRow::removeRequested, this, [this, runId] { Q_EMIT removeRequested(runId); });
        _column->addWidget(entity);
    }

    if (_inputs.starting) {
        auto* block = new QWidget(_body);
        block->setObjectName(QStringLiteral("task-terminal-starting"));
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 4, 0, 4);
        blockColumn->setSpacing(4);
        auto* line = new QWidget(block);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(8);
        auto* icon = new GlyphLabel(kTaskTerminalsGlyph, 14, [] { return currentTokens().ink(30); }, line);
        lineRow->addWidget(icon);
        lineRow->addWidget(new ThemedLabel(QStringLiteral("Terminal"), [] { return taskTerminalsFont(13); },
                                           [] { return currentTokens().ink(90); }, line));
        lineRow->addStretch(1);
        blockColumn->addWidget(line);
        const std::optional<SetupProgress> progress =
            _inputs.startingComputer ? _inputs.startingComputer->setup : std::nullopt;
        auto* checklist = new ComputerSetupChecklist(progress, startingStep(_inputs.startingComputer), block);
        checklist->setObjectName(QStringLiteral("task-terminal-checklist"));
        checklist->setContentsMargins(24, 0, 0, 0);
        blockColumn->addWidget(checklist);
        _column->addWidget(block);
    } else if (_inputs.loadError) {
        // Not the "no terminals yet" hint: the task's list is not known.
        auto* failure = new QWidget(_body);
        failure->setObjectName(QStringLiteral("task-terminals-load-failure"));
        auto* line = new QHBoxLayout(failure);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* words = new ThemedLabel(*_inputs.loadError, [] { return taskTerminalsFont(12); },
                                      [] { return currentTokens().ink(70); }, failure);
        words->setObjectName(QStringLiteral("task-terminals-load-failure-text"));
        words->setWordWrap(true);
        line->addWidget(words, 1);
        auto* retry = new AppButton(QStringLiteral("Retry"), failure);
        retry->setObjectName(QStringLiteral("task-terminals-retry"));
        retry->setVariant(AppButtonVariant::ghost);
        retry->setSize(AppButtonSize::sm);
        connect(retry, &AppInteraction::tapped, this, &TaskTerminalsSection::retryRequested);
        line->addWidget(retry, 0, Qt::AlignVCenter);
        _column->addWidget(failure);
    } else if (_inputs.runs.isEmpty()) {
        auto* hint = new ThemedLabel(QStringLiteral("Work in a terminal on this task's computer, kept with the task."),
                                     [] { return taskTerminalsFont(12); }, [] { return currentTokens().ink(30); }, _body);
        hint->setObjectName(QStringLiteral("task-terminals-hint"));
        hint->setWordWrap(true);
        _column->addWidget(hint);
    }

    auto* actions = new QWidget(_body);
    actions->setObjectName(QStringLiteral("task-terminals-actions"));
    auto* flow = new SectionFlowLayout(actions, 12);
    auto* add = new TaskSectionAddPill(QStringLiteral("Add terminal"), actions);
    add->setObjectName(QStringLiteral("task-terminals-add"));
    add->setSemanticLabel(QStringLiteral("Start a terminal on ")
                          + (_inputs.taskTitle.isEmpty() ? QStringLiteral("this task") : _inputs.taskTitle));
    add->setBusy(_inputs.adding);
    connect(add, &AppInteraction::tapped, this, [this] {
        if (!_inputs.adding)
            Q_EMIT addRequested();
    });
    flow->addWidget(add);
    if (!_inputs.runOnOptions.isEmpty()) {
        auto* runOn = new QWidget(actions);
        auto* runOnRow = new QHBoxLayout(runOn);
        runOnRow->setContentsMargins(0, 0, 0, 0);
        runOnRow->setSpacing(6);
        runOnRow->addWidget(new ThemedLabel(QStringLiteral("Run on"), [] { return AppleTypography::captionStyle().toFont(); },
                                            [] { return currentTokens().ink(50); }, runOn));
        auto* picker = new OptionPicker(runOn);
        picker->setObjectName(QStringLiteral("task-terminal-run-on"));
        QList<PickerOption> options;
        for (const RunOnOption& option : _inputs.runOnOptions) {
            PickerOption picked;
            picked.id = option.id;
            picked.displayName = option.name;
            picked.description = option.why.value_or(QString());
            picked.disabled = option.why.has_value();
            options.append(picked);
        }
        picker->setOptions(std::move(options));
        picker->setValue(_inputs.runOn);
        picker->setSemanticLabel(QStringLiteral("Run on"));
        picker->setPlacement(MenuSide::bottom, MenuAlign::start);
        picker->setMenuWidth(224);
        picker->setDisabled(_inputs.adding);
        picker->setOnChanged([this](const QVariant& id) { Q_EMIT runOnChosen(id.toString()); });
        runOnRow->addWidget(picker);
        flow->addWidget(runOn);
    }
    _column->addSpacing(8);
    _column->addWidget(actions);
}

} // namespace tolvik

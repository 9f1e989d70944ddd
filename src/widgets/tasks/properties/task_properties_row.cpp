#include "widgets/tasks/properties/task_properties_row.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/formatting/tracked_time_format.h"
#include "models/tasks/list/task_colors.h"
#include "models/tasks/editor/task_properties_rules.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/tasks/properties/task_due_date_chip.h"
#include "widgets/tasks/properties/task_hours_field.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kTemplateGlyph = 0xE207; // layout-template
constexpr char32_t kTeamGlyph = 0xE1A4;     // users
constexpr char32_t kTrackedGlyph = 0xE250;  // clock
constexpr char32_t kDiscussGlyph = 0xE116;  // message-circle
constexpr int kPropertiesGap = 10;

// Items left to right, wrapping, 10 apart both ways, each centred on its line; hidden items
// take no room.
class PropertiesFlowLayout final : public QLayout
{
public:
    explicit PropertiesFlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~PropertiesFlowLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : _items) {
            if (item->isEmpty())
                continue;
            const QSize size = item->sizeHint();
            width += size.width() + (width > 0 ? kPropertiesGap : 0);
            height = std::max(height, size.height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem* item : _items) {
            if (!item->isEmpty())
                size = size.expandedTo(item->minimumSize());
        }
        return size;
    }

private:
    int place(const QRect& rect, bool apply) const
    {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        QList<std::pair<QLayoutItem*, QRect>> line;
        const auto finish = [&] {
            if (apply) {
                for (const auto& [item, box] : line)
                    item->setGeometry(box.translated(0, (lineHeight - box.height()) / 2));
            }
            line.clear();
        };
        for (QLayoutItem* item : _items) {
            if (item->isEmpty())
                continue;
            const QSize size = item->sizeHint().boundedTo(QSize(std::max(rect.width(), 1), QWIDGETSIZE_MAX));
            if (x > rect.x() && x + size.width() > rect.right() + 1) {
                finish();
                x = rect.x();
                y += lineHeight + kPropertiesGap;
                lineHeight = 0;
            }
            line.append({item, QRect(QPoint(x, y), size)});
            x += size.width() + kPropertiesGap;
            lineHeight = std::max(lineHeight, size.height());
        }
        finish();
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem*> _items;
};

// Puts `widget` into the flow just before `before`.
void insertPropertyBefore(QLayout* flow, QWidget* widget, QWidget* before)
{
    QList<QLayoutItem*> items;
    while (flow->count() > 0)
        items.append(flow->takeAt(0));
    for (QLayoutItem* item : items) {
        if (item->widget() == before)
            flow->addWidget(widget);
        flow->addItem(item);
    }
}

QWidget* propertiesSlot(QWidget* parent)
{
    auto* slot = new QWidget(parent);
    auto* row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    return slot;
}

void fillPropertiesSlot(QWidget* slot, QWidget* control)
{
    QLayout* row = slot->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* old = item->widget(); old && old != control)
            old->deleteLater();
        delete item;
    }
    if (control)
        row->addWidget(control);
}

AppBadgeConfig propertyChipConfig(const QString& label, std::optional<char32_t> icon)
{
    const AppTokens& tokens = currentTokens();
    AppBadgeConfig config;
    config.label = label;
    config.icon = icon;
    config.foreground = tokens.ink(50);
    config.background = tokens.ink(5);
    return config;
}

} // namespace

// The chip's painted face: glyph (or the spinner's room) and "Discuss".
class TaskDiscussChip::Face final : public AppInteraction
{
public:
    explicit Face(TaskDiscussChip* chip) : AppInteraction(chip), _chip(chip) { setTouchTarget(false); }

protected:
    QSize contentSize() const override
    {
        const QFontMetrics metrics(font());
        return {10 + 14 + 6 + metrics.horizontalAdvance(QStringLiteral("Discuss")) + 10, 28};
    }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens& tokens = currentTokens();
        const bool hot = state.hot() && !_chip->busy();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(hot ? 12 : 8));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QColor ink = tokens.ink(hot ? 60 : 40);
        if (!_chip->busy())
            paintAppGlyph(painter, QRectF(box.left() + 10, box.center().y() - 7, 14, 14), kDiscussGlyph, 14, ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(box.adjusted(30, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Discuss"));
    }

    double paintOpacity() const override { return 1.0; }

private:
    QFont font() const { return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont(); }

    TaskDiscussChip* _chip;
};

TaskDiscussChip::TaskDiscussChip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-discuss"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _face = new Face(this);
    _face->setAccessibleName(QStringLiteral("Discuss"));
    row->addWidget(_face);
    connect(_face, &AppInteraction::tapped, this, [this] { tap(); });
}

void TaskDiscussChip::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    if (busy) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, _face);
        spinner->move(10, (_face->sizeHint().height() - spinner->sizeHint().height()) / 2);
        spinner->show();
        _spinner = spinner;
    } else {
        setGraphicsEffect(nullptr);
        delete _spinner;
        _spinner = nullptr;
    }
    _face->update();
}

double TaskDiscussChip::shownOpacity() const
{
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

bool TaskDiscussChip::spinnerShown() const
{
    return _spinner != nullptr;
}

void TaskDiscussChip::tap()
{
    if (!_busy)
        Q_EMIT tapped();
}

TaskPropertiesRow::TaskPropertiesRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskPropertiesRow"));
    auto* flow = new PropertiesFlowLayout(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    TaskStatusMenuConfig statusConfig;
    statusConfig.labelled = true;
    statusConfig.iconSize = 14;
    _status = new TaskStatusMenu(statusConfig, this);
    _status->setObjectName(QStringLiteral("task-status-picker"));
    connect(_status, &TaskStatusMenu::statusChangeRequested, this, &TaskPropertiesRow::statusChangeRequested);

    _team = new OptionPicker(this);
    _team->setObjectName(QStringLiteral("task-team-picker"));
    _team->setSemanticLabel(QStringLiteral("Team"));
    _team->setAlphaTag(QStringLiteral("A"));
    _team->setPlacement(MenuSide::bottom, MenuAlign::start);
    _team->setMenuWidth(224);
    _team->setSheetHeight(MenuSheetHeight::open);
    _team->setOnChanged([this](const QVariant& id) { chooseTeam(id.toString()); });

    _priority = new OptionPicker(this);
    _priority->setObjectName(QStringLiteral("task-priority-picker"));
    _priority->setSemanticLabel(QStringLiteral("Priority"));
    _priority->setPlacement(MenuSide::bottom, MenuAlign::start);
    _priority->setMenuWidth(224);
    _priority->setSheetHeight(MenuSheetHeight::open);
    _priority->setOnChanged([this](const QVariant& id) { choosePriority(static_cast<TaskPriority>(id.toInt())); });

    _due = new TaskDueDateChip(this);
    connect(_due, &TaskDueDateChip::changed, this, [this](std::optional<Instant> date) {
        Q_EMIT updateRequested(TaskPatchMap{{QStringLiteral("due_date"), date ? TaskPatchValue(*date) : Json(nullptr)}});
    });

    _cycle = propertiesSlot(this);
    _stage = propertiesSlot(this);
    _stage->setAccessibleName(QStringLiteral("Stage"));
    _goal = propertiesSlot(this);

    _hours = new TaskHoursField(this);
    connect(_hours, &TaskHoursField::changed, this, [this](std::optional<double> hours) {
        Q_EMIT updateRequested(
            TaskPatchMap{{QStringLiteral("estimated_hours"), hours ? Json(*hours) : Json(nullptr)}});
    });

    _discuss = new TaskDiscussChip(this);
    connect(_discuss, &TaskDiscussChip::tapped, this, [this] {
        if (!_inputs.discussing)
            Q_EMIT discussRequested();
    });

    // The badge, tracked time and tags are made when shown; their places are kept in order.
    for (QWidget* item : std::initializer_list<QWidget*>{_status, _team, _priority, _due, _cycle, _stage, _goal,
                                                         _hours, _discuss})
        flow->addWidget(item);
    apply();
}

TaskPropertiesRow::~TaskPropertiesRow() = default;

bool TaskPropertiesRow::shows(TaskEditorControl control) const
{
    return taskEditorControlShown(lensConfig(_inputs.lens), _inputs.gamification, control);
}

void TaskPropertiesRow::setInputs(TaskPropertiesRowInputs inputs)
{
    _inputs = std::move(inputs);
    apply();
}

void TaskPropertiesRow::setCycleControl(QWidget* control)
{
    fillPropertiesSlot(_cycle, control);
    apply();
}

void TaskPropertiesRow::setStageControl(QWidget* control)
{
    fillPropertiesSlot(_stage, control);
    apply();
}

void TaskPropertiesRow::setGoalControl(QWidget* control)
{
    fillPropertiesSlot(_goal, control);
    apply();
}

QWidget* TaskPropertiesRow::shown(QWidget* widget) const
{
    return widget && !widget->isHidden() ? widget : nullptr;
}

AppBadge* TaskPropertiesRow::templateBadge() const { return _badge; }
TaskStatusMenu* TaskPropertiesRow::statusMenu() const { return static_cast<TaskStatusMenu*>(shown(_status)); }
OptionPicker* TaskPropertiesRow::teamPicker() const { return static_cast<OptionPicker*>(shown(_team)); }
TaskDueDateChip* TaskPropertiesRow::dueDateChip() const { return static_cast<TaskDueDateChip*>(shown(_due)); }
TaskHoursField* TaskPropertiesRow::hoursField() const { return static_cast<TaskHoursField*>(shown(_hours)); }
AppBadge* TaskPropertiesRow::trackedTime() const { return _tracked; }
TaskDiscussChip* TaskPropertiesRow::discussChip() const { return static_cast<TaskDiscussChip*>(shown(_discuss)); }
QWidget* TaskPropertiesRow::cycleControl() const { return shown(_cycle) ? _cycle : nullptr; }
QWidget* TaskPropertiesRow::stageControl() const { return shown(_stage) ? _stage : nullptr; }
QWidget* TaskPropertiesRow::goalControl() const { return shown(_goal) ? _goal : nullptr; }
QStringList TaskPropertiesRow::skillTagTexts() const { return _tagTexts; }

void TaskPropertiesRow::chooseTeam(const QString& optionId)
{
    if (!_inputs.editable)
        return;
    const std::optional<QString> current = _inputs.task->subTeamId;
    if (optionId == kNoTeamId) {
        if (current)
            Q_EMIT updateRequested(TaskPatchMap{{QStringLiteral("sub_team_id"), Json(nullptr)}});
        return;
    }
    if (current != optionId)
        Q_EMIT updateRequested(TaskPatchMap{{QStringLiteral("sub_team_id"), Json(optionId)}});
}

void TaskPropertiesRow::choosePriority(TaskPriority priority)
{
    if (!_inputs.editable || !_inputs.mirrorPriority || priority == _inputs.task->priority)
        return;
    Q_EMIT updateRequested(TaskPatchMap{{QStringLiteral("priority"), priority}});
}

void TaskPropertiesRow::apply()
{
    const Task& task = _inputs.task;
    auto* flow = static_cast<PropertiesFlowLayout*>(layout());
    const bool editable = _inputs.editable;

    // 1. Template badge.
    const std::optional<QString> badge = taskTemplateBadgeLabel(task);
    if (badge.value_or(QString()) != _badgeText || (badge.has_value() != (_badge != nullptr))) {
        if (_badge) {
            flow->removeWidget(_badge);
            delete _badge;
            _badge = nullptr;
        }
        _badgeText = badge.value_or(QString());
        if (badge) {
            const AppTokens& tokens = currentTokens();
            AppBadgeConfig config;
            config.label = *badge;
            config.icon = kTemplateGlyph;
            config.foreground = tokens.colors.mePrimary;
            QColor fill = tokens.colors.mePrimary;
            fill.setAlphaF(0.10);
            config.background = fill;
            _badge = new AppBadge(config, this);
            _badge->setObjectName(QStringLiteral("task-template-badge"));
            insertPropertyBefore(flow, _badge, _status);
        }
    }

    // 2. Status.
    const bool showStatus = shows(TaskEditorControl::status);
    _status->setVisible(showStatus);
    if (showStatus) {
        _status->setTaskId(task->id);
        _status->setStatus(task->status);
        _status->setCanChange(editable && _inputs.mirrorStatus);
    }

    // 3. Team.
    _team->setVisible(_inputs.teamPicker);
    if (_inputs.teamPicker) {
        QList<PickerOption> options;
        PickerOption none;
        none.id = kNoTeamId;
        none.displayName = QStringLiteral("No team");
        options.append(none);
        for (const TaskTeamChoice& team : _inputs.teams) {
            PickerOption option;
            option.id = team.id;
            option.displayName = team.name;
            option.icon = kTeamGlyph;
            options.append(option);
        }
        _team->setOptions(std::move(options));
        _team->setValue(task->subTeamId.value_or(kNoTeamId));
        _team->setReadOnly(!editable);
    }

    // 4. Priority.
    {
        const Brightness brightness = currentTokens().brightness;
        QList<PickerOption> options;
        for (TaskPriority p : {TaskPriority::urgent, TaskPriority::high, TaskPriority::medium, TaskPriority::low,
                               TaskPriority::none}) {
            const TaskColorConfig& look = priorityConfigOf(p);
            PickerOption option;
            option.id = static_cast<int>(p);
            option.displayName = look.label;
            option.color = look.color(brightness);
            option.icon = p == TaskPriority::none ? 0 : look.icon;
            options.append(option);
        }
        _priority->setOptions(std::move(options));
        _priority->setValue(static_cast<int>(task->priority));
        _priority->setReadOnly(!(editable && _inputs.mirrorPriority));
    }

    // 5. Due date.
    const bool dueChangeable = editable && _inputs.mirrorDueDate;
    const bool showDue = shows(TaskEditorControl::dueDate) && (dueChangeable || task->dueDate);
    _due->setVisible(showDue);
    if (showDue) {
        _due->setValue(task->dueDate);
        _due->setEditable(dueChangeable);
    }

    // 6-8. Cycle, stage, goal (their own controls hide what they do not show).
    _cycle->setVisible(_cycle->layout()->count() > 0 && (editable || task->cycleId));
    _stage->setVisible(_stage->layout()->count() > 0 && !task->isTemplate);
    _goal->setVisible(_goal->layout()->count() > 0 && !task->isTemplate);

    // 9. Estimate.
    const bool showHours = editable || task->estimatedHours;
    _hours->setVisible(showHours);
    _hours->setEditable(editable);
    _hours->setDesktopWidth(_inputs.desktop);
    _hours->setValue(task->estimatedHours);

    // 10. Tracked time.
    const bool showTracked = shows(TaskEditorControl::timeTracking) && task->trackedMinutes > 0;
    const QString tracked = showTracked ? formatTrackedDuration(task->trackedMinutes) : QString();
    if (tracked != _trackedText || showTracked != (_tracked != nullptr)) {
        if (_tracked) {
            flow->removeWidget(_tracked);
            delete _tracked;
            _tracked = nullptr;
        }
        _trackedText = tracked;
        if (showTracked) {
            _tracked = new AppBadge(propertyChipConfig(tracked, kTrackedGlyph), this);
            _tracked->setObjectName(QStringLiteral("task-tracked-time"));
            insertPropertyBefore(flow, _tracked, _discuss);
        }
    }

    // 11. Discuss.
    _discuss->setVisible(shows(TaskEditorControl::discussion));
    _discuss->setBusy(_inputs.discussing);

    // 12. Skill tags, at the end.
    if (task->skillTags != _tagTexts) {
        for (AppBadge* tag : std::as_const(_tags)) {
            flow->removeWidget(tag);
            delete tag;
        }
        _tags.clear();
        _tagTexts = task->skillTags;
        for (const QString& text : _tagTexts) {
            auto* tag = new AppBadge(propertyChipConfig(text, std::nullopt), this);
            tag->setObjectName(QStringLiteral("task-skill-tag"));
            flow->addWidget(tag);
            _tags.append(tag);
        }
    }
    flow->invalidate();
    updateGeometry();
}

} // namespace tolvik

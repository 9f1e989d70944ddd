#include "widgets/tasks/properties/task_due_date_chip.h"

#include "core/theme/theme_controller.h"
#include "models/tasks/editor/task_properties_rules.h"
#include "utils/async/spawn.h"
#include "utils/time/local_zone.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/date_time_picker.h"
#include "widgets/ui/controls/app_button.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kDueDateGlyph = 0xE063; // calendar

QDate dueDateToday()
{
    return QDateTime::currentDateTime().toTimeZone(localTimeZone()).date();
}

QString dueDateLocaleName()
{
    const QString name = QLocale().name();
    return name == QLatin1String("C") ? QStringLiteral("en_US") : name;
}

} // namespace

TaskDueDatePanel::TaskDueDatePanel(std::optional<Instant> current, QDate today, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskDueDatePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("task-due-date-calendar"));
    _calendar->setMinimumDate(taskDueDateFirstDay());
    _calendar->setMaximumDate(taskDueDateLastDay());
    _calendar->setSelectedDate(taskDueDateInitialDay(current, today));
    _calendar->setFixedHeight(kCalendarHeight);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Like the app's other pickers, not the toolkit's stock colours.
    styleKitCalendar(_calendar);
    column->addWidget(_calendar);
    connect(_calendar, &QCalendarWidget::clicked, this, [this](const QDate& day) { pickDay(day); });
    connect(_calendar, &QCalendarWidget::activated, this, [this](const QDate& day) { pickDay(day); });

    if (current) {
        _clear = new AppButton(QStringLiteral("Clear"));
        _clear->setObjectName(QStringLiteral("task-due-date-clear"));
        _clear->setVariant(AppButtonVariant::ghost);
        connect(_clear, &AppInteraction::tapped, this, [this] { finish(TaskDueDatePick{std::nullopt, true}); });
    }
    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("task-due-date-cancel"));
    _cancel->setVariant(AppButtonVariant::outline);
    connect(_cancel, &AppInteraction::tapped, this, [this] { finish(std::nullopt); });
}

void TaskDueDatePanel::pickDay(const QDate& day)
{
    if (day.isValid())
        finish(TaskDueDatePick{taskDueDateOfDay(day), false});
}

void TaskDueDatePanel::finish(std::optional<TaskDueDatePick> pick)
{
    if (_finished)
        return;
    _finished = true;
    Q_EMIT finished(std::move(pick));
}

QCoro::Task<std::optional<TaskDueDatePick>> showTaskDueDatePicker(QWidget* context, std::optional<Instant> current)
{
    const QDate today = dueDateToday();
    PanelBuilder builder = [current, today](PanelRoute& route) -> QWidget* {
        auto* panel = new TaskDueDatePanel(current, today);
        QPointer<PanelRoute> guard(&route);
        QObject::connect(panel, &TaskDueDatePanel::finished, panel, [guard](std::optional<TaskDueDatePick> pick) {
            if (!guard)
                return;
            if (pick)
                guard->close(*pick);
            else
                guard->dismiss();
        });
        QList<QWidget*> actions;
        if (panel->clearButton())
            actions.append(panel->clearButton());
        actions.append(panel->cancelButton());
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Due date")), panel, actions,
                                 TaskDueDatePanel::kDialogWidth, 0, false, true);
    };
    QCoro::Task<std::optional<TaskDueDatePick>> waiting =
        showAdaptivePanel<TaskDueDatePick>(context, std::move(builder));
    std::optional<TaskDueDatePick> pick = co_await waiting;
    co_return pick;
}

TaskDueDateChip::TaskDueDateChip(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _trigger = new AppDropdownTrigger(QStringLiteral("Due date"), this);
    _trigger->setObjectName(QStringLiteral("task-due-date"));
    _trigger->setIcon(kDueDateGlyph);
    _trigger->setShowCaret(false);
    row->addWidget(_trigger);
    connect(_trigger, &AppInteraction::tapped, this, [this] {
        if (_editable)
            spawn(openPanel(), "opening the due-date panel");
    });
    render();
}

void TaskDueDateChip::setValue(std::optional<Instant> value)
{
    if (value == _value)
        return;
    _value = value;
    render();
}

void TaskDueDateChip::setEditable(bool editable)
{
    if (editable == _editable)
        return;
    _editable = editable;
    render();
}

QString TaskDueDateChip::text() const
{
    return _value ? formatTaskDueDate(*_value, dueDateLocaleName()) : QStringLiteral("Due date");
}

void TaskDueDateChip::applyPick(const TaskDueDatePick& pick)
{
    if (pick.cleared)
        Q_EMIT changed(std::nullopt);
    else if (pick.date)
        Q_EMIT changed(pick.date);
}

QCoro::Task<void> TaskDueDateChip::openPanel()
{
    QPointer<TaskDueDateChip> self(this);
    QCoro::Task<std::optional<TaskDueDatePick>> waiting = showTaskDueDatePicker(this, _value);
    const std::optional<TaskDueDatePick> pick = co_await waiting;
    if (!self || !pick)
        co_return;
    self->applyPick(*pick);
}

void TaskDueDateChip::render()
{
    _trigger->setLabel(text());
    _trigger->setAccessibleName(QStringLiteral("Due date"));
    _trigger->setMuted(!_value);
    if (_value)
        _trigger->setLabelColor(currentTokens().ink(50));
    else
        _trigger->setLabelColor(std::nullopt);
    _trigger->setInteractionEnabled(_editable);
}

} // namespace tolvik

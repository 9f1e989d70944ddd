#include "widgets/tasks/list/task_bulk_action_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_colors.h"
#include "widgets/cycles/cycle_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kBulkBarTrashGlyph = 0xE18E; // trash
constexpr char32_t kBulkBarExitGlyph = 0xE1B2;  // x

QString bulkBarStatusKey(TaskStatus status)
{
    return QStringLiteral("taskBulk-status-") + wireValue(status);
}

AppButton* bulkBarButton(const QString& label, const QString& key, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setObjectName(key);
    button->setVariant(AppButtonVariant::ghost);
    button->setSize(AppButtonSize::sm);
    return button;
}

} // namespace

const QList<TaskStatus>& TaskBulkActionBar::offeredStatuses()
{
    static const QList<TaskStatus> statuses{TaskStatus::inProgress, TaskStatus::done, TaskStatus::backlog};
    return statuses;
}

TaskBulkActionBar::TaskBulkActionBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskBulkActionBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 8, 8);
    auto* row = new WrapRow(6, this);
    _row = row;
    outer->addWidget(row);

    _count = new QLabel(row);
    _count->setObjectName(QStringLiteral("taskBulk-count"));
    _count->setTextFormat(Qt::PlainText);
    _count->setFont(AppleTypography::role(AppleTypography::semibold(), AppFontSizes::body()).toFont());
    row->add(_count);

    _selectAll = bulkBarButton(QStringLiteral("Select all"), QStringLiteral("taskBulk-selectAll"), row);
    connect(_selectAll, &AppInteraction::tapped, this, [this] {
        if (_values.allEligibleSelected)
            Q_EMIT deselectAllRequested();
        else
            Q_EMIT selectAllRequested();
    });
    row->add(_selectAll);

    for (const TaskStatus status : offeredStatuses()) {
        const TaskColorConfig& config = statusConfigOf(status);
        auto* button = bulkBarButton(config.label, bulkBarStatusKey(status), row);
        button->setIcon(config.icon);
        connect(button, &AppInteraction::tapped, this, [this, status] { Q_EMIT statusRequested(status); });
        _statusButtons.append(button);
        row->add(button);
    }

    _cycle = new CyclePicker(row);
    _cycle->setObjectName(QStringLiteral("taskBulk-cycle"));
    _cycle->setTriggerLabel(QStringLiteral("Move to cycle"));
    connect(_cycle, &CyclePicker::cyclePicked, this, [this](const QString& cycleId) { Q_EMIT moveToCycleRequested(cycleId); });
    row->add(_cycle);

    _delete = bulkBarButton(QStringLiteral("Delete"), QStringLiteral("taskBulk-delete"), row);
    _delete->setIcon(kBulkBarTrashGlyph);
    connect(_delete, &AppInteraction::tapped, this, [this] { Q_EMIT deleteRequested(); });
    row->add(_delete);

    _exit = new AppIconButton(kBulkBarExitGlyph, QStringLiteral("Exit selection"), row);
    _exit->setObjectName(QStringLiteral("taskBulk-exit"));
    _exit->setBoxSize(32);
    _exit->setIconSize(16);
    connect(_exit, &AppInteraction::tapped, this, [this] { Q_EMIT exitRequested(); });
    row->add(_exit);

    applyValues();
}

void TaskBulkActionBar::setValues(const TaskBulkBarValues& values)
{
    if (values == _values)
        return;
    _values = values;
    applyValues();
}

QString TaskBulkActionBar::countText() const
{
    return QString::number(_values.selectedCount) + QStringLiteral(" selected");
}

AppButton* TaskBulkActionBar::statusButton(TaskStatus status) const
{
    const qsizetype index = offeredStatuses().indexOf(status);
    return index < 0 ? nullptr : _statusButtons.at(index);
}

void TaskBulkActionBar::applyValues()
{
    _count->setText(countText());
    _selectAll->setLabel(_values.allEligibleSelected ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    _selectAll->setInteractionEnabled(!_values.busy);
    const bool canAct = !_values.busy && _values.selectedCount > 0;
    for (const TaskStatus status : offeredStatuses()) {
        AppButton* button = statusButton(status);
        // The spinner stands in for the icon of the status being applied.
        button->setLoading(_values.applyingStatus == status);
        button->setInteractionEnabled(canAct);
    }
    _cycle->setCycles(_values.cycles);
    _cycle->setCyclesShown(_values.cyclesShown);
    _cycle->setTaskIds(_values.actedOnIds);
    _cycle->setMoveEnabled(canAct);
    _cycle->setBusy(_values.movingToCycle);
    _delete->setInteractionEnabled(canAct);
    _delete->setForegroundColor(currentTokens().color(ColorRole::Error));
    _exit->setInteractionEnabled(!_values.busy);
    _row->relayout();
}

void TaskBulkActionBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        _delete->setForegroundColor(currentTokens().color(ColorRole::Error));
}

void TaskBulkActionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTokens& tokens = currentTokens();
    // A translucent raised surface over the list; a hairline marks its top edge.
    QColor backdrop = tokens.color(ColorRole::RaisedSurface);
    backdrop.setAlphaF(0.88);
    painter.fillRect(rect(), backdrop);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

} // namespace tolvik
